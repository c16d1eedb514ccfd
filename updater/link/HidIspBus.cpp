#include "HidIspBus.h"

#include "HidDevice.h"
#include "HidPlugWatcher.h"

namespace updater {

namespace {

class HidTransport final : public IspTransport {
public:
    explicit HidTransport(std::unique_ptr<hid::HidDevice> device) : m_device(std::move(device)) {}

    int Write(std::span<const std::uint8_t, kReportSize> report) override {
        return m_device->Write(report);
    }
    int Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        return m_device->Read(buffer, timeout);
    }
    int LastError() const override { return m_device->LastError(); }

private:
    std::unique_ptr<hid::HidDevice> m_device;
};

class HidWatch final : public IspPlugWatch {
public:
    explicit HidWatch(IspBus::PlugCallback callback) : m_watcher(std::move(callback)) {}
    bool IsWatching() const { return m_watcher.IsWatching(); }

private:
    hid::HidPlugWatcher m_watcher;
};

IspOpenError ToIspOpenError(hid::HidOpenError error) {
    switch (error) {
    case hid::HidOpenError::None:
        return IspOpenError::None;
    case hid::HidOpenError::NotFound:
        return IspOpenError::NotFound;
    case hid::HidOpenError::AccessDenied:
        return IspOpenError::AccessDenied;
    case hid::HidOpenError::Other:
        break;
    }
    return IspOpenError::Other;
}

} // namespace

std::vector<hid::HidInterface> HidIspBus::EnumerateHid() {
    return hid::EnumerateHidInterfaces();
}

IspOpenResult HidIspBus::Open(const std::string& path) {
    auto opened = hid::HidDevice::Open(path);
    if (!opened.device) {
        return {nullptr, ToIspOpenError(opened.error)};
    }
    return {std::make_unique<HidTransport>(std::move(opened.device)), IspOpenError::None};
}

std::unique_ptr<IspPlugWatch> HidIspBus::WatchPlugs(PlugCallback callback) {
    auto watch = std::make_unique<HidWatch>(std::move(callback));
    if (!watch->IsWatching()) {
        return nullptr;
    }
    return watch;
}

} // namespace updater
