#pragma once
// Video setting page (dialog 108, page 7): the main video settings as option
// rows on two sub-pages. Stepping a row changes only the page; "Apply" writes
// the rows of the sub-page on show, "Refresh" reads them back.

#include "CentreHost.h"
#include "OptionRow.h"
#include "OutputFormat.h"

#include "Dialog.h"
#include "centre/box/BoxTypes.h"

#include <QFont>

#include <cstdint>
#include <vector>

namespace centre {

class CVideoSettingDlg : public ui::Dialog {
    Q_OBJECT
public:
    CVideoSettingDlg(CentreHost& host, QWidget* parent);

    void LayoutForModel();
    void ShowSubPage(std::uint8_t subPage);
    void LoadFromBox(std::uint32_t port);
    void ApplyToBox();
    void KillPageTimer();

private:
    void LoadSettingsPage();
    void LoadPicturePage();
    void ApplySettingsPage();
    void ApplyPicturePage();
    void WriteAspect();

    // Step buttons.
    void StepInputSource();
    void StepOutputColor();
    void StepSuperRes();
    void StepAspect();
    void StepLevelB();
    void StepOutputFormat(StepDirection direction);

    void ShowInputSource();
    void ShowOutputColor();
    void ShowOutputFormat();
    void ShowSuperRes();
    void ShowAspect();

    bool IsTolvik() const;

    CentreHost& m_host;

    // The rows of both sub-pages, in this order.
    enum class Row {
        ControlMode,
        InputSource,
        OutputColor,
        OutputFormat,
        SuperRes,
        Aspect,
        LevelB
    };
    OptionRow& Get(Row row);
    std::vector<OptionRow> m_rows;

    QFont m_captionFont; // page font 1
    QFont m_valueFont;   // page font 2

    box::BoxHandle m_hBox = box::kNoBox;
    std::uint8_t m_nModel = 255;
    std::uint32_t m_nFirmware = 0;
    std::uint8_t m_nSubPage = 0;
    std::uint32_t m_hPort = 0;
    int m_nTimerId = 0;

    // Before the first load the row bytes hold what the rows' start texts
    // show, so "Apply" writes what is on screen.
    std::uint8_t m_nInputIndex = 1; // "HDMI"
    std::uint8_t m_nInputCode = 1;
    std::uint8_t m_nColorIndex = 0;  // "RGB444"
    std::uint8_t m_nFormatIndex = 1; // 1920x1080 60.00p
    std::uint8_t m_nFormatClass = 0;
    std::uint8_t m_nGenlockMode = 0; // free-running: no reference filter
    std::uint8_t m_nRefFormat = 0;
    bool m_bRefFractional = false;
    std::uint8_t m_nSuperRes = 0; // "Disable"
    std::uint8_t m_nAspect = 1;   // "Full Screen"
    std::uint8_t m_n3GLevelB = 0; // "Disable"

    // The aspect ratio row sits on sub-page 1 but sub-page 0's "Apply" writes
    // it too. Until the byte was read from the box or stepped by the user it
    // is not the box's value, and writing it would change a setting the user
    // never saw.
    bool m_bAspectKnown = false;
};

} // namespace centre
