// Every remote front of one box — MQTT, Ember+ (node-emberplus as a control
// system's consumer) and the panel's API — against a real mosquitto, an
// agent with its Ember+ provider on a simulated box and `tessivar panel`,
// all run as programs. One table over fronts and outcomes: for each, the
// simulated box's writes (none when refused), the answer the front gives
// (the same reason word on each), and the row the panel's history keeps
// (who asked, how, and why it was refused).
#include "CaseNames.h"
#include "PanelRig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using panel::test::HttpAnswer;
using panel::test::Online;
using panel::test::PanelRig;
using panel::test::Text;
using panel::test::WritesAfter;
using test_support::ReceivedMessage;

enum class Front { Mqtt, Ember, Panel };
// The state Prepare brings the box to before the request. LockedWithoutABox combines the two
// refusal causes, so a row using it shows which one the door names first.
enum class Before { Unlocked, Locked, NoBox, LockedWithoutABox };

// What is asked. A Set's value "NOT-ALLOWED" stands for one past what the
// box allows now for the key.
struct Ask {
    enum Kind { Set, SetMany, Reset, Lock, Unlock } kind;
    // Empty for Reset, Lock and Unlock, whose rows give no values. For a Set the code takes
    // values.begin() without a check, so such a row needs one key.
    QJsonObject values; // Set: one key; SetMany: several
};

// One row of the table, filled by position, so the order of these fields must match the
// initialisers at the end of the file. The reason also steers the test: any word but "done" means
// that no write may reach the box and that the history row must name the asked key or command.
struct DoorCase {
    const char* name;
    Front front;
    Before before;
    Ask ask;
    const char* reason; // the door's word; "done" when carried out
    const char* entry;  // the history's `key` of the row; its `from` is the asked key
};

// A placeholder, since the limit is known only once the box runs. The test body swaps both key and
// value for those from NotAllowedNow before asking, so the key "x" beside it in the table is not
// sent.
const QString kNotAllowed = QStringLiteral("NOT-ALLOWED");
const QJsonObject kMuteOn{{"audio.mute", "ON"}};
// One good value and one bad. QJsonObject keeps its keys sorted, so begin() is "audio.mute", the
// good one, and that is the key the test looks for in the history row's `from`: the whole request
// must be refused, not just the bad key.
const QJsonObject kOneBad{{"audio.mute", "ON"}, {"video.output-format", "bogus"}};
const QJsonObject kNoSuchKey{{"no.such.key", "1"}};
const QJsonObject kBadChoice{{"audio.mute", "7"}}; // Ember+: the 8th of two choices

// Who each front asks as, and how it comes.
std::pair<QString, QString> WhoAndVia(Front front) {
    // These must match what the history stores, as the test looks for a row by this exact pair.
    switch (front) {
    case Front::Mqtt:
        return {"ops", "mqtt"};
    case Front::Ember:
        return {"127.0.0.1", "ember"};
    case Front::Panel:
        break;
    }
    // The panel's requests are recorded as "mqtt" too, so `via` alone does not tell them from
    // those of the Mqtt front; the name does, "admin" against "ops".
    return {"admin", "mqtt"};
}

std::string FrontName(Front front) {
    return front == Front::Mqtt ? "MQTT" : front == Front::Ember ? "Ember+" : "the panel";
}

// Starts an agent and a panel anew for each row, so a lock or a detached box left by one row does
// not reach the next.
class OneDoor : public testing::TestWithParam<DoorCase> {
protected:
    void SetUp() override {
        // Chosen before the agent starts, because the agent takes the port on its command line and
        // Consumer later connects to the same one.
        emberPort = test_support::FreeLocalPort();
        ASSERT_TRUE(rig.StartAgent(
            "alpha", {},
            {QStringLiteral("--ember"), QStringLiteral("127.0.0.1:%1").arg(emberPort)}));
        ASSERT_FALSE(rig.StartPanel().isEmpty());
        // Both programs start on their own time, so the test goes on only when the panel lists the
        // one box as online. A fatal failure here in SetUp keeps the test body from running.
        ASSERT_EQ(rig.WaitForBoxes(1, Online).size(), 1);
    }

