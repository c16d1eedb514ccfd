#include "DescriptorLimit.h"

#include <sys/resource.h>

namespace panel {
namespace {

qint64 Value(rlim_t limit) {
    return limit == RLIM_INFINITY ? -1 : static_cast<qint64>(limit);
}

} // namespace

DescriptorLimit RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {-1, -1};
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return {Value(limit.rlim_cur), Value(limit.rlim_max)};
}

} // namespace panel
