#include "EmulatedLoader.h"

#include "SimTiming.h"

#include <linux/hidraw.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace hidraw_test {

namespace {

// The plug-in during which a handle was opened; 0 for none.
constexpr const char* kGenerationKey = "tolvik-plug-generation";

constexpr mode_t kNodeMode = 0600;

void Complete(UMockdevIoctlClient* client, long result, int error = 0) {
    umockdev_ioctl_client_complete(client, result, error);
}

// The reply bytes go in and out of the terminal by the system calls
// themselves: the preload library answers read() and write() on file
// descriptors it takes for emulated nodes by asking the bed's thread, and
// that thread is the one taking a byte out while it answers a read.
void PutToken(int terminal) {
    const char token = 1;
    [[maybe_unused]] const auto written = ::syscall(SYS_write, terminal, &token, 1);
}

void TakeToken(int nodeSide) {
    char token = 0;
    [[maybe_unused]] const auto taken = ::syscall(SYS_read, nodeSide, &token, 1);
}

} // namespace

EmulatedLoader::EmulatedLoader(HidrawTestbed& bed, int index, const UsbHidIdentity& identity,
                               updater::sim::SimLoaderSettings settings)
    : m_bed(bed), m_tree(MakeUsbHidDeviceTree(index, identity)), m_serial(identity.serial),
      m_loader(std::move(settings)) {
    m_handler = NewNodeHandler(*this);
    m_bed.AttachHandler(m_tree.node, m_handler);
    m_deliverer = std::thread([this] { DeliverReplies(); });
}

EmulatedLoader::~EmulatedLoader() {
    m_bed.DetachHandler(m_tree.node);
    g_object_unref(m_handler);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_replyScheduled.notify_all();
    m_deliverer.join();
    CloseTerminal();
}

void EmulatedLoader::PlugIn() {
    std::lock_guard lock(m_mutex);
    if (m_pluggedIn) {
        return;
    }
    if (m_everPluggedIn) {
        m_loader.PowerCycle();
    }
    m_arrived.clear();
    OpenTerminal();
    m_bed.PlaceNode(m_tree.node, m_nodeTarget);
    m_pluggedIn = true;
    m_everPluggedIn = true;
    m_bed.AddTree(m_tree);
}

void EmulatedLoader::PlugOut() {
    std::lock_guard lock(m_mutex);
    PlugOutLocked();
}

bool EmulatedLoader::IsPluggedIn() const {
    std::lock_guard lock(m_mutex);
    return m_pluggedIn;
}

void EmulatedLoader::AllowAccess(bool allowed) {
    std::lock_guard lock(m_mutex);
    m_accessAllowed = allowed;
    if (m_nodeSide >= 0) {
        ::fchmod(m_nodeSide, allowed ? kNodeMode : 0);
    }
}

bool EmulatedLoader::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_requestTaken.wait_for(lock, limit,
                                   [&] { return m_loader.Requests().size() >= count; });
}

void EmulatedLoader::PlugOutLocked() {
    if (!m_pluggedIn) {
        return;
    }
    m_pluggedIn = false;
    ++m_generation;
    m_scheduled.clear();
    // The node goes before the hang-up, so that a handle that finds its
    // device gone also finds the node gone, as after a real unplug.
    m_bed.RemoveTree(m_tree);
    CloseTerminal();
}

