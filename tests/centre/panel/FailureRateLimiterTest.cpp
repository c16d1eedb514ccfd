// Failed attempts per client: a burst is let through, then one attempt per
// refill, with the wait told; other clients go on; the clients kept are
// bounded. The clock is the test's.
#include "FailureRateLimiter.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using panel::FailureRateLimiter;
using std::chrono::seconds;

class RateLimiter : public testing::Test {
protected:
    FailureRateLimiter::Clock::time_point now{};
    FailureRateLimiter limiter{{3, seconds{6}, 4}, [this] { return now; }};

    void Fail(const QString& client, int times) {
        for (int i = 0; i < times; ++i) {
            limiter.Failed(client);
        }
    }
};

TEST_F(RateLimiter, LetsABurstThroughThenOneAttemptPerRefill) {
    const QString client = QStringLiteral("192.0.2.1");
    Fail(client, 2);
    EXPECT_EQ(limiter.RetryAfter(client), seconds{0}) << "one attempt left";
    Fail(client, 1);
    EXPECT_EQ(limiter.RetryAfter(client), seconds{6});
    now += seconds{4};
    EXPECT_EQ(limiter.RetryAfter(client), seconds{2});
    now += seconds{2};
    EXPECT_EQ(limiter.RetryAfter(client), seconds{0});
    Fail(client, 1);
    EXPECT_EQ(limiter.RetryAfter(client), seconds{6}) << "the refill gave one attempt, not three";
    now += seconds{18};
    Fail(client, 3);
    EXPECT_EQ(limiter.RetryAfter(client), seconds{6}) << "a full burst again after three refills";
}

TEST_F(RateLimiter, HoldsBackOnlyTheClientThatFailed) {
    Fail(QStringLiteral("192.0.2.1"), 5);
    EXPECT_GT(limiter.RetryAfter(QStringLiteral("192.0.2.1")), seconds{0});
    EXPECT_EQ(limiter.RetryAfter(QStringLiteral("192.0.2.2")), seconds{0});
}

TEST_F(RateLimiter, KeepsABoundedNumberOfClientsForgettingTheOldestFirst) {
    for (int i = 0; i < 4; ++i) {
        Fail(QStringLiteral("192.0.2.%1").arg(i), 3);
        now += seconds{1};
    }
    Fail(QStringLiteral("192.0.2.99"), 3);
    EXPECT_EQ(limiter.Tracked(), 4);
    EXPECT_EQ(limiter.RetryAfter(QStringLiteral("192.0.2.0")), seconds{0}) << "the oldest went";
    EXPECT_GT(limiter.RetryAfter(QStringLiteral("192.0.2.1")), seconds{0});
    EXPECT_GT(limiter.RetryAfter(QStringLiteral("192.0.2.99")), seconds{0});

    // Clients whose buckets refilled are forgotten before any that is held.
    now += seconds{60};
    Fail(QStringLiteral("198.51.100.1"), 3);
    Fail(QStringLiteral("198.51.100.2"), 1);
    EXPECT_LE(limiter.Tracked(), 4);
    EXPECT_GT(limiter.RetryAfter(QStringLiteral("198.51.100.1")), seconds{0});
}

struct ClientCase {
    const char* name;
    const char* address;
    const char* client;
};
using test_support::PrintTo; // rows print as their names

class RateLimiterClients : public testing::TestWithParam<ClientCase> {};

TEST_P(RateLimiterClients, GroupsAnIpv6NetworkAndNothingElse) {
    EXPECT_EQ(FailureRateLimiter::ClientOf(QHostAddress(QString::fromLatin1(GetParam().address)))
                  .toStdString(),
              GetParam().client);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RateLimiterClients,
    testing::Values(ClientCase{"Ipv4", "192.0.2.7", "192.0.2.7"},
                    ClientCase{"Ipv4MappedInIpv6", "::ffff:192.0.2.7", "192.0.2.7"},
                    ClientCase{"Ipv6ByItsNetwork", "2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
                    ClientCase{"Ipv6Loopback", "::1", "::/64"}),
    test_support::RowName);

} // namespace
