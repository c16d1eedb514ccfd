// The panel's HTTP API against a real mosquitto, agents on simulated boxes
// and `tessivar panel` run as a program: the list, sets that reach the
// box's call log, errors, the reset, presets and drift, the live events,
// the metrics, the token and the origin, and what comes from the broker
// returned as data.
#include "CaseNames.h"
#include "CatalogueKeys.h"
#include "PanelRig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using panel::test::EventReader;
using panel::test::Headers;
using panel::test::HttpAnswer;
using panel::test::kToken;
using panel::test::Online;
using panel::test::PanelRig;
using panel::test::Text;
using panel::test::WritesAfter;

constexpr auto kEventWait = std::chrono::milliseconds(5000);
const QByteArray kMuteOn = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=10 index=0 len=1 data=01";
const QByteArray kReset = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 id=1 index=0 len=1 data=01";

class PanelApi : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.StartAgent("alpha"));
        ASSERT_TRUE(rig.StartAgent("beta"));
        const QString address = rig.StartPanel();
        ASSERT_EQ(address.toStdString(),
                  QStringLiteral("http://127.0.0.1:%1/").arg(rig.PanelPort()).toStdString());
        ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    }

    QJsonObject Box(const QByteArray& name) {
        return rig.Get("/api/boxes/" + name).Json().object();
    }

    PanelRig rig;
};

TEST_F(PanelApi, ListsEveryBoxWithStatusInfoAndState) {
    const QJsonArray boxes = rig.Get("/api/boxes").Json().array();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].toObject().value("name").toString(), "alpha");
    EXPECT_EQ(boxes[1].toObject().value("name").toString(), "beta");
    const QJsonObject alpha = boxes[0].toObject();
    EXPECT_EQ(alpha.value("status").toString(), "online");
    EXPECT_EQ(alpha.value("info").toObject().value("name").toString(), "alpha");
    EXPECT_EQ(alpha.value("state").toObject().value("audio.mute").toString(), "OFF");
    EXPECT_EQ(alpha.value("state").toObject().value("picture.brightness").toString(), "128");

    const QJsonObject detail = Box("alpha");
    EXPECT_EQ(panel::test::KeyNames(detail.value("keys").toArray()),
              panel::test::CatalogueKeyNames())
        << "the box's catalogue with it";
    EXPECT_EQ(rig.Get("/api/boxes/gamma").status, 404);
}

TEST_F(PanelApi, SetReachesTheBoxAndAnswersWithItsNewState) {
    const std::size_t alphaBefore = rig.CallLog("alpha").size();
    const std::size_t betaBefore = rig.CallLog("beta").size();
    const HttpAnswer answer = rig.Send("POST", "/api/boxes/alpha/settings",
                                       R"({"audio.mute":"ON","picture.brightness":90})");
    ASSERT_EQ(answer.status, 200) << Text(answer);
    const QJsonObject results = answer.Json().object();
    EXPECT_EQ(results.value("audio.mute").toObject(), (QJsonObject{{"ok", true}, {"state", "ON"}}));
    EXPECT_EQ(results.value("picture.brightness").toObject(),
              (QJsonObject{{"ok", true}, {"state", "90"}}));

    const std::string writes = WritesAfter(rig.CallLog("alpha"), alphaBefore);
    EXPECT_NE(writes.find(kMuteOn.toStdString()), std::string::npos) << writes;
    EXPECT_NE(writes.find("TRELDA_SET_VIDEO_PROC_AMP h=0x00000001 code=2 value=90"),
              std::string::npos)
        << writes;
    EXPECT_EQ(WritesAfter(rig.CallLog("beta"), betaBefore), "") << "the other box is untouched";
    EXPECT_EQ(Box("alpha").value("state").toObject().value("audio.mute").toString(), "ON");
}

