#pragma once
// What the settings and pages tests read from the simulated box: its call
// log (the property reads and writes in order) and its whole state.

#include "TreldaSim.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace centre::test {

// "GET id=2 index=0 len=30" for every property read, in order.
inline std::vector<std::string> PropertyReads() {
    const std::string prefix = "TRELDA_GET_MORVIBOX_PROPERTY h=0x00000001 ";
    std::vector<std::string> reads;
    for (const std::string& line : trelda_sim::CallLog()) {
        if (line.rfind(prefix, 0) == 0) {
            const std::string rest = line.substr(prefix.size());
            reads.push_back("GET " + rest.substr(0, rest.find(" data=")));
        }
    }
    return reads;
}

inline std::string Read(int id, int length, int index = 0) {
    return "GET id=" + std::to_string(id) + " index=" + std::to_string(index) +
           " len=" + std::to_string(length);
}

// Every write call of any kind, as the log prints it.
inline std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const std::string& line : trelda_sim::CallLog()) {
        if (line.rfind("TRELDA_SET_", 0) == 0) {
            writes.push_back(line);
        }
    }
    return writes;
}

// The log line of a successful property write.
inline std::string Write(int id, int index, std::initializer_list<int> bytes) {
    std::string data;
    for (int byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte & 0xFF);
        data += hex;
    }
    return "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=" + std::to_string(id) +
           " index=" + std::to_string(index) + " len=" + std::to_string(bytes.size()) +
           " data=" + data + " -> 1";
}

// The simulated box's whole state, as its state file holds it.
inline std::string EndState() {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath(QStringLiteral("box.ini")).toStdString();
    EXPECT_TRUE(trelda_sim::SaveStateFile(file));
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A table text as the page shows it: padded with spaces to its field width.
inline QString Padded(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

} // namespace centre::test
