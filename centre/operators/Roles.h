#pragma once
// The facility's roles and what each may do, declared once: the panel's
// router names the action each route is, the page learns from /api/me what
// its operator may do, and `tessivar operators` takes the role names.
//
//   viewer    sees everything, changes nothing
//   operator  also sets values (one box or several), applies presets,
//             locks and unlocks boxes
//   admin     also resets boxes, writes and deletes presets, forgets boxes

#include <QString>
#include <QStringList>

#include <optional>

namespace operators {

enum class Role { Viewer, Operator, Admin };

// What a request does, as far as the roles tell it apart.
enum class Action {
    View,        // anything that changes nothing
    SetValues,   // one box's values, or several boxes' at once
    ApplyPreset, // a preset onto boxes
    LockBox,     // lock or unlock a box
    ResetBox,    // a box's hardware reset
    WritePreset, // write or delete a preset
    ForgetBox,   // drop a box the panel no longer hears from
};

// "viewer", "operator", "admin".
QString RoleName(Role role);
std::optional<Role> RoleNamed(const QString& name);
// "viewer|operator|admin", for usage lines and messages.
QString RoleNames();

// The least role that may do `action`.
Role NeededRole(Action action);
bool May(Role role, Action action);

// The action's name as /api/me lists it ("set", "reset", ...).
QString ActionName(Action action);
// What the action is, as a refusal tells it: "resetting a box".
QString ActionText(Action action);
// The names of every action `role` may do, in the order declared.
QStringList ActionsOf(Role role);

} // namespace operators
