#include "Station.h"

#include "SignalPipe.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>

namespace updater::cli {

Station::Station(StationSetup setup)
    : m_setup(std::move(setup)), m_view(m_setup.err, m_setup.style, m_setup.verbose, {}, false) {}

Station::~Station() {
    for (auto& [node, running] : m_running) {
        running.job->Stop();
        running.thread.join();
    }
}

void Station::Rescan() {
    if (m_interrupts > 0) {
        return;
    }
    for (const auto& loader : IspLoaders(m_setup.bus.EnumerateHid())) {
        if (m_running.contains(loader.path) || m_done.contains(loader.path)) {
            continue;
        }
        auto lock = batch::LoaderLock::Take(loader.path);
        if (lock.GetState() == batch::LoaderLock::State::Busy) {
            if (m_busyTold.insert(loader.path).second) {
                std::fprintf(m_setup.err,
                             "palvorn station: the loader at %s is busy: another palvorn run "
                             "is using it\n",
                             loader.path.c_str());
            }
            continue;
        }
        Start(loader, std::move(lock));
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
        m_busyTold.erase(event.path);
        return;
    }
    Rescan();
}

void Station::Record(const batch::UnitResult& result) {
    (result.passed ? m_passed : m_failed) += 1;
    if (m_setup.log != nullptr) {
        QJsonObject line = ResultJson(result, m_setup.image);
        line.insert(QStringLiteral("time"),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        if (!m_setup.log->Append(line) && !m_logFailed) {
            m_logFailed = true;
            std::fprintf(m_setup.err, "palvorn station: the log could not be written\n");
        }
    }
    const std::string serial = result.loader.serial.empty() ? "-" : result.loader.serial;
    std::fprintf(m_setup.out, "%s %s %s%s\n", result.loader.path.c_str(), serial.c_str(),
                 result.passed ? "PASS" : "Fail",
                 result.passed ? "" : (": " + result.reason).c_str());
    std::fflush(m_setup.out);
}

void Station::OnUnitEnded(const std::string& node, const batch::UnitResult& result) {
    auto found = m_running.find(node);
    found->second.thread.join();
    Record(result);
    const bool removed = found->second.removed;
    batch::LoaderLock lock = std::move(found->second.lock);
    m_running.erase(found);
    if (!removed) {
        m_done.emplace(node, std::move(lock));
    }
    if (m_interrupts > 0 && m_running.empty()) {
        m_finished = true;
        return;
    }
    Rescan();
}

void Station::OnSignals(int count) {
    const bool first = m_interrupts == 0;
    m_interrupts += count;
    if (m_running.empty()) {
        m_finished = true;
        return;
    }
    if (first && m_interrupts == 1) {
        std::fprintf(m_setup.err,
                     "palvorn station: stopping after the %zu updates running; Ctrl+C again "
                     "stops them\n",
                     m_running.size());
        return;
    }
    std::fprintf(m_setup.err,
                 "palvorn station: stopping the running updates and letting the loaders go\n");
    for (auto& [node, running] : m_running) {
        running.job->Stop();
    }
}

int Station::Run() {
    SignalPipe signalPipe;
    if (!signalPipe.IsValid()) {
        std::fprintf(m_setup.err, "palvorn station: cannot catch Ctrl+C\n");
        return 1;
    }
    QEventLoop loop;
    QSocketNotifier interrupted(signalPipe.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&interrupted, &QSocketNotifier::activated, &m_context,
                     [&] { OnSignals(signalPipe.TakeSignals()); });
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
    std::fprintf(m_setup.out, "%zu units: %zu PASS, %zu Fail\n", m_passed + m_failed, m_passed,
                 m_failed);
    std::fflush(m_setup.out);
    return m_failed == 0 && !m_logFailed ? 0 : 1;
}

} // namespace updater::cli
