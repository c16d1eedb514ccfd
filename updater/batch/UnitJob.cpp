#include "UnitJob.h"

#include "CapacityCheck.h"
#include "ConfigIni.h"
#include "FlashErrors.h"

namespace updater::batch {

// The job's IspReport: progress and trace lines go to the observer under
// the job's number; message boxes are dropped, since the job ends with one
// plain sentence of its own.
class UnitJob::Report final : public IspReport {
public:
    Report(UnitObserver& observer, std::size_t unit) : m_observer(observer), m_unit(unit) {}

    void ShowMessage(std::string_view, std::string_view) override {}
    void TraceLine(std::string_view line) override { m_observer.UnitTrace(m_unit, line); }
    void SetProgress(int percent) override { m_observer.UnitProgress(m_unit, percent); }
    void Disconnected() override {}
    void UpdateEnded(bool) override {}

private:
    UnitObserver& m_observer;
    std::size_t m_unit;
};

UnitJob::UnitJob(IspBus& bus, IspClock& clock, hid::HidInterface loader, UnitOrder order,
                 UnitObserver& observer, std::size_t unit)
    : m_loader(std::move(loader)), m_order(std::move(order)), m_observer(observer), m_unit(unit),
      m_report(std::make_unique<Report>(observer, unit)), m_session(bus, clock, *m_report) {}

UnitJob::~UnitJob() = default;

void UnitJob::Stop() {
    m_stopped = true;
    m_session.Disconnect();
}

void UnitJob::HandlePlugEvent(const hid::HidPlugEvent& event) {
    if (event.path == m_loader.path && m_session.HandlePlugEvent(event) == PlugAction::PluggedOut) {
        m_pluggedOut = true;
    }
}

std::string UnitJob::Work(UnitResult& result) {
    const ConfigValues& config = *m_order.config;
    // The job's own slots: the connect sequence puts config.ini's image
    // paths into them.
    ImageSlots images{*m_order.image, {}};
    FlashLayout layout;
    ChecksumStore checksumStore;
    FlashFailureFacts facts{0, config.File(), 0, images.aprom.record.checksum, std::nullopt};
    const auto failed = [&] {
        facts.deviceId = result.deviceId = m_session.Chip().words.deviceId;
        return FailureSentence(m_session.LastFailure(), facts);
    };
    if (m_stopped || !m_session.FindHidDevice(m_loader.path)) {
        return failed();
    }
    if (m_stopped || !m_session.BeginCommand(isp::kGetVersion) ||
        !m_session.RunConnectSequence(config, layout, images, checksumStore)) {
        return failed();
    }
    result.deviceId = m_session.Chip().words.deviceId;
    m_report->Trace("Connect success!");
    // The image given to the run, not config.ini's PATH/APROM.
    images.aprom.path = m_order.imagePath;
    if (m_order.storeChecksum) {
        checksumStore.enabled = *m_order.storeChecksum;
    }
    if (!CheckCapacity(images.aprom, layout, checksumStore, *m_report)) {
        return CapacitySentence(images.aprom.record, layout, checksumStore);
    }
    const bool flash = m_order.task == UnitTask::Flash;
    if (!m_session.BeginCommand(flash ? isp::kUpdateAprom : isp::kReadChecksum)) {
        return failed();
    }
    const bool passed = flash ? m_session.RunUpdateSequence(images.aprom, checksumStore)
                              : m_session.RunVerifySequence(images.aprom);
    const IspFailure failure = m_session.LastFailure();
    if (passed || failure == IspFailure::ChecksumMismatch || failure == IspFailure::BlockMismatch) {
        result.deviceChecksum = m_session.LastDeviceChecksum();
    }
    if (flash) {
        m_session.EndUpdate(passed);
    }
    if (passed) {
        return {};
    }
    facts.deviceChecksum = m_session.LastDeviceChecksum();
    facts.differingBlock = m_session.LastDifferingBlock();
    return FailureSentence(failure, facts);
}

UnitResult UnitJob::Run() {
    const auto began = std::chrono::steady_clock::now();
    UnitResult result;
    result.loader = m_loader;
    result.reason = Work(result);
    // A failure that an unplug or a stop caused is told as such, whatever
    // exchange it hit.
    if (!result.reason.empty() && m_pluggedOut) {
        result.reason = FailureSentence(IspFailure::DeviceGone, {});
    } else if (!result.reason.empty() && m_stopped) {
        result.reason = FailureSentence(IspFailure::Cancelled, {});
    }
    if (m_session.IsOpen()) {
        m_session.Disconnect();
    }
    result.passed = result.reason.empty();
    result.took = std::chrono::steady_clock::now() - began;
    m_observer.UnitEnded(m_unit, result);
    return result;
}

} // namespace updater::batch