// One value refused and nothing is written: the set is all or nothing.
TEST_F(PanelApi, RefusedSetAnswersWithTheBoxErrorAndKeepsIt) {
    const std::size_t before = rig.CallLog("alpha").size();
    const HttpAnswer answer = rig.Send("POST", "/api/boxes/alpha/settings",
                                       R"({"video.output-format":"bogus","audio.mute":"ON"})");
    ASSERT_EQ(answer.status, 422) << Text(answer);
    const QJsonObject refused = answer.Json().object().value("video.output-format").toObject();
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_EQ(refused.value("reason").toString(), "invalid");
    EXPECT_TRUE(refused.value("error").toString().contains("cannot be 'bogus'"))
        << refused.value("error").toString().toStdString();
    const QJsonObject mute = answer.Json().object().value("audio.mute").toObject();
    EXPECT_FALSE(mute.value("ok").toBool());
    EXPECT_EQ(mute.value("error").toString(), "not written: video.output-format was refused");
    EXPECT_EQ(WritesAfter(rig.CallLog("alpha"), before), "");

    // The error stays with the box (the page shows it beside the control)
    // until the key's next state.
    const QJsonObject errors = Box("alpha").value("errors").toObject();
    EXPECT_TRUE(errors.value("video.output-format")
                    .toObject()
                    .value("error")
                    .toString()
                    .contains("cannot be 'bogus'"));
    EXPECT_EQ(errors.value("video.output-format").toObject().value("payload").toString(), "bogus");
}

TEST_F(PanelApi, SetOnABoxWhoseAgentIsOfflineIsNotSent) {
    ASSERT_EQ(rig.StopAgent("beta"), 0);
    ASSERT_EQ(rig.WaitForBoxes(1,
                               [](const QJsonObject& box) {
                                   return box.value("status").toString() == "offline";
                               })
                  .size(),
              2);
    rig.Broker().Clear();
    const HttpAnswer answer =
        rig.Send("POST", "/api/boxes/beta/settings", R"({"audio.mute":"ON"})");
    ASSERT_EQ(answer.status, 409) << Text(answer);
    const QJsonObject result = answer.Json().object().value("audio.mute").toObject();
    EXPECT_FALSE(result.value("ok").toBool());
    EXPECT_EQ(result.value("reason").toString(), "offline");
    EXPECT_TRUE(result.value("error").toString().contains("offline"));
    EXPECT_TRUE(rig.Broker().PayloadsOn("tolvik/beta/command/set").empty());
    const HttpAnswer reset = rig.Send("POST", "/api/boxes/beta/reset", {});
    EXPECT_EQ(reset.status, 409);
    EXPECT_EQ(reset.Json().object().value("reason").toString(), "offline");
}

TEST_F(PanelApi, ResetReachesTheBox) {
    const std::size_t before = rig.CallLog("beta").size();
    const HttpAnswer answer = rig.Send("POST", "/api/boxes/beta/reset", {});
    ASSERT_EQ(answer.status, 200) << Text(answer);
    ASSERT_TRUE(rig.Broker().WaitFor("tolvik/beta/command/reset", "reset"));
    // The agent carries it out on its own thread: wait for the write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WritesAfter(rig.CallLog("beta"), before).find(kReset.toStdString()) ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(WritesAfter(rig.CallLog("beta"), before).find(kReset.toStdString()),
              std::string::npos);
    EXPECT_EQ(rig.Send("POST", "/api/boxes/gamma/reset", {}).status, 404);
}

