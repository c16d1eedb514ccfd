#include "InfoFields.h"

namespace centre::settings {

std::vector<InfoField> InfoFieldsOf(const box::Identification& identity, const InfoValues& info) {
    return {
        {QStringLiteral("model"), identity.model},
        {QStringLiteral("edition"), identity.edition},
        {QStringLiteral("variant"), identity.variant},
        {QStringLiteral("dip1"), identity.dip1},
        {QStringLiteral("dip2"), identity.dip2},
        {QStringLiteral("input_format"), info.FormatText()},
        {QStringLiteral("input_color"), info.inputColor.value_or(QString()).trimmed()},
        {QStringLiteral("firmware"), VersionText(info.firmware)},
        {QStringLiteral("logic"), VersionText(info.cpldVersion)},
        {QStringLiteral("firmware_text"), info.FirmwareVersionText()},
    };
}

QJsonObject InfoObjectOf(const box::Identification& identity, const InfoValues& info) {
    QJsonObject object;
    for (const auto& [name, value] : InfoFieldsOf(identity, info)) {
        object.insert(name, value);
    }
    return object;
}

} // namespace centre::settings
