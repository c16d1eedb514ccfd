// The panel with operators, run as a program against a real broker and an
// agent on a simulated box: what each role may do (a table of role ×
// request → status), the login form, its session cookie, logout, the
// throttle on failed logins, and HTTPS with a certificate made here by
// openssl.
#include "CaseNames.h"
#include "OperatorsRig.h"
#include "PasswordChecks.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace panel::test;

// One facility for every row: a broker, the box "alpha", the operators
// vera (viewer), otto (operator) and ada (admin), and the panel.
class Facility {
public:
    Facility() {
        file = QString::fromStdString((rig.Folder() / "operators").string());
        vera = MakeOperator(file, "vera", "viewer");
        otto = MakeOperator(file, "otto", "operator");
        ada = MakeOperator(file, "ada", "admin");
        if (!rig.StartAgent("alpha")) {
            return;
        }
        address = rig.StartPanel(
            {QStringLiteral("--no-token-file"), QStringLiteral("--operators"), file});
        ready = !vera.token.isEmpty() && !otto.token.isEmpty() && !ada.token.isEmpty() &&
                rig.WaitForBoxes(1, Online, BearerOf(vera)).size() == 1 &&
                rig.Send("PUT", "/api/presets/studio", R"({"audio.mute":"OFF"})", BearerOf(ada))
                        .status == 200;
    }

    PanelRig rig;
    QString file;
    QString address;
    MadeOperator vera, otto, ada;
    bool ready = false;
};

Facility* facility = nullptr;

class PanelRoles : public testing::Test {
protected:
    static void SetUpTestSuite() { facility = new Facility; }
    static void TearDownTestSuite() {
        delete facility;
        facility = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(facility->ready); }

    // POST /login with a form, from a browser of the panel's own page at
    // `from` (an address of 127/8; empty: 127.0.0.1).
    static HttpAnswer LogIn(const QByteArray& name, const QByteArray& password,
                            const QString& from = {}) {
        const QByteArray origin =
            "http://127.0.0.1:" + QByteArray::number(facility->rig.PanelPort());
        return Request(facility->rig.PanelPort(), "POST", "/login",
                       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", origin}},
                       "name=" + QUrl::toPercentEncoding(name) +
                           "&password=" + QUrl::toPercentEncoding(password),
                       from);
    }
    static QByteArray SessionCookie(const HttpAnswer& answer) {
        return answer.Header("Set-Cookie").split(';').front();
    }
};

TEST_F(PanelRoles, PrintsTheAddressWithoutAToken) {
    EXPECT_EQ(facility->address.toStdString(),
              QStringLiteral("http://127.0.0.1:%1/").arg(facility->rig.PanelPort()).toStdString());
}

struct RoleCase {
    const char* name;
    const char* who; // vera, otto, ada, or "" for no credentials
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* says; // part of the error, when one is expected
};

using test_support::PrintTo;

class RoleTable : public PanelRoles, public testing::WithParamInterface<RoleCase> {};

