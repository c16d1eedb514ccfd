#include "PanelTls.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <sys/stat.h>

namespace panel {
namespace {

[[noreturn]] void Fail(const QString& text) {
    throw TlsSetupError(text.toStdString());
}

QByteArray ReadPem(const QString& path, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1 %2: %3").arg(what, path, file.errorString()));
    }
    // A certificate chain or a key is a few kilobytes.
    constexpr qint64 kMaxPemBytes = 1 << 20;
    const QByteArray pem = file.read(kMaxPemBytes + 1);
    if (pem.size() > kMaxPemBytes) {
        Fail(QStringLiteral("%1 %2 is larger than %3 bytes").arg(what, path).arg(kMaxPemBytes));
    }
    return pem;
}

} // namespace

QSslConfiguration ServerTls(const QString& certificateFile, const QString& keyFile) {
    if (!QSslSocket::supportsSsl()) {
        Fail(QStringLiteral("this Qt has no TLS backend to serve HTTPS with"));
    }
    struct stat info {};
    if (::stat(QFile::encodeName(keyFile).constData(), &info) == 0 &&
        (info.st_mode & S_IRWXO) != 0) {
        Fail(QStringLiteral("TLS key %1 is open to every user; chmod o-rwx it first").arg(keyFile));
    }
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(ReadPem(certificateFile, QStringLiteral("TLS certificate")));
    if (chain.isEmpty() || chain.front().isNull()) {
        Fail(QStringLiteral("TLS certificate %1 holds no PEM certificate").arg(certificateFile));
    }
    const QByteArray keyPem = ReadPem(keyFile, QStringLiteral("TLS key"));
    QSslKey key;
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            break;
        }
    }
    if (key.isNull()) {
        Fail(QStringLiteral("TLS key %1 holds no unencrypted PEM private key (EC or RSA)")
                 .arg(keyFile));
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(chain.front());
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace panel
