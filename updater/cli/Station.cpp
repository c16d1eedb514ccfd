#include "Station.h"

#include "FaultsNotFired.h"
#include "SignalEvents.h"
#include "Subcommand.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <csignal>

namespace updater::cli {

Station::Station(StationSetup setup)
    : m_setup(std::move(setup)), m_view(m_setup.err, m_setup.style, m_setup.verbose, {}, false) {
    if (m_setup.jsonProgress) {
        m_view.SendProgressObjectsTo(m_setup.out);
    }
    m_retry.setSingleShot(true);
    m_retry.setInterval(m_setup.retryEvery);
    QObject::connect(&m_retry, &QTimer::timeout, &m_context, [this] { Rescan(); });
}

Station::~Station() {
    for (auto& [node, running] : m_running) {
        running.job->Stop();
        running.thread.join();
    }
}

void Station::Rescan() {
    if (Ending()) {
        m_retry.stop();
        return;
    }
    std::set<std::string> leftAlone;
    for (const auto& loader : IspLoaders(m_setup.bus.EnumerateHid())) {
        if (m_running.contains(loader.path) || m_done.contains(loader.path)) {
            continue;
        }
        auto lock = m_setup.lock ? batch::LoaderLock::Take(loader.path) : batch::LoaderLock::None();
        const auto state = lock.GetState();
        if (state == batch::LoaderLock::State::Busy ||
            state == batch::LoaderLock::State::Unavailable) {
            // Said once while it stays that way; tried again until it is
            // free or unplugged.
            leftAlone.insert(loader.path);
            if (m_leftAlone.contains(loader.path)) {
                continue;
            }
            if (state == batch::LoaderLock::State::Busy) {
                std::fprintf(m_setup.err,
                             "palvorn station: the loader at %s is busy: another palvorn run "
                             "is using it\n",
                             loader.path.c_str());
            } else {
                std::fprintf(m_setup.err, "palvorn station: %s\n",
                             batch::UnlockableSentence(loader.path, lock).c_str());
            }
            continue;
        }
        Start(loader, std::move(lock));
    }
    m_leftAlone = std::move(leftAlone);
    if (m_leftAlone.empty()) {
        m_retry.stop();
    } else if (!m_retry.isActive()) {
        m_retry.start();
    }
}

void Station::Start(const hid::HidInterface& loader, batch::LoaderLock lock) {
    const std::size_t unit = m_view.AddLoader(loader);
    Running running{std::make_unique<batch::UnitJob>(m_setup.bus, m_setup.clock, loader,
                                                     m_setup.order, m_view, unit),
                    {},
                    std::move(lock)};
    batch::UnitJob* job = running.job.get();
    running.thread = std::thread([this, job, node = loader.path] {
        const batch::UnitResult result = job->Run();
        QMetaObject::invokeMethod(
            &m_context, [this, node, result] { OnUnitEnded(node, result); }, Qt::QueuedConnection);
    });
    m_running.emplace(loader.path, std::move(running));
}

void Station::OnPlug(const hid::HidPlugEvent& event) {
    if (event.kind == hid::HidPlugEvent::Kind::Removed) {
        const auto running = m_running.find(event.path);
        if (running != m_running.end()) {
            running->second.job->HandlePlugEvent(event);
            running->second.removed = true;
        }
        // An unplugged unit is done no more: its lock goes, and it is
        // flashed again when it comes back.
        m_done.erase(event.path);
        m_leftAlone.erase(event.path);
        return;
    }
    Rescan();
}

void Station::Log(const batch::UnitResult& result, bool stopped) {
    if (m_logBroken) {
        m_notLogged += 1;
        return;
    }
    QJsonObject line = ResultJson(result, m_setup.image);
    line.insert(QStringLiteral("image_sha256"), m_setup.imageSha256);
    if (stopped) {
        line.insert(QStringLiteral("stopped"), true);
    }
    line.insert(QStringLiteral("time"),
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    std::string error;
    if (m_setup.log->Append(line, error)) {
        return;
    }
    m_logBroken = true;
    m_notLogged += 1;
    std::fprintf(m_setup.err,
                 "palvorn station: ERROR: the log %s cannot take another line (%s); this result "
                 "and the %zu still running are not in it. No new units are taken; the station "
                 "ends when the running updates have finished.\n",
                 m_setup.logPath.c_str(), error.c_str(), m_running.size());
    std::fflush(m_setup.err);
}

void Station::Record(const batch::UnitResult& result, bool stopped) {
    if (result.loader.serial.empty()) {
        m_unitsWithoutSerial += 1;
    } else {
        m_serials.insert(result.loader.serial);
    }
    (result.passed ? m_passed : m_failed) += 1;
    m_stopped += stopped ? 1 : 0;
    if (m_setup.json) {
        // As flash --all --json: the object on stdout, the reason as text on
        // stderr too.
        if (!result.passed) {
            std::fprintf(m_setup.err, "palvorn station: %s\n", result.reason.c_str());
            std::fflush(m_setup.err);
        }
        PrintJson(m_setup.out, ResultJson(result, m_setup.image));
    } else {
        const std::string serial = result.loader.serial.empty() ? "-" : result.loader.serial;
        std::fprintf(m_setup.out, "%s %s %s%s\n", result.loader.path.c_str(), serial.c_str(),
                     result.passed ? "PASS" : "Fail",
                     result.passed ? "" : (": " + result.reason).c_str());
        std::fflush(m_setup.out);
    }
    if (m_setup.log != nullptr) {
        Log(result, stopped);
    }
}

void Station::OnUnitEnded(const std::string& node, const batch::UnitResult& result) {
    auto found = m_running.find(node);
    found->second.thread.join();
    const bool removed = found->second.removed;
    // A unit the operator stopped, not one that failed on its own or was
    // unplugged meanwhile.
    const bool stopped = found->second.stopped && !result.passed && !removed;
    batch::LoaderLock lock = std::move(found->second.lock);
    m_running.erase(found);
    Record(result, stopped);
    if (!removed) {
        m_done.emplace(node, std::move(lock));
    }
    if (Ending() && m_running.empty()) {
        m_finished = true;
        return;
    }
    Rescan();
}

void Station::OnSignals(const std::vector<int>& caught) {
    // SIGINT and SIGTERM ask the run to end; SIGHUP says that nobody is
    // there to ask anything any more.
    const auto hangups = std::count(caught.begin(), caught.end(), SIGHUP);
    const auto interrupts = std::ssize(caught) - hangups;
    const bool endingBefore = Ending();
    m_interrupts += static_cast<int>(interrupts);
    m_hungUp = m_hungUp || hangups > 0;
    if (m_running.empty()) {
        m_finished = true;
        return;
    }
    // Only a Ctrl+C (or SIGTERM) after another request stops what runs: a
    // hang-up may come more than once and means only that nobody is there.
    const bool stopRunning = interrupts > 0 && (endingBefore || interrupts > 1);
    if (!stopRunning) {
        if (!endingBefore) {
            std::fprintf(m_setup.err,
                         interrupts > 0
                             ? "palvorn station: stopping after the %zu updates running; Ctrl+C "
                               "again stops them\n"
                             : "palvorn station: hung up: stopping after the %zu updates "
                               "running\n",
                         m_running.size());
        }
        return;
    }
    std::fprintf(m_setup.err,
                 "palvorn station: stopping the running updates and letting the loaders go\n");
    for (auto& [node, running] : m_running) {
        running.stopped = true;
        running.job->Stop();
    }
}

void Station::PrintTotals() {
    const std::size_t units = m_serials.size() + m_unitsWithoutSerial;
    // With --json stdout carries JSON only.
    std::FILE* totals = m_setup.json ? m_setup.err : m_setup.out;
    std::fprintf(totals, "%zu units, %zu runs: %zu PASS, %zu Fail", units, m_passed + m_failed,
                 m_passed, m_failed);
    if (m_stopped > 0) {
        std::fprintf(totals, " (%zu stopped)", m_stopped);
    }
    std::fprintf(totals, "\n");
    std::fflush(totals);
    if (m_notLogged > 0) {
        std::fprintf(m_setup.err,
                     "palvorn station: ERROR: %zu results are not in the log %s, only on "
                     "standard output\n",
                     m_notLogged, m_setup.logPath.c_str());
    }
}

int Station::Run() {
    cmdline::SignalEvents signalEvents({SIGINT, SIGTERM, SIGHUP});
    if (!signalEvents.IsValid()) {
        std::fprintf(m_setup.err, "palvorn station: cannot catch Ctrl+C\n");
        return kExitFailed;
    }
    // After a hang-up the output may lead nowhere: a write there fails
    // instead of ending the station before its units are logged.
    const auto previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    QEventLoop loop;
    signalEvents.DeliverTo([this](const std::vector<int>& caught) { OnSignals(caught); });
    auto watch = m_setup.bus.WatchPlugs([this](const hid::HidPlugEvent& event) {
        QMetaObject::invokeMethod(
            &m_context, [this, event] { OnPlug(event); }, Qt::QueuedConnection);
    });
    if (!watch) {
        std::fprintf(m_setup.err,
                     "palvorn station: plug notices are not available (is udev running?): only "
                     "the loaders present now are flashed\n");
    }
    std::fprintf(m_setup.err, "palvorn station: flashing every loader plugged in; Ctrl+C ends\n");
    Rescan();
    while (!m_finished) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    watch.reset();
    m_retry.stop();
    PrintTotals();
    if (m_setup.simulated != nullptr) {
        ReportFaultsNotFired(*m_setup.simulated, "palvorn station", m_setup.err);
    }
    std::signal(SIGPIPE, previousPipeAction);
    return m_failed == 0 && m_notLogged == 0 ? kExitDone : kExitFailed;
}

} // namespace updater::cli