TEST_P(RoleTable, AnswersByRole) {
    const RoleCase& row = GetParam();
    Headers headers;
    const std::string who = row.who;
    if (who == "vera")
        headers = BearerOf(facility->vera);
    if (who == "otto")
        headers = BearerOf(facility->otto);
    if (who == "ada")
        headers = BearerOf(facility->ada);
    if (who == "stranger")
        headers = {{"Authorization", "Bearer not-a-token-of-anyone"}};
    const HttpAnswer answer = facility->rig.Send(row.method, row.path, row.body, headers);
    EXPECT_EQ(answer.status, row.status) << answer.body.toStdString();
    EXPECT_NE(answer.body.toStdString().find(row.says), std::string::npos)
        << answer.body.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoleTable,
    testing::Values(
        RoleCase{"ViewerSeesBoxes", "vera", "GET", "/api/boxes", "", 200, "alpha"},
        RoleCase{"ViewerSeesMetrics", "vera", "GET", "/metrics", "", 200, ""},
        RoleCase{"ViewerSeesPresets", "vera", "GET", "/api/presets", "", 200, "studio"},
        RoleCase{"ViewerSets", "vera", "POST", "/api/boxes/alpha/settings",
                 R"({"audio.mute":"ON"})", 403,
                 "vera is a viewer: setting values needs the operator role"},
        RoleCase{"ViewerAppliesPreset", "vera", "POST", "/api/presets/studio/apply",
                 R"({"boxes":["alpha"]})", 403, "applying a preset needs the operator role"},
        RoleCase{"OperatorSets", "otto", "POST", "/api/boxes/alpha/settings",
                 R"({"audio.mute":"OFF"})", 200, R"("ok":true)"},
        RoleCase{"OperatorAppliesPreset", "otto", "POST", "/api/presets/studio/apply",
                 R"({"boxes":["alpha"]})", 200, R"("ok":true)"},
        RoleCase{"OperatorResets", "otto", "POST", "/api/boxes/alpha/reset", "", 403,
                 "otto is an operator: resetting a box needs the admin role"},
        RoleCase{"OperatorWritesPreset", "otto", "PUT", "/api/presets/other",
                 R"({"audio.mute":"ON"})", 403, "writing or deleting a preset needs the admin"},
        RoleCase{"OperatorDeletesPreset", "otto", "DELETE", "/api/presets/studio", "", 403,
                 "needs the admin role"},
        RoleCase{"AdminWritesPreset", "ada", "PUT", "/api/presets/other", R"({"audio.mute":"ON"})",
                 200, R"("ok":true)"},
        RoleCase{"AdminDeletesAMissingPreset", "ada", "DELETE", "/api/presets/none", "", 404,
                 "no such preset"},
        RoleCase{"AdminResets", "ada", "POST", "/api/boxes/alpha/reset", "", 200, R"("ok":true)"},
        RoleCase{"AdminSendsNoJson", "ada", "POST", "/api/boxes/alpha/settings", "[1]", 400,
                 "not a JSON object"},
        RoleCase{"ViewerAsksWhoItIs", "vera", "GET", "/api/me", "", 200,
                 R"({"logins":true,"may":["view"],"name":"vera","role":"viewer"})"},
        RoleCase{
            "AdminAsksWhoItIs", "ada", "GET", "/api/me", "", 200,
            R"("may":["view","set","apply-preset","lock","reset","write-preset","forget-box"])"},
        RoleCase{"NobodyAsks", "", "GET", "/api/boxes", "", 401, "log in first"},
        RoleCase{"AStrangersToken", "stranger", "GET", "/api/boxes", "", 401, "log in first"},
        RoleCase{"NobodyMayPost", "", "POST", "/api/boxes/alpha/settings", R"({"audio.mute":"ON"})",
                 401, "log in first"},
        RoleCase{"AnUnknownPath", "vera", "GET", "/api/nothing", "", 404, "no such resource"},
        RoleCase{"AnotherMethod", "ada", "PATCH", "/api/presets/studio", "", 405,
                 "method not allowed"},
        RoleCase{"TheLoginPageIsOpen", "", "GET", "/login", "", 200, "<form method=\"post\""},
        RoleCase{"TheStyleIsOpen", "", "GET", "/panel.css", "", 200, ""}),
    test_support::RowName);

TEST_F(PanelRoles, TheAllowHeaderNamesThePathsMethods) {
    const HttpAnswer answer =
        facility->rig.Send("PATCH", "/api/presets/studio", {}, BearerOf(facility->ada));
    EXPECT_EQ(answer.Header("Allow"), QByteArray("PUT, DELETE"));
}

TEST_F(PanelRoles, TheBrowserIsSentToTheLoginPage) {
    const HttpAnswer answer = facility->rig.Get("/", {});
    EXPECT_EQ(answer.status, 303);
    EXPECT_EQ(answer.Header("Location"), QByteArray("/login"));
}

TEST_F(PanelRoles, ALoginSetsASessionCookieThatLogoutEnds) {
    const HttpAnswer login = LogIn("otto", facility->otto.password);
    ASSERT_EQ(login.status, 303) << login.body.toStdString();
    EXPECT_EQ(login.Header("Location"), QByteArray("/"));
    const QByteArray setCookie = login.Header("Set-Cookie");
    EXPECT_TRUE(setCookie.contains("; HttpOnly")) << setCookie.constData();
    EXPECT_TRUE(setCookie.contains("; SameSite=Strict")) << setCookie.constData();
    EXPECT_FALSE(setCookie.contains("Secure")) << "plain HTTP: the cookie could not come back";
    const Headers session{{"Cookie", SessionCookie(login)}};
    const HttpAnswer me = facility->rig.Get("/api/me", session);
    EXPECT_EQ(me.Json().object().value("name").toString(), QStringLiteral("otto"));
    EXPECT_EQ(facility->rig.Get("/", session).status, 200);

    // A change with the cookie must come from the page.
    EXPECT_EQ(
        facility->rig.Send("POST", "/api/boxes/alpha/settings", R"({"audio.mute":"OFF"})", session)
            .status,
        403);
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(facility->rig.PanelPort());
    const HttpAnswer logout =
        facility->rig.Send("POST", "/logout", {}, {session.front(), {"Origin", origin}});
    EXPECT_EQ(logout.status, 303);
    EXPECT_EQ(logout.Header("Location"), QByteArray("/login"));
    EXPECT_EQ(facility->rig.Get("/api/me", session).status, 401);
}

