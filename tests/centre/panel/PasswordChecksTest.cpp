// Password checks beside the panel's thread: their answers come back on the
// thread that asked, and no more than may wait are taken.
#include "PasswordChecks.h"

#include "Secrets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

using operators::HashPassword;
using operators::LoginCheck;
using operators::PasswordCost;
using panel::PasswordChecks;

constexpr PasswordCost kCheap{1, 8192};

// Runs the event loop until `done` holds or 20 s have passed.
template <class Done> bool RunUntil(Done done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

class PasswordChecking : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "PasswordChecksTest";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
};

TEST_F(PasswordChecking, AnswersOnTheThreadThatAsked) {
    const LoginCheck check{HashPassword("right password", kCheap), std::nullopt};
    PasswordChecks checks;
    std::vector<bool> answers;
    std::vector<QThread*> threads;
    for (const QByteArray password : {"right password", "wrong password", ""}) {
        ASSERT_TRUE(checks.Check(check, password, [&](bool matches) {
            answers.push_back(matches);
            threads.push_back(QThread::currentThread());
        }));
    }
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false})) << "in the order asked";
    for (QThread* thread : threads) {
        EXPECT_EQ(thread, QThread::currentThread());
    }
}

TEST_F(PasswordChecking, AHashOfNobodyMatchesNothing) {
    PasswordChecks checks;
    std::optional<bool> answer;
    ASSERT_TRUE(checks.Check(LoginCheck{}, "", [&](bool matches) { answer = matches; }));
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

// One check runs (at the real cost, so that it still runs while the others
// are asked); kMaxWaitingChecks may wait behind it, the next is turned away
// and never answered.
TEST_F(PasswordChecking, TakesNoMoreThanMayWait) {
    const LoginCheck slow{HashPassword("right password"), std::nullopt};
    const LoginCheck cheap{HashPassword("right password", kCheap), std::nullopt};
    PasswordChecks checks;
    int answered = 0;
    const auto count = [&answered](bool) { ++answered; };
    ASSERT_TRUE(checks.Check(slow, "a guess", count));
    for (int i = 0; i < panel::kMaxWaitingChecks; ++i) {
        EXPECT_TRUE(checks.Check(cheap, "a guess", count)) << i;
    }
    EXPECT_TRUE(checks.Full());
    EXPECT_FALSE(checks.Check(cheap, "a guess", count));
    ASSERT_TRUE(RunUntil([&] { return answered == panel::kMaxWaitingChecks + 1; }));
    EXPECT_FALSE(checks.Full());
    EXPECT_TRUE(checks.Check(cheap, "a guess", count)) << "room again once answered";
    ASSERT_TRUE(RunUntil([&] { return answered == panel::kMaxWaitingChecks + 2; }));
}

// Checks still waiting when the panel stops are dropped: no answer comes
// after, to what is gone.
TEST_F(PasswordChecking, StopsWithTheChecksWaiting) {
    int answered = 0;
    {
        PasswordChecks checks;
        const LoginCheck slow{HashPassword("right password"), std::nullopt};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(checks.Check(slow, "a guess", [&answered](bool) { ++answered; }));
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);
}

} // namespace
