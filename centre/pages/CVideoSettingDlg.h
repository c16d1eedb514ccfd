#pragma once
// Video setting page (dialog 108, page 7): the main video settings as option
// rows on two sub-pages, a view over the settings layer's VideoSettings.
// Stepping a row changes only the page; "Apply" writes the rows of the
// sub-page on show, "Refresh" reads them back.

#include "CentreHost.h"
#include "OptionRow.h"
#include "OutputFormat.h"
#include "VideoSettings.h"

#include "BoxTypes.h"
#include "Dialog.h"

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
    void ShowLevelB();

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
    std::uint32_t m_nFirmware = 0;
    std::uint8_t m_nSubPage = 0;
    std::uint32_t m_hPort = 0;
    int m_nTimerId = 0;

    VideoSettings m_settings;
};

} // namespace centre
