#pragma once
// The operators file: who may log in to the panel. One line per operator,
// four fields separated by ':' (none of them holds one):
//
//   NAME:ROLE:PASSWORD_HASH:TOKEN_DIGEST
//
// NAME is 1 to 64 letters, digits, '.', '_' or '-', starting with a letter
// or digit; ROLE one of Roles.h; PASSWORD_HASH an Argon2id hash as
// libsodium's crypto_pwhash_str makes it; TOKEN_DIGEST the digest of the
// operator's API token (Secrets.h), or empty while there is none. Lines
// starting with '#' and blank lines are skipped. `tessivar operators`
// writes it whole, atomically (a temporary file, then rename), readable by
// its owner alone; a file open to every user of the machine is refused.

#include "Roles.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace operators {

inline constexpr qint64 kMaxOperatorsFileBytes = 1 << 20;
inline constexpr qsizetype kMaxOperatorNameLength = 64;

struct OperatorEntry {
    QString name;
    Role role = Role::Viewer;
    QByteArray passwordHash;
    QByteArray tokenDigest; // empty: no token
};

class OperatorsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why `name` cannot be an operator's name; nothing when it can.
std::optional<QString> OperatorNameProblem(const QString& name);

// Reads and checks every line; throws OperatorsFileError naming the file,
// the line and what is wrong (never a hash).
std::vector<OperatorEntry> ReadOperatorsFile(const QString& path);

// Replaces the file with `entries`; creates its folder (owner only) when
// missing. Throws OperatorsFileError.
void WriteOperatorsFile(const QString& path, const std::vector<OperatorEntry>& entries);

// $XDG_CONFIG_HOME/tessivar/operators (~/.config/tessivar/operators).
QString DefaultOperatorsFile();

// Where the service keeps it.
inline const char* const kServiceOperatorsFile = "/etc/tessivar/operators";

} // namespace operators
