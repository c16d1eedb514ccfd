// The window's side of CZendrelDlg: its controls, its handlers and what it
// shows. Everything here runs on the user-interface thread.

#include "CZendrelDlg.h"

#include "DialogUnits.h"
#include "FileDialog.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "UpdaterResources.h"
#include "ZendrelDlgIds.h"
#include "ZendrelDlgTemplate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>

namespace updater::gui {

using namespace ids;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(73, 200, 73);

// The controls that work only while connected.
constexpr int kWorkControls[] = {kOpenFile, kFileName, kStart,  kProgress,
                                 kFileSize, kChecksum, kSaveBox};
// The controls drawn in the status font and the colour state.
constexpr int kStatusControls[] = {kConnection, kHiddenStatus, kResult};

// Windows filter of the Open File dialog.
const QString kImageFilter =
    QStringLiteral("Bin Files (*.bin)|*.bin|Intel Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||");
const QString kDefaultImageName = QStringLiteral("code.bin");

// Status font: Arial, height 25, weight 100.
constexpr int kStatusFontHeight = 25;
constexpr int kStatusFontWeight = 100;

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

} // namespace

CZendrelDlg::CZendrelDlg(IspBus& bus, IspClock& clock, LinkTimeouts timeouts,
                         std::filesystem::path configFile, std::string programPath, QWidget* parent)
    : ui::Dialog(parent), m_bus(bus), m_session(bus, clock, *this, timeouts),
      m_config(std::move(configFile)), m_programPath(std::move(programPath)),
      m_uiThread(std::this_thread::get_id()) {
    OnInitDialog();
}

CZendrelDlg::~CZendrelDlg() {
    Shutdown();
}

void CZendrelDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("Palvorn"));
    // The template font, "MS Shell Dlg" 8, stands in as Arial 8 pt.
    setFont(ui::PointFont(80));
    CreateControls(ZendrelDlgControls());
    for (const ControlPlace& place : ZendrelDlgPlaces()) {
        MoveItem(place.id, ui::DialogUnitsToPixelsX(place.x), ui::DialogUnitsToPixelsY(place.y),
                 ui::DialogUnitsToPixelsX(place.width), ui::DialogUnitsToPixelsY(place.height));
    }
    setFixedSize(ui::DialogUnitsToPixelsX(kDialogWidthDu),
                 ui::DialogUnitsToPixelsY(kDialogHeightDu));

    m_icon = QIcon(resources::kIconPath);
    setWindowIcon(m_icon);
    m_banner = QPixmap(resources::kBannerPath);

    SetDefaultImagePaths(m_programPath, m_images, *this);

    // Ctrl+M is reserved for the window and does nothing; holding it here
    // keeps the key from reaching any other control.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);

    m_statusFont = ui::HeightFont(kStatusFontHeight, kStatusFontWeight);
    for (int id : kStatusControls) {
        SetItemFont(id, m_statusFont);
    }
    m_clientRect = rect();
    Trace(QStringLiteral("width:%1 height:%2")
              .arg(m_clientRect.width())
              .arg(m_clientRect.height())
              .toStdString());

    OnClicked(kConnect, [this] { OnConnect(); });
    OnClicked(kStart, [this] { OnStart(); });
    OnClicked(kOpenFile, [this] { OnOpenFile(); });
    OnClicked(kSaveBox, [this] { OnSaveBox(); });

    // Mouse clicks are ignored while a command runs.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void CZendrelDlg::showEvent(QShowEvent* event) {
    ui::Dialog::showEvent(event);
    if (!m_bShown) {
        m_bShown = true;
        OnShowWindow();
    }
}

void CZendrelDlg::OnShowWindow() {
    SetColourState(ColourState::Red);
    SetItemText(kConnection, QStringLiteral("Disconnected"));
    SetItemText(kFileName, QFile::decodeName(FolderOfPath(m_images.aprom.path.string()).c_str()));
    SetItemText(kFileSize, QString());
    SetItemText(kChecksum, QString());
    itemAs<QProgressBar>(kProgress)->setRange(0, 100);
    EnableWorkControls(false);
    // Searching: the Connect button waits for the first discovery.
    EnableItem(kConnect, false);
    SetItemText(kHiddenStatus, QString());
    ShowItem(kHiddenStatus, false);
    ShowItem(kHiddenList, false);

    // The worker runs the Connect handler at once, then searches every
    // kSearchInterval until the device is found.
    m_worker = std::thread([this] { WorkerThreadProc(); });
    m_plugWatch = m_bus.WatchPlugs([this](const hid::HidPlugEvent& event) {
        m_ui.Post([this, event] { OnDeviceChange(event); });
    });
}

void CZendrelDlg::paintEvent(QPaintEvent* event) {
    if (!m_banner.isNull()) {
        // Stretched to the width of the client area, at its own height.
        QPainter painter(this);
        painter.drawPixmap(QRect(0, 0, m_clientRect.width(), m_banner.height()), m_banner);
    }
    ui::Dialog::paintEvent(event);
}

void CZendrelDlg::closeEvent(QCloseEvent* event) {
    Shutdown();
    event->accept();
}

bool CZendrelDlg::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        OnActivate();
    }
    return ui::Dialog::event(event);
}

