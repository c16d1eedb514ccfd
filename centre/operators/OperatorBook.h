#pragma once
// The operators the panel knows, from their file: who a login or an API
// token is. A login with a name that is not in the book costs the same
// password check as one that is, so the time of the answer does not tell
// which names exist.

#include "OperatorsFile.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace operators {

// Who a request comes from.
struct Operator {
    QString name;
    Role role = Role::Viewer;
};

// What a login with a name has to check: the password hash to verify, and
// who it is when the password matches (nobody for a name the book does not
// hold: its hash is another operator's, for the same work).
struct LoginCheck {
    QByteArray hash;
    std::optional<Operator> who;

    // Whether `password` is the one `hash` was made from: the slow part.
    bool Matches(const QByteArray& password) const;
};

class OperatorBook {
public:
    explicit OperatorBook(std::vector<OperatorEntry> entries);

    // What a login as `name` checks; the check itself (LoginCheck::Matches)
    // may run on another thread, as it takes a while.
    LoginCheck CheckFor(const QString& name) const;
    // The operator whose name and password these are.
    std::optional<Operator> Login(const QString& name, const QByteArray& password) const;
    // The operator whose API token this is.
    std::optional<Operator> ByToken(const QByteArray& token) const;

    qsizetype Size() const { return static_cast<qsizetype>(m_entries.size()); }

private:
    std::vector<OperatorEntry> m_entries;
};

} // namespace operators
