// The lock that keeps two palvorn runs off one loader: one holder at a time,
// let go with its owner; a device node locked by its device in the system's
// lock folder whatever the environment says; a simulated loader by its name
// in the runtime folder; and a lock that cannot be taken said as such.

#include "LoaderLock.h"
#include "CaseNames.h"
#include "TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace updater::batch {
namespace {

using State = LoaderLock::State;

class LoaderLockTest : public ::testing::Test {
protected:
    LoaderLockTest() { ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1); }

    test_support::TempFolder folder;
};

TEST_F(LoaderLockTest, ASecondTakerFindsTheLoaderBusyUntilTheFirstLetsGo) {
    auto first = LoaderLock::Take("sim:/dev/hidraw3");
    EXPECT_EQ(first.GetState(), State::Held);
    EXPECT_EQ(LoaderLock::Take("sim:/dev/hidraw3").GetState(), State::Busy);
    EXPECT_EQ(LoaderLock::Take("sim:/dev/hidraw4").GetState(), State::Held);
    first = LoaderLock::Take("sim:/dev/hidraw5"); // the lock of hidraw3 goes
    EXPECT_EQ(LoaderLock::Take("sim:/dev/hidraw3").GetState(), State::Held);
}

// A pseudo-terminal stands for a loader's device node: a character device
// of this test's own, so no other test run holds its lock.
class DeviceNode {
public:
    DeviceNode() : m_fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (m_fd >= 0 && ::grantpt(m_fd) == 0 && ::unlockpt(m_fd) == 0) {
            m_path = ::ptsname(m_fd);
        }
    }
    ~DeviceNode() { ::close(m_fd); }
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

TEST_F(LoaderLockTest, ADeviceNodeIsLockedByItsDeviceWhateverTheEnvironmentSays) {
    DeviceNode node;
    ASSERT_FALSE(node.Path().empty());
    const auto held = LoaderLock::Take(node.Path());
    ASSERT_EQ(held.GetState(), State::Held) << held.Problem();

    test_support::TempFolder otherRuntime;
    ::setenv("XDG_RUNTIME_DIR", otherRuntime.Path().c_str(), 1);
    EXPECT_EQ(LoaderLock::Take(node.Path()).GetState(), State::Busy);
    ::setenv("XDG_RUNTIME_DIR", "/no/such/folder", 1);
    EXPECT_EQ(LoaderLock::Take(node.Path()).GetState(), State::Busy);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LoaderLock::Take(node.Path()).GetState(), State::Busy);
    // The same device under another name.
    const auto link = otherRuntime.Path() / "loader";
    std::filesystem::create_symlink(node.Path(), link);
    EXPECT_EQ(LoaderLock::Take(link.string()).GetState(), State::Busy);
}

struct PlaceCase {
    const char* name;
    const char* runtime; // XDG_RUNTIME_DIR; "<folder>" the test's folder, null unset
    const char* node;    // "<pty>" a device node of the test's own
    const char* folder;  // where the lock file is: "<folder>", "<system>", or "" for none
};
using test_support::PrintTo; // rows print as their names

class LockPlace : public LoaderLockTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(LockPlace, FollowsTheKindOfNode) {
    const PlaceCase& row = GetParam();
    const std::string runtime = row.runtime == nullptr ? "" : row.runtime;
    if (row.runtime == nullptr) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else if (runtime != "<folder>") {
        ::setenv("XDG_RUNTIME_DIR", row.runtime, 1);
    }
    DeviceNode pty;
    const std::string node = std::string(row.node) == "<pty>" ? pty.Path() : row.node;
    std::string problem;
    const auto file = LoaderLock::LockFileOf(node, problem);

    const std::string where = row.folder;
    if (where.empty()) {
        EXPECT_TRUE(file.empty());
        EXPECT_TRUE(problem.starts_with(node + ": ")) << problem;
        return;
    }
    EXPECT_EQ(file.parent_path(),
              where == "<folder>" ? folder.Path() : LoaderLock::SystemLockFolder());
    if (node == pty.Path()) {
        struct stat status = {};
        ASSERT_EQ(::stat(node.c_str(), &status), 0);
        EXPECT_EQ(file.filename(), "palvorn-char-" + std::to_string(major(status.st_rdev)) + "-" +
                                       std::to_string(minor(status.st_rdev)) + ".lock");
    } else {
        EXPECT_EQ(file, LoaderLock::LockFile(file.parent_path(), node));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, LockPlace,
    ::testing::Values(
        PlaceCase{"SimulatedInTheRuntimeFolder", "<folder>", "sim:/dev/hidraw-isp1", "<folder>"},
        PlaceCase{"SimulatedRuntimeUnset", nullptr, "sim:/dev/hidraw-isp1", "<system>"},
        PlaceCase{"SimulatedRuntimeRelative", "relative/path", "sim:/dev/hidraw-isp1", "<system>"},
        PlaceCase{"SimulatedRuntimeNowhere", "/no/such/folder", "sim:/dev/hidraw-isp1", "<system>"},
        PlaceCase{"DeviceNodeIgnoresTheRuntimeFolder", "<folder>", "<pty>", "<system>"},
        PlaceCase{"DeviceNodeThatIsNotThere", "<folder>", "/dev/hidraw-no-such-node", ""},
        PlaceCase{"PathThatIsNoDevice", "<folder>", "/", ""}),
    test_support::RowName);

// Something planted where the lock file goes: the lock cannot be taken, and
// the loader must not be used as if it were locked.
TEST_F(LoaderLockTest, ALockFileThatCannotBeOpenedLeavesTheLoaderUnavailable) {
    const std::string node = "sim:/dev/hidraw-isp1";
    const auto file = LoaderLock::LockFile(folder.Path(), node);
    std::filesystem::create_directory(file);
    const auto inFolder = LoaderLock::Take(node);
    EXPECT_EQ(inFolder.GetState(), State::Unavailable);
    EXPECT_EQ(inFolder.Problem(), file.string() + ": Is a directory");

    std::filesystem::remove(file);
    std::filesystem::create_symlink(folder.Path() / "elsewhere", file);
    const auto planted = LoaderLock::Take(node);
    EXPECT_EQ(planted.GetState(), State::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "elsewhere"));
    EXPECT_NE(UnlockableSentence(node, planted).find(file.string()), std::string::npos);

    const auto gone = LoaderLock::Take("/dev/hidraw-no-such-node");
    EXPECT_EQ(gone.GetState(), State::Unavailable);
    EXPECT_EQ(gone.Problem(), "/dev/hidraw-no-such-node: No such file or directory");
}

struct NameCase {
    const char* node;
    const char* file;
};

class LockFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LockFileName, StaysInsideTheFolderAndNamesOneNode) {
    EXPECT_EQ(LoaderLock::LockFile("/run/lock", GetParam().node),
              std::filesystem::path("/run/lock") / GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, LockFileName,
    ::testing::Values(NameCase{"/dev/hidraw3", "palvorn-%2Fdev%2Fhidraw3.lock"},
                      NameCase{"sim:/dev/hidraw-isp1", "palvorn-sim%3A%2Fdev%2Fhidraw-isp1.lock"},
                      NameCase{"../../etc/passwd", "palvorn-..%2F..%2Fetc%2Fpasswd.lock"},
                      NameCase{"a_b", "palvorn-a_b.lock"}, NameCase{"a/b", "palvorn-a%2Fb.lock"}));

} // namespace
} // namespace updater::batch
