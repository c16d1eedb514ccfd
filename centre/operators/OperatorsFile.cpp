#include "OperatorsFile.h"

#include "Secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace operators {
namespace {

const QString kHeader =
    QStringLiteral("# tessivar panel operators: NAME:ROLE:PASSWORD_HASH:TOKEN_DIGEST\n"
                   "# Written whole by \"tessivar operators\": comments are not kept.\n");

[[noreturn]] void Fail(const QString& text) {
    throw OperatorsFileError(text.toStdString());
}

OperatorEntry ParseLine(const QString& path, int number, const QByteArray& line) {
    const QString where = QStringLiteral("operators file %1 line %2").arg(path).arg(number);
    const QList<QByteArray> fields = line.split(':');
    if (fields.size() != 4) {
        Fail(QStringLiteral("%1: expected NAME:ROLE:PASSWORD_HASH:TOKEN_DIGEST").arg(where));
    }
    OperatorEntry entry;
    entry.name = QString::fromUtf8(fields[0]);
    if (const auto problem = OperatorNameProblem(entry.name)) {
        Fail(QStringLiteral("%1: %2").arg(where, *problem));
    }
    const auto role = RoleNamed(QString::fromUtf8(fields[1]));
    if (!role) {
        Fail(QStringLiteral("%1: unknown role '%2' (the roles are %3)")
                 .arg(where, QString::fromUtf8(fields[1]).left(32), RoleNames()));
    }
    entry.role = *role;
    entry.passwordHash = fields[2];
    if (!IsArgon2idHash(entry.passwordHash)) {
        Fail(QStringLiteral("%1: the password hash of %2 is not an Argon2id hash as "
                            "crypto_pwhash_str makes it; set the password again with "
                            "tessivar operators add")
                 .arg(where, entry.name));
    }
    entry.tokenDigest = fields[3];
    if (!entry.tokenDigest.isEmpty() && !IsSecretDigest(entry.tokenDigest)) {
        Fail(QStringLiteral("%1: the token digest of %2 is not one tessivar made; make a new "
                            "token with tessivar operators token")
                 .arg(where, entry.name));
    }
    return entry;
}

// Makes `folder` (and what leads to it); the folder itself is its owner's alone.
bool MakeOwnersFolder(const QString& folder) {
    const std::filesystem::path made(QFile::encodeName(folder).toStdString());
    std::error_code problem;
    std::filesystem::create_directories(made, problem);
    if (!problem) {
        std::filesystem::permissions(made, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, problem);
    }
    return !problem;
}

} // namespace

std::optional<QString> OperatorNameProblem(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (name.isEmpty()) {
        return QStringLiteral("an operator's name is empty");
    }
    if (name.size() > kMaxOperatorNameLength) {
        return QStringLiteral("an operator's name has at most %1 characters")
            .arg(kMaxOperatorNameLength);
    }
    if (!form.match(name).hasMatch()) {
        return QStringLiteral("an operator's name holds only letters, digits, '.', '_' and '-', "
                              "and starts with a letter or digit");
    }
    return std::nullopt;
}

std::vector<OperatorEntry> ReadOperatorsFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        Fail(QStringLiteral("cannot read operators file %1: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if ((info.st_mode & S_IRWXO) != 0) {
        Fail(QStringLiteral("operators file %1 is open to every user; chmod o-rwx it first")
                 .arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read operators file %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.read(kMaxOperatorsFileBytes + 1);
    if (bytes.size() > kMaxOperatorsFileBytes) {
        Fail(QStringLiteral("operators file %1 is larger than %2 bytes")
                 .arg(path)
                 .arg(kMaxOperatorsFileBytes));
    }
    std::vector<OperatorEntry> entries;
    QSet<QString> names;
    int number = 0;
    for (const QByteArray& raw : bytes.split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        OperatorEntry entry = ParseLine(path, number, line);
        if (names.contains(entry.name)) {
            Fail(QStringLiteral("operators file %1 line %2: %3 is named twice")
                     .arg(path)
                     .arg(number)
                     .arg(entry.name));
        }
        names.insert(entry.name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void WriteOperatorsFile(const QString& path, const std::vector<OperatorEntry>& entries) {
    const QFileInfo info(path);
    if (!info.dir().exists() && !MakeOwnersFolder(info.absolutePath())) {
        Fail(QStringLiteral("cannot make the folder of operators file %1").arg(path));
    }
    // The file keeps its owner's and group's rights, never others'; a new
    // one is its owner's alone.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0) {
        mode = existing.st_mode & (S_IRWXU | S_IRWXG);
    }
    QByteArray text = kHeader.toUtf8();
    for (const OperatorEntry& entry : entries) {
        text += entry.name.toUtf8() + ':' + RoleName(entry.role).toUtf8() + ':' +
                entry.passwordHash + ':' + entry.tokenDigest + '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Fail(QStringLiteral("cannot write operators file %1: %2").arg(path, file.errorString()));
    }
    if (::fchmod(file.handle(), mode) != 0 || file.write(text) != text.size() || !file.commit()) {
        Fail(QStringLiteral("cannot write operators file %1: %2").arg(path, file.errorString()));
    }
}

QString DefaultOperatorsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tessivar/operators");
}

} // namespace operators