void EmulatedLoader::OpenTerminal() {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, PATH_MAX> name{};
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0 ||
        ::ptsname_r(terminal, name.data(), name.size()) != 0) {
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    const int nodeSide = ::open(name.data(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios mode{};
    if (nodeSide < 0 || ::tcgetattr(nodeSide, &mode) != 0) {
        throw std::runtime_error(std::string("pseudo-terminal unusable: ") + std::strerror(errno));
    }
    // Raw: every byte is readable at once, none is echoed or translated.
    ::cfmakeraw(&mode);
    if (::tcsetattr(nodeSide, TCSANOW, &mode) != 0) {
        throw std::runtime_error(std::string("pseudo-terminal not raw: ") + std::strerror(errno));
    }
    ::fchmod(nodeSide, m_accessAllowed ? kNodeMode : 0);
    m_terminal = terminal;
    m_nodeSide = nodeSide;
    m_nodeTarget = name.data();
}

void EmulatedLoader::CloseTerminal() {
    for (int* fd : {&m_nodeSide, &m_terminal}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void EmulatedLoader::DeliverReplies() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_scheduled.empty()) {
            m_replyScheduled.wait(lock);
            continue;
        }
        const auto ready = m_scheduled.front().ready;
        if (Clock::now() < ready) {
            m_replyScheduled.wait_until(lock, ready);
            continue;
        }
        m_arrived.push_back({std::move(m_scheduled.front().report), m_generation});
        m_scheduled.pop_front();
        PutToken(m_terminal);
    }
}

unsigned EmulatedLoader::GenerationOf(UMockdevIoctlClient* client) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(client), kGenerationKey));
}

bool EmulatedLoader::IsCurrent(UMockdevIoctlClient* client) const {
    return m_pluggedIn && GenerationOf(client) == m_generation;
}

void EmulatedLoader::Opened(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    g_object_set_data(G_OBJECT(client), kGenerationKey,
                      GUINT_TO_POINTER(m_pluggedIn ? m_generation : 0));
}

void EmulatedLoader::Ioctl(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    if (!IsCurrent(client)) {
        Complete(client, -1, ENODEV);
        return;
    }
    if (umockdev_ioctl_client_get_request(client) != HIDIOCGRDESCSIZE) {
        Complete(client, -1, ENOTTY);
        return;
    }
    UMockdevIoctlData* size =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(int), nullptr);
    if (size == nullptr) {
        Complete(client, -1, EFAULT);
        return;
    }
    const int descriptorSize = kReportDescriptorSize;
    std::memcpy(size->data, &descriptorSize, sizeof descriptorSize);
    Complete(client, 0);
}

void EmulatedLoader::Read(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    if (m_arrived.empty() || m_arrived.front().generation != GenerationOf(client)) {
        // Once its device is gone, hidraw answers EIO to a handle with
        // nothing left to read. The ISP path reads only after poll() saw a
        // reply; a blocking read would wait here, which a handler may not do.
        Complete(client, -1, IsCurrent(client) ? EAGAIN : EIO);
        return;
    }
    const std::vector<std::uint8_t> report = std::move(m_arrived.front().report);
    m_arrived.pop_front();
    TakeToken(m_nodeSide);
    // hidraw hands over a report of a device without report ids as it is,
    // without the id byte in front.
    UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
    const std::size_t size = std::min<std::size_t>(report.size() - 1, buffer->data_len);
    std::memcpy(buffer->data, report.data() + 1, size);
    Complete(client, static_cast<long>(size));
}

void EmulatedLoader::Write(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    if (!IsCurrent(client)) {
        Complete(client, -1, ENODEV);
        return;
    }
    const UMockdevIoctlData* written = umockdev_ioctl_client_get_arg(client);
    if (written->data_len < 1) {
        Complete(client, -1, EINVAL);
        return;
    }
    // Byte 0 is the report id; a shorter report goes out padded with zeros.
    std::array<std::uint8_t, updater::kPayloadSize> payload{};
    std::copy_n(written->data + 1, std::min<std::size_t>(written->data_len - 1, payload.size()),
                payload.begin());
    const auto writtenAt = Clock::now();
    bool unplugged = false;
    auto replies = m_loader.HandleRequest(payload, unplugged);
    m_requestTaken.notify_all();
    if (unplugged) {
        PlugOutLocked();
        Complete(client, -1, ENODEV);
        return;
    }
    for (auto& reply : replies) {
        const auto ready = updater::sim::ReplyReadyTime(reply, writtenAt, m_loader.Settings());
        m_scheduled.push_back({ready, std::move(reply.report)});
    }
    m_replyScheduled.notify_all();
    Complete(client, written->data_len);
}

} // namespace hidraw_test
