#pragma once
// A stand-in for the main window in page tests: holds the values pages copy
// and records what pages ask of the main window.

#include "CentreHost.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace centre::test {

class FakeHost : public QWidget, public CentreHost {
public:
    std::uint32_t box = 1;
    std::uint8_t model = 66;
    std::uint8_t edition = 0;
    std::uint8_t variant = 0;
    std::uint8_t dipFlag1 = 0;
    std::uint32_t firmware = 0x0126;
    std::uint8_t subPage = 0;

    int pollHold = -1; // last HoldPoll argument, -1 before any
    int holdPollCalls = 0;
    bool forcedReconnect = false;
    std::vector<std::string> entries; // "video setting", "genlock"

    std::uint32_t BoxHandle() const override { return box; }
    box::Identification Identity() const override { return {model, edition, variant, dipFlag1, 0}; }
    std::uint32_t Firmware() const override { return firmware; }
    std::uint8_t SubPage() const override { return subPage; }
    void SetFirmware(std::uint32_t value) override { firmware = value; }
    void ShowVideoSettingPage() override { entries.push_back("video setting"); }
    void ShowGenlockPage() override { entries.push_back("genlock"); }
    void HoldPoll(std::uint16_t ticks) override {
        pollHold = ticks;
        ++holdPollCalls;
    }
    void ForceReconnect() override { forcedReconnect = true; }
};

} // namespace centre::test
