#pragma once
// The control centre's main window (dialog 102): identifies the attached box,
// hosts every page in one page area, switches pages from a column of skinned
// buttons, forwards "Apply", "Default", "Refresh" and "Page Up" to the page
// on show, and polls the connection every 3 seconds. It serves model 66
// only: a box of any other model counts as no box.

#include "CentreHost.h"

#include "Dialog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace box {
struct Recognised;
}

namespace centre {

class CAudioDlg;
class CConfigDlg;
class CGenlockDlg;
class CInfoDlg;
class CProcAmpDlg;
class CSettingDlg;
class CVideoMenuDlg;
class CVideoSettingDlg;

class CCentreDlg : public ui::Dialog, public CentreHost {
    Q_OBJECT
public:
    // Connection poll period.
    static constexpr int kPollIntervalMs = 3000;

    explicit CCentreDlg(QWidget* parent = nullptr);
    ~CCentreDlg() override;

    // CentreHost
    std::uint32_t BoxHandle() const override { return m_hBox; }
    box::Identification Identity() const override;
    std::uint32_t Firmware() const override { return m_nFirmware; }
    std::uint8_t SubPage() const override { return m_nSubPage; }
    void SetFirmware(std::uint32_t firmware) override { m_nFirmware = firmware; }
    void ShowVideoSettingPage() override;
    void ShowGenlockPage() override;
    void HoldPoll(std::uint16_t ticks) override { m_nPollSkip = ticks; }
    void ForceReconnect() override;

    // The model (66, or 255 with no box) and edition the window holds.
    std::uint8_t Model() const { return m_nModel; }
    std::uint8_t Edition() const { return m_nEdition; }

    // One tick of the connection poll; every timer message the window gets
    // runs it, whatever its identifier.
    void PollConnection();

    // The modal About box (dialog 100).
    void ShowAboutBox();

protected:
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnInitDialog();
    void CreatePages();
    void SetUpButtons();
    void PlaceButtonsAtStart();
    void ConnectCommands();
    void KeepIdentity(const box::Recognised& recognised);

    // Page commands.
    void OnInformation();
    void OnVideo();
    void OnAudio();
    void OnProcAmp();
    void OnSetting();
    void OnConfig();
    void OnReturn();
    void OnApply();
    void OnDefault();
    void OnPageUp();
    void OnRefresh();

    void ReloadCurrentPage();
    void ShowModelPicture();
    void RebuildPages();
    void HideNavigation();
    void HidePages();
    void EnterPage(int number);
    void ShowPageButtons(bool show);
    void ShowButtonAt(int id, int y);
    void MoveButtonToStart(int id);
    void StretchLogoOverWindow();
    void ReadProcAmpRecord();

    // A page of the page area by its number: how the window makes it and
    // lays it out for the box it holds, and what the window's commands do on
    // it; a command without a hook does nothing on that page.
    struct HostedPage {
        int number = 0;
        std::function<QWidget*()> create = {}; // makes the page, once
        std::function<void()> layOut = {};     // after creation and on a rebuild
        bool laidOutOnRebuild = true;
        std::function<void()> reload = {};          // "Refresh", a "Logo" click
        std::function<void()> apply = {};           // "Apply"
        std::function<void()> restoreDefaults = {}; // "Default"
        std::function<void()> leave = {};           // "Return", before the page goes
        QWidget* page = nullptr;                    // what `create` made
    };
    // The eight pages, one row each, in creation order: creation, the
    // commands and rebuilding all read this table.
    std::vector<HostedPage> PageTable();
    // nullptr for a number no page has.
    const HostedPage* PageNumbered(int number) const;

    std::uint32_t m_hBox = 0;
    bool m_bConnected = false;
    std::uint8_t m_nModel = 255; // box::kModelNone
    std::uint8_t m_nEdition = 0;
    std::uint8_t m_nVariant = 0;
    std::uint8_t m_nDipFlag1 = 0;
    std::uint8_t m_nDipFlag2 = 0;
    std::uint32_t m_nFirmware = 0;
    std::uint8_t m_nPage = 0;
    std::uint8_t m_nSubPage = 0;
    int m_nPollTimer = 0;
    std::uint16_t m_nPollSkip = 0;
    bool m_bForceReconnect = false;
    std::array<std::uint8_t, 10> m_procAmp{};
    // A serial-port handle that this model never opens: pages receive it and
    // store it unused.
    std::uint32_t m_hPort = 0xFFFFFFFF;

    std::unique_ptr<CInfoDlg> m_info;
    std::unique_ptr<CVideoMenuDlg> m_videoMenu;
    std::unique_ptr<CAudioDlg> m_audio;
    std::unique_ptr<CProcAmpDlg> m_procAmpPage;
    std::unique_ptr<CSettingDlg> m_setting;
    std::unique_ptr<CVideoSettingDlg> m_videoSetting;
    std::unique_ptr<CGenlockDlg> m_genlock;
    std::unique_ptr<CConfigDlg> m_config;
    std::vector<HostedPage> m_pages; // PageTable()
};

} // namespace centre
