// A login to the panel: the password check (Argon2id through libsodium) and
// the session it opens, timed for the cost tessivar uses (kPasswordCost)
// and for a few others, so the choice can be seen against the goal: a login
// within 1 s on the panel's host. The hash of a wrong password costs the
// same, so the figures are also what each guess costs an attacker.
//
//   tessivar_login_bench [RUNS]     (default 5; the median is printed)

#include "RequestAccess.h"

#include "Secrets.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double MedianMs(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The median time of a whole login with a password hashed at `cost`.
double LoginMs(operators::PasswordCost cost, int runs) {
    panel::PanelAccess access(
        operators::OperatorBook({{QStringLiteral("olga"),
                                  operators::Role::Operator,
                                  operators::HashPassword("olga's password", cost),
                                  {}}}),
        false);
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto result = access.Login(QStringLiteral("olga"), "olga's password",
                                         QHostAddress(QStringLiteral("192.0.2.1")));
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (result.outcome != panel::LoginOutcome::LoggedIn) {
            std::fprintf(stderr, "the login failed\n");
            std::exit(1);
        }
    }
    return MedianMs(samples);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Candidate {
        operators::PasswordCost cost;
        const char* note;
    };
    const std::vector<Candidate> candidates = {
        {{1, std::size_t{64} << 20}, ""},
        {operators::kPasswordCost, "tessivar's (kPasswordCost), libsodium's interactive"},
        {{3, std::size_t{64} << 20}, ""},
        {{2, std::size_t{128} << 20}, ""},
        {{3, std::size_t{256} << 20}, "libsodium's moderate"},
    };
    std::printf("login with Argon2id, median of %d runs:\n", runs);
    for (const Candidate& candidate : candidates) {
        std::printf("  t=%llu m=%3zu MiB  %7.1f ms  %s\n", candidate.cost.opsLimit,
                    candidate.cost.memLimit >> 20, LoginMs(candidate.cost, runs), candidate.note);
    }
    const double chosen = LoginMs(operators::kPasswordCost, runs);
    std::printf("tessivar's login: %.1f ms (goal: at most 1000 ms)\n", chosen);
    return chosen <= 1000.0 ? 0 : 1;
}
