#pragma once
// The box's key catalogue as tests compare with it: the one the program
// builds, never a copy.

#include "KeyCatalogueJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace panel::test {

// The keys a catalogue names, in its order.
inline QStringList KeyNames(const QJsonArray& catalogue) {
    QStringList names;
    for (const QJsonValue& entry : catalogue) {
        names.append(entry.toObject().value(QStringLiteral("key")).toString());
    }
    return names;
}

// The keys of the catalogue the program builds (`tessivar keys --json`).
inline QStringList CatalogueKeyNames() {
    return KeyNames(centre::settings::KeysJson({}));
}

} // namespace panel::test
