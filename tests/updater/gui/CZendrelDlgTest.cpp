// The updater window as the user sees it, on the simulated loader: what it
// shows in each state, what each click does, what the loader receives, and
// what config.ini holds afterwards. One fresh window per test.

#include "CaseNames.h"
#include "WindowRig.h"

#include "ImageChecksum.h"
#include "ZendrelDlgIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace updater::test {
namespace {

using namespace gui::ids;

constexpr int kWorkControls[] = {kOpenFile, kFileName, kStart,  kProgress,
                                 kFileSize, kChecksum, kSaveBox};

QString ChecksumText(const std::vector<std::uint8_t>& image) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", ImageChecksum(image));
    return text;
}

bool Contains(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class ZendrelDlgTest : public ::testing::Test {
protected:
    // Connected to the simulated loader with `image` as code.bin.
    void OpenConnected(const std::vector<std::uint8_t>& image = PatternImage(4096)) {
        rig.WriteImage(image);
        rig.Open();
        ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); })) << "never connected";
    }

    WindowRig rig;
};

// --- The window as its template makes it ----------------------------------

TEST_F(ZendrelDlgTest, TemplateGivesCaptionSizeTextsAndKinds) {
    rig.MakeBus();
    rig.Open();
    auto& dlg = *rig.dlg;
    EXPECT_EQ(dlg.windowTitle(), "Palvorn");
    // 400 x 143 dialog units in "MS Shell Dlg" 8 base units (6 x 13).
    EXPECT_EQ(dlg.size(), QSize(600, 232));
    EXPECT_FALSE(dlg.windowIcon().isNull());

    const std::vector<QString> frames = [&] {
        std::vector<QString> titles;
        for (auto* frame : dlg.findChildren<QGroupBox*>()) {
            titles.push_back(frame->title());
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }();
    EXPECT_EQ(frames, (std::vector<QString>{"Connection check", "Load file", "Status"}));

    auto* connect = dlg.itemAs<QPushButton>(kConnect);
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(connect->isDefault());
    EXPECT_EQ(rig.Text(kOpenFile), "Open File");
    EXPECT_EQ(rig.Text(kStart), "Start");
    ASSERT_NE(dlg.itemAs<QCheckBox>(kSaveBox), nullptr);
    EXPECT_EQ(rig.Text(kSaveBox), "Save");
    for (int id : {kFileName, kFileSize, kChecksum}) {
        auto* edit = dlg.itemAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_TRUE(edit->isReadOnly()) << id;
    }
    auto* bar = dlg.itemAs<QProgressBar>(kProgress);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    ASSERT_NE(dlg.itemAs<QComboBox>(kHiddenList), nullptr);
    EXPECT_FALSE(dlg.IsItemShown(kHiddenList));
    EXPECT_FALSE(dlg.IsItemShown(kHiddenStatus));
    EXPECT_EQ(rig.Text(kHiddenStatus), "");

    std::vector<QString> labels;
    for (auto* label : dlg.findChildren<QLabel*>()) {
        labels.push_back(label->text());
    }
    for (const char* text : {"File name:", "File size:", "Checksum:"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    }
}

TEST_F(ZendrelDlgTest, StatusFieldsUseTheStatusFontAndTheirTextsFit) {
    rig.MakeBus();
    rig.Open();
    for (int id : {kConnection, kHiddenStatus, kResult}) {
        const QFont font = rig.dlg->item(id)->font();
        EXPECT_EQ(font.family(), "Arial") << id;
        EXPECT_EQ(font.pixelSize(), 25) << id;
        EXPECT_EQ(font.weight(), QFont::Thin) << id;
    }
    const auto fits = [&](int id, const QString& text) {
        const QWidget* field = rig.dlg->item(id);
        const QFontMetrics metrics(field->font());
        return metrics.horizontalAdvance(text) <= field->width() &&
               metrics.height() <= field->height();
    };
    EXPECT_TRUE(fits(kConnection, "Disconnected"));
    EXPECT_TRUE(fits(kConnection, "Connected"));
    EXPECT_TRUE(fits(kResult, "PASS"));
    EXPECT_TRUE(fits(kResult, "Fail"));
    EXPECT_TRUE(fits(kConnect, "Disconnect"));
    EXPECT_TRUE(fits(kFileSize, "131072 Bytes"));
}

TEST_F(ZendrelDlgTest, ControlsSitInTheirFramesBelowTheBanner) {
    rig.MakeBus();
    rig.Open();
    auto& dlg = *rig.dlg;
    const auto frame = [&](const char* title) {
        for (auto* box : dlg.findChildren<QGroupBox*>()) {
            if (box->title() == title) {
                return box->geometry();
            }
        }
        return QRect();
    };
    const struct {
        const char* frame;
        std::vector<int> ids;
    } groups[] = {
        {"Connection check", {kConnect, kConnection}},
        {"Load file", {kFileName, kOpenFile, kFileSize, kChecksum, kSaveBox}},
        {"Status", {kProgress, kStart, kResult, kCommandCounter}},
    };
    const int bannerHeight = 40;
    for (const auto& group : groups) {
        const QRect box = frame(group.frame);
        EXPECT_TRUE(dlg.rect().contains(box)) << group.frame;
        EXPECT_GE(box.top(), bannerHeight) << group.frame;
        for (int id : group.ids) {
            EXPECT_TRUE(box.contains(dlg.item(id)->geometry())) << id << " outside " << group.frame;
        }
    }
    // No two controls of the frames overlap.
    std::vector<int> all;
    for (const auto& group : groups) {
        all.insert(all.end(), group.ids.begin(), group.ids.end());
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_FALSE(dlg.item(all[i])->geometry().intersects(dlg.item(all[j])->geometry()))
                << all[i] << " overlaps " << all[j];
        }
    }
}

TEST_F(ZendrelDlgTest, BannerSpansTheTopOfTheWindow) {
    rig.MakeBus();
    rig.Open();
    const QImage shot = rig.dlg->grab().toImage();
    const QColor background = shot.pixelColor(300, 230);
    for (const QPoint point : {QPoint(2, 2), QPoint(300, 36), QPoint(597, 2)}) {
        const QColor pixel = shot.pixelColor(point);
        EXPECT_NE(pixel, background) << point.x() << "," << point.y();
        EXPECT_LT(pixel.lightness(), 100) << point.x() << "," << point.y();
    }
}

// --- Searching and connecting ---------------------------------------------

TEST_F(ZendrelDlgTest, FirstShowWithoutDeviceSearchesWithEverythingDisabled) {
    rig.MakeBus();
    rig.bus->sim.PlugOut();
    rig.Open();
    QTest::qWait(150); // three searches
    EXPECT_EQ(rig.Text(kConnection), "Disconnected");
    EXPECT_EQ(rig.TextColour(kConnection), kRed);
    EXPECT_FALSE(rig.Enabled(kConnect));
    EXPECT_EQ(rig.Text(kConnect), "Connect");
    for (int id : kWorkControls) {
        EXPECT_FALSE(rig.Enabled(id)) << id;
    }
    // The folder of the default image beside the program.
    EXPECT_EQ(rig.Text(kFileName), QString::fromStdString(rig.folder.Path().string() + "/"));
    EXPECT_EQ(rig.Text(kFileSize), "");
    EXPECT_EQ(rig.Text(kChecksum), "");
    EXPECT_TRUE(rig.messages.empty());
}

TEST_F(ZendrelDlgTest, StartedWithNoDeviceConnectsWhenPluggedInWithoutAClick) {
    rig.WriteImage(PatternImage(4096));
    rig.MakeBus();
    rig.bus->sim.PlugOut();
    rig.Open();
    QTest::qWait(120);
    ASSERT_FALSE(rig.Enabled(kConnect));

    rig.bus->sim.PlugIn();
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
    EXPECT_EQ(rig.TextColour(kConnection), kGreen);
    EXPECT_EQ(rig.Text(kFileName), QString::fromStdString(rig.ImagePath().string()));
    EXPECT_EQ(rig.Text(kFileSize), "4096 Bytes");
    EXPECT_EQ(rig.Text(kChecksum), ChecksumText(rig.image));
    EXPECT_EQ(rig.EditColour(kFileSize),
              rig.dlg->palette().color(QPalette::Active, QPalette::Text));
    EXPECT_FALSE(rig.dlg->itemAs<QCheckBox>(kSaveBox)->isChecked());
    for (int id : kWorkControls) {
        EXPECT_TRUE(rig.Enabled(id)) << id;
    }
    EXPECT_EQ(rig.LetGoCount(), 0);
}

TEST_F(ZendrelDlgTest, SaveStateComesFromConfigAtConnect) {
    rig.WriteConfig(1);
    OpenConnected();
    EXPECT_TRUE(rig.dlg->itemAs<QCheckBox>(kSaveBox)->isChecked());
}

TEST_F(ZendrelDlgTest, UnknownChipIsRefusedAndLetGo) {
    rig.WriteConfig(0, 0x12345678); // no section for the simulated chip
    rig.Open();
    ASSERT_TRUE(WaitUntil([&] { return rig.Disconnected(); }));
    EXPECT_EQ(rig.messages, (std::vector<std::string>{"Invalid chip ID / Error"}));
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.TextColour(kConnection), kRed);
    for (int id : kWorkControls) {
        EXPECT_FALSE(rig.Enabled(id)) << id;
    }
}

