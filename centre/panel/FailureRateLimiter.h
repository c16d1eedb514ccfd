#pragma once
// Failed attempts (a wrong token; a wrong password) counted per client, so
// that guessing from one address slows to a trickle while everyone else goes
// on. Each client has a bucket of `burst` attempts that refills by one every
// `refill`: a client whose bucket is empty is refused until the next refill
// and told how long that is (HTTP 429 with Retry-After). What a correct
// attempt checks stays as it was (the comparison in constant time); the
// limiter only decides whether an attempt is looked at at all.
//
// The clients kept are bounded (`maxClients`): full buckets are forgotten
// first, then the one that failed longest ago, so a flood of addresses costs
// memory of a fixed size. Time is read through `now`, so a test drives it.

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <chrono>
#include <functional>

namespace panel {

struct FailureLimits {
    int burst = 10;
    std::chrono::seconds refill{6};
    qsizetype maxClients = 4096;
};

class FailureRateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Limits = FailureLimits;

    explicit FailureRateLimiter(Limits limits = {}, Now now = &Clock::now);

    // How long `client` must wait before its next attempt is looked at;
    // zero when it may try now.
    std::chrono::seconds RetryAfter(const QString& client) const;
    // `client` made a failed attempt.
    void Failed(const QString& client);

    qsizetype Tracked() const { return m_buckets.size(); }

    // The client an address stands for: an IPv4 address itself (also when
    // mapped into IPv6), an IPv6 address by its /64 network, which one
    // subscriber usually holds whole.
    static QString ClientOf(const QHostAddress& address);

private:
    struct Bucket {
        double attempts = 0;      // attempts left right after the last failure
        Clock::time_point failed; // when that was
    };
    // The attempts `bucket` has at `now`, refilled since its last failure.
    double AttemptsAt(const Bucket& bucket, Clock::time_point now) const;
    void MakeRoom(Clock::time_point now);

    Limits m_limits;
    Now m_now;
    QHash<QString, Bucket> m_buckets;
};

} // namespace panel
