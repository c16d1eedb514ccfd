// CZendrelDlg as the IspReport of its session. The session calls these on
// the thread that holds the link, which is the worker thread; they post what
// the window should show.

#include "CZendrelDlg.h"

#include "MessageBox.h"
#include "ZendrelDlgIds.h"

#include <QLoggingCategory>
#include <QProgressBar>

namespace updater::gui {

namespace {

Q_LOGGING_CATEGORY(lcTrace, "palvorn.trace", QtWarningMsg)

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void CZendrelDlg::ShowMessage(std::string_view text, std::string_view caption) {
    const QString boxText = ToQString(text);
    const QString boxCaption = ToQString(caption);
    if (std::this_thread::get_id() == m_uiThread) {
        ui::MessageBox(this, boxText, boxCaption);
        return;
    }
    // The worker waits until the box has been dismissed (or the window
    // closes), as it would for a modal box of its own.
    m_ui.PostAndWait([this, boxText, boxCaption] { ui::MessageBox(this, boxText, boxCaption); });
}

void CZendrelDlg::TraceLine(std::string_view line) {
    // A stop asked for between two operations of a sequence is lost when the
    // next one takes the link; the sequence's own trace lines ask again.
    if (m_bStopRequested) {
        m_session.Link().RequestStop();
    }
    qCDebug(lcTrace).noquote() << ToQString(line).trimmed();
}

void CZendrelDlg::SetProgress(int percent) {
    if (m_bStopRequested) {
        m_session.Link().RequestStop();
    }
    m_ui.Post([this, percent] { itemAs<QProgressBar>(ids::kProgress)->setValue(percent); });
}

void CZendrelDlg::Disconnected() {
    m_queue = CommandQueue{};
    m_bBusy = false;
    m_ui.Post([this] { ShowDisconnectedState(); });
}

void CZendrelDlg::UpdateEnded(bool passed) {
    const bool lastQueued = m_bEndingLastQueued;
    m_ui.Post([this, passed, lastQueued] { ShowUpdateEnd(passed, lastQueued); });
}

} // namespace updater::gui
