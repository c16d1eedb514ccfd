#include "PasswordChecks.h"

#include <QMetaObject>

namespace panel {

PasswordChecks::PasswordChecks() {
    m_pool.setMaxThreadCount(1);
}

PasswordChecks::~PasswordChecks() {
    m_pool.clear();
    m_pool.waitForDone();
}

bool PasswordChecks::Check(operators::LoginCheck check, QByteArray password, QObject* context,
                           std::function<void(bool matches)> done) {
    if (m_taken.load() > kMaxWaitingChecks) {
        return false;
    }
    ++m_taken;
    m_pool.start([&taken = m_taken, check = std::move(check), password = std::move(password),
                  context, done = std::move(done)]() mutable {
        const bool matches = check.Matches(password);
        --taken;
        // An answer still queued when `context` is destroyed goes with it.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), matches] { done(matches); }, Qt::QueuedConnection);
    });
    return true;
}

} // namespace panel