TEST_F(PanelApi, PresetsLiveOnTheBrokerAndShowDrift) {
    const HttpAnswer stored =
        rig.Send("PUT", "/api/presets/studio", R"({"audio.mute":"1","picture.brightness":"100"})");
    ASSERT_EQ(stored.status, 200) << Text(stored);
    const auto retained = rig.Broker().WaitFor(
        [](const test_support::ReceivedMessage& m) { return m.topic == "tolvik-presets/studio"; });
    ASSERT_TRUE(retained);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(retained->payload)).object(),
              (QJsonObject{{"audio.mute", "1"}, {"picture.brightness", "100"}}));
    EXPECT_EQ(rig.Get("/api/presets").Json().array(),
              (QJsonArray{QJsonObject{
                  {"name", "studio"},
                  {"values", QJsonObject{{"audio.mute", "1"}, {"picture.brightness", "100"}}}}}));

    // Both boxes differ in both keys; code 1 of audio.mute is "ON".
    ASSERT_EQ(rig.Send("POST", "/api/boxes/alpha/settings", R"({"audio.mute":"ON"})").status, 200);
    QJsonArray drift = rig.Get("/api/presets/studio/drift").Json().array();
    ASSERT_EQ(drift.size(), 2);
    EXPECT_EQ(drift[0].toObject().value("differs").toArray(),
              (QJsonArray{
                  QJsonObject{{"key", "picture.brightness"}, {"preset", "100"}, {"box", "128"}}}));
    EXPECT_EQ(drift[1].toObject().value("differs").toArray().size(), 2);

    const HttpAnswer applied =
        rig.Send("POST", "/api/presets/studio/apply", R"({"boxes":["alpha","beta"]})");
    ASSERT_EQ(applied.status, 200) << Text(applied);
    for (const char* box : {"alpha", "beta"}) {
        EXPECT_EQ(applied.Json().object().value(box).toObject().value("picture.brightness"),
                  (QJsonObject{{"ok", true}, {"state", "100"}}))
            << box;
    }
    drift = rig.Get("/api/presets/studio/drift").Json().array();
    for (const QJsonValue& box : drift) {
        EXPECT_TRUE(box.toObject().value("differs").toArray().isEmpty());
    }

    ASSERT_EQ(rig.Send("DELETE", "/api/presets/studio", {}).status, 200);
    EXPECT_TRUE(rig.Broker().WaitFor("tolvik-presets/studio", ""));
    EXPECT_EQ(rig.Get("/api/presets").Json().array(), QJsonArray{});
    EXPECT_EQ(rig.Get("/api/presets/studio/drift").status, 404);
}

TEST_F(PanelApi, PresetsOfAnotherPanelAreShared) {
    ASSERT_TRUE(rig.Broker().Publish("tolvik-presets/night", R"({"audio.mute":"ON"})", true));
    EventReader events(rig.PanelPort(), kToken);
    ASSERT_EQ(events.Status(), 200);
    EXPECT_TRUE(events.WaitFor([](const QJsonObject& e) { return e.value("type") == "hello"; },
                               kEventWait));
    ASSERT_TRUE(rig.Broker().Publish("tolvik-presets/day", R"({"audio.mute":"OFF"})", true));
    // The event carries the preset that changed, not the whole list ("night"
    // may still arrive after the page connected: its event is another).
    const auto event = events.WaitFor(
        [](const QJsonObject& e) {
            return e.value("type") == "preset" &&
                   e.value("preset").toObject().value("name") == "day";
        },
        kEventWait);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->value("preset").toObject(),
              (QJsonObject{{"name", "day"}, {"values", QJsonObject{{"audio.mute", "OFF"}}}}));
    ASSERT_TRUE(rig.Broker().Publish("tolvik-presets/day", "", true));
    const auto gone = events.WaitFor(
        [](const QJsonObject& e) { return e.value("type") == "preset-gone"; }, kEventWait);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->value("name").toString(), "day");
    EXPECT_EQ(rig.Get("/api/presets").Json().array().size(), 1);
}

TEST_F(PanelApi, EventsFollowTheBoxes) {
    EventReader events(rig.PanelPort(), kToken);
    ASSERT_EQ(events.Status(), 200);
    ASSERT_TRUE(rig.Broker().Publish("tolvik/alpha/set/audio.mute", "ON"));
    const auto changed = events.WaitFor(
        [](const QJsonObject& e) {
            const QJsonObject box = e.value("box").toObject();
            return e.value("type") == "box" && box.value("name") == "alpha" &&
                   box.value("state").toObject().value("audio.mute") == "ON";
        },
        kEventWait);
    EXPECT_TRUE(changed);

    rig.Attach("beta", false);
    const auto gone = events.WaitFor(
        [](const QJsonObject& e) {
            const QJsonObject box = e.value("box").toObject();
            return box.value("name") == "beta" && box.value("status") == "no-box";
        },
        std::chrono::milliseconds(10000));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->value("box").toObject().value("state").toObject().isEmpty())
        << "a box that went leaves no settings";
}