TEST_F(ZendrelDlgTest, DisconnectThenConnectWithoutDeviceKeepsConnectDisabledUntilPlugIn) {
    OpenConnected();
    rig.Click(kConnect);
    ASSERT_TRUE(WaitUntil([&] { return rig.Disconnected(); }));
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.Commands().back(), isp::kLetGo);

    rig.bus->hidden = true;
    rig.Click(kConnect);
    QTest::qWait(150);
    EXPECT_FALSE(rig.Enabled(kConnect));
    EXPECT_EQ(rig.Text(kConnection), "Disconnected");

    // The device arrives on the path it had: the window connects by itself.
    rig.bus->hidden = false;
    rig.bus->Fire({hid::HidPlugEvent::Kind::Added, sim::kSimDevicePath});
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
}

// The search finds the loader before its plug notice arrives: the notice
// of the device the window holds is old news and leaves it connected, so a
// Start queued behind it updates the chip.
TEST_F(ZendrelDlgTest, ALateArrivalNoticeOfTheConnectedLoaderKeepsItConnected) {
    OpenConnected(PatternImage(2000));
    rig.bus->Fire({hid::HidPlugEvent::Kind::Added, sim::kSimDevicePath});
    // The window hands the notice to its worker; Start queues behind it.
    QCoreApplication::processEvents();
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); }));
    EXPECT_EQ(rig.Text(kResult), "PASS");
    EXPECT_EQ(rig.FlashImageArea(), rig.image);
    EXPECT_EQ(rig.LetGoCount(), 1);
}

