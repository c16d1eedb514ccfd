// What the HID layer does without the ISP device: opening a node that is not
// there or is not a device fails with a reason, and the plug watcher starts
// and stops without hanging whether or not udev can be reached.

#include "HidDevice.h"
#include "HidInterface.h"
#include "HidPlugWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

TEST(HidDevice, MissingNodeIsNotFound) {
    const auto result = hid::HidDevice::Open("/dev/hidraw-that-is-not-there", 0ms);
    EXPECT_EQ(result.device, nullptr);
    EXPECT_EQ(result.error, hid::HidOpenError::NotFound);
}

TEST(HidDevice, FolderIsNoDevice) {
    const auto result = hid::HidDevice::Open(std::filesystem::temp_directory_path(), 0ms);
    EXPECT_EQ(result.device, nullptr);
    EXPECT_EQ(result.error, hid::HidOpenError::Other);
    EXPECT_NE(result.systemError, 0);
}

TEST(HidInterface, EnumerationListsOnlyNodesWithPaths) {
    for (const auto& item : hid::EnumerateHidInterfaces()) {
        EXPECT_FALSE(item.path.empty());
    }
}

TEST(HidPlugWatcher, StopsPromptlyWhenDestroyed) {
    const auto start = std::chrono::steady_clock::now();
    {
        hid::HidPlugWatcher watcher([](const hid::HidPlugEvent&) {});
        (void)watcher.IsWatching();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
