#include "PanelToken.h"

#include "Secrets.h"

#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace panel {

QString ReadTokenFile(const QString& path) {
    const std::string name = path.toStdString();
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        throw TokenFileError("cannot read token file " + name + ": " + std::strerror(errno));
    }
    if ((info.st_mode & S_IRWXO) != 0) {
        throw TokenFileError("token file " + name + " is open to every user; chmod o-rwx it first");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TokenFileError("cannot read token file " + name + ": " +
                             file.errorString().toStdString());
    }
    const QByteArray bytes = file.read(kMaxTokenFileBytes + 1);
    if (bytes.size() > kMaxTokenFileBytes) {
        throw TokenFileError("token file " + name + " is larger than " +
                             std::to_string(kMaxTokenFileBytes) + " bytes");
    }
    const QString token = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (token.size() < kMinTokenLength) {
        throw TokenFileError("token file " + name + " holds no token of at least " +
                             std::to_string(kMinTokenLength) + " characters on its first line");
    }
    for (const QChar c : token) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char(';') ||
            c == QLatin1Char(',')) {
            throw TokenFileError("token file " + name +
                                 ": a token is printable ASCII without blanks, ';' or ','");
        }
    }
    return token;
}

QString GenerateToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                     static_cast<qsizetype>(sizeof words));
    return QString::fromLatin1(bytes.toHex());
}

bool TokensEqual(const QString& given, const QString& expected) {
    return operators::SecretsEqual(given.toUtf8(), expected.toUtf8());
}

} // namespace panel
