#pragma once
// The video setting page on a stand-in main window and the simulated box,
// driven the way the main window drives page 7.

#include "CVideoSettingDlg.h"
#include "FakeHost.h"
#include "SdkCalls.h"

#include "TreldaSim.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>

namespace centre::test {

class VideoSettingPage : public ::testing::Test {
protected:
    static constexpr std::uint32_t kPort = 0xFFFFFFFFu;

    void SetUp() override {
        trelda_sim::Reset();
        host.box = trelda_sim::kHandle;
        host.resize(600, 375);
        host.show();
        page.LayoutForModel();
    }

    // The main window's "Video Setting": show page 7 and load it.
    void Open() {
        page.LoadFromBox(kPort);
        page.show();
        trelda_sim::ClearCallLog();
    }

    // The main window's "Page Up".
    void PageUp() {
        host.subPage = static_cast<std::uint8_t>(1 - host.subPage);
        page.ShowSubPage(host.subPage);
        page.LoadFromBox(kPort);
        trelda_sim::ClearCallLog();
    }

    // The main window's "Refresh" on page 7.
    void Refresh() { page.LoadFromBox(kPort); }

    // The main window's "Return" from page 7.
    void Return() {
        page.KillPageTimer();
        page.ShowSubPage(0);
        host.subPage = 0;
        page.hide();
    }

    void Click(int id, int times = 1) {
        auto* button = page.itemAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        for (int i = 0; i < times; ++i) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    QString Shown(int id) const { return page.ItemText(id); }

    FakeHost host;
    CVideoSettingDlg page{host, &host};
};

} // namespace centre::test
