// The box driven from outside the process, as a black-box test of the
// program would: TRELDA_SIM_STATE and TRELDA_SIM_LOG are set before the
// library's first use, which is when it reads them; so this executable holds
// this one test.

#include "TRELDA.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EnvironmentVariables, StateFileAndLogFileDriveTheBox) {
    const std::string folder = TRELDA_TEST_FOLDER;
    const std::string stateFile = folder + "/environment_box.ini";
    const std::string logFile = folder + "/environment_calls.log";
    ASSERT_EQ(::setenv("TRELDA_SIM_STATE", stateFile.c_str(), 1), 0);
    ASSERT_EQ(::setenv("TRELDA_SIM_LOG", logFile.c_str(), 1), 0);
    const char* state = stateFile.c_str();
    const char* log = logFile.c_str();
    std::filesystem::remove(log);
    std::ofstream(state, std::ios::trunc) << "[box]\nmodel=70\n[property]\n10.0=01 00\n";

    ASSERT_EQ(TRELDA_OPEN(2), 0x00000001u);
    std::uint8_t record[20] = {};
    ASSERT_EQ(TRELDA_GET_MORVIBOX_PROPERTY(1, 254, 0, 1, record), 1);
    EXPECT_EQ(record[0], 70);
    std::uint8_t source = 2;
    ASSERT_EQ(TRELDA_SET_MORVIBOX_PROPERTY(1, 9, 0, 1, &source), 1);

    EXPECT_EQ(ReadText(log), "TRELDA_OPEN arg=2 -> 0x00000001\n"
                             "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 id=254 index=0 len=1 "
                             "data=46 -> 1\n"
                             "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=9 index=0 len=1 "
                             "data=02 -> 1\n");
    const std::string text = ReadText(state);
    EXPECT_NE(text.find("model=70"), std::string::npos);
    EXPECT_NE(text.find("10.0=01 00"), std::string::npos);
    EXPECT_NE(text.find("9.0=02 00"), std::string::npos);

    // Unplugged in the file: the next open finds no box.
    std::string edited = text;
    edited.replace(edited.find("model=70"), 8, "model=70\nattached=0");
    std::ofstream(std::string(state) + ".new") << edited;
    std::filesystem::rename(std::string(state) + ".new", state);
    EXPECT_EQ(TRELDA_OPEN(2), 0x80000000u);
}

} // namespace
