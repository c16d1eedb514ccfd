#include "CCentreDlg.h"

#include "BoxRecognition.h"
#include "CAboutDlg.h"
#include "CAudioDlg.h"
#include "CConfigDlg.h"
#include "CGenlockDlg.h"
#include "CInfoDlg.h"
#include "CProcAmpDlg.h"
#include "CSettingDlg.h"
#include "CVideoMenuDlg.h"
#include "CVideoSettingDlg.h"
#include "CentreDlgIds.h"
#include "CentreResources.h"
#include "Fonts.h"
#include "PictureSettings.h"
#include "SkinButton.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QShortcut>
#include <QTimerEvent>

#include <algorithm>

namespace centre {

using namespace ids;

namespace {

constexpr ui::ControlTemplate kTemplate[] = {
    {kLogo, ui::ControlKind::SkinButton, "Logo"},
    {kVideo, ui::ControlKind::SkinButton, "Video"},
    {kInformation, ui::ControlKind::SkinButton, "Information"},
    {kAudio, ui::ControlKind::SkinButton, "Audio"},
    {kProcAmp, ui::ControlKind::SkinButton, "Proc Amp"},
    {kSetting, ui::ControlKind::SkinButton, "Setting"},
    {kReturn, ui::ControlKind::SkinButton, "Return"},
    {kApply, ui::ControlKind::SkinButton, "Apply"},
    {k1X1, ui::ControlKind::SkinButton, "1X1"},
    {k2X2, ui::ControlKind::SkinButton, "2X2"},
    {k3X3, ui::ControlKind::SkinButton, "3X3"},
    {k4X4, ui::ControlKind::SkinButton, "4X4"},
    {kDefault, ui::ControlKind::SkinButton, "Default"},
    {kRs485, ui::ControlKind::SkinButton, "Default"},
    {kPageUp, ui::ControlKind::SkinButton, "Page Up"},
    {kRefresh, ui::ControlKind::SkinButton, "Refresh"},
    {kConfig, ui::ControlKind::SkinButton, "Config"},
    {kPortList, ui::ControlKind::ComboBox, ""},
};

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 375;
constexpr int kBannerHeight = 65;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 40;
constexpr int kBottomButtonHeight = 45;
constexpr int kPageX = 110;
constexpr int kPageY = 65;
constexpr int kPageWidth = 540;
constexpr int kPageHeight = 335;

constexpr int kPageButtons[] = {kInformation, kVideo, kAudio, kProcAmp, kSetting};

// The column of buttons left of the page area: rows of one button's height
// from the banner down, and a bottom row for "Page Up" and "Refresh".
constexpr int ColumnRow(int row) {
    return kBannerHeight + row * kButtonHeight;
}
constexpr int kBottomRow = 340;

// Every button of the column and its start place; the pages move some of
// them, RebuildPages puts them back here.
struct ButtonStart {
    int id;
    int y;
    int height;
    const char* upFace;
    const char* downFace;
    bool shown;
};
constexpr ButtonStart kButtonStarts[] = {
    {kInformation, ColumnRow(0), kButtonHeight, "INFO_BTU_U", "INFO_BTU_D", true},
    {kVideo, ColumnRow(1), kButtonHeight, "VIDEO_BTU_U", "VIDEO_BTU_D", true},
    {kAudio, ColumnRow(2), kButtonHeight, "AUDIO_BTU_U", "AUDIO_BTU_D", true},
    {kProcAmp, ColumnRow(3), kButtonHeight, "PROC_BTU_U", "PROC_BTU_D", true},
    {kSetting, ColumnRow(4), kButtonHeight, "SET_BTU_U", "SET_BTU_D", true},
    {kReturn, ColumnRow(0), kButtonHeight, "RETURN_BTU_U", "RETURN_BTU_D", false},
    {kApply, ColumnRow(0), kButtonHeight, "APPLY_BTU_U", "APPLY_BTU_D", false},
    {kDefault, ColumnRow(0), kButtonHeight, "DEFAULT_BTU_U", "DEFAULT_BTU_D", false},
    {kPageUp, kBottomRow, kBottomButtonHeight, "PAGE_UP_U", "PAGE_UP_D", false},
    {kRefresh, kBottomRow, kBottomButtonHeight, "REFRESH_BTU_U", "REFRESH_BTU_D", false},
    {kConfig, ColumnRow(5), kButtonHeight, "CONFIG_BTU_U", "CONFIG_BTU_D", false},
    {k1X1, ColumnRow(0), kButtonHeight, "1X1_U", "1X1_D", false},
    {k2X2, ColumnRow(1), kButtonHeight, "2X2_U", "2X2_D", false},
    {k3X3, ColumnRow(2), kButtonHeight, "3X3_U", "3X3_D", false},
    {k4X4, ColumnRow(3), kButtonHeight, "4X4_U", "4X4_D", false},
};
static_assert(ColumnRow(0) == 65 && ColumnRow(5) == 265);

const ButtonStart& StartOf(int id) {
    return *std::ranges::find(kButtonStarts, id, &ButtonStart::id);
}

// Buttons whose captions get the 12 pt font at initialisation.
constexpr int kCaptionedButtons[] = {kInformation, kVideo, kAudio,   kProcAmp, kSetting,
                                     kReturn,      kApply, kDefault, kRefresh, kConfig};

ui::SkinButton* skin(const ui::Dialog& dialog, int id) {
    return dialog.itemAs<ui::SkinButton>(id);
}

// Makes a page of `window` into `slot`; the table's `create`.
template <class Page>
std::function<QWidget*()> MakeInto(std::unique_ptr<Page>& slot, CCentreDlg& window) {
    return [&slot, &window] {
        slot = std::make_unique<Page>(window, &window);
        return slot.get();
    };
}

} // namespace

CCentreDlg::CCentreDlg(QWidget* parent) : ui::Dialog(parent) {
    CreateControls(kTemplate);
    OnInitDialog();
}

CCentreDlg::~CCentreDlg() {
    if (m_nPollTimer != 0) {
        killTimer(m_nPollTimer);
    }
    if (m_videoSetting) {
        m_videoSetting->KillPageTimer();
    }
}

void CCentreDlg::OnInitDialog() {
    // The About box is reached from the window's context menu and F1: the
    // window manager's system menu is not ours to extend.
    setWindowIcon(QIcon(kIconPath));
    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(about, &QShortcut::activated, this, &CCentreDlg::ShowAboutBox);

    m_nModel = box::kModelNone;
    const box::FoundBox found = box::FindBox(box::AskWithoutBox::Yes);
    m_hBox = found.handle;
    KeepIdentity(found.recognised);
    m_bConnected = m_hBox != box::kNoBox && m_nModel == box::kModelTolvik;

    setFixedSize(kClientWidth, kClientHeight);
    setWindowTitle(QStringLiteral("Orvane Tolvik Center ( " TESSIVAR_VERSION " )"));

    CreatePages();
    SetUpButtons();
    PlaceButtonsAtStart();
    ConnectCommands();

    ShowModelPicture();
    m_nPage = kPageInformation;
    if (!m_bConnected) {
        m_info->hide();
        ShowPageButtons(false);
        StretchLogoOverWindow();
    }
    m_nPollTimer = startTimer(kPollIntervalMs);
}

box::Identification CCentreDlg::Identity() const {
    return {m_nModel, m_nEdition, m_nVariant, m_nDipFlag1, m_nDipFlag2};
}

// Stores bytes 0-4 of the record when it was read and names another model
// than the one held; a box that is not a model 66 leaves the model "none".
void CCentreDlg::KeepIdentity(const box::Recognised& recognised) {
    if (recognised.identity && recognised.identity->model != m_nModel) {
        m_nModel = recognised.identity->model;
        m_nEdition = recognised.identity->edition;
        m_nVariant = recognised.identity->variant;
        m_nDipFlag1 = recognised.identity->dip1;
        m_nDipFlag2 = recognised.identity->dip2;
    }
    if (!recognised.Served()) {
        m_nModel = box::kModelNone;
    }
}

void CCentreDlg::CreatePages() {
    QWidget* logo = item(kLogo);
    m_pages = PageTable();
    for (HostedPage& hosted : m_pages) {
        hosted.page = hosted.create();
        hosted.page->setObjectName(QStringLiteral("page%1").arg(hosted.number));
        hosted.page->stackUnder(logo);
        hosted.page->show();
        hosted.page->setGeometry(kPageX, kPageY, kPageWidth, kPageHeight);
        hosted.layOut();
        if (hosted.number != kPageInformation) {
            hosted.page->hide();
        }
    }
}

std::vector<CCentreDlg::HostedPage> CCentreDlg::PageTable() {
    return {
        {.number = kPageInformation,
         .create = MakeInto(m_info, *this),
         .layOut =
             [this] {
                 m_info->LayoutForModel();
                 m_info->LoadFromBox(m_hPort);
             },
         .reload = [this] { m_info->LoadFromBox(m_hPort); }},
        {.number = kPageVideoMenu,
         .create = MakeInto(m_videoMenu, *this),
         .layOut = [this] { m_videoMenu->LayoutForModel(m_hBox, m_hPort); }},
        {.number = kPageAudio,
         .create = MakeInto(m_audio, *this),
         .layOut = [this] { m_audio->LayoutForModel(); },
         .reload = [this] { m_audio->LoadFromBox(m_hPort); },
         .apply = [this] { m_audio->ApplyToBox(); },
         .restoreDefaults = [this] { m_audio->RestoreDefaults(); },
         .leave = [this] { m_audio->RevertOnReturn(); }},
        // Laid out on the entry values; reading the page again is its whole
        // entry command: the picture record is read into m_procAmp and the
        // page laid out on it.
        {.number = kPageProcAmp,
         .create = MakeInto(m_procAmpPage, *this),
         .layOut =
             [this] {
                 m_procAmp.fill(128);
                 m_procAmpPage->LayoutForModel(m_hBox, m_hPort, m_procAmp.data());
             },
         .reload = [this] { OnProcAmp(); },
         .apply = [this] { m_procAmpPage->ApplyToBox(); },
         .restoreDefaults = [this] { m_procAmpPage->RestoreDefaults(); },
         .leave = [this] { m_procAmpPage->RevertOnReturn(); }},
        {.number = kPageSetting,
         .create = MakeInto(m_setting, *this),
         .layOut = [this] { m_setting->LayoutForModel(); },
         .reload = [this] { m_setting->LoadFromBox(m_hPort); },
         .apply = [this] { m_setting->ApplyToBox(); },
         .restoreDefaults = [this] { m_setting->RestoreDefaults(); }},
        // Leaving stops the page's timer and puts its first sub-page back.
        {.number = kPageVideoSetting,
         .create = MakeInto(m_videoSetting, *this),
         .layOut = [this] { m_videoSetting->LayoutForModel(); },
         .reload = [this] { m_videoSetting->LoadFromBox(m_hPort); },
         .apply = [this] { m_videoSetting->ApplyToBox(); },
         .leave =
             [this] {
                 m_videoSetting->KillPageTimer();
                 m_videoSetting->ShowSubPage(0);
             }},
        {.number = kPageGenlock,
         .create = MakeInto(m_genlock, *this),
         .layOut = [this] { m_genlock->LayoutForModel(); },
         .reload = [this] { m_genlock->LoadFromBox(); },
         .apply = [this] { m_genlock->ApplyToBox(); },
         .restoreDefaults = [this] { m_genlock->RestoreDefaults(); }},
        // Laid out once: a rebuild leaves it with the handle and firmware it
        // copied at start.
        {.number = kPageConfig,
         .create = MakeInto(m_config, *this),
         .layOut = [this] { m_config->LayoutForModel(); },
         .laidOutOnRebuild = false},
    };
}

const CCentreDlg::HostedPage* CCentreDlg::PageNumbered(int number) const {
    const auto found = std::ranges::find(m_pages, number, &HostedPage::number);
    return found == m_pages.end() ? nullptr : &*found;
}

void CCentreDlg::SetUpButtons() {
    const QFont font = ui::PointFont(120);
    SetItemFont(kLogo, font);
    SetItemText(kLogo, QStringLiteral("Logo"));
    MoveItem(kLogo, 0, 0, kClientWidth, kBannerHeight);

    MoveItem(kRs485, kPageX, kPageY, 490, 310);
    skin(*this, kRs485)->LoadBitmaps(QStringLiteral("NULL_RS485"), QStringLiteral("NULL_RS485"));
    ShowItem(kRs485, false);
    MoveItem(kPortList, 500, 20, 80, 20);
    ShowItem(kPortList, false);

    for (int id : kCaptionedButtons) {
        SetItemFont(id, font);
    }
    for (const ButtonStart& b : kButtonStarts) {
        skin(*this, b.id)
            ->LoadBitmaps(QString::fromLatin1(b.upFace), QString::fromLatin1(b.downFace));
    }
}

void CCentreDlg::PlaceButtonsAtStart() {
    for (const ButtonStart& b : kButtonStarts) {
        MoveButtonToStart(b.id);
        ShowItem(b.id, b.shown);
    }
}

void CCentreDlg::MoveButtonToStart(int id) {
    const ButtonStart& start = StartOf(id);
    MoveItem(id, 0, start.y, kButtonWidth, start.height);
}

void CCentreDlg::ConnectCommands() {
    OnClicked(kInformation, [this] { OnInformation(); });
    OnClicked(kVideo, [this] { OnVideo(); });
    OnClicked(kAudio, [this] { OnAudio(); });
    OnClicked(kProcAmp, [this] { OnProcAmp(); });
    OnClicked(kSetting, [this] { OnSetting(); });
    OnClicked(kReturn, [this] { OnReturn(); });
    OnClicked(kApply, [this] { OnApply(); });
    OnClicked(kDefault, [this] { OnDefault(); });
    OnClicked(kPageUp, [this] { OnPageUp(); });
    OnClicked(kRefresh, [this] { OnRefresh(); });
    OnClicked(kLogo, [this] { ReloadCurrentPage(); });
    OnClicked(kConfig, [this] { OnConfig(); });
}

void CCentreDlg::HideNavigation() {
    for (const ButtonStart& b : kButtonStarts) {
        ShowItem(b.id, false);
    }
}

void CCentreDlg::HidePages() {
    for (const HostedPage& hosted : m_pages) {
        hosted.page->hide();
    }
}

void CCentreDlg::ShowPageButtons(bool show) {
    for (int id : kPageButtons) {
        ShowItem(id, show);
    }
}

// Every page but the Information page starts from an empty column and page
// area.
void CCentreDlg::EnterPage(int number) {
    HideNavigation();
    HidePages();
    m_nPage = static_cast<std::uint8_t>(number);
}

// One row's height, whatever the button's start height.
void CCentreDlg::ShowButtonAt(int id, int y) {
    MoveItem(id, 0, y, kButtonWidth, kButtonHeight);
    ShowItem(id, true);
}

void CCentreDlg::StretchLogoOverWindow() {
    MoveItem(kLogo, 0, 0, kClientWidth, kClientHeight);
}

// Page 0. Unlike the other pages it hides only "Return", "Default" and the
// pages 1-7, so a "Refresh" shown by start-up stays until the next page change.
void CCentreDlg::OnInformation() {
    m_nPage = kPageInformation;
    m_info->LoadFromBox(m_hPort);
    ShowPageButtons(true);
    ShowItem(kReturn, false);
    ShowItem(kDefault, false);
    for (const HostedPage& hosted : m_pages) {
        if (hosted.number >= kFirstPageHiddenByInformation &&
            hosted.number <= kLastPageHiddenByInformation) {
            hosted.page->hide();
        }
    }
    m_info->show();
}

void CCentreDlg::OnVideo() {
    EnterPage(kPageVideoMenu);
    m_videoMenu->LayoutForModel(m_hBox, m_hPort);
    ShowButtonAt(kReturn, ColumnRow(0));
    m_videoMenu->show();
}

void CCentreDlg::OnAudio() {
    EnterPage(kPageAudio);
    m_audio->LayoutForModel();
    m_audio->LoadFromBox(m_hPort);
    ShowButtonAt(kApply, ColumnRow(0));
    ShowButtonAt(kReturn, ColumnRow(1));
    m_audio->show();
}

// The picture record as the page expects it: the box's five picture bytes,
// with the bytes after them at their entry values.
void CCentreDlg::ReadProcAmpRecord() {
    BoxAccess box(m_hBox);
    PictureSettings picture;
    picture.Load(box);
    std::copy(picture.Values().begin(), picture.Values().end(), m_procAmp.begin());
    m_procAmp[5] = 128;
    m_procAmp[6] = 0;
}

void CCentreDlg::OnProcAmp() {
    EnterPage(kPageProcAmp);
    ReadProcAmpRecord();
    m_procAmpPage->LayoutForModel(m_hBox, m_hPort, m_procAmp.data());
    ShowButtonAt(kDefault, ColumnRow(0));
    if (m_nEdition == box::kConfirmEdition) {
        ShowButtonAt(kApply, ColumnRow(1));
        ShowButtonAt(kReturn, ColumnRow(2));
    } else {
        ShowButtonAt(kReturn, ColumnRow(1));
    }
    m_procAmpPage->show();
}

void CCentreDlg::OnSetting() {
    EnterPage(kPageSetting);
    m_setting->LoadFromBox(m_hPort);
    ShowButtonAt(kApply, ColumnRow(0));
    ShowButtonAt(kReturn, ColumnRow(1));
    m_setting->show();
}

void CCentreDlg::ShowVideoSettingPage() {
    EnterPage(kPageVideoSetting);
    m_videoSetting->LoadFromBox(m_hPort);
    ShowButtonAt(kPageUp, ColumnRow(0));
    ShowButtonAt(kApply, ColumnRow(1));
    ShowButtonAt(kReturn, ColumnRow(2));
    ShowButtonAt(kConfig, ColumnRow(5));
    m_videoSetting->show();
}

void CCentreDlg::ShowGenlockPage() {
    EnterPage(kPageGenlock);
    m_genlock->LoadFromBox();
    ShowButtonAt(kDefault, ColumnRow(0));
    ShowButtonAt(kApply, ColumnRow(1));
    ShowButtonAt(kReturn, ColumnRow(2));
    ShowButtonAt(kRefresh, kBottomRow);
    m_genlock->show();
}

// Page 13 keeps "Return" where the video setting page had it.
void CCentreDlg::OnConfig() {
    const bool returnShown = IsItemShown(kReturn);
    EnterPage(kPageConfig);
    ShowItem(kReturn, returnShown);
    m_config->show();
}

void CCentreDlg::OnReturn() {
    if (const HostedPage* hosted = PageNumbered(m_nPage); hosted != nullptr && hosted->leave) {
        hosted->leave();
    }
    HideNavigation();
    HidePages();
    if (m_nPage >= kFirstVideoMenuSubPage && m_nPage <= kLastVideoMenuSubPage) {
        ShowButtonAt(kReturn, ColumnRow(0));
        m_videoMenu->show();
        m_nPage = kPageVideoMenu;
    } else {
        m_info->LoadFromBox(m_hPort);
        MoveButtonToStart(kReturn);
        ShowItem(kDefault, false);
        ShowPageButtons(true);
        m_info->show();
        m_nPage = kPageInformation;
    }
    m_nSubPage = 0;
}

void CCentreDlg::OnApply() {
    if (const HostedPage* hosted = PageNumbered(m_nPage); hosted != nullptr && hosted->apply) {
        hosted->apply();
    }
    m_nPollSkip = kPollSkipAfterApply;
}

// "Default" is shown on the proc amp and genlock pages only; on a page
// without defaults of its own it restores the proc amp page's.
void CCentreDlg::OnDefault() {
    m_nPollSkip = kPollSkipBrief;
    const HostedPage* hosted = PageNumbered(m_nPage);
    if (hosted == nullptr || !hosted->restoreDefaults) {
        hosted = PageNumbered(kPageProcAmp);
    }
    hosted->restoreDefaults();
}

void CCentreDlg::OnPageUp() {
    if (m_nPage != kPageVideoSetting) {
        return;
    }
    m_nSubPage = static_cast<std::uint8_t>(1 - m_nSubPage);
    m_videoSetting->ShowSubPage(m_nSubPage);
    m_videoSetting->LoadFromBox(m_hPort);
}

void CCentreDlg::OnRefresh() {
    m_nPollSkip = kPollSkipBrief;
    ReloadCurrentPage();
}

void CCentreDlg::ReloadCurrentPage() {
    if (const HostedPage* hosted = PageNumbered(m_nPage); hosted != nullptr && hosted->reload) {
        hosted->reload();
    }
    m_nPollSkip = kPollSkipBrief;
}

void CCentreDlg::ShowModelPicture() {
    auto* logo = skin(*this, kLogo);
    if (m_nModel == box::kModelTolvik) {
        logo->LoadBitmaps(QStringLiteral("PIC_66"), QStringLiteral("PIC_66"));
        ShowItem(kRefresh, true);
    } else {
        logo->LoadBitmaps(QStringLiteral("NULL_BOX"), QStringLiteral("NULL_BOX"));
    }
}

void CCentreDlg::ForceReconnect() {
    m_nPollSkip = 0;
    m_bForceReconnect = true;
}

void CCentreDlg::PollConnection() {
    if (m_nPollSkip > 0) {
        --m_nPollSkip;
        return;
    }
    m_hBox = box::OpenBox();
    const bool present = m_hBox != box::kNoBox && !m_bForceReconnect;
    // The identification is read only when the presence changes.
    if (present == m_bConnected) {
        return;
    }
    if (m_bForceReconnect) {
        m_bForceReconnect = false;
        m_nModel = box::kModelNone;
    } else {
        KeepIdentity(box::Recognise(m_hBox, box::AskWithoutBox::Yes));
    }
    const bool connected = m_nModel == box::kModelTolvik;
    if (connected != m_bConnected) {
        m_bConnected = connected;
        RebuildPages();
    }
}

void CCentreDlg::RebuildPages() {
    PlaceButtonsAtStart();
    for (const HostedPage& hosted : m_pages) {
        if (hosted.laidOutOnRebuild) {
            hosted.layOut();
        }
    }

    MoveItem(kLogo, 0, 0, kClientWidth, kBannerHeight);
    HideNavigation();
    HidePages();
    ShowPageButtons(true);
    m_info->show();
    ShowModelPicture();
    m_nPage = kPageInformation;
    if (m_bConnected) {
        OnInformation();
    } else {
        m_info->hide();
        ShowPageButtons(false);
        StretchLogoOverWindow();
    }
}

void CCentreDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

void CCentreDlg::timerEvent(QTimerEvent*) {
    PollConnection();
}

void CCentreDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&About Tessivar..."), this, &CCentreDlg::ShowAboutBox);
    menu.exec(event->globalPos());
}

} // namespace centre
