#pragma once
// The boxes' locks on air as the panel sees and moves them. The agent holds
// the lock and refuses every set and reset under it (AgentLock.h); the
// panel shows it, skips a locked box in a bulk set or a preset apply
// (saying why), and asks the agent to lock and unlock:
//
//   POST /api/boxes/NAME/lock    {"reason":"..."}: command/lock, the reason
//                                as its payload, the operator as its actor;
//                                202 {"ok":true} once published
//   POST /api/boxes/NAME/unlock  command/unlock; 202 {"ok":true}
//
// Both answer 404 for an unknown box, 409 when the box's agent is offline
// or the lock is already as asked, 400 for a reason that is missing, too
// long or holds a control character. The lock itself appears in the box's
// picture ("lock") when the agent publishes it.

#include "Fleet.h"
#include "HttpReply.h"
#include "PanelServer.h"

#include <QJsonObject>

namespace panel {

// What the retained tolvik/NAME/lock says: {"by","reason","since"}, empty
// when unlocked. A document that cannot be read counts as a lock whose
// holder is unknown, as the agent counts it.
QJsonObject LockFromPayload(const QByteArray& payload);

// "locked on air by WHO since WHEN: WHY" while `box` is locked; empty otherwise.
QString LockRefusal(const BoxPicture& box);

HttpReply LockBox(const Fleet& fleet, const Publisher& publish, const QString& name,
                  const QByteArray& body, const QString& actor);
HttpReply UnlockBox(const Fleet& fleet, const Publisher& publish, const QString& name,
                    const QString& actor);

} // namespace panel
