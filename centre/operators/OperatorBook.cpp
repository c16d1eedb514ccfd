#include "OperatorBook.h"

#include "Secrets.h"

namespace operators {

OperatorBook::OperatorBook(std::vector<OperatorEntry> entries) : m_entries(std::move(entries)) {}

LoginCheck OperatorBook::CheckFor(const QString& name) const {
    for (const OperatorEntry& entry : m_entries) {
        if (entry.name == name) {
            return {entry.passwordHash, Operator{entry.name, entry.role}};
        }
    }
    // The same work as for a known name, with its answer thrown away.
    return {m_entries.empty() ? QByteArray() : m_entries.front().passwordHash, std::nullopt};
}

bool LoginCheck::Matches(const QByteArray& password) const {
    return !hash.isEmpty() && PasswordMatches(hash, password);
}

std::optional<Operator> OperatorBook::Login(const QString& name, const QByteArray& password) const {
    const LoginCheck check = CheckFor(name);
    return check.Matches(password) ? check.who : std::nullopt;
}

std::optional<Operator> OperatorBook::ByToken(const QByteArray& token) const {
    if (token.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray digest = SecretDigest(token);
    std::optional<Operator> found;
    for (const OperatorEntry& entry : m_entries) {
        if (!entry.tokenDigest.isEmpty() && SecretsEqual(digest, entry.tokenDigest)) {
            found = Operator{entry.name, entry.role};
        }
    }
    return found;
}

} // namespace operators
