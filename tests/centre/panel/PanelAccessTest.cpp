// Who the panel lets in, on an injected clock: a login opens a session that
// the cookie carries, logout and the idle time end it, failed logins are
// throttled per address and drain with time; an operator's token; the
// single token of a panel without operators acting as an admin; and the
// Origin rule for changes, under TLS too.
#include "CaseNames.h"
#include "LoginThrottle.h"
#include "RequestAccess.h"

#include "Secrets.h"

#include <gtest/gtest.h>

namespace {

using namespace panel;
using operators::Role;

constexpr operators::PasswordCost kCheap{1, 8192};
const QHostAddress kClient(QStringLiteral("192.0.2.7"));
const QHostAddress kOtherClient(QStringLiteral("192.0.2.8"));

// The session id a Set-Cookie value carries.
QByteArray SessionOf(const QByteArray& setCookie) {
    const QByteArray pair = setCookie.split(';').front();
    return pair.mid(pair.indexOf('=') + 1);
}

class Access : public testing::Test {
protected:
    std::chrono::steady_clock::time_point now{};
    PanelAccess access{operators::OperatorBook({{QStringLiteral("olga"), Role::Operator,
                                                 operators::HashPassword("olga's password", kCheap),
                                                 operators::SecretDigest("olga-token")}}),
                       false,
                       {[this] { return now; }, std::chrono::hours(8)}};

    std::optional<Caller> WithSession(const QByteArray& id) {
        RequestCredentials credentials;
        credentials.session = id;
        return access.Who(credentials);
    }
};

TEST_F(Access, ALoginOpensASessionThatLogoutEnds) {
    const LoginResult result = access.Login(QStringLiteral("olga"), "olga's password", kClient);
    ASSERT_EQ(result.outcome, LoginOutcome::LoggedIn);
    EXPECT_TRUE(result.cookie.startsWith("tessivar_session="));
    EXPECT_TRUE(result.cookie.endsWith("; Path=/; HttpOnly; SameSite=Strict"))
        << result.cookie.constData();
    const QByteArray id = SessionOf(result.cookie);
    const auto caller = WithSession(id);
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->who.name, QStringLiteral("olga"));
    EXPECT_EQ(caller->who.role, Role::Operator);
    EXPECT_FALSE(caller->byBearer);

    RequestCredentials credentials;
    credentials.session = id;
    EXPECT_TRUE(access.Logout(credentials).contains("tessivar_session=; Path=/"));
    EXPECT_FALSE(WithSession(id));
}

TEST_F(Access, ASessionExpiresAfterItsIdleTime) {
    const QByteArray id =
        SessionOf(access.Login(QStringLiteral("olga"), "olga's password", kClient).cookie);
    now += std::chrono::hours(5);
    ASSERT_TRUE(WithSession(id));
    now += std::chrono::hours(8);
    EXPECT_FALSE(WithSession(id));
}

TEST_F(Access, FailedLoginsAreThrottledPerAddressAndDrain) {
    for (int i = 0; i < kFreeFailures; ++i) {
        ASSERT_EQ(access.Login(QStringLiteral("olga"), "guess", kClient).outcome,
                  LoginOutcome::Refused);
    }
    const LoginResult throttled = access.Login(QStringLiteral("olga"), "olga's password", kClient);
    EXPECT_EQ(throttled.outcome, LoginOutcome::Throttled) << "even the right password waits";
    EXPECT_EQ(throttled.retryAfter, kLoginDrain);
    EXPECT_EQ(access.Login(QStringLiteral("olga"), "olga's password", kOtherClient).outcome,
              LoginOutcome::LoggedIn)
        << "another address is not held back";

    now += kLoginDrain / 2;
    EXPECT_EQ(access.Login(QStringLiteral("olga"), "guess", kClient).retryAfter, kLoginDrain / 2);
    now += kLoginDrain / 2;
    EXPECT_EQ(access.Login(QStringLiteral("olga"), "olga's password", kClient).outcome,
              LoginOutcome::LoggedIn)
        << "one failure drained";
    EXPECT_EQ(access.Login(QStringLiteral("olga"), "guess", kClient).outcome, LoginOutcome::Refused)
        << "a good login empties the bucket";
}

