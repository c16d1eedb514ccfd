#pragma once
// Failed logins, counted per client address (an IPv6 /64 counts as one,
// FailureRateLimiter::ClientOf), so that passwords cannot be guessed at
// speed. Each address has a bucket: a failed login adds one, and
// one drains away every kLoginDrain. An address whose bucket holds
// kFreeFailures is refused (429) until one has drained, without its
// password being looked at. A good login empties its bucket. At most
// kMaxThrottledAddresses are remembered; when more have failed, the one
// that would drain first is forgotten. The clock comes from outside.

#include <QHash>
#include <QHostAddress>

#include <chrono>
#include <functional>
#include <optional>

namespace panel {

inline constexpr int kFreeFailures = 5;
inline constexpr std::chrono::seconds kLoginDrain{60};
inline constexpr qsizetype kMaxThrottledAddresses = 10000;

class LoginThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit LoginThrottle(Clock clock = {});

    // How long `address` must wait before it may try again; nothing when it
    // may try now.
    std::optional<std::chrono::seconds> Wait(const QHostAddress& address);
    void Failed(const QHostAddress& address);
    void Succeeded(const QHostAddress& address);

private:
    struct Bucket {
        double level = 0;
        std::chrono::steady_clock::time_point at;
    };
    // The bucket of `key` drained up to now.
    Bucket Drained(const Bucket& bucket, std::chrono::steady_clock::time_point now) const;

    Clock m_clock;
    QHash<QString, Bucket> m_buckets;
};

} // namespace panel
