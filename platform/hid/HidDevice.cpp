/*
 * Opens a HID node through hidapi and moves reports over it, turning failures into errno values.
 * Open probes the node with a plain open, waits out refused access and only then asks hidapi for a
 * handle, which the HidDevice owns until its destructor closes it. Write and Read share
 * m_lastError, which a later success does not clear.
 */
#include "HidDevice.h"

#include "HidLibrary.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace hid {

namespace {

// hidapi reports why an open failed only as text, and its own bookkeeping may
// overwrite errno; probing the node ourselves gives a reliable reason.
int ProbeNode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

HidOpenError ClassifyOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return HidOpenError::NotFound;
    case EACCES:
    case EPERM:
        return HidOpenError::AccessDenied;
    default:
        return HidOpenError::Other;
    }
}

int ErrorOrEio(int error) {
    return error != 0 ? error : EIO;
}

} // namespace

HidOpenResult HidDevice::Open(const std::string& path, std::chrono::milliseconds accessGrace) {
    EnsureHidLibrary();
    const auto giveUpAt = std::chrono::steady_clock::now() + accessGrace;
    int error = ProbeNode(path);
    // Only refused access is waited for; a missing node ends the loop at once. With 1000 ms of
    // grace and pauses of 50 ms this makes about 20 more probes, and with no grace the first probe
    // decides.
    while (ClassifyOpenError(error) == HidOpenError::AccessDenied &&
           std::chrono::steady_clock::now() < giveUpAt) {
        std::this_thread::sleep_for(kAccessRetryInterval);
        error = ProbeNode(path);
    }
    if (error != 0) {
        return {nullptr, ClassifyOpenError(error), error};
    }
    hid_device* handle = hid_open_path(path.c_str());
    if (handle == nullptr) {
        // The node may have changed since the last probe. If it opens now, the cause stays unknown
        // and the result is Other with EIO.
        const int again = ProbeNode(path);
        return {nullptr, again != 0 ? ClassifyOpenError(again) : HidOpenError::Other,
                ErrorOrEio(again)};
    }
    return {std::unique_ptr<HidDevice>(new HidDevice(handle, path)), HidOpenError::None, 0};
}

HidDevice::HidDevice(hid_device_* handle, std::string path)
    : m_handle(handle), m_path(std::move(path)) {}

HidDevice::~HidDevice() {
    hid_close(m_handle);
}

int HidDevice::Write(std::span<const std::uint8_t> report) {
    // Cleared so that a value left by an earlier call is not taken for the reason of this failure.
    errno = 0;
    const int written = hid_write(m_handle, report.data(), report.size());
    if (written < 0) {
        m_lastError = ErrorOrEio(errno);
    }
    return written;
}

int HidDevice::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    if (buffer.size() < 2) {
        m_lastError = EINVAL;
        return -1;
    }
    // hidapi takes an int and waits without end on a negative one, so a negative timeout becomes
    // 0, which only looks for a waiting report.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    errno = 0;
    const int got =
        hid_read_timeout(m_handle, buffer.data() + 1, buffer.size() - 1, static_cast<int>(ms));
    if (got < 0) {
        // hidraw signals an unplugged device as a poll error without errno.
        m_lastError = ErrorOrEio(errno != 0 ? errno : (ProbeNode(m_path) == 0 ? 0 : ENODEV));
        return -1;
    }
    if (got == 0) {
        return 0;
    }
    buffer[0] = 0;
    return got + 1;
}

} // namespace hid
