// Which config.ini palvorn uses, and the user's copy made from the sample.

#include "ConfigLocation.h"

#include "TempFolder.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace updater::test {

using test_support::TempFolder;
namespace {

class ConfigLocationTest : public ::testing::Test {
protected:
    ConfigLocationTest() {
        std::filesystem::create_directories(folder.Path() / "bin");
        std::filesystem::create_directories(folder.Path() / "home");
        search.programFolder = (folder.Path() / "bin").string() + "/";
        search.home = (folder.Path() / "home").string();
        search.samples = {folder.Path() / "missing-sample.ini",
                          folder.Write("sample.ini", "; sample\n[SYS]\nCHECKSUM=0\n")};
    }

    std::string Text(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder folder;
    ConfigSearch search;
};

TEST_F(ConfigLocationTest, TheConfigOptionWinsAndIsNotCreated) {
    search.overridePath = folder.Path() / "mine.ini";
    folder.Write("bin/config.ini", "");
    EXPECT_EQ(LocateConfigIni(search), folder.Path() / "mine.ini");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "mine.ini"));
}

TEST_F(ConfigLocationTest, OneBesideTheProgramComesNext) {
    folder.Write("bin/config.ini", "");
    EXPECT_EQ(LocateConfigIni(search), folder.Path() / "bin" / "config.ini");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "home" / ".config"));
}

TEST_F(ConfigLocationTest, OtherwiseTheUsersCopyIsMadeFromTheSample) {
    const auto expected = folder.Path() / "home" / ".config" / "palvorn" / "config.ini";
    EXPECT_EQ(LocateConfigIni(search), expected);
    EXPECT_EQ(Text(expected), "; sample\n[SYS]\nCHECKSUM=0\n");
}

TEST_F(ConfigLocationTest, TheUsersCopyIsNeverReplaced) {
    const auto expected = folder.Path() / "home" / ".config" / "palvorn" / "config.ini";
    std::filesystem::create_directories(expected.parent_path());
    folder.Write("home/.config/palvorn/config.ini", "[SYS]\nCHECKSUM=1\n");
    EXPECT_EQ(LocateConfigIni(search), expected);
    EXPECT_EQ(Text(expected), "[SYS]\nCHECKSUM=1\n");
}

TEST_F(ConfigLocationTest, XdgConfigHomeWhenAbsolute) {
    search.xdgConfigHome = (folder.Path() / "xdg").string();
    EXPECT_EQ(LocateConfigIni(search), folder.Path() / "xdg" / "palvorn" / "config.ini");
    search.xdgConfigHome = "relative/xdg";
    EXPECT_EQ(LocateConfigIni(search),
              folder.Path() / "home" / ".config" / "palvorn" / "config.ini");
}

TEST_F(ConfigLocationTest, WithoutASampleNothingIsCreated) {
    search.samples.clear();
    const auto expected = folder.Path() / "home" / ".config" / "palvorn" / "config.ini";
    EXPECT_EQ(LocateConfigIni(search), expected);
    EXPECT_FALSE(std::filesystem::exists(expected));
}

TEST(ConfigSearch, InstalledSampleIsFoundFromTheProgramFolder) {
    const ConfigSearch search = ConfigSearchFromEnvironment({}, "/usr/local/bin/");
    ASSERT_FALSE(search.samples.empty());
    EXPECT_EQ(search.samples.front(), "/usr/local/bin/../share/palvorn/config.ini");
}

} // namespace
} // namespace updater::test
