// The lock on air through the panel's API, against a real mosquitto, agents
// on simulated boxes and `tessivar panel` run as programs: lock and unlock,
// the lock in the box's picture, sets, resets, bulk sets and preset applies
// that the locked box's door refuses, saying why, with nothing written to
// its box, and every refusal under the lock in the panel's history.
#include "CaseNames.h"
#include "PanelRig.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using panel::test::HttpAnswer;
using panel::test::Online;
using panel::test::PanelRig;
using panel::test::Text;
using panel::test::WritesAfter;

bool Locked(const QJsonObject& box) {
    return box.value("name").toString() == "alpha" && box.value("lock").isObject();
}

class PanelLock : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.StartAgent("alpha"));
        ASSERT_TRUE(rig.StartAgent("beta"));
        ASSERT_FALSE(rig.StartPanel().isEmpty());
        ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    }

    // Locks alpha through the API and waits for the agent's lock to show.
    QJsonObject LockAlpha() {
        const HttpAnswer answer =
            rig.Send("POST", "/api/boxes/alpha/lock", R"({"reason":"Evening news"})");
        EXPECT_EQ(answer.status, 200) << Text(answer);
        for (const QJsonValue& box : rig.WaitForBoxes(1, Locked)) {
            if (Locked(box.toObject())) {
                return box.toObject().value("lock").toObject();
            }
        }
        ADD_FAILURE() << "alpha's lock did not show";
        return {};
    }

    PanelRig rig;
};

TEST_F(PanelLock, LockedBoxRefusesSetsAndResetUntilUnlocked) {
    const QJsonObject lock = LockAlpha();
    EXPECT_EQ(lock.value("by").toString(), "admin");
    EXPECT_EQ(lock.value("reason").toString(), "Evening news");
    EXPECT_FALSE(lock.value("since").toString().isEmpty());
    EXPECT_TRUE(rig.Get("/api/boxes/beta").Json().object().value("lock").isNull());

    const std::size_t before = rig.CallLog("alpha").size();
    const HttpAnswer set = rig.Send("POST", "/api/boxes/alpha/settings", R"({"audio.mute":"ON"})");
    ASSERT_EQ(set.status, 409) << Text(set);
    const QJsonObject refusal = set.Json().object().value("audio.mute").toObject();
    EXPECT_EQ(refusal.value("reason").toString(), "locked");
    EXPECT_TRUE(refusal.value("error").toString().startsWith("locked on air by admin since "))
        << Text(set);
    EXPECT_TRUE(refusal.value("error").toString().endsWith(": Evening news")) << Text(set);
    const HttpAnswer reset = rig.Send("POST", "/api/boxes/alpha/reset", {});
    EXPECT_EQ(reset.status, 409) << Text(reset);
    EXPECT_EQ(reset.Json().object().value("reason").toString(), "locked");
    EXPECT_TRUE(reset.Json().object().value("error").toString().contains("Evening news"));
    // By hand past the panel: the agent refuses it on its error topic.
    ASSERT_TRUE(rig.Broker().Publish("tolvik/alpha/set/audio.mute", "ON"));
    EXPECT_TRUE(rig.Broker().WaitFor([](const test_support::ReceivedMessage& m) {
        return m.topic == "tolvik/alpha/error" &&
               m.payload.find("locked on air by admin") != std::string::npos &&
               m.payload.find(R"("reason":"locked")") != std::string::npos;
    }));
    EXPECT_EQ(WritesAfter(rig.CallLog("alpha"), before), "");

    const HttpAnswer unlock = rig.Send("POST", "/api/boxes/alpha/unlock", {});
    ASSERT_EQ(unlock.status, 200) << Text(unlock);
    rig.WaitForBoxes(2, [](const QJsonObject& box) { return box.value("lock").isNull(); });
    const HttpAnswer again =
        rig.Send("POST", "/api/boxes/alpha/settings", R"({"audio.mute":"ON"})");
    EXPECT_TRUE(again.Json().object().value("audio.mute").toObject().value("ok").toBool())
        << Text(again);
}

TEST_F(PanelLock, PresetApplyIsRefusedByTheLockedBoxAndSaysWhy) {
    LockAlpha();
    ASSERT_EQ(rig.Send("PUT", "/api/presets/studio", R"({"audio.mute":"ON"})").status, 200);
    const std::size_t alphaBefore = rig.CallLog("alpha").size();
    const HttpAnswer applied =
        rig.Send("POST", "/api/presets/studio/apply", R"({"boxes":["alpha","beta"]})");
    ASSERT_EQ(applied.status, 200) << Text(applied);
    const QJsonObject results = applied.Json().object();
    const QJsonObject alpha = results.value("alpha").toObject().value("audio.mute").toObject();
    EXPECT_FALSE(alpha.value("ok").toBool());
    EXPECT_EQ(alpha.value("reason").toString(), "locked");
    EXPECT_TRUE(alpha.value("error").toString().startsWith("locked on air by admin"))
        << Text(applied);
    EXPECT_TRUE(
        results.value("beta").toObject().value("audio.mute").toObject().value("ok").toBool())
        << Text(applied);
    EXPECT_EQ(WritesAfter(rig.CallLog("alpha"), alphaBefore), "");
}