// --- Updating -------------------------------------------------------------

TEST_F(ZendrelDlgTest, SuccessfulUpdateEndsDisconnectedWithPassInGreen) {
    OpenConnected(PatternImage(10000));
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); }));

    EXPECT_EQ(rig.Text(kResult), "PASS");
    EXPECT_EQ(rig.TextColour(kResult), kGreen);
    EXPECT_EQ(rig.Text(kConnection), "Disconnected");
    EXPECT_EQ(rig.TextColour(kConnection), kGreen);
    EXPECT_EQ(rig.Bar(), 100);
    EXPECT_TRUE(rig.Enabled(kConnect));
    EXPECT_EQ(rig.Text(kConnect), "Connect");
    EXPECT_TRUE(rig.Enabled(kSaveBox));
    for (int id : {kOpenFile, kFileName, kStart, kProgress, kFileSize, kChecksum}) {
        EXPECT_FALSE(rig.Enabled(id)) << id;
    }
    EXPECT_EQ(rig.beeps, (std::vector<ui::BeepKind>{ui::BeepKind::Ok}));
    EXPECT_TRUE(rig.messages.empty());
    EXPECT_TRUE(Contains(rig.Commands(), isp::kUpdateAprom));
    EXPECT_EQ(rig.FlashImageArea(), rig.image);
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.Commands().back(), isp::kLetGo);

    // Connect reconnects.
    rig.Click(kConnect);
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
}

TEST_F(ZendrelDlgTest, FailedUpdateStaysConnectedWithFailInRedAndStartWorksAgain) {
    sim::SimLoaderSettings settings;
    settings.faults = {{sim::FaultKind::Silent, 9}}; // no reply to a continuation packet
    rig.MakeBus(settings);
    OpenConnected(PatternImage(1000));
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); }));

    EXPECT_EQ(rig.Text(kResult), "Fail");
    EXPECT_EQ(rig.TextColour(kResult), kRed);
    EXPECT_EQ(rig.Text(kConnection), "Connected");
    EXPECT_EQ(rig.Text(kConnect), "Disconnect");
    EXPECT_EQ(rig.Text(kCommandCounter), "1/1");
    EXPECT_GE(rig.Bar(), 20);
    EXPECT_LT(rig.Bar(), 100);
    for (int id : kWorkControls) {
        EXPECT_TRUE(rig.Enabled(id)) << id;
    }
    EXPECT_EQ(rig.beeps, (std::vector<ui::BeepKind>{ui::BeepKind::Error}));
    EXPECT_EQ(rig.LetGoCount(), 0);

    // The fault happens once: the second Start passes.
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Text(kResult) == "PASS" && !rig.Busy(); }));
    EXPECT_EQ(rig.FlashImageArea(), rig.image);
}

