#pragma once
// How the commands print a key's value: a plain line for people, or one
// JSON object per line (QJsonDocument, compact) for scripts.
//
// Plain:  "audio.mute = OFF (0)"   option: the page's text and its code
//         "picture.hue = 128"      number
//         "info.firmware = 0.1.2.6 (CPLD:0.1.0.1)"   read-only text
// JSON:   {"key":"audio.mute","text":"OFF","code":0}; "code" is left out
//         for read-only texts.

#include "BoxSession.h"

#include <QJsonObject>
#include <QString>

namespace centre::cli {

QString PlainValue(const settings::KeyValue& value);
QJsonObject JsonValue(const settings::KeyValue& value);
QString JsonLine(const QJsonObject& object);

} // namespace centre::cli