    // A number key and a value one past what the box allows now.
    std::pair<QString, QString> NotAllowedNow() {
        // toArray() returns the array by value, so the loop keeps it alive although the answer and
        // document it came from are gone by the first pass.
        for (const QJsonValue entry :
             rig.Get("/api/boxes/alpha").Json().object().value("keys").toArray()) {
            const QJsonObject key = entry.toObject();
            // The limit of the moment must lie below the key's fixed maximum, so that one past it
            // is still a valid number. With allowed_max 5 and max 10 the value asked is 6, which
            // is refused as "not-allowed"; with both at 10 it would be 11, out of the key's range
            // altogether.
            if (key.value("kind") == "number" && !key.value("read_only").toBool() &&
                key.value("allowed_max").toInt() < key.value("max").toInt()) {
                return {key.value("key").toString(),
                        QString::number(key.value("allowed_max").toInt() + 1)};
            }
        }
        // ADD_FAILURE and not an ASSERT_ macro, as those return without a value and so compile
        // only in void functions.
        ADD_FAILURE() << "no number the box narrows now";
        return {};
    }

    void Prepare(Before before) {
        if (before == Before::Locked || before == Before::LockedWithoutABox) {
            // Locked by "maria", a name none of the fronts asks as, so the lock is someone else's
            // for every row.
            ASSERT_TRUE(
                rig.Broker().PublishAs("maria", "tolvik/alpha/command/lock", "Evening news"));
            // A non-empty payload on the lock topic is what counts as locked here; an empty one is
            // passed over.
            ASSERT_TRUE(rig.Broker().WaitFor([](const ReceivedMessage& m) {
                return m.topic == "tolvik/alpha/lock" && !m.payload.empty();
            }));
            // Its record too, so that it is not taken for the answer asked next.
            ASSERT_TRUE(rig.Broker().WaitFor([](const ReceivedMessage& m) {
                return m.topic == "tolvik/alpha/changes" &&
                       m.payload.find(R"("key":"lock")") != std::string::npos;
            }));
        }
        // Not an else: LockedWithoutABox runs both blocks, and in this order, so the lock is taken
        // while the box is still attached.
        if (before == Before::NoBox || before == Before::LockedWithoutABox) {
            rig.Attach("alpha", false);
            ASSERT_TRUE(rig.Broker().WaitFor("tolvik/alpha/status", "no-box"));
        }
        // Last, after each wait above has seen its message. ErrorReason takes the first message on
        // the error or changes topic, so the lock's own record must be gone before the front asks.
        rig.Broker().Clear();
    }

    // node-emberplus: `set PATH VALUE` or `invoke PATH`; its JSON answer.
    QJsonObject Consumer(const QStringList& arguments) {
        QProcess node;
        node.start(QStringLiteral("node"),
                   QStringList{QStringLiteral(EMBER_CONSUMER), QString::number(emberPort)} +
                       arguments);
        // A time-out is noted as a failure but does not stop the test; output that is not JSON
        // gives an empty object, so callers choose the defaults of toInt and toBool with a missing
        // field in mind.
        EXPECT_TRUE(node.waitForFinished(panel::test::kProcessWaitMs));
        return QJsonDocument::fromJson(node.readAllStandardOutput().trimmed()).object();
    }
    // Only the first dot becomes a slash: "audio.mute" gives "alpha/audio/mute". The key is taken
    // by value because replace() changes it in place, and it must hold a dot.
    static QString EmberPath(QString key) {
        return QStringLiteral("alpha/") + key.replace(key.indexOf(QLatin1Char('.')), 1, '/');
    }

    // Asks through `front`; the reason word its answer gives ("done" when
    // carried out), as the front tells it.
    QString AskThrough(Front front, const Ask& ask) {
        switch (front) {
        case Front::Mqtt:
            return ByMqtt(ask);
        case Front::Ember:
            return ByEmber(ask);
        case Front::Panel:
            break;
        }
        // The panel's case leaves the switch and ends here, so every path returns a value while
        // the switch still names each front.
        return ByPanel(ask);
    }

    QString ByMqtt(const Ask& ask) {
        std::string topic = "tolvik/alpha/command/";
        std::string payload;
        switch (ask.kind) {
        case Ask::Set:
            // A single key goes in the topic with its bare value as payload, "ON" on
            // tolvik/alpha/set/audio.mute. Several keys go as one JSON object to command/set
            // instead.
            topic = "tolvik/alpha/set/" + ask.values.begin().key().toStdString();
            payload = ask.values.begin().value().toString().toStdString();
            break;
        case Ask::SetMany:
            topic += "set";
            payload = QJsonDocument(ask.values).toJson(QJsonDocument::Compact).toStdString();
            break;
        case Ask::Reset:
            // Assignment binds from the right: payload becomes "reset" first, then the same word
            // is added to the topic, giving tolvik/alpha/command/reset.
            topic += payload = "reset";
            break;
        case Ask::Lock:
            topic += "lock";
            payload = "Late news";
            break;
        case Ask::Unlock:
            topic += payload = "unlock";
            break;
        }
        // Publishing brings no reply of its own, so the outcome is read from the topics the door
        // answers on.
        EXPECT_TRUE(rig.Broker().PublishAs("ops", topic, payload));
        return ErrorReason().value_or(QStringLiteral("done"));
    }

