// SIGINT, SIGTERM and SIGHUP as events: each arrives with its own number,
// by Take() and through the Qt event loop; only the signals asked for are
// caught, and what they did before comes back.

#include "SignalEvents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using cmdline::SignalEvents;

// What `signal` does now: its handler, or SIG_DFL or SIG_IGN.
void (*DispositionOf(int signal))(int) {
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Sets what `signal` does for the test's span and puts back what it did.
class Disposition {
public:
    Disposition(int signal, void (*handler)(int)) : m_signal(signal) {
        m_previous = std::signal(signal, handler);
    }
    ~Disposition() { std::signal(m_signal, m_previous); }

private:
    int m_signal;
    void (*m_previous)(int);
};

QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "platform_cli_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class EachSignal : public ::testing::TestWithParam<int> {};

TEST_P(EachSignal, IsTakenWithItsNumber) {
    SignalEvents events({SIGINT, SIGTERM, SIGHUP});
    ASSERT_TRUE(events.IsValid());
    std::raise(GetParam());
    EXPECT_EQ(events.Take(), std::vector<int>{GetParam()});
    EXPECT_TRUE(events.Take().empty());
}

TEST_P(EachSignal, ReachesTheEventLoop) {
    Application();
    SignalEvents events({SIGINT, SIGTERM, SIGHUP});
    ASSERT_TRUE(events.IsValid());
    QEventLoop loop;
    std::vector<int> delivered;
    events.DeliverTo([&](const std::vector<int>& caught) {
        delivered.insert(delivered.end(), caught.begin(), caught.end());
        loop.quit();
    });
    // A bound on the wait, not a pace: the delivery ends the loop at once.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    std::raise(GetParam());
    loop.exec();
    EXPECT_EQ(delivered, std::vector<int>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(, EachSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SignalEvents, TakesSeveralInTheOrderTheyCame) {
    SignalEvents events({SIGINT, SIGTERM, SIGHUP});
    for (const int signal : {SIGHUP, SIGINT, SIGINT, SIGTERM}) {
        std::raise(signal);
    }
    EXPECT_EQ(events.Take(), (std::vector<int>{SIGHUP, SIGINT, SIGINT, SIGTERM}));
}

TEST(SignalEvents, LeavesSignalsNotAskedForAlone) {
    const Disposition ignoreHangUp(SIGHUP, SIG_IGN);
    SignalEvents events({SIGINT, SIGTERM});
    EXPECT_EQ(DispositionOf(SIGHUP), SIG_IGN);
    std::raise(SIGHUP);
    EXPECT_TRUE(events.Take().empty());
}

TEST(SignalEvents, PutsBackWhatTheSignalsDidBefore) {
    const Disposition ignoreTerminate(SIGTERM, SIG_IGN);
    {
        SignalEvents events({SIGTERM});
        EXPECT_NE(DispositionOf(SIGTERM), SIG_IGN);
    }
    EXPECT_EQ(DispositionOf(SIGTERM), SIG_IGN);
}

TEST(SignalEvents, IsOneAtATime) {
    {
        SignalEvents first({SIGINT});
        SignalEvents second({SIGINT});
        EXPECT_TRUE(first.IsValid());
        EXPECT_FALSE(second.IsValid());
        EXPECT_EQ(second.ReadFd(), -1);
        std::raise(SIGINT);
        EXPECT_EQ(first.Take(), std::vector<int>{SIGINT});
    }
    SignalEvents after({SIGINT});
    EXPECT_TRUE(after.IsValid());
}

} // namespace
