// The worker thread's side of CZendrelDlg: the device search, the commands
// and the jobs the window hands over. Nothing here touches a widget; what
// the window should show is posted to it through m_ui.

#include "CZendrelDlg.h"

#include "CapacityCheck.h"
#include "ImageActions.h"
#include "ImageReload.h"
#include "ZendrelDlgIds.h"

#include <QCheckBox>
#include <QFile>

namespace updater::gui {

using namespace ids;

namespace {

QString PathText(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

} // namespace

void CZendrelDlg::WorkerThreadProc() {
    while (!m_jobs.IsClosed()) {
        // Until the device has been found once, the Connect handler runs
        // every kSearchInterval (and the Connect button stays disabled).
        if (!m_bDeviceFoundOnce) {
            RunConnectHandler();
        }
        while (m_bBusy && !m_jobs.IsClosed()) {
            RunCurrentCommand();
        }
        const auto wait = m_bDeviceFoundOnce ? std::nullopt : std::optional(kSearchInterval);
        if (threads::WorkerJobs::Job job = m_jobs.Next(wait)) {
            job();
        }
    }
    // The window is closing: let the device go first.
    m_session.Disconnect();
}

void CZendrelDlg::RunConnectHandler() {
    // The worker runs one handler at a time, so no command is running when
    // this one starts and there is no busy flag to clear.
    if (m_session.IsConnected()) {
        m_session.Disconnect();
        return;
    }
    m_ui.Post([this] { EnableItem(kConnect, false); });
    Trace("Searching USB...");
    if (m_session.FindHidDevice()) {
        m_bDeviceFoundOnce = true;
        BeginCommand(isp::kGetVersion);
    } else {
        // The Connect button stays disabled: only the end of a connect
        // sequence or a disconnect enables it again.
        Trace("Connect fail!");
    }
}

bool CZendrelDlg::BeginCommand(std::uint32_t code) {
    if (m_bBusy) {
        Trace("Data in sending,try later!");
        return false;
    }
    // Refuses without a connection (but for the connect command) or an open
    // device; resets the packet and write counters and the bar.
    if (!m_session.BeginCommand(code)) {
        return false;
    }
    m_nCurrentCommand = code;
    m_bBusy = true;
    m_ui.Post([this] {
        SetItemText(kResult, QString());
        RefreshCursor();
    });
    return true;
}

void CZendrelDlg::RunCurrentCommand() {
    if (m_queue.total > 0) {
        const QString counter =
            QStringLiteral("%1/%2").arg(m_queue.total - m_queue.count + 1).arg(m_queue.total);
        m_ui.Post([this, counter] { SetItemText(kCommandCounter, counter); });
    }

    if (m_nCurrentCommand == isp::kGetVersion) {
        // A failed connect lets the device go (Disconnected resets the window).
        const bool connected =
            m_session.RunConnectSequence(m_config.Load(), m_layout, m_images, m_checksumStore);
        if (connected) {
            EnterConnectedState();
        }
        m_bBusy = false;
        Trace(connected ? "Connect success!" : "Connect fail!");
        m_ui.Post([this] { RefreshCursor(); });
        return;
    }

    bool passed = false;
    m_bEndingLastQueued = m_queue.count == 1;
    if (m_nCurrentCommand == isp::kUpdateAprom) {
        passed = m_session.RunUpdateSequence(m_images.aprom, m_checksumStore);
    } else {
        Trace("Unknown CMD!");
    }
    // The success end (the device is let go after the last command) or the
    // failure end, which abandons the queue; UpdateEnded shows it.
    m_session.EndUpdate(passed, m_bEndingLastQueued);
    if (!passed) {
        m_queue.count = 1;
    }

    --m_queue.count;
    m_bBusy = false;
    if (m_queue.count < 1) {
        m_ui.Post([this] {
            RefreshCursor();
            EnableItem(kSaveBox, true);
        });
    } else {
        Trace("\r\n \r\nNext CMD...");
        BeginCommand(m_queue.codes[m_queue.count]);
    }
}

void CZendrelDlg::EnterConnectedState() {
    const bool storeChecksum = m_checksumStore.enabled;
    m_ui.Post([this, storeChecksum] { ShowConnectedState(storeChecksum); });
    if (const auto info = LoadImagesAtConnect(m_images, m_layout, m_checksumStore, *this)) {
        PostImageInfo(*info, true);
    }
}

void CZendrelDlg::PostImageInfo(const ImageInfoTexts& info, bool showPath) {
    const QString path = showPath ? PathText(m_images.aprom.path) : QString();
    m_ui.Post([this, info, path] {
        if (!path.isEmpty()) {
            SetItemText(kFileName, path);
        }
        ShowImageInfo(info);
    });
}

void CZendrelDlg::DisconnectJob() {
    m_bStopRequested = false;
    m_session.Disconnect();
}

void CZendrelDlg::StartJob(const std::filesystem::path& apromPath) {
    m_images.aprom.path = apromPath;
    m_queue.count = 0;
    if (CheckCapacity(m_images.aprom, m_layout, m_checksumStore, *this)) {
        m_queue = CommandQueue::Single(isp::kUpdateAprom);
        m_ui.Post([this] { EnableItem(kSaveBox, false); });
        BeginCommand(m_queue.codes[m_queue.count]);
    }
    m_bStartPending = false;
    m_ui.Post([this] { RefreshCursor(); });
}

void CZendrelDlg::OpenFileJob(const std::filesystem::path& file) {
    const OpenFileOutcome outcome =
        OpenApromFile(file, m_images.aprom, m_layout, m_checksumStore, m_config, *this);
    if (!outcome.configWritten) {
        Trace("Failed to write " + m_config.File().string());
    }
    PostImageInfo(outcome.info, false);
}

void CZendrelDlg::SaveBoxJob(bool checked) {
    const SaveBoxOutcome outcome =
        SetStoreChecksum(checked, m_checksumStore, m_images.aprom.record, m_layout, m_config);
    if (!outcome.configWritten) {
        Trace("Failed to write " + m_config.File().string());
    }
    PostImageInfo(outcome.info, false);
}

void CZendrelDlg::ReloadJob() {
    if (!m_session.IsConnected()) {
        return;
    }
    const ReloadOutcome outcome = ReloadChangedImages(m_images, m_layout, m_checksumStore, *this);
    if (outcome.aprom) {
        PostImageInfo(*outcome.aprom, true);
    }
}

void CZendrelDlg::PlugJob(const hid::HidPlugEvent& event) {
    // A plug-out of the device has already let it go (Disconnected).
    if (m_session.HandlePlugEvent(event) == PlugAction::Reconnect) {
        RunConnectHandler();
    }
}

} // namespace updater::gui
