#pragma once
// The box's identification and the information page's values as named
// fields: what `tessivar info` prints and what the agent publishes on its
// info topic, built in one place so the two never differ. Field names are
// snake_case; the identification bytes are numbers, the rest texts:
//
//   model, edition, variant, dip1, dip2   numbers (model 66)
//   input_format    "1920x1080  59.94p", the page's text
//   input_color     "RGB444", as the page shows it: the last colour the
//                   box gave, and the page's start text before any
//   firmware        "0.1.2.6", the four hexadecimal digits joined by dots
//   logic           "0.1.0.1", the logic (CPLD) version
//   firmware_text   "0.1.2.6 (CPLD:0.1.0.1)", as the page shows it

#include "InfoReadout.h"

#include "Identification.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <utility>
#include <vector>

namespace centre::settings {

using InfoField = std::pair<QString, QJsonValue>;

// The fields in the order above.
std::vector<InfoField> InfoFieldsOf(const box::Identification& identity, const InfoValues& info);

// The same fields as one JSON object.
QJsonObject InfoObjectOf(const box::Identification& identity, const InfoValues& info);

} // namespace centre::settings
