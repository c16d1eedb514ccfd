/*
 * Runs hid_init once per process; callers racing for it wait.
 */
#include "HidLibrary.h"

#include <hidapi/hidapi.h>

#include <mutex>

namespace hid {

void EnsureHidLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

} // namespace hid
