// The loader lock on a device node: whatever the runtime folder of the run,
// a loader another run holds is busy and nothing is sent to it; with
// --no-lock it is flashed all the same. (The device nodes' lock folder is
// the test's own, see HidrawCommandTest.)

#include "CaseNames.h"
#include "HidrawCommandFixture.h"

namespace updater::test {
namespace {

const std::string kImage = std::string(IMAGE_FIXTURES) + "/b49.bin";

struct HeldCase {
    const char* name;
    const char* runtime; // the flash's XDG_RUNTIME_DIR: "<other>" a folder of its own
    QStringList more;
    int exitCode;
    const char* out;
};

using test_support::PrintTo;

class LoaderHeldByAnotherRun : public HidrawCommandTest,
                               public ::testing::WithParamInterface<HeldCase> {};

TEST_P(LoaderHeldByAnotherRun, IsLeftAloneWhateverTheRuntimeFolder) {
    const HeldCase& row = GetParam();
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    const auto held = batch::LoaderLock::Take(loader.Node());
    ASSERT_EQ(held.GetState(), batch::LoaderLock::State::Held) << held.Problem();

    test_support::TempFolder otherRuntime;
    const std::string runtime = row.runtime;
    if (runtime == "<other>") {
        ::setenv("XDG_RUNTIME_DIR", otherRuntime.Path().c_str(), 1);
    } else if (runtime.empty()) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else {
        ::setenv("XDG_RUNTIME_DIR", row.runtime, 1);
    }
    const CommandRun run = Flash(kImage, row.more);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_EQ(run.out, row.out);
    const bool untouched =
        loader.Inspect([](const sim::SimulatedLoader& sim) { return sim.Requests().empty(); });
    EXPECT_EQ(untouched, row.exitCode != 0);
    if (row.exitCode != 0) {
        EXPECT_EQ(Sentence(run.err), "palvorn flash: The loader at " + loader.Node() +
                                         " is busy: another palvorn run (a station or a flash) "
                                         "is using it.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolders, LoaderHeldByAnotherRun,
    ::testing::Values(HeldCase{"OtherFolder", "<other>", {}, 1, "Fail\n"},
                      HeldCase{"FolderThatIsNotThere", "/no/such/folder", {}, 1, "Fail\n"},
                      HeldCase{"Unset", "", {}, 1, "Fail\n"},
                      HeldCase{"NoLock", "<other>", {QStringLiteral("--no-lock")}, 0, "PASS\n"}),
    test_support::RowName);

} // namespace
} // namespace updater::test
