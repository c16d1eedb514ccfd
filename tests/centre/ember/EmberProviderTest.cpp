// The provider's logic with a box and an agent of the test's own: what a
// consumer is told when limits or the box change, and a set refused while
// the box is locked.
#include "EmberProvider.h"
#include "FakeProviderParts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ember {
namespace {

using test::FakeBox;
using test::FakeHost;

Element Request(Element::Kind kind, Path path) {
    Element element;
    element.kind = kind;
    element.path = std::move(path);
    element.qualified = true;
    return element;
}

GlowRoot GetDirectory(Path path) {
    Element command = Request(Element::Kind::Command, {});
    command.command.number = kCommandGetDirectory;
    if (path.empty()) {
        return {{command}, std::nullopt};
    }
    Element node = Request(Element::Kind::Node, std::move(path));
    command.path = node.path;
    node.children.push_back(command);
    return {{node}, std::nullopt};
}

GlowRoot Set(Path path, std::int64_t value) {
    Element parameter = Request(Element::Kind::Parameter, std::move(path));
    parameter.parameter = ParameterContents{};
    parameter.parameter->value = value;
    return {{parameter}, std::nullopt};
}

class Provider : public testing::Test {
protected:
    Provider() {
        provider.Connected(1, "192.0.2.7:40001");
        provider.Connected(2, "192.0.2.8:40002");
        provider.Polled(true);
    }

    // The parameter elements sent to `id` since the last look.
    std::vector<Element> SentTo(ConsumerId id) {
        std::vector<Element> elements;
        for (const auto& [to, root] : sent) {
            if (to == id) {
                elements.insert(elements.end(), root.elements.begin(), root.elements.end());
            }
        }
        return elements;
    }
    Path PathOf(const std::string& key) const { return provider.Tree().ParameterOfKey(key)->path; }

    FakeBox box;
    FakeHost host{box};
    std::vector<std::pair<ConsumerId, GlowRoot>> sent;
    EmberProvider provider{box, host, "rack3", [this](ConsumerId id, const GlowRoot& root) {
                               sent.emplace_back(id, root);
                           }};
};

TEST_F(Provider, ConsumersThatAskedAreToldWhatChanged) {
    const Path delay = PathOf("genlock.horizontal-delay");
    provider.Message(1, GetDirectory(Path(delay.begin(), delay.end() - 1)));
    provider.Message(2, GetDirectory({}));
    sent.clear();

    box.allowedMax = 1100;
    provider.Polled(true);
    const std::vector<Element> toFirst = SentTo(1);
    ASSERT_EQ(toFirst.size(), 1u);
    EXPECT_EQ(toFirst[0].path, delay);
    ASSERT_TRUE(toFirst[0].parameter.has_value());
    EXPECT_EQ(toFirst[0].parameter->maximum, Value(std::int64_t{1100}));
    EXPECT_EQ(toFirst[0].parameter->value, Value(std::int64_t{10}));
    EXPECT_TRUE(SentTo(2).empty());
    sent.clear();
    provider.Polled(true);
    EXPECT_TRUE(SentTo(1).empty());

    // The box goes: the first is told its node and parameter are offline;
    // the second asked for the top only, whose node (the agent) stays online.
    provider.Polled(false);
    bool toldOffline = false;
    for (const Element& element : SentTo(1)) {
        toldOffline |= element.parameter && element.parameter->isOnline == false;
    }
    EXPECT_TRUE(toldOffline);
    EXPECT_TRUE(SentTo(2).empty());
}

TEST_F(Provider, ASetWhileLockedIsRefusedAndTheValueComesBack) {
    host.lock = LockHolder{"alice", "live show"};
    provider.Polled(true);
    const Path mute = PathOf("audio.mute");
    provider.Message(1, Set(mute, 1));
    EXPECT_TRUE(host.sets.empty());
    ASSERT_EQ(host.refusals.size(), 1u);
    EXPECT_EQ(host.refusals[0],
              "audio.mute 1: the box is locked by alice (live show) by 192.0.2.7:40001");
    const std::vector<Element> answer = SentTo(1);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.back().parameter->value, Value(std::int64_t{0}));
    sent.clear();

    host.lock.reset();
    provider.Polled(true);
    provider.Message(1, Set(mute, 1));
    ASSERT_EQ(host.sets.size(), 1u);
    EXPECT_EQ(host.sets[0], "audio.mute=ON by 192.0.2.7:40001");
    EXPECT_EQ(SentTo(1).back().parameter->value, Value(std::int64_t{1}));
}

TEST_F(Provider, TheLocksStateIsTold) {
    const Path locked = provider.Tree().LockPath();
    provider.Message(2, GetDirectory(locked));
    sent.clear();
    host.lock = LockHolder{"alice", "live show"};
    provider.Polled(true);
    std::vector<std::string> told;
    for (const Element& element : SentTo(2)) {
        if (const auto* text = std::get_if<std::string>(&element.parameter->value.value())) {
            told.push_back(*text);
        } else if (const auto* flag = std::get_if<bool>(&element.parameter->value.value())) {
            told.push_back(*flag ? "locked" : "free");
        }
    }
    EXPECT_EQ(told, (std::vector<std::string>{"locked", "alice", "live show"}));
}

TEST_F(Provider, ReadOnlyAndWronglyTypedSetsAreRefused) {
    provider.Message(1, Set(PathOf("info.firmware"), 3));
    Element text = Request(Element::Kind::Parameter, PathOf("genlock.horizontal-delay"));
    text.parameter = ParameterContents{};
    text.parameter->value = std::string("ten");
    provider.Message(1, GlowRoot{{text}, std::nullopt});
    EXPECT_TRUE(host.sets.empty());
    ASSERT_EQ(host.refusals.size(), 2u);
    EXPECT_NE(host.refusals[0].find("read-only"), std::string::npos);
    EXPECT_NE(host.refusals[1].find("a whole number expected"), std::string::npos);
}

} // namespace
} // namespace ember
