// The provider's logic with a box and a door of the test's own: what a
// consumer is told when limits, the box or the lock change, what each write
// of a consumer asks of the door, and what a consumer flooding it with
// subscriptions keeps.
#include "EmberProvider.h"
#include "FakeProviderParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ember {
namespace {

using test::FakeBox;
using test::FakeDoor;

Element Request(Element::Kind kind, Path path) {
    Element element;
    element.kind = kind;
    element.path = std::move(path);
    element.qualified = true;
    return element;
}

// A command on `path`, nested in the element as consumers send it.
GlowRoot CommandOn(Path path, std::int32_t number) {
    Element command = Request(Element::Kind::Command, {});
    command.command.number = number;
    if (path.empty()) {
        return {{command}, std::nullopt};
    }
    Element node = Request(Element::Kind::Node, std::move(path));
    command.path = node.path;
    node.children.push_back(command);
    return {{node}, std::nullopt};
}

GlowRoot GetDirectory(Path path) {
    return CommandOn(std::move(path), kCommandGetDirectory);
}

GlowRoot Set(Path path, std::int64_t value) {
    Element parameter = Request(Element::Kind::Parameter, std::move(path));
    parameter.parameter = ParameterContents{};
    parameter.parameter->value = value;
    return {{parameter}, std::nullopt};
}

using Sent = std::vector<std::pair<ConsumerId, GlowRoot>>;

// The elements sent to `id`.
std::vector<Element> ElementsSentTo(const Sent& sent, ConsumerId id) {
    std::vector<Element> elements;
    for (const auto& [to, root] : sent) {
        if (to == id) {
            elements.insert(elements.end(), root.elements.begin(), root.elements.end());
        }
    }
    return elements;
}

bool Told(const Sent& sent, ConsumerId id, const Path& path) {
    const std::vector<Element> elements = ElementsSentTo(sent, id);
    return std::any_of(elements.begin(), elements.end(),
                       [&path](const Element& element) { return element.path == path; });
}

class Provider : public testing::Test {
protected:
    Provider() {
        provider.Attach(door);
        provider.Connected(1, "192.0.2.7:40001");
        provider.Connected(2, "192.0.2.8:40002");
        provider.Polled(true);
    }

    // The parameter elements sent to `id` since the last look.
    std::vector<Element> SentTo(ConsumerId id) { return ElementsSentTo(sent, id); }
    Path PathOf(const std::string& key) const { return provider.Tree().ParameterOfKey(key)->path; }

    FakeBox box;
    FakeDoor door{box};
    Sent sent;
    EmberProvider provider{
        box, "rack3", [this](ConsumerId id, const GlowRoot& root) { sent.emplace_back(id, root); }};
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

// Whether a consumer may write a key follows what the box allows now, and
// a consumer that asked is told as soon as it moves.
TEST_F(Provider, AKeyIsWritableWhileTheBoxAllowsSomeValue) {
    const Path delay = PathOf("genlock.horizontal-delay");
    provider.Message(1, CommandOn(delay, kCommandSubscribe));
    sent.clear();

    box.allowedMax = -1; // no delay the box takes now
    provider.Polled(true);
    ASSERT_EQ(SentTo(1).size(), 1u);
    EXPECT_EQ(SentTo(1)[0].parameter->access, Access::Read);
    sent.clear();
    box.allowedMax = 0;
    provider.Polled(true);
    ASSERT_EQ(SentTo(1).size(), 1u);
    EXPECT_EQ(SentTo(1)[0].parameter->access, Access::ReadWrite);
    EXPECT_EQ(SentTo(1)[0].parameter->maximum, Value(std::int64_t{0}));

    // The firmware is nobody's to set, whatever the box allows.
    sent.clear();
    provider.Message(1, GetDirectory(PathOf("info.firmware")));
    ASSERT_EQ(SentTo(1).size(), 1u);
    EXPECT_EQ(SentTo(1)[0].parameter->access, Access::Read);
}

GlowRoot SetTo(Path path, Value value) {
    Element parameter = Request(Element::Kind::Parameter, std::move(path));
    parameter.parameter = ParameterContents{};
    parameter.parameter->value = std::move(value);
    return {{parameter}, std::nullopt};
}

TEST_F(Provider, ASetRefusedAtTheDoorSendsTheValueItKept) {
    door.lock = agent::LockHolder{"alice", "live show", "2026-12-18T09:00:00Z"};
    const Path mute = PathOf("audio.mute");
    provider.Message(1, Set(mute, 1));
    EXPECT_EQ(door.requests,
              (std::vector<std::string>{"set audio.mute=ON via ember by 192.0.2.7"}));
    const std::vector<Element> answer = SentTo(1);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.back().parameter->value, Value(std::int64_t{0}));
    sent.clear();