bool CZendrelDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (IsBusy()) {
            return true;
        }
        break;
    default:
        break;
    }
    return ui::Dialog::eventFilter(watched, event);
}

void CZendrelDlg::OnConnect() {
    if (m_session.IsConnected()) {
        if (m_bBusy) {
            // The user disconnects during a command (from the keyboard; clicks
            // are ignored): the sequence stops at its next wait.
            m_bStopRequested = true;
            m_session.Link().RequestStop();
        }
        m_jobs.Post([this] { DisconnectJob(); });
        return;
    }
    EnableItem(kConnect, false);
    m_jobs.Post([this] { RunConnectHandler(); });
}

void CZendrelDlg::OnStart() {
    if (IsBusy()) {
        return;
    }
    m_bStartPending = true;
    RefreshCursor();
    const std::filesystem::path apromPath(QFile::encodeName(ItemText(kFileName)).toStdString());
    m_jobs.Post([this, apromPath] { StartJob(apromPath); });
}

void CZendrelDlg::OnOpenFile() {
    if (IsBusy()) {
        return;
    }
    const std::string folder = FolderOfPath(QFile::encodeName(ItemText(kFileName)).toStdString());
    const ui::FileDialogRequest request{
        ui::FileDialogKind::Open,
        ui::NameFiltersFromWindowsFilter(kImageFilter),
        QStringLiteral("bin"),
        QFile::decodeName(folder.c_str()) + kDefaultImageName,
        true,
    };
    const QString chosen = ui::RunFileDialog(this, request);
    if (chosen.isEmpty() || IsBusy()) {
        return;
    }
    SetItemText(kFileName, chosen);
    const std::filesystem::path file(QFile::encodeName(chosen).toStdString());
    m_jobs.Post([this, file] { OpenFileJob(file); });
}

void CZendrelDlg::OnSaveBox() {
    const bool checked = itemAs<QCheckBox>(kSaveBox)->isChecked();
    m_jobs.Post([this, checked] { SaveBoxJob(checked); });
}

void CZendrelDlg::OnActivate() {
    if (m_bShown) {
        m_jobs.Post([this] { ReloadJob(); });
    }
}

void CZendrelDlg::OnDeviceChange(const hid::HidPlugEvent& event) {
    m_jobs.Post([this, event] { PlugJob(event); });
}

void CZendrelDlg::Shutdown() {
    if (!m_worker.joinable()) {
        return;
    }
    m_plugWatch.reset();
    // Cut a running sequence short; the worker then lets the device go and
    // ends. A message box it waits for is given up.
    m_bStopRequested = true;
    m_session.Link().RequestStop();
    m_ui.Close();
    m_jobs.Close();
    m_worker.join();
}

void CZendrelDlg::RefreshCursor() {
    if (IsBusy()) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void CZendrelDlg::SetColourState(ColourState state) {
    const QColor& colour = state == ColourState::Red ? kRed : kGreen;
    for (int id : kStatusControls) {
        SetTextColour(item(id), QPalette::WindowText, colour);
    }
}

void CZendrelDlg::EnableWorkControls(bool enable) {
    for (int id : kWorkControls) {
        EnableItem(id, enable);
    }
}

void CZendrelDlg::ShowImageInfo(const ImageInfoTexts& info) {
    SetItemText(kFileSize, QString::fromStdString(info.sizeText));
    SetItemText(kChecksum, QString::fromStdString(info.checksumText));
    // The size is drawn red while the image does not fit.
    SetTextColour(item(kFileSize), QPalette::Text,
                  info.tooBig ? kRed : palette().color(QPalette::Text));
    SetItemText(kResult, QString());
    SetItemText(kCommandCounter, QString());
}

void CZendrelDlg::ShowConnectedState(bool storeChecksum) {
    SetItemText(kConnect, QStringLiteral("Disconnect"));
    EnableItem(kConnect, true);
    EnableWorkControls(true);
    itemAs<QCheckBox>(kSaveBox)->setChecked(storeChecksum);
    SetColourState(ColourState::Green);
    SetItemText(kConnection, QStringLiteral("Connected"));
}

void CZendrelDlg::ShowDisconnectedState() {
    EnableWorkControls(false);
    SetItemText(kConnect, QStringLiteral("Connect"));
    EnableItem(kConnect, true);
    itemAs<QProgressBar>(kProgress)->setValue(0);
    SetColourState(ColourState::Red);
    SetItemText(kConnection, QStringLiteral("Disconnected"));
    SetItemText(kResult, QString());
    SetItemText(kCommandCounter, QString());
    RefreshCursor();
}

void CZendrelDlg::ShowUpdateEnd(bool passed, bool lastQueued) {
    if (passed) {
        if (lastQueued) {
            ui::Beep(ui::BeepKind::Ok);
        }
        SetColourState(ColourState::Green);
        SetItemText(kResult, QStringLiteral("PASS"));
        itemAs<QProgressBar>(kProgress)->setValue(100);
    } else {
        ui::Beep(ui::BeepKind::Error);
        SetColourState(ColourState::Red);
        SetItemText(kResult, QStringLiteral("Fail"));
    }
}

} // namespace updater::gui