struct RefusedStart {
    const char* name;
    std::size_t imageSize; // 0: no image file
    int storeChecksum;
    const char* message;
};

using test_support::PrintTo;

class RefusedStartTest : public ZendrelDlgTest,
                         public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(RefusedStartTest, ShowsTheMessageAndStaysConnectedAndIdle) {
    const RefusedStart& row = GetParam();
    rig.WriteConfig(row.storeChecksum);
    rig.WriteImage(PatternImage(row.imageSize));
    if (row.imageSize == 0) {
        std::filesystem::remove(rig.ImagePath());
    }
    rig.Open();
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
    const auto sentBefore = rig.Commands().size();

    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return !rig.messages.empty() && !rig.Busy(); }));
    QTest::qWait(20);
    EXPECT_EQ(rig.messages, (std::vector<std::string>{row.message}));
    EXPECT_TRUE(rig.Connected());
    EXPECT_TRUE(rig.Enabled(kSaveBox));
    EXPECT_TRUE(rig.Enabled(kStart));
    EXPECT_EQ(rig.Text(kResult), "");
    EXPECT_TRUE(rig.beeps.empty());
    EXPECT_EQ(rig.Commands().size(), sentBefore); // nothing sent
}

INSTANTIATE_TEST_SUITE_P(
    Capacity, RefusedStartTest,
    ::testing::Values(RefusedStart{"ImageOfTheWholeFlashWithChecksumStored", 131072, 1,
                                   "APROM size is too big! / Error"},
                      RefusedStart{"NoImageFile", 0, 0, "No APROM file! / Error"}),
    test_support::RowName);

TEST_F(ZendrelDlgTest, BusyWindowIgnoresClicksAndShowsTheWaitCursor) {
    sim::SimLoaderSettings settings;
    settings.erase = 10s; // the update is surely running while the test clicks
    rig.MakeBus(settings, true);
    OpenConnected();
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Bar() >= 5; }));
    EXPECT_TRUE(rig.Busy());
    EXPECT_FALSE(rig.Enabled(kSaveBox));
    EXPECT_EQ(rig.Text(kCommandCounter), "1/1");

    rig.Click(kConnect);
    rig.Click(kStart);
    rig.Click(kOpenFile);
    QTest::qWait(50);
    EXPECT_EQ(rig.Text(kConnect), "Disconnect");
    EXPECT_EQ(rig.Text(kConnection), "Connected");
    EXPECT_TRUE(rig.Busy());
    EXPECT_TRUE(rig.fileRequests.empty());

    // Closing stops the update at once and lets the device go.
    const auto closing = std::chrono::steady_clock::now();
    rig.dlg->close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
    EXPECT_EQ(rig.LetGoCount(), 1);
}

TEST_F(ZendrelDlgTest, DisconnectFromTheKeyboardStopsARunningUpdate) {
    sim::SimLoaderSettings settings;
    settings.erase = 10s;
    rig.MakeBus(settings, true);
    OpenConnected();
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Bar() >= 5; }));

    const auto pressed = std::chrono::steady_clock::now();
    QTest::keyClick(rig.dlg->item(kConnect), Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return rig.Disconnected(); }, 3s));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 3s);
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.Text(kResult), "");
}

// --- Images ---------------------------------------------------------------

TEST_F(ZendrelDlgTest, OpenFileLoadsTheChosenImageAndWritesConfig) {
    OpenConnected();
    const auto other = PatternImage(300, 7);
    rig.chosenFile = QString::fromStdString(
        rig.folder
            .Write("other.bin",
                   std::string_view(reinterpret_cast<const char*>(other.data()), other.size()))
            .string());
    rig.Click(kOpenFile);
    ASSERT_EQ(rig.fileRequests.size(), 1u);
    const ui::FileDialogRequest& request = rig.fileRequests.front();
    EXPECT_EQ(request.kind, ui::FileDialogKind::Open);
    EXPECT_EQ(request.nameFilters,
              (QStringList{"Bin Files (*.bin)", "Intel Hex Files (*.hex)", "All Files (*.*)"}));
    EXPECT_EQ(request.defaultSuffix, "bin");
    EXPECT_TRUE(request.mustExist);
    EXPECT_EQ(request.initialPath,
              QString::fromStdString(rig.folder.Path().string() + "/code.bin"));

    ASSERT_TRUE(WaitUntil([&] { return rig.Text(kFileSize) == "300 Bytes"; }));
    EXPECT_EQ(rig.Text(kFileName), rig.chosenFile);
    EXPECT_EQ(rig.Text(kChecksum), ChecksumText(other));
    EXPECT_EQ(rig.ConfigValue("PATH", "APROM"), rig.chosenFile.toStdString());

    // Start sends the chosen image.
    rig.Click(kStart);
    ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); }));
    EXPECT_EQ(rig.Text(kResult), "PASS");
    EXPECT_EQ(rig.FlashImageArea(), other);
}

