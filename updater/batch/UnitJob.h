#pragma once
// One loader's update or verification, from opening its device node to
// letting it go, on whatever thread runs it: the link, the session and the
// report are the job's own, so one loader's failure or unplug never touches
// another's. What it shows goes to a UnitObserver, which many jobs may share.

#include "ConfigIni.h"
#include "HidInterface.h"
#include "HidPlugEvent.h"
#include "ImageSlots.h"
#include "IspBus.h"
#include "IspClock.h"
#include "IspSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace updater::batch {

enum class UnitTask {
    Flash,  // connect, write the image, compare checksums
    Verify, // connect, compare checksums; nothing is erased or written
};

// What every loader of a run gets.
struct UnitOrder {
    UnitTask task = UnitTask::Flash;
    // The application image, loaded; its record says where it goes.
    std::shared_ptr<const ImageSlot> image;
    std::filesystem::path imagePath;
    // config.ini as read once for the whole run.
    std::shared_ptr<const ConfigValues> config;
    // Overrides SYS/CHECKSUM of config.ini when set.
    std::optional<bool> storeChecksum;
};

struct UnitResult {
    hid::HidInterface loader;
    bool passed = false;
    std::string reason;                          // one plain sentence; empty on PASS
    std::uint32_t deviceId = 0;                  // 0 when the chip did not say
    std::optional<std::uint16_t> deviceChecksum; // the chip's answer, when it gave one
    std::chrono::duration<double> took{};
};

// Hears from the jobs of a run; `unit` is the number the job was made with.
// Calls come from the jobs' threads.
class UnitObserver {
public:
    virtual ~UnitObserver() = default;
    virtual void UnitProgress(std::size_t unit, int percent) = 0;
    virtual void UnitTrace(std::size_t unit, std::string_view line) = 0;
    virtual void UnitEnded(std::size_t unit, const UnitResult& result) = 0;
};

class UnitJob {
public:
    UnitJob(IspBus& bus, IspClock& clock, hid::HidInterface loader, UnitOrder order,
            UnitObserver& observer, std::size_t unit);
    ~UnitJob();
    UnitJob(const UnitJob&) = delete;
    UnitJob& operator=(const UnitJob&) = delete;

    // Runs the job on the calling thread and tells the observer its end.
    UnitResult Run();

    // From any thread: stops the exchange in progress and lets the loader
    // go; the job ends in Fail.
    void Stop();
    // From any thread: a device node came or went; the removal of this
    // job's node stops it at once instead of at its time-out.
    void HandlePlugEvent(const hid::HidPlugEvent& event);

    const hid::HidInterface& Loader() const { return m_loader; }
    std::size_t Unit() const { return m_unit; }

private:
    class Report;

    std::string Work(UnitResult& result);

    hid::HidInterface m_loader;
    UnitOrder m_order;
    UnitObserver& m_observer;
    std::size_t m_unit;
    std::unique_ptr<Report> m_report;
    IspSession m_session;
    std::atomic<bool> m_pluggedOut{false};
    std::atomic<bool> m_stopped{false};
};

} // namespace updater::batch
