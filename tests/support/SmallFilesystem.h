#pragma once
// A real filesystem of a few pages (tmpfs) to fill up, for tests of what a
// program does when the disk is full. It is mounted in a mount namespace of
// the test's own: nobody else sees it, and it goes with the test process.
// The namespace is the calling thread's, so programs the test starts from
// that thread see the filesystem too.
//
// Mounting needs CAP_SYS_ADMIN (root, as in CI); without it Problem() says
// why and the test skips itself.

#include "TempFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace test_support {

class SmallFilesystem {
public:
    static constexpr std::size_t kPage = 4096;

    explicit SmallFilesystem(std::size_t pages) {
        static const std::string privateNamespace = EnterPrivateMountNamespace();
        if (!privateNamespace.empty()) {
            m_problem = privateNamespace;
            return;
        }
        const std::string options = "size=" + std::to_string(pages * kPage) + ",mode=0755";
        if (::mount("tolvik-test", m_folder.Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_problem = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallFilesystem() {
        if (m_mounted) {
            ::umount2(m_folder.Path().c_str(), MNT_DETACH);
        }
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    // Empty once mounted.
    const std::string& Problem() const { return m_problem; }
    const std::filesystem::path& Path() const { return m_folder.Path(); }

    std::size_t FreePages() const {
        struct statvfs status = {};
        ::statvfs(Path().c_str(), &status);
        return static_cast<std::size_t>(status.f_bavail) * status.f_frsize / kPage;
    }

    // Takes free pages with a file of its own until `left` are free.
    void FillUpTo(std::size_t left) {
        const std::size_t take = FreePages() - left;
        std::ofstream(Path() / "filler", std::ios::binary | std::ios::app)
            << std::string(take * kPage, 'x');
    }

private:
    // Empty when this thread now has a mount namespace of its own in which
    // nothing mounted propagates back to the system's.
    static std::string EnterPrivateMountNamespace() {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("cannot have a mount namespace of its own: ") + std::strerror(errno);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        }
        return {};
    }

    TempFolder m_folder;
    std::string m_problem;
    bool m_mounted = false;
};

} // namespace test_support
