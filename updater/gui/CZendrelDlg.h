#pragma once
// The firmware updater's main window (dialog 102, "Palvorn"): connects to the
// ISP loader by itself when shown, shows the connection state, lets the user
// pick an image and start the update, and shows progress and the result.
//
// Threads. The window's handlers run on the user-interface thread; a worker
// thread (WorkerThreadProc) owns the ISP link, the image slots, the flash
// layout and the checksum-store option, and is the only thread that runs
// IspSession operations: the device search, the connect and update
// sequences, Disconnect and the plug notices. The handlers hand it jobs
// (WorkerJobs.h) and never wait for it; the only thing they ask of the link directly is IspLink::RequestStop, to
// cut a running sequence short when the user disconnects or closes the
// window. The worker never touches a widget: it posts what should change
// (ThreadChannel.h), and for a message box it posts the box and waits until
// it has been dismissed. Flags read by both threads are atomic.
//
// The window is also the IspReport of its session: progress, the end of an
// update and the device being let go arrive on the worker thread and are
// posted to the window; trace lines go to the "palvorn.trace" logging
// category.

#include "ChecksumStore.h"
#include "CommandQueue.h"
#include "ConfigIni.h"
#include "Dialog.h"
#include "FlashLayout.h"
#include "ImageInfo.h"
#include "ImageSlots.h"
#include "IspBus.h"
#include "IspReport.h"
#include "IspSession.h"
#include "LinkTimeouts.h"
#include "ThreadChannel.h"
#include "WorkerJobs.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace updater::gui {

class CZendrelDlg final : public ui::Dialog, private IspReport {
    Q_OBJECT
public:
    // `bus` and `clock` must outlive the window. `configFile` is config.ini;
    // `programPath` the program's full path (the default images are beside
    // it), empty when unknown.
    CZendrelDlg(IspBus& bus, IspClock& clock, LinkTimeouts timeouts,
                std::filesystem::path configFile, std::string programPath,
                QWidget* parent = nullptr);
    ~CZendrelDlg() override;

    // While the device has not been found yet, the worker looks again after
    // this long.
    static constexpr std::chrono::milliseconds kSearchInterval{50};

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ColourState { Red = 1, Green = 2 };

    // --- User-interface thread ---------------------------------------------
    void OnInitDialog();
    void OnShowWindow();
    void OnConnect();
    void OnStart();
    void OnOpenFile();
    void OnSaveBox();
    void OnActivate();
    void OnDeviceChange(const hid::HidPlugEvent& event);
    // Stops the worker after it has let the device go; idempotent.
    void Shutdown();

    bool IsBusy() const { return m_bBusy || m_bStartPending; }
    void RefreshCursor();
    void SetColourState(ColourState state);
    void EnableWorkControls(bool enable);
    void ShowImageInfo(const ImageInfoTexts& info);
    void ShowConnectedState(bool storeChecksum);
    void ShowDisconnectedState();
    void ShowUpdateEnd(bool passed, bool lastQueued);

    // --- Worker thread -----------------------------------------------------
    void WorkerThreadProc();
    void RunConnectHandler();
    bool BeginCommand(std::uint32_t code);
    void RunCurrentCommand();
    void EnterConnectedState();
    void DisconnectJob();
    void StartJob(const std::filesystem::path& apromPath);
    void OpenFileJob(const std::filesystem::path& file);
    void SaveBoxJob(bool checked);
    void ReloadJob();
    void PlugJob(const hid::HidPlugEvent& event);
    void PostImageInfo(const ImageInfoTexts& info, bool showPath);

    // --- IspReport: called on the thread that holds the link ---------------
    void ShowMessage(std::string_view text, std::string_view caption) override;
    void TraceLine(std::string_view line) override;
    void SetProgress(int percent) override;
    void Disconnected() override;
    void UpdateEnded(bool passed) override;

    // Shared by both threads (the session's state flags are atomic).
    IspBus& m_bus;
    IspSession m_session;
    const ConfigIni m_config;
    const std::string m_programPath;
    const std::thread::id m_uiThread;
    threads::ThreadChannel m_ui;
    threads::WorkerJobs m_jobs;
    std::thread m_worker;
    std::atomic<bool> m_bBusy{false};         // a command runs on the worker
    std::atomic<bool> m_bStartPending{false}; // Start handed over, not yet begun
    std::atomic<bool> m_bDeviceFoundOnce{false};
    std::atomic<bool> m_bStopRequested{false}; // cut the running sequence short

    // Worker thread only (set up before the worker starts).
    ImageSlots m_images;
    FlashLayout m_layout;
    ChecksumStore m_checksumStore;
    CommandQueue m_queue;
    std::uint32_t m_nCurrentCommand = 0;
    bool m_bEndingLastQueued = false;

    // User-interface thread only.
    std::unique_ptr<IspPlugWatch> m_plugWatch;
    bool m_bShown = false;
    QFont m_statusFont;
    QRect m_clientRect;
    QPixmap m_banner;
    QIcon m_icon;
};

} // namespace updater::gui
