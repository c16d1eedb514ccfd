#pragma once
// The production-line station: every loader that is plugged in is flashed at
// once, several at a time, each on a thread of its own; a unit stays done
// (passed or failed) until it is unplugged, and is flashed again when it
// comes back. Each result is printed the moment it is known and appended to
// the log. A loader that another run holds, or whose lock cannot be taken,
// is left alone and tried again until it is free or unplugged.
//
// Ending: the first Ctrl+C (or SIGTERM), a hang-up (SIGHUP: the terminal or
// the SSH session went away) and a log that cannot take another line all
// stop the station from taking new units and let the running updates
// finish; a Ctrl+C after any of them stops the running updates and lets the
// loaders go (those units are logged as stopped). Then the totals are
// printed.
//
// With --json stdout carries only JSON: one result object per unit, as
// flash --all --json prints them; a failure's reason and the totals go to
// stderr.
//
// Everything but the jobs runs on the thread of the Qt event loop: plug
// notices, job ends, signals and retries are brought there.

#include "IspBus.h"
#include "IspClock.h"
#include "JsonLines.h"
#include "LoaderLock.h"
#include "SimIspBus.h"
#include "StationLog.h"
#include "UnitJob.h"
#include "UnitView.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace updater::cli {

struct StationSetup {
    StationSetup(IspBus& bus, IspClock& clock) : bus(bus), clock(clock) {}

    IspBus& bus;
    IspClock& clock;
    batch::UnitOrder order;
    ImageSummary image;
    QString imageSha256;       // of the image file's bytes, in lower-case hexadecimal
    StationLog* log = nullptr; // none without --log
    std::string logPath;       // as the messages name it
    bool lock = true;          // false with --no-lock
    // How often loaders left alone (busy, or no lock to be had) are tried
    // again.
    std::chrono::milliseconds retryEvery{1000};
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    ProgressStyle style = ProgressStyle::Tenths;
    bool verbose = false;
    // --json: stdout carries the result objects of flash --all --json (and
    // its progress objects with --json=progress); the text goes to stderr.
    bool json = false;
    bool jsonProgress = false;
    // The simulated loaders, whose faults that never fired are named at the
    // end; none on real devices.
    const sim::SimIspBus* simulated = nullptr;
};

class Station {
public:
    explicit Station(StationSetup setup);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Runs until it is told to end and every update has ended. Returns the
    // exit code: 0 when no unit failed and every result is in the log, 1
    // otherwise.
    int Run();

private:
    struct Running {
        std::unique_ptr<batch::UnitJob> job;
        std::thread thread;
        batch::LoaderLock lock;
        bool removed = false; // unplugged while it ran
        bool stopped = false; // stopped by the operator
    };

    // Taking new units has ended: told to, hung up, or the log is full.
    bool Ending() const { return m_interrupts > 0 || m_hungUp || m_logBroken; }
    void Rescan();
    void Start(const hid::HidInterface& loader, batch::LoaderLock lock);
    void OnPlug(const hid::HidPlugEvent& event);
    void OnUnitEnded(const std::string& node, const batch::UnitResult& result);
    void OnSignals(const std::vector<int>& caught);
    void Record(const batch::UnitResult& result, bool stopped);
    void Log(const batch::UnitResult& result, bool stopped);
    void PrintTotals();

    StationSetup m_setup;
    UnitView m_view;
    QObject m_context; // queued calls from other threads land here
    QTimer m_retry;    // tries the loaders left alone again
    std::map<std::string, Running> m_running;
    std::map<std::string, batch::LoaderLock> m_done; // kept until unplugged
    std::set<std::string> m_leftAlone;               // present, and busy or without a lock
    int m_interrupts = 0;
    bool m_hungUp = false;
    bool m_logBroken = false;
    bool m_finished = false;

    // The totals: a run is one update of a unit; a unit is told by its
    // serial, and a loader without one is a unit of its own each time.
    std::set<std::string> m_serials;
    std::size_t m_unitsWithoutSerial = 0;
    std::size_t m_passed = 0;
    std::size_t m_failed = 0;
    std::size_t m_stopped = 0;
    std::size_t m_notLogged = 0;
};

} // namespace updater::cli
