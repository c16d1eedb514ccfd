#include "LoginThrottle.h"

#include "FailureRateLimiter.h"

#include <cmath>

namespace panel {
namespace {

// A client as the token's limiter counts it: an IPv4 address (also seen
// through an IPv6 socket), or an IPv6 /64, which one host may hold whole.
QString KeyOf(const QHostAddress& address) {
    return FailureRateLimiter::ClientOf(address);
}

} // namespace

LoginThrottle::LoginThrottle(Clock clock)
    : m_clock(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

LoginThrottle::Bucket LoginThrottle::Drained(const Bucket& bucket,
                                             std::chrono::steady_clock::time_point now) const {
    const double drained = std::chrono::duration<double>(now - bucket.at) / kLoginDrain;
    return {std::max(0.0, bucket.level - drained), now};
}

std::optional<std::chrono::seconds> LoginThrottle::Wait(const QHostAddress& address) {
    const auto it = m_buckets.constFind(KeyOf(address));
    if (it == m_buckets.constEnd()) {
        return std::nullopt;
    }
    const Bucket bucket = Drained(*it, m_clock());
    const double over = bucket.level - (kFreeFailures - 1);
    if (over <= 0) {
        return std::nullopt;
    }
    const auto wait = std::chrono::seconds(
        static_cast<long long>(std::ceil(over * static_cast<double>(kLoginDrain.count()))));
    return std::max(wait, std::chrono::seconds(1));
}

void LoginThrottle::Failed(const QHostAddress& address) {
    const auto now = m_clock();
    const QString key = KeyOf(address);
    if (!m_buckets.contains(key) && m_buckets.size() >= kMaxThrottledAddresses) {
        auto lowest = m_buckets.begin();
        for (auto it = m_buckets.begin(); it != m_buckets.end(); ++it) {
            if (Drained(*it, now).level < Drained(*lowest, now).level) {
                lowest = it;
            }
        }
        m_buckets.erase(lowest);
    }
    Bucket bucket = Drained(m_buckets.value(key, Bucket{0, now}), now);
    bucket.level += 1;
    m_buckets.insert(key, bucket);
}

void LoginThrottle::Succeeded(const QHostAddress& address) {
    m_buckets.remove(KeyOf(address));
}

} // namespace panel