// Every set and reset refused under the lock goes into the panel's history
// as "refused.locked": the key (or "reset") in `from`, the refused value in
// `to`, who asked in `by` and how in `via`; whether a plain MQTT client
// published it or the panel. A key no box has is refused as invalid first.
TEST_F(PanelLock, RefusalsUnderTheLockGoIntoTheHistory) {
    LockAlpha();
    ASSERT_TRUE(rig.Broker().Publish("tolvik/alpha/set/video.output-format", "1920x1080 50.00p"));
    ASSERT_TRUE(rig.Broker().Publish("tolvik/alpha/command/reset", "reset"));
    ASSERT_EQ(rig.Send("POST", "/api/boxes/alpha/settings", R"({"audio.mute":"ON"})").status, 409);
    ASSERT_TRUE(rig.Broker().Publish("tolvik/alpha/set/no.such.key", "1"));

    const auto entry = [](const QJsonObject& e) {
        return e.value("box").toString() + " " + e.value("key").toString() + " " +
               e.value("from").toString() + "=" + e.value("to").toString() + " by " +
               e.value("by").toString() + " via " + e.value("via").toString();
    };
    const QJsonArray entries = rig.WaitForHistory(
        "key=refused.locked", [](const QJsonArray& list) { return list.size() >= 3; });
    QStringList seen;
    for (const QJsonValue& e : entries) {
        seen << entry(e.toObject());
    }
    seen.sort();
    EXPECT_EQ(seen.join('\n').toStdString(),
              "alpha refused.locked audio.mute=ON by admin via mqtt\n"
              "alpha refused.locked reset=reset by  via mqtt\n"
              "alpha refused.locked video.output-format=1920x1080 50.00p by  via mqtt");
    const QJsonArray invalid = rig.WaitForHistory(
        "key=refused.invalid", [](const QJsonArray& list) { return !list.isEmpty(); });
    ASSERT_EQ(invalid.size(), 1);
    EXPECT_EQ(entry(invalid[0].toObject()), "alpha refused.invalid no.such.key=1 by  via mqtt");
}

struct LockRequest {
    const char* name;
    const char* path;
    const char* body;
    bool lockedFirst;
    int status;
    const char* says;
    const char* reason; // the door's word; "" when the panel answers before it
};
using test_support::PrintTo; // rows print as their names

class PanelLockRefusal : public PanelLock, public testing::WithParamInterface<LockRequest> {};

TEST_P(PanelLockRefusal, ChangesNothingAndSaysWhy) {
    if (GetParam().lockedFirst) {
        LockAlpha();
    }
    const QJsonValue lockBefore = rig.Get("/api/boxes/alpha").Json().object().value("lock");
    rig.Broker().Clear();
    const HttpAnswer answer = rig.Send("POST", GetParam().path, GetParam().body);
    EXPECT_EQ(answer.status, GetParam().status) << Text(answer);
    EXPECT_TRUE(answer.Json().object().value("error").toString().contains(GetParam().says))
        << Text(answer);
    EXPECT_EQ(answer.Json().object().value("reason").toString(), GetParam().reason) << Text(answer);
    EXPECT_TRUE(rig.Broker().PayloadsOn("tolvik/alpha/lock").empty()) << "the lock moved";
    EXPECT_EQ(rig.Get("/api/boxes/alpha").Json().object().value("lock"), lockBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PanelLockRefusal,
    testing::Values(
        LockRequest{"NoReason", "/api/boxes/alpha/lock", "{}", false, 400, "say why", ""},
        LockRequest{"BlankReason", "/api/boxes/alpha/lock", R"({"reason":"  "})", false, 400,
                    "say why", ""},
        LockRequest{
            "ReasonTooLong", "/api/boxes/alpha/lock",
            R"({"reason":"01234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789x"})",
            false, 422, "at most 200 bytes", "invalid"},
        LockRequest{"ReasonWithANewline", "/api/boxes/alpha/lock", R"({"reason":"a\nb"})", false,
                    422, "control character", "invalid"},
        LockRequest{"NoSuchBox", "/api/boxes/gamma/lock", R"({"reason":"x"})", false, 404,
                    "no such box", ""},
        LockRequest{"LockedAlready", "/api/boxes/alpha/lock", R"({"reason":"x"})", true, 409,
                    "already locked on air by admin", "locked"},
        LockRequest{"UnlockWhenNotLocked", "/api/boxes/alpha/unlock", "", false, 409, "not locked",
                    "not-allowed"}),
    test_support::RowName);

} // namespace
