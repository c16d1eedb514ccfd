// The lock that keeps two palvorn runs off one loader: one holder at a time,
// let go with its owner, one file per device node inside the lock folder.

#include "LoaderLock.h"
#include "TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace updater::batch {
namespace {

using State = LoaderLock::State;

class LoaderLockTest : public ::testing::Test {
protected:
    LoaderLockTest() { ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1); }

    test_support::TempFolder folder;
};

TEST_F(LoaderLockTest, ASecondTakerFindsTheLoaderBusyUntilTheFirstLetsGo) {
    auto first = LoaderLock::Take("/dev/hidraw3");
    EXPECT_EQ(first.GetState(), State::Held);
    EXPECT_EQ(LoaderLock::Take("/dev/hidraw3").GetState(), State::Busy);
    EXPECT_EQ(LoaderLock::Take("/dev/hidraw4").GetState(), State::Held);
    first = LoaderLock::Take("/dev/hidraw5"); // the lock of hidraw3 goes
    EXPECT_EQ(LoaderLock::Take("/dev/hidraw3").GetState(), State::Held);
}

TEST_F(LoaderLockTest, TheFolderComesFromTheRuntimeDirectory) {
    EXPECT_EQ(LoaderLock::LockFolder(), folder.Path());
    ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    EXPECT_EQ(LoaderLock::LockFolder(), "/run/lock");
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
