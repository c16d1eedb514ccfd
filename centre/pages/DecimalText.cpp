/*
 * Turns typed text into an unsigned number, or nullopt when it is not plain decimal digits.
 */
#include "DecimalText.h"

namespace centre {

std::optional<unsigned> ParseDecimal(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    // Checked by hand because toUInt would accept a leading plus sign.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const unsigned value = digits.toUInt(&ok, 10);
    // Digits alone can still fail: 4294967296 does not fit 32 bits.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace centre
