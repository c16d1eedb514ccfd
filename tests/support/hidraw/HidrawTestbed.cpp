#include "HidrawTestbed.h"

#include <umockdev.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/un.h>

namespace hidraw_test {

namespace {

std::string TakeString(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

void Check(gboolean done, GError* error, const std::string& what) {
    if (done) {
        return;
    }
    const std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error(what + ": " + reason);
}

} // namespace

HidrawTestbed::HidrawTestbed() : m_testbed(umockdev_testbed_new()) {
    m_root = TakeString(umockdev_testbed_get_root_dir(m_testbed));
    // The bed's sockets live in its folder, and a socket's path has room for
    // 107 bytes only.
    if (m_root.size() + std::strlen("/ioctl/dev/hidraw99") >= sizeof(sockaddr_un::sun_path)) {
        g_object_unref(m_testbed);
        throw std::runtime_error("the test bed's folder " + m_root +
                                 " is too long a path for its sockets: point TMPDIR at a "
                                 "shorter folder");
    }
    // Asked only now: the answer is kept from the first question, and it is
    // yes only once a bed exists.
    if (!umockdev_in_mock_environment()) {
        g_object_unref(m_testbed);
        throw std::runtime_error("the emulated hidraw devices need umockdev-wrapper: run the "
                                 "test as `umockdev-wrapper PROGRAM` (ctest does)");
    }
}

HidrawTestbed::~HidrawTestbed() {
    g_object_unref(m_testbed);
}

void HidrawTestbed::PlaceNode(const std::string& node, const std::string& target) {
    std::lock_guard lock(m_mutex);
    const std::filesystem::path link = m_root + node;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
}

void HidrawTestbed::AddTree(const UsbHidDeviceTree& tree) {
    std::lock_guard lock(m_mutex);
    // The link first: umockdev announces a device as soon as its own
    // attributes are written, before the links of its description.
    const std::filesystem::path hidraw = m_root + tree.hidrawSyspath;
    std::filesystem::create_directories(hidraw);
    std::filesystem::create_symlink(tree.deviceLinkTarget, hidraw / "device");
    GError* error = nullptr;
    Check(umockdev_testbed_add_from_string(m_testbed, tree.description.c_str(), &error), error,
          "adding " + tree.node);
}

void HidrawTestbed::RemoveTree(const UsbHidDeviceTree& tree) {
    std::lock_guard lock(m_mutex);
    // Announced while the devices are still there: the uevent carries the
    // properties (the node's DEVNAME among them) read from their files.
    for (const std::string& syspath : tree.syspathsChildFirst) {
        umockdev_testbed_uevent(m_testbed, syspath.c_str(), "remove");
    }
    for (const std::string& syspath : tree.syspathsChildFirst) {
        umockdev_testbed_remove_device(m_testbed, syspath.c_str());
    }
}

void HidrawTestbed::AttachHandler(const std::string& node, _UMockdevIoctlBase* handler) {
    std::lock_guard lock(m_mutex);
    GError* error = nullptr;
    Check(umockdev_testbed_attach_ioctl(m_testbed, node.c_str(), handler, &error), error,
          "attaching the handler of " + node);
}

void HidrawTestbed::DetachHandler(const std::string& node) {
    std::lock_guard lock(m_mutex);
    GError* error = nullptr;
    Check(umockdev_testbed_detach_ioctl(m_testbed, node.c_str(), &error), error,
          "detaching the handler of " + node);
}

} // namespace hidraw_test
