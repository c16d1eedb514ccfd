#pragma once
// While one lives, the calling thread obeys file permissions even when it
// runs as root: it drops the capabilities that override them from its
// effective set, and takes them back when it ends. For tests of a device
// node this user may not open; without those capabilities it changes
// nothing.

#include <sys/capability.h>

namespace hidraw_test {

class FilePermissionsEnforced {
public:
    FilePermissionsEnforced();
    ~FilePermissionsEnforced();
    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

private:
    cap_t m_before;
};

} // namespace hidraw_test
