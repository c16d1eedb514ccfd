/*
 * Clears three permission-overriding capabilities from the calling thread's effective set on
 * construction and puts the saved set back on destruction, so both must run on the same thread.
 */
#include "FilePermissionsEnforced.h"

#include <stdexcept>

namespace hidraw_test {

FilePermissionsEnforced::FilePermissionsEnforced() : m_before(cap_get_proc()) {
    cap_t reduced = cap_dup(m_before);
    const cap_value_t overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    // Only the effective flags are cleared; the permitted ones stay, so the destructor can raise
    // them again.
    const bool dropped = reduced != nullptr &&
                         cap_set_flag(reduced, CAP_EFFECTIVE, 3, overrides, CAP_CLEAR) == 0 &&
                         cap_set_proc(reduced) == 0;
    cap_free(reduced);
    if (!dropped) {
        cap_free(m_before);
        throw std::runtime_error("cannot drop the file permission capabilities");
    }
}

FilePermissionsEnforced::~FilePermissionsEnforced() {
    cap_set_proc(m_before);
    cap_free(m_before);
}

} // namespace hidraw_test
