#include "Roles.h"

#include <array>

namespace operators {
namespace {

struct RoleRow {
    Role role;
    const char* name;
};

constexpr std::array<RoleRow, 3> kRoles{{
    {Role::Viewer, "viewer"},
    {Role::Operator, "operator"},
    {Role::Admin, "admin"},
}};

struct ActionRow {
    Action action;
    Role needed;
    const char* name;
    const char* text;
};

constexpr std::array<ActionRow, 7> kActions{{
    {Action::View, Role::Viewer, "view", "looking"},
    {Action::SetValues, Role::Operator, "set", "setting values"},
    {Action::ApplyPreset, Role::Operator, "apply-preset", "applying a preset"},
    {Action::LockBox, Role::Operator, "lock", "locking or unlocking a box"},
    {Action::ResetBox, Role::Admin, "reset", "resetting a box"},
    {Action::WritePreset, Role::Admin, "write-preset", "writing or deleting a preset"},
    {Action::ForgetBox, Role::Admin, "forget-box", "forgetting a box"},
}};

const ActionRow& RowOf(Action action) {
    for (const ActionRow& row : kActions) {
        if (row.action == action) {
            return row;
        }
    }
    return kActions.front();
}

} // namespace

QString RoleName(Role role) {
    for (const RoleRow& row : kRoles) {
        if (row.role == role) {
            return QString::fromLatin1(row.name);
        }
    }
    return {};
}

std::optional<Role> RoleNamed(const QString& name) {
    for (const RoleRow& row : kRoles) {
        if (name == QLatin1String(row.name)) {
            return row.role;
        }
    }
    return std::nullopt;
}

QString RoleNames() {
    QStringList names;
    for (const RoleRow& row : kRoles) {
        names << QString::fromLatin1(row.name);
    }
    return names.join(QLatin1Char('|'));
}

Role NeededRole(Action action) {
    return RowOf(action).needed;
}

bool May(Role role, Action action) {
    return static_cast<int>(role) >= static_cast<int>(NeededRole(action));
}

QString ActionName(Action action) {
    return QString::fromLatin1(RowOf(action).name);
}

QString ActionText(Action action) {
    return QString::fromLatin1(RowOf(action).text);
}

QStringList ActionsOf(Role role) {
    QStringList names;
    for (const ActionRow& row : kActions) {
        if (May(role, row.action)) {
            names << QString::fromLatin1(row.name);
        }
    }
    return names;
}

} // namespace operators