// A session that is over (the panel restarted, or it went unused too long)
// is cleared in the browser with its first refusal; the login page stays
// open to a client held back for stale credentials.
TEST_F(PanelRoles, AStaleSessionIsClearedAndTheLoginPageStaysOpen) {
    const QString from = QStringLiteral("127.0.0.60");
    const Headers stale{{"Cookie", "tessivar_session=" + QByteArray(64, 'a')}};
    const HttpAnswer page = Request(facility->rig.PanelPort(), "GET", "/", stale, {}, from);
    EXPECT_EQ(page.status, 303);
    EXPECT_EQ(page.Header("Location"), QByteArray("/login"));
    EXPECT_TRUE(page.Header("Set-Cookie").startsWith("tessivar_session=;"));
    EXPECT_TRUE(page.Header("Set-Cookie").contains("Max-Age=0"));
    const HttpAnswer api = Request(facility->rig.PanelPort(), "GET", "/api/me", stale, {}, from);
    EXPECT_EQ(api.status, 401);
    EXPECT_TRUE(api.Header("Set-Cookie").contains("Max-Age=0"));

    // A page that went on sending it anyway is held back at last...
    int held = 0;
    for (int i = 0; i < 20 && held == 0; ++i) {
        held = Request(facility->rig.PanelPort(), "GET", "/api/me", stale, {}, from).status == 429;
    }
    ASSERT_EQ(held, 1);
    // ...but may still open the login page and its style.
    EXPECT_EQ(Request(facility->rig.PanelPort(), "GET", "/login", stale, {}, from).status, 200);
    EXPECT_EQ(Request(facility->rig.PanelPort(), "GET", "/panel.css", stale, {}, from).status, 200);
}

TEST_F(PanelRoles, ALoginFromAnotherSiteIsRefused) {
    const HttpAnswer answer = facility->rig.Send(
        "POST", "/login", "name=otto&password=" + QUrl::toPercentEncoding(facility->otto.password),
        {{"Origin", "http://evil.example"}});
    EXPECT_EQ(answer.status, 403);
    EXPECT_FALSE(answer.HasHeader("Set-Cookie"));
}

// Each password check takes a while and runs beside the panel, one at a
// time: logins from many clients at once wait for theirs (or are turned
// away beyond those that may wait) while the panel goes on answering.
TEST_F(PanelRoles, LoginsWaitingForTheirCheckDoNotHoldUpThePanel) {
    const QByteArray request = RequestText(facility->rig.PanelPort(), "POST", "/login",
                                           {{"Content-Type", "application/x-www-form-urlencoded"}},
                                           "name=otto&password=not+otto%27s+password");
    std::vector<std::unique_ptr<QTcpSocket>> logins;
    for (int i = 0; i < panel::kMaxWaitingChecks + 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(ConnectFrom(*socket, facility->rig.PanelPort(),
                                QStringLiteral("127.0.0.%1").arg(30 + i)));
        socket->write(request);
        ASSERT_TRUE(socket->waitForBytesWritten(kHttpWaitMs));
        logins.push_back(std::move(socket));
    }
    EXPECT_EQ(facility->rig.Get("/api/me", BearerOf(facility->otto)).status, 200);
    int waiting = 0;
    for (const auto& socket : logins) {
        waiting += socket->bytesAvailable() == 0 && !socket->waitForReadyRead(0) ? 1 : 0;
    }
    EXPECT_GT(waiting, 0) << "the panel answered while logins still waited for their check";
    // A client turned away meanwhile has failed nothing: its logins were
    // never checked.
    const QString late = QStringLiteral("127.0.0.90");
    for (int i = 0; i < 6; ++i) {
        const int status = LogIn("otto", "not otto's password", late).status;
        EXPECT_TRUE(status == 503 || status == 401) << status;
    }

    int refused = 0;
    int turnedAway = 0;
    for (const auto& socket : logins) {
        HttpAnswer answer;
        QByteArray rest;
        ASSERT_TRUE(ReadHead(*socket, answer, rest));
        refused += answer.status == 401 ? 1 : 0;
        if (answer.status == 503) {
            ++turnedAway;
            EXPECT_EQ(answer.Header("Retry-After"), QByteArray("1"));
        }
    }
    EXPECT_EQ(refused + turnedAway, static_cast<int>(logins.size()));
    EXPECT_GE(refused, 1);
    EXPECT_GE(turnedAway, 1) << "more than may wait are turned away";
    EXPECT_EQ(LogIn("otto", facility->otto.password, late).status, 303)
        << "not held back for logins that were turned away";
    const QByteArray metrics = facility->rig.Get("/metrics", BearerOf(facility->otto)).body;
    EXPECT_TRUE(metrics.contains("tolvik_panel_refused_total{reason=\"login_busy\"} "));
    EXPECT_FALSE(metrics.contains("tolvik_panel_refused_total{reason=\"login_busy\"} 0\n"));
}