    QString ByEmber(const Ask& ask) {
        switch (ask.kind) {
        case Ask::Set: {
            const QString key = ask.values.begin().key();
            const QString asked = ask.values.begin().value().toString();
            // An option's value is its position (ON is the second of OFF, ON).
            const QString value = asked == "ON" ? QStringLiteral("1") : asked;
            // The check below holds for refused sets only, and each Ember+ Set in the table is
            // one. A reply without a number reads as -1, which differs from the "1" sent for ON
            // and the "7" of the bad choice, so having no box passes as well.
            const QJsonObject answer = Consumer({"set", EmberPath(key), value});
            // Ember+ has no error reply: a refused set sends back the value
            // kept (none while there is no box), never the one asked.
            EXPECT_NE(answer.value("value").toInt(-1), value.toInt()) << "it shows what was asked";
            break;
        }
        case Ask::Reset:
            // A missing "success" reads as true, so a consumer that gave no answer fails here
            // instead of passing for a refusal. The table resets through Ember+ only while locked,
            // hence the expected false.
            EXPECT_FALSE(Consumer({"invoke", "alpha/reset"}).value("success").toBool(true));
            break;
        case Ask::Lock:
            // The lock is a boolean parameter, not a function to invoke. The reply is ignored;
            // ErrorReason below tells the outcome.
            Consumer({"set", "alpha/lock/locked", "true"});
            break;
        case Ask::Unlock:
            Consumer({"set", "alpha/lock/locked", "false"});
            break;
        case Ask::SetMany:
            ADD_FAILURE() << "Ember+ sets one parameter at a time";
            break;
        }
        // The consumer's reply carries no reason word, so it is taken from the MQTT error topic,
        // as for the Mqtt front.
        return ErrorReason().value_or(QStringLiteral("done"));
    }

    QString ByPanel(const Ask& ask) {
        HttpAnswer answer;
        switch (ask.kind) {
        case Ask::Set:
        case Ask::SetMany:
            // One key or several go to the same path in the same form, a JSON object of keys and
            // values.
            answer = rig.Send("POST", "/api/boxes/alpha/settings",
                              QJsonDocument(ask.values).toJson(QJsonDocument::Compact));
            break;
        case Ask::Reset:
            answer = rig.Send("POST", "/api/boxes/alpha/reset", {});
            break;
        case Ask::Lock:
            answer = rig.Send("POST", "/api/boxes/alpha/lock", R"({"reason":"Late news"})");
            break;
        case Ask::Unlock:
            answer = rig.Send("POST", "/api/boxes/alpha/unlock", {});
            break;
        }
        const QJsonObject body = answer.Json().object();
        if (answer.status == 200) {
            return QStringLiteral("done");
        }
        // A refusal has one of two shapes: a "reason" at the top, or one object for each key with
        // its own. With no word at the top this is empty, which lets the loop below run; a key
        // without a reason leaves it empty and the loop moves on to the next.
        QString reason = body.value("reason").toString();
        // A set answers each key: the first refused one's word.
        for (auto it = body.begin(); reason.isEmpty() && it != body.end(); ++it) {
            reason = it.value().toObject().value("reason").toString();
        }
        // "(none)" matches no reason in the table, so an answer without a word fails the
        // comparison in the test and shows up readably.
        const QString word = reason.isEmpty() ? QStringLiteral("(none)") : reason;
        // 422 is for a request that is wrong in itself, 409 for one that the box's present state
        // forbids: "invalid" gives 422; "locked", "no-box" and "not-allowed" give 409.
        const int status = word == "invalid" || word == "read-only" ? 422 : 409;
        EXPECT_EQ(answer.status, status) << Text(answer);
        return word;
    }

