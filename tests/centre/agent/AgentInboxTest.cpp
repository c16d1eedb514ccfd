// The queue between the network thread and the agent's thread holds a
// bounded number of events: a network thread that finds it full waits for
// the agent, and Close() lets it go.
#include "AgentInbox.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <future>

namespace agent {
namespace {

using namespace std::chrono_literals;

AgentEvent MessageOn(const std::string& topic) {
    AgentEvent event;
    event.message.topic = topic;
    return event;
}

bool Readable(int fd, std::chrono::milliseconds timeout) {
    pollfd wake{fd, POLLIN, 0};
    return ::poll(&wake, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(AgentInbox, AFullQueueHoldsThePusherUntilTheAgentTakes) {
    AgentInbox inbox(2);
    inbox.Push(MessageOn("a"));
    inbox.Push(MessageOn("b"));
    auto third = std::async(std::launch::async, [&inbox] { inbox.Push(MessageOn("c")); });
    // Still waiting for room a while later.
    EXPECT_EQ(third.wait_for(200ms), std::future_status::timeout);

    const auto first = inbox.TakeAll();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.front().message.topic, "a");
    ASSERT_EQ(third.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(Readable(inbox.WakeFd(), 5000ms));
    const auto second = inbox.TakeAll();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front().message.topic, "c");
    EXPECT_FALSE(Readable(inbox.WakeFd(), 0ms));
}

TEST(AgentInbox, CloseLetsAWaitingPusherGoAndDropsWhatComesAfter) {
    AgentInbox inbox(1);
    inbox.Push(MessageOn("a"));
    auto blocked = std::async(std::launch::async, [&inbox] { inbox.Push(MessageOn("b")); });
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
    inbox.Close();
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
    inbox.Push(MessageOn("c"));
    const auto left = inbox.TakeAll();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().message.topic, "a");
}

} // namespace
} // namespace agent
