#include "OperatorBook.h"

#include "Secrets.h"

namespace operators {

OperatorBook::OperatorBook(std::vector<OperatorEntry> entries) : m_entries(std::move(entries)) {}

std::optional<Operator> OperatorBook::Login(const QString& name, const QByteArray& password) const {
    for (const OperatorEntry& entry : m_entries) {
        if (entry.name == name) {
            if (PasswordMatches(entry.passwordHash, password)) {
                return Operator{entry.name, entry.role};
            }
            return std::nullopt;
        }
    }
    // The same work as for a known name, with its answer thrown away.
    if (!m_entries.empty()) {
        (void)PasswordMatches(m_entries.front().passwordHash, password);
    }
    return std::nullopt;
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
