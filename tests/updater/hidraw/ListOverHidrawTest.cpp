// palvorn list through the real HID path: the loaders hidapi enumerates on
// emulated hidraw nodes, with the serial numbers their USB devices give, beside other HID devices
// and loaders plugged out.

#include "HidrawCommandFixture.h"

namespace updater::test {
namespace {

using hidraw_test::Plugged;

const hidraw_test::UsbHidIdentity kKeyboard{0x046D, 0xC31C, "Keys", "Keyboard", "K-1"};

TEST_F(HidrawCommandTest, ListShowsEveryLoaderPresentAndNothingElse) {
    bed.AddLoader({}, Plugged::In, "TLV66-A");
    bed.AddOtherDevice(kKeyboard);
    bed.AddLoader({}, Plugged::In, "TLV66-B");
    bed.AddLoader({}, Plugged::Out, "TLV66-C");

    const CommandRun run = RunPalvornCommand({"list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "/dev/hidraw0 TLV66-A\n/dev/hidraw2 TLV66-B\n");
}

TEST_F(HidrawCommandTest, ListFollowsLoadersComingAndGoing) {
    auto& first = bed.AddLoader({}, Plugged::In, "TLV66-A");
    auto& second = bed.AddLoader({}, Plugged::Out, "TLV66-B");
    first.PlugOut();
    second.PlugIn();
    EXPECT_EQ(RunPalvornCommand({"list"}).out, "/dev/hidraw1 TLV66-B\n");
    first.PlugIn();
    EXPECT_EQ(RunPalvornCommand({"list"}).out, "/dev/hidraw0 TLV66-A\n/dev/hidraw1 TLV66-B\n");
}

TEST_F(HidrawCommandTest, ListWithNoLoaderPresentSaysSoAndSucceeds) {
    bed.AddOtherDevice(kKeyboard);
    bed.AddLoader({}, Plugged::Out);

    const CommandRun run = RunPalvornCommand({"list"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "palvorn list: no ISP loader found (USB 0416:3F00)\n");
}

} // namespace
} // namespace updater::test