    // The reason word of the door's answer on the error topic; nullopt when
    // the door carried the request out (its record came, and no error).
    std::optional<QString> ErrorReason() {
        // Waits for either topic at once, because waiting for an error alone would run into the
        // time-out whenever the request is carried out.
        const auto answer = rig.Broker().WaitFor([](const ReceivedMessage& m) {
            return m.topic == "tolvik/alpha/error" || m.topic == "tolvik/alpha/changes";
        });
        EXPECT_TRUE(answer.has_value()) << "the door did not answer";
        // A time-out also ends here as nullopt, which callers read as "done", but the expectation
        // above has already failed the test.
        if (!answer || answer->topic != "tolvik/alpha/error") {
            return std::nullopt;
        }
        // An error without a "reason" gives an empty string, not nullopt, so it is not mistaken
        // for "done".
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer->payload))
            .object()
            .value("reason")
            .toString();
    }

    PanelRig rig;
    int emberPort = 0;
};

TEST_P(OneDoor, EveryFrontGetsTheSameOutcomeAndRecord) {
    // A copy, since the parameter is const and the placeholder may have to be replaced.
    DoorCase row = GetParam();
    Prepare(row.before);
    // The kind is tested first, so begin() is not read on the empty values of a Reset, Lock or
    // Unlock.
    if (row.ask.kind == Ask::Set && row.ask.values.begin().value() == kNotAllowed) {
        const auto [key, value] = NotAllowedNow();
        row.ask.values = QJsonObject{{key, value}};
    }
    // Counted after Prepare, so that what the box logged during start and locking is not held
    // against the request.
    const std::size_t before = rig.CallLog("alpha").size();

    EXPECT_EQ(AskThrough(row.front, row.ask).toStdString(), row.reason)
        << FrontName(row.front) << " answered another outcome";

    const std::string writes = WritesAfter(rig.CallLog("alpha"), before);
    // Writes are judged for refusals only; the rows that end in "done" are locks and unlocks,
    // checked by their answer and history row.
    if (std::string(row.reason) != "done") {
        EXPECT_EQ(writes, "") << "a refused request wrote to the box";
    }

    // The history's row: who asked, how, and the refused key or command.
    const auto [by, via] = WhoAndVia(row.front);
    // For a Set with the placeholder this is the key NotAllowedNow found, since the row was
    // changed above.
    const QString asked = row.ask.kind == Ask::Reset    ? QStringLiteral("reset")
                          : row.ask.kind == Ask::Lock   ? QStringLiteral("lock")
                          : row.ask.kind == Ask::Unlock ? QStringLiteral("unlock")
                                                        : row.ask.values.begin().key();
    const bool refused = std::string(row.reason) != "done";
    // The query narrows by box, way and entry; the lambda checks the rest. The history is waited
    // for, as the front's answer may come before the row can be read from the panel.
    const QJsonArray rows =
        rig.WaitForHistory("box=alpha&via=" + via.toUtf8() + "&key=" + QByteArray(row.entry),
                           [&](const QJsonArray& list) {
                               for (const QJsonValue& entry : list) {
                                   const QJsonObject e = entry.toObject();
                                   // `from` counts only for refusals: for MqttSetLocked the row
                                   // has key "refused.locked", by "ops" and from "audio.mute". A
                                   // row that was carried out has the command itself as its key,
                                   // so the name is enough.
                                   if (e.value("by").toString() == by &&
                                       (!refused || e.value("from").toString() == asked)) {
                                       return true;
                                   }
                               }
                               return false;
                           });
    EXPECT_FALSE(rows.isEmpty()) << "no history row " << row.entry << " by " << by.toStdString()
                                 << " via " << via.toStdString();
}

using test_support::PrintTo; // rows print as their names