TEST_F(Access, AnOperatorsTokenNamesTheOperator) {
    RequestCredentials credentials;
    credentials.bearer = "olga-token";
    const auto caller = access.Who(credentials);
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->who.name, QStringLiteral("olga"));
    EXPECT_TRUE(caller->byBearer);
    credentials.bearer = "not-olga-token";
    EXPECT_FALSE(access.Who(credentials));
}

TEST(Throttle, ForgetsTheAddressThatWouldDrainFirstWhenFull) {
    std::chrono::steady_clock::time_point now{};
    LoginThrottle throttle([&now] { return now; });
    for (int i = 0; i < kFreeFailures; ++i) {
        throttle.Failed(kClient);
    }
    ASSERT_TRUE(throttle.Wait(kClient));
    for (quint32 i = 0; i < kMaxThrottledAddresses; ++i) {
        throttle.Failed(QHostAddress(0x0A000000u + i));
    }
    EXPECT_TRUE(throttle.Wait(kClient)) << "the address with most failures is kept";
    EXPECT_TRUE(throttle.Wait(QHostAddress(QStringLiteral("::ffff:192.0.2.7"))))
        << "an IPv4 address seen through IPv6 is the same client";
}

// One host holds a whole IPv6 /64: a new address in it is no new client.
TEST(Throttle, CountsAnIpv6NetworkAsOneClient) {
    std::chrono::steady_clock::time_point now{};
    LoginThrottle throttle([&now] { return now; });
    for (int i = 0; i < kFreeFailures; ++i) {
        throttle.Failed(QHostAddress(QStringLiteral("2001:db8:1:2::%1").arg(i + 1)));
    }
    EXPECT_TRUE(throttle.Wait(QHostAddress(QStringLiteral("2001:db8:1:2:ffff::9"))));
    EXPECT_FALSE(throttle.Wait(QHostAddress(QStringLiteral("2001:db8:1:3::1"))))
        << "the next network is another client";
}

TEST(SingleToken, ActsAsAnAdminByBearerOrCookie) {
    PanelAccess access(QStringLiteral("the-panel-token-0123"), false);
    RequestCredentials credentials;
    credentials.bearer = "the-panel-token-0123";
    const auto byBearer = access.Who(credentials);
    ASSERT_TRUE(byBearer);
    EXPECT_EQ(byBearer->who.role, Role::Admin);
    credentials.bearer.clear();
    credentials.cookie = "the-panel-token-0123";
    ASSERT_TRUE(access.Who(credentials));
    credentials.cookie = "the-panel-token-0124";
    EXPECT_FALSE(access.Who(credentials));
    EXPECT_EQ(access.Login(QStringLiteral("x"), "y", kClient).outcome, LoginOutcome::Refused);
}

struct OriginCase {
    const char* name;
    bool tls;
    const char* origin;
    bool byBearer;
    bool allowed;
};

using test_support::PrintTo;

class OriginRule : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginRule, DecidesWhetherAChangeMayBeMade) {
    const PanelAccess access(QStringLiteral("the-panel-token-0123"), GetParam().tls);
    RequestCredentials credentials;
    credentials.host = QStringLiteral("panel.example:8066");
    credentials.origin = QString::fromLatin1(GetParam().origin);
    EXPECT_EQ(access.ChangeAllowed(credentials, GetParam().byBearer), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginRule,
    testing::Values(OriginCase{"OwnPage", false, "http://panel.example:8066", false, true},
                    OriginCase{"OwnPageUnderTls", true, "https://panel.example:8066", false, true},
                    OriginCase{"PlainOriginUnderTls", true, "http://panel.example:8066", false,
                               false},
                    OriginCase{"OtherSite", false, "http://evil.example", false, false},
                    OriginCase{"ScriptWithBearer", false, "", true, true},
                    OriginCase{"CookieWithoutOrigin", false, "", false, false}),
    test_support::RowName);

} // namespace