TEST_F(PanelApi, MetricsTellWhichBoxesAreUp) {
    ASSERT_EQ(rig.StopAgent("beta"), 0);
    rig.WaitForBoxes(1, [](const QJsonObject& box) { return box.value("status") == "offline"; });
    const HttpAnswer metrics = rig.Get("/metrics");
    ASSERT_EQ(metrics.status, 200);
    EXPECT_TRUE(metrics.Header("Content-Type").startsWith("text/plain; version=0.0.4"));
    const QByteArray text = metrics.body;
    EXPECT_TRUE(text.contains("tolvik_box_up{name=\"alpha\"} 1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("tolvik_box_up{name=\"beta\"} 0\n"));
    EXPECT_TRUE(text.contains("tolvik_box_info{name=\"alpha\",status=\"online\",host="));
    EXPECT_TRUE(text.contains("# TYPE tolvik_setting_picture_brightness gauge\n"
                              "tolvik_setting_picture_brightness{name=\"alpha\"} 128\n"));
}

// Who may use the panel, request by request.
struct AccessCase {
    const char* name;
    QByteArray method;
    QByteArray path;
    Headers headers;
    int status;
};
using test_support::PrintTo; // rows print as their names

class PanelAccess : public PanelApi, public testing::WithParamInterface<AccessCase> {};

const QByteArray kCookie = "tessivar_panel=" + kToken;
const QByteArray kOwnOrigin = "http://127.0.0.1:"; // + the panel's port

TEST_P(PanelAccess, TokenAndOrigin) {
    const AccessCase& row = GetParam();
    Headers headers;
    for (auto [name, value] : row.headers) {
        if (value == kOwnOrigin) {
            value += QByteArray::number(rig.PanelPort());
        }
        headers.append({name, value});
    }
    const QByteArray body = row.method == "POST" ? R"({"audio.mute":"ON"})" : QByteArray();
    const HttpAnswer answer = row.method == "GET" ? rig.Get(row.path, headers)
                                                  : rig.Send(row.method, row.path, body, headers);
    EXPECT_EQ(answer.status, row.status) << Text(answer);
    EXPECT_FALSE(answer.HasHeader("Access-Control-Allow-Origin"));
    if (answer.status >= 400) {
        EXPECT_FALSE(answer.Json().object().value("error").toString().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PanelAccess,
    testing::Values(
        AccessCase{"NoTokenList", "GET", "/api/boxes", {}, 401},
        AccessCase{"NoTokenPage", "GET", "/", {}, 401},
        AccessCase{"NoTokenScript", "GET", "/panel.js", {}, 401},
        AccessCase{"NoTokenMetrics", "GET", "/metrics", {}, 401},
        AccessCase{"NoTokenEvents", "GET", "/api/events", {}, 401},
        AccessCase{"WrongBearer", "GET", "/api/boxes", {{"Authorization", "Bearer nope"}}, 401},
        AccessCase{"WrongCookie", "GET", "/api/boxes", {{"Cookie", "tessivar_panel=nope"}}, 401},
        AccessCase{"Bearer", "GET", "/api/boxes", {{"Authorization", "Bearer " + kToken}}, 200},
        AccessCase{"Cookie", "GET", "/", {{"Cookie", "a=b; " + kCookie}}, 200},
        AccessCase{"WrongTokenInAddress", "GET", "/?token=nope", {}, 401},
        AccessCase{"CookieChangeFromOwnPage",
                   "POST",
                   "/api/boxes/alpha/settings",
                   {{"Cookie", kCookie}, {"Origin", kOwnOrigin}},
                   200},
        AccessCase{"CookieChangeFromAnotherSite",
                   "POST",
                   "/api/boxes/alpha/settings",
                   {{"Cookie", kCookie}, {"Origin", "http://evil.example"}},
                   403},
        AccessCase{"CookieChangeWithoutOrigin",
                   "POST",
                   "/api/boxes/alpha/settings",
                   {{"Cookie", kCookie}},
                   403},
        AccessCase{"BearerChangeFromAnotherSite",
                   "POST",
                   "/api/boxes/alpha/settings",
                   {{"Authorization", "Bearer " + kToken}, {"Origin", "http://evil.example"}},
                   403},
        AccessCase{"BearerChangeFromAScript",
                   "POST",
                   "/api/boxes/alpha/settings",
                   {{"Authorization", "Bearer " + kToken}},
                   200},
        AccessCase{"CorsPreflight",
                   "OPTIONS",
                   "/api/boxes/alpha/settings",
                   {{"Origin", "http://evil.example"}},
                   401}),
    test_support::RowName);

// A cookie with a token from before a restart is cleared in the browser,
// so that the page stops sending it (each counts as a wrong token).
TEST_F(PanelApi, AStaleTokenCookieIsCleared) {
    const HttpAnswer answer = rig.Get("/", {{"Cookie", "tessivar_panel=the-token-of-yesterday"}});
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.Header("Set-Cookie"),
              "tessivar_panel=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    EXPECT_FALSE(rig.Get("/", {}).HasHeader("Set-Cookie")) << "no cookie, none cleared";
}

TEST_F(PanelApi, TokenInTheAddressBecomesACookie) {
    const HttpAnswer answer = rig.Get("/?token=" + kToken, {});
    ASSERT_EQ(answer.status, 303);
    EXPECT_EQ(answer.Header("Location"), "/") << "the token leaves the address bar";
    EXPECT_EQ(answer.Header("Set-Cookie"), kCookie + "; Path=/; HttpOnly; SameSite=Strict");

    const HttpAnswer page = rig.Get("/", {{"Cookie", kCookie}});
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.Header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(page.Header("Content-Security-Policy").contains("script-src 'self'"));
    EXPECT_TRUE(page.body.contains("<script src=\"/panel.js\""));
}

// What the broker carries is given out as data, whatever it holds.
TEST_F(PanelApi, HostilePayloadsAreReturnedAsData) {
    const std::string name = "<img src=x onerror=alert(1)>";
    const std::string value = "</script><script>alert(\"x\")</script>\n";
    auto& broker = rig.Broker();
    ASSERT_TRUE(broker.Publish("tolvik/" + name + "/status", "online", true));
    ASSERT_TRUE(broker.Publish("tolvik/" + name + "/state/audio.mute", value, true));
    ASSERT_TRUE(
        broker.Publish("tolvik/" + name + "/info", R"({"host":"<b>host</b>","name":"x"})", true));
    ASSERT_TRUE(broker.Publish("tolvik-presets/<i>p</i>", R"({"audio.mute":"<u>x</u>"})", true));
    // The info comes after the state: both must have reached the panel.
    const QJsonArray boxes = rig.WaitForBoxes(3, [](const QJsonObject& box) {
        return !box.value("state").toObject().isEmpty() &&
               box.value("info").toObject().contains("host");
    });
    ASSERT_EQ(boxes.size(), 3);
    const QJsonObject hostile = boxes[0].toObject();
    EXPECT_EQ(hostile.value("name").toString().toStdString(), name);
    EXPECT_EQ(hostile.value("state").toObject().value("audio.mute").toString().toStdString(),
              value);
    EXPECT_EQ(hostile.value("info").toObject().value("host").toString(), "<b>host</b>");

    const QByteArray metrics = rig.Get("/metrics").body;
    EXPECT_TRUE(metrics.contains("tolvik_box_up{name=\"<img src=x onerror=alert(1)>\"} 1\n"));

    // A name that holds a quote or a backslash cannot add labels.
    ASSERT_TRUE(broker.Publish("tolvik/a\"b\\c/status", "online", true));
    rig.WaitForBoxes(4, [](const QJsonObject&) { return true; });
    EXPECT_TRUE(rig.Get("/metrics").body.contains("tolvik_box_up{name=\"a\\\"b\\\\c\"} 1\n"));

    // Sets are only published under boxes the broker told of.
    const QByteArray path =
        "/api/boxes/" + QUrl::toPercentEncoding(QString::fromStdString(name)) + "/settings";
    broker.Clear();
    const HttpAnswer unanswered = rig.Send("POST", path, R"({"audio.mute":"ON"})");
    EXPECT_EQ(broker.PayloadsOn("tolvik/" + name + "/command/set"),
              std::vector<std::string>{R"({"audio.mute":"ON"})"});
    // No agent serves it: the set ends in the panel's time-out.
    EXPECT_EQ(unanswered.status, 504);
    EXPECT_EQ(unanswered.Json().object().value("audio.mute").toObject(),
              (QJsonObject{{"ok", false},
                           {"reason", "timeout"},
                           {"error", "no answer from the box within 5 s"}}));
}

struct BodyCase {
    const char* name;
    QByteArray method;
    QByteArray path;
    QByteArray body;
    int status;
    const char* reason; // part of the JSON reason
};

class PanelBodies : public PanelApi, public testing::WithParamInterface<BodyCase> {};

TEST_P(PanelBodies, AreCheckedBeforeAnythingIsSent) {
    const BodyCase& row = GetParam();
    rig.Broker().Clear();
    const HttpAnswer answer = rig.Send(row.method, row.path, row.body);
    EXPECT_EQ(answer.status, row.status) << Text(answer);
    EXPECT_TRUE(answer.Json().object().value("error").toString().contains(row.reason))
        << Text(answer);
    for (const auto& message : rig.Broker().Messages()) {
        EXPECT_EQ(message.topic.find("/set/"), std::string::npos) << message.topic;
        EXPECT_EQ(message.topic.rfind("tolvik-presets/", 0), std::string::npos) << message.topic;
    }
    // The panel still answers.
    EXPECT_EQ(rig.Get("/api/boxes").status, 200);
}

const QByteArray kSettings = "/api/boxes/alpha/settings";

INSTANTIATE_TEST_SUITE_P(
    Requests, PanelBodies,
    testing::Values(
        BodyCase{"NotJson", "POST", kSettings, "{\"audio.mute\":", 400, "not JSON"},
        BodyCase{"NotAnObject", "POST", kSettings, "[\"ON\"]", 400, "not a JSON object"},
        BodyCase{"Empty", "POST", kSettings, "{}", 400, "no settings"},
        BodyCase{"ValueNotText", "POST", kSettings, R"({"audio.mute":{"x":1}})", 400,
                 "neither a text nor a number"},
        BodyCase{"KeyWithLevels", "POST", kSettings, R"({"audio.mute/../x":"ON"})", 400,
                 "not a key"},
        BodyCase{"KeyWithWildcard", "POST", kSettings, R"({"#":"ON"})", 400, "not a key"},
        BodyCase{"NulInBody", "POST", kSettings, QByteArray("{\"a\0\":\"ON\"}", 12), 400, ""},
        BodyCase{"Megabyte", "POST", kSettings, QByteArray(1024 * 1024, 'x'), 413,
                 "at most 65536 bytes"},
        BodyCase{"PresetNameWithLevel", "PUT", "/api/presets/a%2Fb", R"({"audio.mute":"ON"})", 400,
                 "preset name"},
        BodyCase{"PresetNotAnObject", "PUT", "/api/presets/p", "[\"ON\"]", 400,
                 "not a JSON object"},
        BodyCase{"ApplyUnknownPreset", "POST", "/api/presets/p/apply", R"({"boxes":["alpha"]})",
                 404, "no such preset"}),
    test_support::RowName);

TEST_F(PanelApi, ApplyingAPresetChecksItsBoxes) {
    ASSERT_EQ(rig.Send("PUT", "/api/presets/p", R"({"audio.mute":"ON"})").status, 200);
    for (const QByteArray& body :
         {QByteArray(R"({"boxes":[]})"), QByteArray(R"({"boxes":"alpha"})"),
          QByteArray(R"({"boxes":["alpha","gamma"]})"), QByteArray(R"({"boxes":[1]})")}) {
        rig.Broker().Clear();
        const HttpAnswer answer = rig.Send("POST", "/api/presets/p/apply", body);
        EXPECT_EQ(answer.status, 400) << body.toStdString();
        EXPECT_TRUE(rig.Broker().PayloadsOn("tolvik/alpha/set/audio.mute").empty())
            << "nothing is set when one box is wrong";
    }
}

} // namespace
