#pragma once
// How a box's settings differ from a preset. A preset holds values as
// `tessivar set` takes them (the page's text, or an option's code); the
// box's state/KEY holds the page's text. They are compared as the agent
// reads a set: case and surrounding blanks do not count, and a code is
// read as its option's text through the box's key catalogue.

#include "Fleet.h"

#include <QJsonArray>
#include <QJsonObject>

namespace panel {

struct KeyDrift {
    QString key;
    QString preset;
    QString box; // empty when the box does not report the key
};

// The keys of `preset` in which `box` differs. A box without settings
// (offline, no box) differs in every key.
QList<KeyDrift> DriftOf(const BoxPicture& box, const QJsonObject& preset);

// [{"name":BOX, "differs":[{"key","preset","box"},...]}, ...] for every box.
QJsonArray DriftJson(const Fleet& fleet, const QJsonObject& preset);

} // namespace panel
