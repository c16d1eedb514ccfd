#pragma once
// The panel's HTTPS: a certificate and its private key from PEM files, as
// Qt's TLS (its OpenSSL backend) serves them. The key file, like the token
// and operators files, must not be open to every user.

#include <QSslConfiguration>
#include <QString>

#include <stdexcept>

namespace panel {

class TlsSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws TlsSetupError naming the file and what is wrong with it.
QSslConfiguration ServerTls(const QString& certificateFile, const QString& keyFile);

} // namespace panel
