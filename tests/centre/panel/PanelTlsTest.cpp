// The panel over HTTPS, with a certificate and key that openssl makes for
// 127.0.0.1 in the test's folder: a client that trusts the certificate gets
// its answers, the session cookie is Secure, and plain HTTP on that port
// gets no HTTP answer. A key open to every user is refused; listening
// beyond this machine without TLS is warned about.
#include "OperatorsRig.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace panel::test;

// A self-signed certificate for 127.0.0.1 and its key (cert.pem, key.pem);
// false when openssl failed.
bool MakeCertificate(const test_support::TempFolder& folder) {
    QProcess openssl;
    openssl.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem")});
    if (!openssl.waitForFinished(kProcessWaitMs) || openssl.exitCode() != 0) {
        return false;
    }
    ::chmod((folder / "key.pem").c_str(), 0600);
    return true;
}

// One request over TLS, trusting only `certificate`; status 0 when the
// handshake or the answer failed.
HttpAnswer SecureRequest(quint16 port, const QSslCertificate& certificate, const QByteArray& method,
                         const QByteArray& path, const Headers& headers = {},
                         const QByteArray& body = {}) {
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForEncrypted(kHttpWaitMs)) {
        return {};
    }
    return ExchangeOn(socket, RequestText(port, method, path, headers, body));
}

class PanelTls : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeCertificate(rig.Folder()));
        const auto certificates = QSslCertificate::fromPath(Path("cert.pem"));
        ASSERT_EQ(certificates.size(), 1);
        certificate = certificates.front();
        file = Path("operators");
        ada = MakeOperator(file, "ada", "admin");
        ASSERT_FALSE(ada.token.isEmpty());
    }
    QString Path(const char* name) const {
        return QString::fromStdString((rig.Folder() / name).string());
    }

    PanelRig rig;
    QSslCertificate certificate;
    QString file;
    MadeOperator ada;
};

TEST_F(PanelTls, ServesHttpsWithSecureCookies) {
    const QString address =
        rig.StartPanel({QStringLiteral("--no-token-file"), QStringLiteral("--operators"), file,
                        QStringLiteral("--tls-cert"), Path("cert.pem"), QStringLiteral("--tls-key"),
                        Path("key.pem")});
    EXPECT_EQ(address.toStdString(),
              QStringLiteral("https://127.0.0.1:%1/").arg(rig.PanelPort()).toStdString());

    const HttpAnswer me =
        SecureRequest(rig.PanelPort(), certificate, "GET", "/api/me", BearerOf(ada));
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.Json().object().value("role").toString(), QStringLiteral("admin"));

    const QByteArray origin = "https://127.0.0.1:" + QByteArray::number(rig.PanelPort());
    const HttpAnswer login =
        SecureRequest(rig.PanelPort(), certificate, "POST", "/login",
                      {{"Origin", origin}, {"Content-Type", "application/x-www-form-urlencoded"}},
                      "name=ada&password=" + QUrl::toPercentEncoding(ada.password));
    ASSERT_EQ(login.status, 303) << login.body.toStdString();
    EXPECT_TRUE(login.Header("Set-Cookie").endsWith("; HttpOnly; SameSite=Strict; Secure"))
        << login.Header("Set-Cookie").toStdString();
    const QByteArray session = login.Header("Set-Cookie").split(';').front();
    EXPECT_EQ(
        SecureRequest(rig.PanelPort(), certificate, "GET", "/api/me", {{"Cookie", session}}).status,
        200);

    EXPECT_EQ(rig.Get("/api/me", BearerOf(ada)).status, 0) << "no HTTP in the clear";
    // The panel still serves after a client that spoke no TLS.
    EXPECT_EQ(SecureRequest(rig.PanelPort(), certificate, "GET", "/api/me", BearerOf(ada)).status,
              200);
}

TEST_F(PanelTls, RefusesAKeyOpenToEveryUser) {
    ::chmod((rig.Folder() / "key.pem").c_str(), 0644);
    rig.StartPanel({QStringLiteral("--tls-cert"), Path("cert.pem"), QStringLiteral("--tls-key"),
                    Path("key.pem")});
    QProcess& panel = rig.Panel().Process();
    ASSERT_TRUE(panel.state() == QProcess::NotRunning || panel.waitForFinished(kProcessWaitMs));
    EXPECT_EQ(panel.exitCode(), 1);
    EXPECT_TRUE(
        panel.readAllStandardError().contains("is open to every user; chmod o-rwx it first"));
}

TEST_F(PanelTls, WarnsWhenPasswordsWouldCrossTheNetworkInTheClear) {
    const quint16 port = static_cast<quint16>(test_support::FreeLocalPort());
    Program panel({QStringLiteral("panel"), QStringLiteral("--broker"),
                   QString::fromStdString(rig.BrokerAddress()), QStringLiteral("--listen"),
                   QStringLiteral("0.0.0.0:%1").arg(port), QStringLiteral("--operators"), file},
                  ProgramEnvironment());
    EXPECT_FALSE(panel.FirstLine().isEmpty());
    QByteArray said = panel.Process().readAllStandardError();
    while (!said.contains("warning") && panel.Process().waitForReadyRead(kProcessWaitMs)) {
        said += panel.Process().readAllStandardError();
    }
    EXPECT_TRUE(said.contains("warning: listening on 0.0.0.0:" + QByteArray::number(port) +
                              " without TLS: passwords, session cookies and tokens would cross "
                              "the network in the clear"))
        << said.toStdString();
}

} // namespace