// The last test of its suite: it leaves 127.0.0.1 throttled for logins (the
// role table uses tokens).
TEST_F(PanelRoles, ZFailedLoginsAreRefusedAndThenThrottled) {
    for (int i = 0; i < 5; ++i) {
        const HttpAnswer wrong = LogIn("otto", "not otto's password");
        ASSERT_EQ(wrong.status, 401);
        EXPECT_TRUE(wrong.body.contains("Wrong name or password."));
        EXPECT_FALSE(wrong.HasHeader("Set-Cookie"));
    }
    const HttpAnswer throttled = LogIn("otto", facility->otto.password);
    EXPECT_EQ(throttled.status, 429);
    // A minute from the fifth failure, less the time the failures took.
    const int retryAfter = throttled.Header("Retry-After").toInt();
    EXPECT_GT(retryAfter, 0);
    EXPECT_LE(retryAfter, 60);
    EXPECT_TRUE(throttled.body.contains("Too many failed logins from this address"));
    EXPECT_FALSE(throttled.HasHeader("Set-Cookie"));
    // Tokens are not held back by the login throttle.
    EXPECT_EQ(facility->rig.Get("/api/me", BearerOf(facility->otto)).status, 200);
    EXPECT_TRUE(facility->rig.Get("/metrics", BearerOf(facility->otto))
                    .body.contains("tolvik_panel_refused_total{reason=\"login_rate\"} 1\n"))
        << "the held-back login is counted";
}

} // namespace

namespace {

// Under systemd, with LoadCredential=operators:FILE, the panel finds its
// operators in $CREDENTIALS_DIRECTORY and leaves the token file aside.
TEST(PanelService, TakesItsOperatorsFromTheCredential) {
    PanelRig rig;
    const auto credentials = rig.Folder() / "credentials";
    std::filesystem::create_directory(credentials);
    const MadeOperator ada =
        MakeOperator(QString::fromStdString((credentials / "operators").string()), "ada", "admin");
    ASSERT_FALSE(ada.token.isEmpty());
    const auto tokenFile = rig.Folder().Write("token", kToken.toStdString() + "\n");
    ::chmod(tokenFile.c_str(), 0600);
    QProcessEnvironment env = ProgramEnvironment();
    env.insert(QStringLiteral("CREDENTIALS_DIRECTORY"),
               QString::fromStdString(credentials.string()));
    const quint16 port = static_cast<quint16>(test_support::FreeLocalPort());
    Program panel({QStringLiteral("panel"), QStringLiteral("--broker"),
                   QString::fromStdString(rig.BrokerAddress()), QStringLiteral("--listen"),
                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--token-file"),
                   QString::fromStdString(tokenFile.string())},
                  env);
    ASSERT_EQ(panel.FirstLine().toStdString(),
              QStringLiteral("http://127.0.0.1:%1/").arg(port).toStdString());
    const HttpAnswer me = Request(port, "GET", "/api/me", BearerOf(ada));
    EXPECT_EQ(me.Json().object().value("name").toString(), QStringLiteral("ada"));
    EXPECT_EQ(Request(port, "GET", "/api/me", PanelRig::Bearer()).status, 401)
        << "the token file is not used";
}

} // namespace
