#pragma once
// The production-line station: every loader that is plugged in is flashed at
// once, several at a time, each on a thread of its own; a unit stays done
// (passed or failed) until it is unplugged, and is flashed again when it
// comes back. Each result is appended to the log and printed. The first
// Ctrl+C lets the running updates finish; a second stops them and lets the
// loaders go; then the totals are printed.
//
// Everything but the jobs runs on the thread of the Qt event loop: plug
// notices, job ends and signals are brought there.

#include "IspBus.h"
#include "IspClock.h"
#include "JsonLines.h"
#include "LoaderLock.h"
#include "StationLog.h"
#include "UnitJob.h"
#include "UnitView.h"

#include <QObject>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace updater::cli {

struct StationSetup {
    StationSetup(IspBus& bus, IspClock& clock) : bus(bus), clock(clock) {}

    IspBus& bus;
    IspClock& clock;
    batch::UnitOrder order;
    ImageSummary image;
    StationLog* log = nullptr; // none without --log
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    ProgressStyle style = ProgressStyle::Tenths;
    bool verbose = false;
};

class Station {
public:
    explicit Station(StationSetup setup);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Runs until interrupted and every update has ended. Returns the exit
    // code: 0 when no unit failed, 1 otherwise.
    int Run();

private:
    struct Running {
        std::unique_ptr<batch::UnitJob> job;
        std::thread thread;
        batch::LoaderLock lock;
        bool removed = false; // unplugged while it ran
    };

    void Rescan();
    void Start(const hid::HidInterface& loader, batch::LoaderLock lock);
    void OnPlug(const hid::HidPlugEvent& event);
    void OnUnitEnded(const std::string& node, const batch::UnitResult& result);
    void OnSignals(int count);
    void Record(const batch::UnitResult& result);

    StationSetup m_setup;
    UnitView m_view;
    QObject m_context; // queued calls from other threads land here
    std::map<std::string, Running> m_running;
    std::map<std::string, batch::LoaderLock> m_done; // kept until unplugged
    std::set<std::string> m_busyTold;
    int m_interrupts = 0;
    bool m_finished = false;
    std::size_t m_passed = 0;
    std::size_t m_failed = 0;
    bool m_logFailed = false;
};

} // namespace updater::cli