    door.lock.reset();
    provider.Message(1, Set(mute, 1));
    EXPECT_EQ(door.requests.back(), "set audio.mute=ON via ember by 192.0.2.7");
    EXPECT_EQ(SentTo(1).back().parameter->value, Value(std::int64_t{1}));
}

TEST_F(Provider, TheLocksStateIsToldAsSoonAsItMoves) {
    const Path locked = provider.Tree().LockPath();
    provider.Message(2, GetDirectory(locked));
    sent.clear();
    door.lock = agent::LockHolder{"alice", "live show", "2026-12-18T09:00:00Z"};
    provider.LockChanged();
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

struct WriteCase {
    const char* name;
    std::string parameter; // a key, or lock/FIELD
    Value value;
    std::string request; // what the door is handed; empty: nothing
};

class ProviderWrites : public Provider, public testing::WithParamInterface<WriteCase> {};

TEST_P(ProviderWrites, BecomeTheDoorsRequests) {
    const WriteCase& write = GetParam();
    Path path;
    if (write.parameter.rfind("lock/", 0) == 0) {
        for (const TreeParameter& parameter : provider.Tree().Parameters()) {
            if (parameter.path.size() > 1 &&
                Path(parameter.path.begin(), parameter.path.end() - 1) ==
                    provider.Tree().LockPath() &&
                parameter.identifier == write.parameter.substr(5)) {
                path = parameter.path;
            }
        }
    } else {
        path = PathOf(write.parameter);
    }
    ASSERT_FALSE(path.empty());
    provider.Message(1, SetTo(path, write.value));
    EXPECT_EQ(door.requests, write.request.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{write.request});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ProviderWrites,
    testing::Values(
        WriteCase{"AChoiceByItsPosition", "audio.mute", std::int64_t{1},
                  "set audio.mute=ON via ember by 192.0.2.7"},
        WriteCase{"AChoiceThatIsNotThere", "audio.mute", std::int64_t{7},
                  "set audio.mute=7 via ember by 192.0.2.7 (unreadable: no choice number 7 (0 to "
                  "1))"},
        WriteCase{"ANumber", "genlock.horizontal-delay", std::int64_t{12},
                  "set genlock.horizontal-delay=12 via ember by 192.0.2.7"},
        WriteCase{"ATextForANumber", "genlock.horizontal-delay", std::string("ten"),
                  "set genlock.horizontal-delay=ten via ember by 192.0.2.7 (unreadable: a whole "
                  "number expected)"},
        // Whether a key may be set is the door's to say.
        WriteCase{"AReadOnlyKey", "info.firmware", std::string("2.00"),
                  "set info.firmware=2.00 via ember by 192.0.2.7"},
        WriteCase{"TheOnAirButtonOn", "lock/locked", true, "lock On air via ember by 192.0.2.7"},
        WriteCase{"TheOnAirButtonOff", "lock/locked", false, "unlock via ember by 192.0.2.7"},
        WriteCase{"AReason", "lock/reason", std::string("Evening news"),
                  "lock Evening news via ember by 192.0.2.7"},
        WriteCase{"WhoHoldsItIsNotWritten", "lock/by", std::string("mallory"), ""}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Thousands of subscriptions and watches of paths the tree does not have,
// and the same real one again and again: only the real one is kept, and it
// still brings its changes.
TEST_F(Provider, AFloodOfSubscriptionsKeepsOnlyWhatTheTreeHas) {
    const Path mute = PathOf("audio.mute");
    const Path top = provider.Tree().RootPath();
    for (std::int32_t i = 0; i < 5000; ++i) {
        const std::vector<Path> missing = {
            {top[0], 100 + i}, {mute[0], mute[1], 100 + i}, {7 + i}, {top[0], 1, 1, 1, i}};
        for (const Path& path : missing) {
            provider.Message(1, CommandOn(path, kCommandSubscribe));
            provider.Message(1, GetDirectory(path));
        }
        provider.Message(1, CommandOn(mute, kCommandSubscribe));
    }
    EXPECT_EQ(provider.Subscriptions(1), 1u);
    // A getDirectory of nothing is answered, empty, so that no consumer waits.
    EXPECT_TRUE(SentTo(1).empty());
    EXPECT_EQ(sent.size(), 4u * 5000u);
    sent.clear();

    box.values["audio.mute"] = "ON";
    provider.Polled(true);
    const std::vector<Element> told = SentTo(1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, mute);
    EXPECT_EQ(told[0].parameter->value, Value(std::int64_t{1}));

    provider.Message(1, CommandOn(mute, kCommandUnsubscribe));
    EXPECT_EQ(provider.Subscriptions(1), 0u);
}

// A box of the test's own keys, with the fake's values and limits.
class BoxOfKeys : public test::FakeBox {
public:
    explicit BoxOfKeys(std::span<const centre::settings::KeyInfo* const> keys)
        : m_keys(keys.begin(), keys.end()) {}
    std::span<const centre::settings::KeyInfo* const> Keys() const override { return m_keys; }

private:
    std::vector<const centre::settings::KeyInfo*> m_keys;
};

// A provider over a tree made from `keys`, with what it sends and logs.
struct TreeRig {
    explicit TreeRig(std::span<const centre::settings::KeyInfo* const> keys) : box(keys) {
        provider.Attach(door);
        provider.Connected(1, "192.0.2.7:40001");
        provider.Connected(2, "192.0.2.8:40002");
        provider.Polled(true);
    }

    // The root, every node and parameter, and the reset function.
    std::vector<Path> EveryElement() const {
        const EmberTree& tree = provider.Tree();
        std::vector<Path> paths{tree.RootPath(), tree.ResetPath()};
        for (const TreeNode& node : tree.Nodes()) {
            paths.push_back(node.path);
        }
        for (const TreeParameter& parameter : tree.Parameters()) {
            paths.push_back(parameter.path);
        }
        return paths;
    }

    BoxOfKeys box;
    FakeDoor door{box};
    Sent sent;
    std::vector<std::string> log;
    EmberProvider provider{
        box, "rack3", [this](ConsumerId id, const GlowRoot& root) { sent.emplace_back(id, root); },
        [this](const std::string& line) { log.push_back(line); }};
};

TEST(ProviderBound, TheWholeTreeSubscribedAndWatchedFitsUnderTheBound) {
    TreeRig rig(centre::settings::EveryKey());
    const std::vector<Path> every = rig.EveryElement();
    rig.provider.Message(1, GetDirectory({}));
    for (const Path& path : every) {
        rig.provider.Message(1, CommandOn(path, kCommandSubscribe));
        rig.provider.Message(1, GetDirectory(path));
    }
    EXPECT_EQ(rig.provider.Subscriptions(1), 2 * every.size() + 1);
    EXPECT_TRUE(rig.log.empty()) << rig.log.front();
}

// A tree larger than the bound (the box's is far smaller): one consumer's
// subscriptions stop at it, logged once; another's are its own.
TEST(ProviderBound, SubscriptionsPastTheBoundAreRefusedAndLoggedOnce) {
    std::vector<centre::settings::KeyInfo> records;
    for (std::size_t i = 0; i < kMaxSubscriptions + 10; ++i) {
        records.push_back({.name = "bulk.k" + std::to_string(i),
                           .caption = QStringLiteral("K"),
                           .kind = centre::settings::KeyKind::Number,
                           .writable = true,
                           .reads = {},
                           .minimum = 0,
                           .maximum = 100});
    }
    std::vector<const centre::settings::KeyInfo*> keys;
    for (const centre::settings::KeyInfo& record : records) {
        keys.push_back(&record);
    }
    TreeRig rig(keys);
    const std::vector<TreeParameter>& parameters = rig.provider.Tree().Parameters();
    for (int round = 0; round < 3; ++round) {
        for (const TreeParameter& parameter : parameters) {
            rig.provider.Message(1, CommandOn(parameter.path, kCommandSubscribe));
        }
    }
    EXPECT_EQ(rig.provider.Subscriptions(1), kMaxSubscriptions);
    ASSERT_EQ(rig.log.size(), 1u);
    EXPECT_EQ(rig.log[0], "Ember+ consumer 192.0.2.7:40001: subscriptions past " +
                              std::to_string(kMaxSubscriptions) + " refused");

    const Path& first = parameters.front().path;
    const Path& last = parameters[kMaxSubscriptions].path;
    rig.provider.Message(2, CommandOn(last, kCommandSubscribe));
    rig.sent.clear();
    rig.box.values["bulk.k0"] = "1";
    rig.box.values["bulk.k" + std::to_string(kMaxSubscriptions)] = "1";
    rig.provider.Polled(true);
    EXPECT_TRUE(Told(rig.sent, 1, first));
    EXPECT_FALSE(Told(rig.sent, 1, last));
    EXPECT_TRUE(Told(rig.sent, 2, last));

    // Letting one go makes room for another.
    rig.provider.Message(1, CommandOn(first, kCommandUnsubscribe));
    rig.provider.Message(1, CommandOn(last, kCommandSubscribe));
    rig.sent.clear();
    rig.box.values["bulk.k" + std::to_string(kMaxSubscriptions)] = "2";
    rig.provider.Polled(true);
    EXPECT_TRUE(Told(rig.sent, 1, last));
    EXPECT_EQ(rig.log.size(), 1u);
}

} // namespace
} // namespace ember
