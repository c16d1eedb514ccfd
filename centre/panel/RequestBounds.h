#pragma once
// The bounds of FleetLimits.h, held for what comes in through the API on
// its way to the broker: what the panel would refuse from the broker is not
// sent there from a request either (one request naming a thousand made-up
// keys would otherwise leave a thousand errors behind).

#include "Fleet.h"
#include "Refusals.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace panel {

struct InputRefusal {
    Refusal reason;
    int status; // the HTTP answer
    QString text;
};

// {"KEY":"VALUE",...} to be set on a box.
std::optional<InputRefusal> SettingsRefusal(const QJsonObject& values);
// {"KEY":"VALUE",...} to be stored as the preset `name` beside those
// `fleet` holds.
std::optional<InputRefusal> PresetRefusal(const Fleet& fleet, const QString& name,
                                          const QJsonObject& values);

} // namespace panel
