#include "FailureRateLimiter.h"

#include <algorithm>
#include <cmath>

namespace panel {

FailureRateLimiter::FailureRateLimiter(Limits limits, Now now)
    : m_limits(limits), m_now(std::move(now)) {}

double FailureRateLimiter::AttemptsAt(const Bucket& bucket, Clock::time_point now) const {
    const double refills = std::chrono::duration<double>(now - bucket.failed).count() /
                           std::chrono::duration<double>(m_limits.refill).count();
    return std::min<double>(m_limits.burst, bucket.attempts + std::max(0.0, refills));
}

std::chrono::seconds FailureRateLimiter::RetryAfter(const QString& client) const {
    const auto found = m_buckets.constFind(client);
    if (found == m_buckets.constEnd()) {
        return std::chrono::seconds{0};
    }
    const double attempts = AttemptsAt(*found, m_now());
    if (attempts >= 1.0) {
        return std::chrono::seconds{0};
    }
    const double wait = (1.0 - attempts) * std::chrono::duration<double>(m_limits.refill).count();
    return std::chrono::seconds{std::max<qint64>(1, static_cast<qint64>(std::ceil(wait)))};
}

void FailureRateLimiter::Failed(const QString& client) {
    const Clock::time_point now = m_now();
    auto found = m_buckets.find(client);
    if (found == m_buckets.end()) {
        MakeRoom(now);
        found = m_buckets.insert(client, Bucket{static_cast<double>(m_limits.burst), now});
    }
    *found = Bucket{std::max(0.0, AttemptsAt(*found, now) - 1.0), now};
}

void FailureRateLimiter::MakeRoom(Clock::time_point now) {
    if (m_buckets.size() < m_limits.maxClients) {
        return;
    }
    // A full bucket is the same as none.
    m_buckets.removeIf([&](const QHash<QString, Bucket>::iterator& it) {
        return AttemptsAt(it.value(), now) >= m_limits.burst;
    });
    if (m_buckets.size() < m_limits.maxClients) {
        return;
    }
    const auto oldest =
        std::min_element(m_buckets.begin(), m_buckets.end(),
                         [](const Bucket& a, const Bucket& b) { return a.failed < b.failed; });
    m_buckets.erase(oldest);
}
QString FailureRateLimiter::ClientOf(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        return QHostAddress(v4).toString();
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), 0);
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace panel