// Each name becomes part of a test's name and must be unique. Ember+ has no rows for an unknown
// key or several keys at once; a choice out of range stands in as its invalid request. Lock rows
// start unlocked and unlock rows locked, so each one changes something.
INSTANTIATE_TEST_SUITE_P(
    FrontsAndOutcomes, OneDoor,
    testing::Values(
        DoorCase{"MqttSetLocked",
                 Front::Mqtt,
                 Before::Locked,
                 {Ask::Set, kMuteOn},
                 "locked",
                 "refused.locked"},
        // One order of checks on every front: the lock before the box.
        DoorCase{"MqttSetLockedWithoutABox",
                 Front::Mqtt,
                 Before::LockedWithoutABox,
                 {Ask::Set, kMuteOn},
                 "locked",
                 "refused.locked"},
        DoorCase{"EmberSetLockedWithoutABox",
                 Front::Ember,
                 Before::LockedWithoutABox,
                 {Ask::Set, kMuteOn},
                 "locked",
                 "refused.locked"},
        DoorCase{"PanelSetLockedWithoutABox",
                 Front::Panel,
                 Before::LockedWithoutABox,
                 {Ask::Set, kMuteOn},
                 "locked",
                 "refused.locked"},
        DoorCase{"MqttSetNoBox",
                 Front::Mqtt,
                 Before::NoBox,
                 {Ask::Set, kMuteOn},
                 "no-box",
                 "refused.no-box"},
        DoorCase{"MqttSetNotAllowed",
                 Front::Mqtt,
                 Before::Unlocked,
                 {Ask::Set, {{"x", kNotAllowed}}},
                 "not-allowed",
                 "refused.not-allowed"},
        DoorCase{"MqttSetNoSuchKey",
                 Front::Mqtt,
                 Before::Unlocked,
                 {Ask::Set, kNoSuchKey},
                 "invalid",
                 "refused.invalid"},
        DoorCase{"MqttSetManyOneBad",
                 Front::Mqtt,
                 Before::Unlocked,
                 {Ask::SetMany, kOneBad},
                 "invalid",
                 "refused.invalid"},
        DoorCase{"MqttResetLocked",
                 Front::Mqtt,
                 Before::Locked,
                 {Ask::Reset, {}},
                 "locked",
                 "refused.locked"},
        DoorCase{"MqttLock", Front::Mqtt, Before::Unlocked, {Ask::Lock, {}}, "done", "lock"},
        DoorCase{"MqttUnlock", Front::Mqtt, Before::Locked, {Ask::Unlock, {}}, "done", "unlock"},
        DoorCase{"EmberSetLocked",
                 Front::Ember,
                 Before::Locked,
                 {Ask::Set, kMuteOn},
                 "locked",
                 "refused.locked"},
        DoorCase{"EmberSetNoBox",
                 Front::Ember,
                 Before::NoBox,
                 {Ask::Set, kMuteOn},
                 "no-box",
                 "refused.no-box"},
        DoorCase{"EmberSetNotAllowed",
                 Front::Ember,
                 Before::Unlocked,
                 {Ask::Set, {{"x", kNotAllowed}}},
                 "not-allowed",
                 "refused.not-allowed"},
        DoorCase{"EmberSetNoSuchChoice",
                 Front::Ember,
                 Before::Unlocked,
                 {Ask::Set, kBadChoice},
                 "invalid",
                 "refused.invalid"},
        DoorCase{"EmberResetLocked",
                 Front::Ember,
                 Before::Locked,
                 {Ask::Reset, {}},
                 "locked",
                 "refused.locked"},
        DoorCase{"EmberLock", Front::Ember, Before::Unlocked, {Ask::Lock, {}}, "done", "lock"},
        DoorCase{"EmberUnlock", Front::Ember, Before::Locked, {Ask::Unlock, {}}, "done", "unlock"},
        DoorCase{"PanelSetLocked",
                 Front::Panel,
                 Before::Locked,
                 {Ask::Set, kMuteOn},
                 "locked",
                 "refused.locked"},
        DoorCase{"PanelSetNoBox",
                 Front::Panel,
                 Before::NoBox,
                 {Ask::Set, kMuteOn},
                 "no-box",
                 "refused.no-box"},
        DoorCase{"PanelSetNotAllowed",
                 Front::Panel,
                 Before::Unlocked,
                 {Ask::Set, {{"x", kNotAllowed}}},
                 "not-allowed",
                 "refused.not-allowed"},
        DoorCase{"PanelSetNoSuchKey",
                 Front::Panel,
                 Before::Unlocked,
                 {Ask::Set, kNoSuchKey},
                 "invalid",
                 "refused.invalid"},
        DoorCase{"PanelSetManyOneBad",
                 Front::Panel,
                 Before::Unlocked,
                 {Ask::SetMany, kOneBad},
                 "invalid",
                 "refused.invalid"},
        DoorCase{"PanelResetLocked",
                 Front::Panel,
                 Before::Locked,
                 {Ask::Reset, {}},
                 "locked",
                 "refused.locked"},
        DoorCase{"PanelLock", Front::Panel, Before::Unlocked, {Ask::Lock, {}}, "done", "lock"},
        DoorCase{"PanelUnlock", Front::Panel, Before::Locked, {Ask::Unlock, {}}, "done", "unlock"}),
    test_support::RowName);

} // namespace
