#include "KeyAllowed.h"

#include <algorithm>

namespace centre::settings {

const KeyAllowed* AllowedOf(const KeyInfo& key, std::span<const KeyAllowed> allowed) {
    const auto found = std::ranges::find_if(
        allowed, [&key](const KeyAllowed& entry) { return entry.key == &key; });
    return found == allowed.end() ? nullptr : &*found;
}

bool SettableNow(const KeyInfo& key, const KeyAllowed* now) {
    if (!key.writable) {
        return false;
    }
    if (now == nullptr) {
        return true;
    }
    switch (key.kind) {
    case KeyKind::Option:
        return !now->codes.empty();
    case KeyKind::Number:
        return now->minimum <= now->maximum;
    case KeyKind::Text:
        break;
    }
    return false;
}

NumberRange RangeNow(const KeyInfo& key, const KeyAllowed* now) {
    return now == nullptr ? NumberRange{key.minimum, key.maximum}
                          : NumberRange{now->minimum, now->maximum};
}

} // namespace centre::settings
