#pragma once
// An open HID device node, read and written through hidapi (hidraw backend).
//
// Reports are framed as on the wire of a device without numbered reports:
// an output report goes out with its report id (0) as byte 0, and an input
// report comes back with that 0 put in front again, so a full 64-byte report
// reads as 65 bytes and report byte k sits at buffer index k + 1.
//
// hidapi is not safe for two threads on one handle: one thread at a time may
// use a HidDevice.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct hid_device_;

namespace hid {

enum class HidOpenError {
    None,
    NotFound,     // the node is not there (unplugged meanwhile)
    AccessDenied, // the node stays unreadable or unwritable for this user
    Other,
};

class HidDevice;

struct HidOpenResult {
    std::unique_ptr<HidDevice> device; // null unless error is None
    HidOpenError error = HidOpenError::None;
    int systemError = 0; // errno of the failed open
};

class HidDevice {
public:
    // How long a node that refuses access is tried again: a node that has
    // just appeared gets its permissions from udev a moment later.
    static constexpr std::chrono::milliseconds kAccessGrace{1000};
    static constexpr std::chrono::milliseconds kAccessRetryInterval{50};

    // Opens `path` for reading and writing. Retries for `accessGrace` while
    // the node refuses access.
    static HidOpenResult Open(const std::string& path,
                              std::chrono::milliseconds accessGrace = kAccessGrace);

    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Writes one output report, `report[0]` being the report id. Returns the
    // number of bytes written, or -1 on failure (LastError() tells why).
    int Write(std::span<const std::uint8_t> report);

    // Waits at most `timeout` for one input report and stores it at
    // buffer[1 ...] with buffer[0] = 0. Returns the byte count including that
    // 0, 0 when nothing arrived within the time-out, -1 on failure (the device
    // is gone or broken; LastError() tells why). The buffer holds at least 2
    // bytes; a longer report is cut at the buffer's end.
    int Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

    // errno of the last failed Write or Read (EIO when the system gave none).
    int LastError() const { return m_lastError; }

    const std::string& Path() const { return m_path; }

private:
    HidDevice(hid_device_* handle, std::string path);

    hid_device_* m_handle;
    std::string m_path;
    int m_lastError = 0;
};

} // namespace hid
