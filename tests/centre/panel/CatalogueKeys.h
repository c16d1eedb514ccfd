#pragma once
// The box's key catalogue as tests compare with it: the one the program
// builds, never a copy.

#include "SettingKeys.h"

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

// The keys of the catalogue the program builds, in its order.
inline QStringList CatalogueKeyNames() {
    QStringList names;
    for (const centre::settings::KeyInfo& key : centre::settings::Keys()) {
        names.append(QString::fromStdString(key.name));
    }
    return names;
}

} // namespace panel::test
