#pragma once
// The option pages on a stand-in main window, laid out as the window lays
// them out, with a click on a page's button by control id.

#include "CAudioDlg.h"
#include "CGenlockDlg.h"
#include "CSettingDlg.h"
#include "CVideoSettingDlg.h"
#include "FakeHost.h"

#include <QAbstractButton>

namespace centre::test {

struct PagesOnAHost {
    PagesOnAHost() {
        host.resize(650, 400);
        audio.LayoutForModel();
        setting.LayoutForModel();
        video.LayoutForModel();
        genlock.LayoutForModel();
    }
    void Click(ui::Dialog& page, int id, int times = 1) {
        for (int i = 0; i < times; ++i) {
            page.itemAs<QAbstractButton>(id)->click();
        }
    }

    FakeHost host;
    CAudioDlg audio{host, &host};
    CSettingDlg setting{host, &host};
    CVideoSettingDlg video{host, &host};
    CGenlockDlg genlock{host, &host};
};

} // namespace centre::test
