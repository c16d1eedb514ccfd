// The --simulate settings text.

#include "SimLoaderSettings.h"

#include <gtest/gtest.h>

namespace updater::sim {
namespace {

using namespace std::chrono_literals;

TEST(SimLoaderSettings, EmptyTextGivesTheDefaults) {
    const auto parsed = ParseSimLoaderSettings("");
    ASSERT_TRUE(parsed.settings);
    EXPECT_EQ(parsed.settings->latency, 1ms);
    EXPECT_EQ(parsed.settings->erase, 1500ms);
    EXPECT_EQ(parsed.settings->deviceId, kSimulatedDeviceId);
    EXPECT_TRUE(parsed.settings->faults.empty());
}

TEST(SimLoaderSettings, ReadsEveryKey) {
    const auto parsed = ParseSimLoaderSettings(
        "latency-ms=0,erase-ms=200,version=0x20,device-id=0x20001234,config0=FFFFFF7E,"
        "config1=1E000,flash-kb=64,fault=short@5,fault=unplug@connect:3,fault=stale@9");
    ASSERT_TRUE(parsed.settings) << parsed.error;
    const auto& s = *parsed.settings;
    EXPECT_EQ(s.latency, 0ms);
    EXPECT_EQ(s.erase, 200ms);
    EXPECT_EQ(s.version, 0x20);
    EXPECT_EQ(s.deviceId, 0x20001234u);
    EXPECT_EQ(s.config0, 0xFFFFFF7Eu);
    EXPECT_EQ(s.config1, 0x1E000u);
    EXPECT_EQ(s.flashKb, 64u);
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_EQ(s.faults[0].kind, FaultKind::Short);
    EXPECT_EQ(s.faults[0].packet, 5u);
    EXPECT_EQ(s.faults[0].phase, FaultPhase::Update);
    EXPECT_EQ(s.faults[1].kind, FaultKind::Unplug);
    EXPECT_EQ(s.faults[1].phase, FaultPhase::Connect);
    EXPECT_EQ(s.faults[2].kind, FaultKind::Stale);
}

class BadSimSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(BadSimSettings, AreRefusedWithTheItemNamed) {
    const auto parsed = ParseSimLoaderSettings(GetParam());
    EXPECT_FALSE(parsed.settings);
    EXPECT_NE(parsed.error.find("bad simulator setting"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Text, BadSimSettings,
                         ::testing::Values("latency=1", "latency-ms=", "latency-ms=-1",
                                           "version=256", "flash-kb=0", "flash-kb=99999",
                                           "device-id=0x1FFFFFFFF", "fault=short", "fault=loud@5",
                                           "fault=short@0", "fault=short@x", "erase-ms=5s",
                                           "fault=unplug@10", "fault=stale@connect:4"));

} // namespace
} // namespace updater::sim

namespace updater::sim {
namespace {

using namespace std::chrono_literals;

TEST(SimLoaders, EverySettingForEveryLoaderAndKColonForTheKthAlone) {
    const auto parsed = ParseSimLoaders(
        "3:serial=BOX-C,count=3,erase-ms=200,2:fault=unplug@9,2:erase-ms=5,3:arrive-ms=500,"
        "3:leave-ms=900");
    ASSERT_TRUE(parsed.loaders) << parsed.error;
    const auto& loaders = *parsed.loaders;
    ASSERT_EQ(loaders.size(), 3u);
    EXPECT_EQ(loaders[0].erase, 200ms);
    EXPECT_EQ(loaders[1].erase, 5ms); // its own, whatever the order of the text
    EXPECT_EQ(loaders[2].erase, 200ms);
    EXPECT_TRUE(loaders[0].faults.empty());
    ASSERT_EQ(loaders[1].faults.size(), 1u);
    EXPECT_EQ(loaders[1].faults[0].kind, FaultKind::Unplug);
    EXPECT_EQ(loaders[2].serial, "BOX-C");
    EXPECT_TRUE(loaders[0].serial.empty());
    ASSERT_EQ(loaders[2].plugTimes.size(), 2u);
    EXPECT_FALSE(loaders[2].PluggedInAtStart());
    EXPECT_TRUE(loaders[0].PluggedInAtStart());
}

TEST(SimLoaders, ALoaderThatFirstLeavesIsThereAtTheStart) {
    const auto parsed = ParseSimLoaders("leave-ms=100,arrive-ms=300");
    ASSERT_TRUE(parsed.loaders);
    EXPECT_TRUE(parsed.loaders->front().PluggedInAtStart());
}

TEST(SimLoaders, CountZeroIsABusWithoutLoaders) {
    const auto parsed = ParseSimLoaders("count=0,latency-ms=0");
    ASSERT_TRUE(parsed.loaders) << parsed.error;
    EXPECT_TRUE(parsed.loaders->empty());
}

TEST(SimLoaders, OneLoaderSettingsRefuseACount) {
    EXPECT_FALSE(ParseSimLoaderSettings("count=2").settings);
    EXPECT_TRUE(ParseSimLoaderSettings("count=1").settings);
}

TEST(SimLoaders, ReplugNamesItsFault) {
    const auto parsed = ParseSimLoaderSettings("fault=replug@7,replug-ms=50");
    ASSERT_TRUE(parsed.settings);
    EXPECT_EQ(FaultText(parsed.settings->faults.at(0)), "replug@7");
    EXPECT_EQ(parsed.settings->replugAfter, 50ms);
}

class BadSimLoaders : public ::testing::TestWithParam<const char*> {};

TEST_P(BadSimLoaders, AreRefusedWithTheItemNamed) {
    const auto parsed = ParseSimLoaders(GetParam());
    EXPECT_FALSE(parsed.loaders);
    EXPECT_NE(parsed.error.find("bad simulator setting"), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Text, BadSimLoaders,
                         ::testing::Values("count=65", "count=x", "2:count=3",
                                           "count=3,4:erase-ms=1", "0:erase-ms=1",
                                           "count=0,fault=loud@3", "serial=", "arrive-ms=soon",
                                           "x:latency-ms=1"));

} // namespace
} // namespace updater::sim
