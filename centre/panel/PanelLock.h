#pragma once
// The boxes' locks on air as the panel shows them. The agent's door holds
// the lock and refuses every set and reset under it; the panel shows it and
// asks the door to lock and unlock (PanelServer):
//
//   POST /api/boxes/NAME/lock    {"reason":"..."}: command/lock, the reason
//                                as its payload, the operator as its actor
//   POST /api/boxes/NAME/unlock  command/unlock
//
// Both answer with the door's outcome once the agent answered (DoorReply.h).

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace panel {

// What the retained tolvik/NAME/lock says: {"by","reason","since"}, empty
// when unlocked. A document that cannot be read counts as a lock whose
// holder is unknown, as the agent counts it.
QJsonObject LockFromPayload(const QByteArray& payload);

// The reason a lock request's body gives ({"reason":"..."}, trimmed); empty
// with `problem` set when it gives none. Its length and characters are the
// door's to check.
QString LockReasonOf(const QByteArray& body, QString& problem);

} // namespace panel
