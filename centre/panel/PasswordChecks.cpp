#include "PasswordChecks.h"

namespace panel {

PasswordChecks::PasswordChecks()
    : m_worker([this] {
          while (const threads::WorkerJobs::Job job = m_jobs.Next(std::nullopt)) {
              job();
          }
      }) {}

PasswordChecks::~PasswordChecks() {
    m_jobs.Close();
    m_worker.join();
    m_answers.Close();
}

bool PasswordChecks::Check(operators::LoginCheck check, QByteArray password,
                           std::function<void(bool matches)> done) {
    if (Full()) {
        return false;
    }
    ++m_taken;
    m_jobs.Post([this, check = std::move(check), password = std::move(password),
                 done = std::move(done)]() mutable {
        const bool matches = check.Matches(password);
        --m_taken;
        m_answers.Post([done = std::move(done), matches] { done(matches); });
    });
    return true;
}

} // namespace panel