TEST_F(ZendrelDlgTest, CancelledOpenFileChangesNothing) {
    OpenConnected();
    rig.Click(kOpenFile);
    QTest::qWait(20);
    EXPECT_EQ(rig.fileRequests.size(), 1u);
    EXPECT_EQ(rig.Text(kFileName), QString::fromStdString(rig.ImagePath().string()));
    EXPECT_EQ(rig.Text(kFileSize), "4096 Bytes");
    EXPECT_EQ(rig.ConfigValue("PATH", "APROM"), rig.ImagePath().string());
}

TEST_F(ZendrelDlgTest, SaveBoxWritesConfigAndReservesTheLastBytes) {
    // Exactly the chip's application flash: fits only without the reserve.
    OpenConnected(PatternImage(131072));
    EXPECT_EQ(rig.EditColour(kFileSize),
              rig.dlg->palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(rig.Text(kChecksum), ChecksumText(rig.image));

    rig.Click(kSaveBox);
    ASSERT_TRUE(WaitUntil([&] { return rig.EditColour(kFileSize) == kRed; }));
    EXPECT_EQ(rig.Text(kChecksum), "");
    EXPECT_EQ(rig.Text(kFileSize), "131072 Bytes");
    EXPECT_EQ(rig.ConfigValue("SYS", "CHECKSUM"), "1");

    rig.Click(kSaveBox);
    ASSERT_TRUE(WaitUntil([&] { return rig.EditColour(kFileSize) != kRed; }));
    EXPECT_EQ(rig.Text(kChecksum), ChecksumText(rig.image));
    EXPECT_EQ(rig.ConfigValue("SYS", "CHECKSUM"), "0");
}

TEST_F(ZendrelDlgTest, ActivationReloadsAnImageChangedOnDisk) {
    OpenConnected(PatternImage(4096));
    const auto changed = PatternImage(5000, 3);
    rig.WriteImage(changed);
    std::filesystem::last_write_time(
        rig.ImagePath(), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(rig.dlg.get(), &activate);
    ASSERT_TRUE(WaitUntil([&] { return rig.Text(kFileSize) == "5000 Bytes"; }));
    EXPECT_EQ(rig.Text(kChecksum), ChecksumText(changed));
}

// --- Plug notices, keys, closing ------------------------------------------

TEST_F(ZendrelDlgTest, PlugOutDisconnectsAndPlugInOnTheSamePathReconnects) {
    OpenConnected();
    rig.bus->sim.PlugOut();
    ASSERT_TRUE(WaitUntil([&] { return rig.Disconnected(); }));
    for (int id : kWorkControls) {
        EXPECT_FALSE(rig.Enabled(id)) << id;
    }
    rig.bus->sim.PlugIn();
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
}

TEST_F(ZendrelDlgTest, PlugNoticesOfAnotherDevicePathChangeNothing) {
    OpenConnected();
    const auto sentBefore = rig.Commands().size();
    rig.bus->Fire({hid::HidPlugEvent::Kind::Removed, "/dev/hidraw7"});
    rig.bus->Fire({hid::HidPlugEvent::Kind::Added, "/dev/hidraw8"});
    QTest::qWait(50);
    EXPECT_TRUE(rig.Connected());
    EXPECT_EQ(rig.Commands().size(), sentBefore);
    EXPECT_EQ(rig.LetGoCount(), 0);
}

TEST_F(ZendrelDlgTest, CtrlMIsTakenAndDoesNothing) {
    OpenConnected();
    const auto shortcuts = rig.dlg->findChildren<QShortcut*>();
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts.front()->key(), QKeySequence(Qt::CTRL | Qt::Key_M));
    const auto sentBefore = rig.Commands().size();
    QTest::keyClick(rig.dlg.get(), Qt::Key_M, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_TRUE(rig.Connected());
    EXPECT_EQ(rig.Commands().size(), sentBefore);
}

TEST_F(ZendrelDlgTest, ClosingWhileConnectedLetsTheDeviceGo) {
    OpenConnected();
    ASSERT_EQ(rig.LetGoCount(), 0);
    rig.dlg->close();
    EXPECT_EQ(rig.LetGoCount(), 1);
    EXPECT_EQ(rig.Commands().back(), isp::kLetGo);
}

} // namespace
} // namespace updater::test
