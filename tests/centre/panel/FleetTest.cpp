// The fleet picture the panel keeps from the broker's messages, the drift
// of a box from a preset, and the metrics text made from them.
#include "CaseNames.h"
#include "Fleet.h"
#include "Drift.h"
#include "FleetJson.h"
#include "KeyCatalogueJson.h"
#include "Metrics.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using panel::Fleet;

struct Message {
    std::string topic;
    QByteArray payload;
};

// The key catalogue as an agent without a box publishes it.
QByteArray Keys() {
    return QByteArray::fromStdString(centre::settings::KeysDocument({}));
}

Fleet FleetOf(const std::vector<Message>& messages) {
    Fleet fleet;
    for (const Message& message : messages) {
        fleet.Apply(QString::fromStdString(message.topic), message.payload);
    }
    return fleet;
}

QByteArray ListOf(const Fleet& fleet) {
    return QJsonDocument(panel::BoxListJson(fleet)).toJson(QJsonDocument::Compact);
}

// Messages in, the box list the API gives out.
struct PictureCase {
    const char* name;
    std::vector<Message> messages;
    const char* list;
};
using test_support::PrintTo; // rows print as their names

class FleetPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(FleetPicture, FollowsTheAgentsTopics) {
    EXPECT_EQ(ListOf(FleetOf(GetParam().messages)).toStdString(), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FleetPicture,
    testing::Values(
        PictureCase{"StatusInfoState",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/info", R"({"host":"h","model":66})"},
                     {"tolvik/a/state/audio.mute", "OFF"}},
                    R"([{"changed":{},"errors":{},"info":{"host":"h","model":66},"lock":null,"name":"a",)"
                    R"("state":{"audio.mute":"OFF"},"status":"online"}])"},
        PictureCase{"ClearedStateIsGone",
                    {{"tolvik/a/status", "no-box"},
                     {"tolvik/a/state/audio.mute", "OFF"},
                     {"tolvik/a/state/audio.mute", ""}},
                    R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"no-box"}])"},
        PictureCase{"EveryTopicClearedIsNoBox",
                    {{"tolvik/a/status", "offline"},
                     {"tolvik/a/state/x", "1"},
                     {"tolvik/a/state/x", ""},
                     {"tolvik/a/status", ""}},
                    "[]"},
        PictureCase{"ClearedTopicOfAnUnknownBox", {{"tolvik/a/status", ""}}, "[]"},
        PictureCase{"ErrorOfASetBelongsToItsKey",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/error",
                      R"({"topic":"tolvik/a/set/audio.mute","payload":"x","error":"no"})"}},
                    R"([{"changed":{},"errors":{"audio.mute":{"error":"no","payload":"x"}},"info":{},"lock":null,)"
                    R"("name":"a","state":{},"status":"online"}])"},
        PictureCase{"NextStateClearsTheError",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/error",
                      R"({"topic":"tolvik/a/set/audio.mute","payload":"x","error":"no"})"},
                     {"tolvik/a/state/audio.mute", "ON"}},
                    R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{"audio.mute":"ON"},)"
                    R"("status":"online"}])"},
        PictureCase{"ErrorAboutAnotherBoxIsIgnored",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/error",
                      R"({"topic":"tolvik/b/set/audio.mute","payload":"x","error":"no"})"}},
                    R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"}])"},
        PictureCase{"PayloadsThatAreNotWhatTheTopicCarries",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/info", "<html>"},
                     {"tolvik/a/info", "[1,2]"},
                     {"tolvik/a/error", "not json"},
                     {"tolvik/a/keys", "{}"},
                     {"tolvik/a/state/a/b", "deeper"},
                     {"tolvik//status", "online"},
                     {"tolvik/a/state/big", QByteArray(panel::kMaxStateBytes + 1, 'x')}},
                    R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"}])"},
        PictureCase{"LockShowsItsHolderAndGoesWhenCleared",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/lock", R"({"by":"maria","reason":"news","since":"T"})"},
                     {"tolvik/b/status", "online"},
                     {"tolvik/b/lock", R"({"by":"ben","reason":"show","since":"T"})"},
                     {"tolvik/b/lock", ""}},
                    R"([{"changed":{},"errors":{},"info":{},"lock":{"by":"maria","reason":"news","since":"T"},)"
                    R"("name":"a","state":{},"status":"online"},)"
                    R"({"changed":{},"errors":{},"info":{},"lock":null,"name":"b","state":{},"status":"online"}])"},
        PictureCase{"UnreadableLockIsALockOfNobodyKnown",
                    {{"tolvik/a/status", "online"}, {"tolvik/a/lock", R"({"by":1})"}},
                    R"x([{"changed":{},"errors":{},"info":{},"lock":{"by":"(unknown)",)x"
                    R"("reason":"the lock kept on the broker could not be read","since":""},)"
                    R"("name":"a","state":{},"status":"online"}])"}),
    test_support::RowName);

// What passes a bound is refused, reported by reason, and leaves the
// picture as it was.
struct BoundCase {
    const char* name;
    std::vector<Message> messages;
    panel::Refusal reason;
    int refusals;
    const char* list; // the box list after them
};

class FleetBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(FleetBounds, RefuseWhatPassesThem) {
    std::map<panel::Refusal, int> refused;
    Fleet fleet(panel::FleetLimits{2},
                [&refused](panel::Refusal reason, const QString&) { ++refused[reason]; });
    for (const Message& message : GetParam().messages) {
        fleet.Apply(QString::fromStdString(message.topic), message.payload);
    }
    EXPECT_EQ(refused[GetParam().reason], GetParam().refusals);
    EXPECT_EQ(ListOf(fleet).toStdString(), GetParam().list);
}

QByteArray Json(const QJsonValue& value) {
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// An object of `count` made-up keys, or an array of `count` catalogue entries.
QByteArray ManyKeys(int count, bool catalogue) {
    QJsonObject object;
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        object.insert(key, QStringLiteral("v"));
        array.append(QJsonObject{{QStringLiteral("key"), key}});
    }
    return catalogue ? Json(array) : Json(object);
}

std::vector<Message> StateKeys(int count) {
    std::vector<Message> messages{{"tolvik/a/status", "online"}};
    for (int i = 0; i < count; ++i) {
        messages.push_back({"tolvik/a/state/k" + std::to_string(i), "1"});
    }
    return messages;
}

const char* const kOnlineA = R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"}])";

INSTANTIATE_TEST_SUITE_P(
    Messages, FleetBounds,
    testing::Values(
        BoundCase{"StatusTooLarge",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/a/status", QByteArray(panel::kMaxStatusBytes + 1, 'x')}},
                  panel::Refusal::BrokerStatusSize,
                  1,
                  kOnlineA},
        BoundCase{
            "InfoTooLarge",
            {{"tolvik/a/status", "online"},
             {"tolvik/a/info", R"({"host":")" + QByteArray(panel::kMaxInfoBytes, 'h') + R"("})"}},
            panel::Refusal::BrokerInfoSize,
            1,
            kOnlineA},
        BoundCase{"StateTooLarge",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/a/state/audio.mute", QByteArray(panel::kMaxStateBytes + 1, 'x')}},
                  panel::Refusal::BrokerStateSize,
                  1,
                  kOnlineA},
        BoundCase{"KeysTooLarge",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/a/keys", "[" + QByteArray(panel::kMaxKeysBytes, ' ') + "]"}},
                  panel::Refusal::BrokerKeysSize,
                  1,
                  kOnlineA},
        BoundCase{"KeysTooMany",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/a/keys", ManyKeys(panel::kMaxKeysPerBox + 1, true)}},
                  panel::Refusal::BrokerKeysSize,
                  1,
                  kOnlineA},
        BoundCase{"ErrorTooLarge",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/a/error", R"({"topic":"tolvik/a/set/x","error":")" +
                                          QByteArray(panel::kMaxErrorBytes, 'e') + R"("})"}},
                  panel::Refusal::BrokerErrorSize,
                  1,
                  kOnlineA},
        BoundCase{"TooManyBoxes",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/b/status", "online"},
                   {"tolvik/c/status", "online"},
                   {"tolvik/c/info", "{}"},
                   {"tolvik/b/status", "offline"}},
                  panel::Refusal::BrokerTooManyBoxes,
                  2,
                  R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"},)"
                  R"({"changed":{},"errors":{},"info":{},"lock":null,"name":"b","state":{},"status":"offline"}])"},
        BoundCase{"NameTooLong",
                  {{"tolvik/a/status", "online"},
                   {"tolvik/a/state/" + std::string(panel::kMaxNameLength + 1, 'k'), "1"}},
                  panel::Refusal::BrokerNameLength,
                  1,
                  kOnlineA}),
    test_support::RowName);

TEST(FleetBounds, ABoxKeepsABoundedNumberOfSettings) {
    std::map<panel::Refusal, int> refused;
    Fleet fleet({}, [&refused](panel::Refusal reason, const QString&) { ++refused[reason]; });
    for (const Message& message : StateKeys(panel::kMaxKeysPerBox + 5)) {
        fleet.Apply(QString::fromStdString(message.topic), message.payload);
    }
    EXPECT_EQ(fleet.Box("a")->state.size(), panel::kMaxKeysPerBox);
    EXPECT_EQ(refused[panel::Refusal::BrokerTooManyStates], 5);
    // A known key still changes, and a cleared one makes room.
    fleet.Apply("tolvik/a/state/k0", "2");
    fleet.Apply("tolvik/a/state/k1", "");
    fleet.Apply(QStringLiteral("tolvik/a/state/k%1").arg(panel::kMaxKeysPerBox + 1), "3");
    EXPECT_EQ(fleet.Box("a")->state.value("k0"), "2");
    EXPECT_EQ(fleet.Box("a")->state.size(), panel::kMaxKeysPerBox);
    EXPECT_EQ(refused[panel::Refusal::BrokerTooManyStates], 5);
}

QByteArray ErrorOf(const QString& key) {
    return Json(QJsonObject{{"topic", "tolvik/a/set/" + key}, {"payload", "x"}, {"error", "no"}});
}

TEST(FleetBounds, ErrorsOneForEachCatalogueKeyAndTheNewestOfTheOthers) {
    std::map<panel::Refusal, int> refused;
    Fleet fleet({}, [&refused](panel::Refusal reason, const QString&) { ++refused[reason]; });
    fleet.Apply("tolvik/a/status", "online");
    fleet.Apply("tolvik/a/keys", Keys());
    const int madeUp = 5000;
    for (int i = 0; i < madeUp; ++i) {
        fleet.Apply("tolvik/a/error", ErrorOf(QStringLiteral("made.up.%1").arg(i)));
    }
    for (int i = 0; i < 3; ++i) {
        fleet.Apply("tolvik/a/error", ErrorOf(QStringLiteral("audio.mute")));
        fleet.Apply("tolvik/a/error", ErrorOf(QStringLiteral("picture.brightness")));
    }
    fleet.Apply(
        "tolvik/a/error",
        Json(QJsonObject{{"topic", "tolvik/a/command/reset"}, {"payload", "x"}, {"error", "no"}}));

    QStringList kept = fleet.Box("a")->errors.keys();
    QStringList expected{"audio.mute", "command/reset", "picture.brightness"};
    for (int i = madeUp - panel::kMaxUnknownKeyErrors + 1; i < madeUp; ++i) {
        expected.append(QStringLiteral("made.up.%1").arg(i));
    }
    expected.sort();
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(refused[panel::Refusal::BrokerErrorDropped],
              madeUp - panel::kMaxUnknownKeyErrors + 1);
    EXPECT_LE(Json(panel::BoxSummaryJson("a", *fleet.Box("a"))).size(), 16 * 1024);
}

TEST(FleetBounds, PresetsBoundedInSizeKeysAndNumber) {
    std::map<panel::Refusal, int> refused;
    Fleet fleet({}, [&refused](panel::Refusal reason, const QString&) { ++refused[reason]; });
    fleet.Apply("tolvik-presets/big",
                "{\"k\":\"" + QByteArray(panel::kMaxPresetBytes, 'v') + "\"}");
    fleet.Apply("tolvik-presets/wide", ManyKeys(panel::kMaxKeysPerBox + 1, false));
    EXPECT_EQ(refused[panel::Refusal::BrokerPresetSize], 2);
    for (int i = 0; i < panel::kMaxPresets + 3; ++i) {
        fleet.Apply(QStringLiteral("tolvik-presets/p%1").arg(i), R"({"audio.mute":"ON"})");
    }
    EXPECT_EQ(fleet.Presets().size(), panel::kMaxPresets);
    EXPECT_EQ(refused[panel::Refusal::BrokerTooManyPresets], 3);
    // A preset kept may still change or go, and then another may come.
    fleet.Apply("tolvik-presets/p0", R"({"audio.mute":"OFF"})");
    EXPECT_EQ(fleet.Preset("p0")->value("audio.mute").toString(), "OFF");
    fleet.Apply("tolvik-presets/p1", "");
    fleet.Apply("tolvik-presets/late", R"({"audio.mute":"ON"})");
    EXPECT_NE(fleet.Preset("late"), nullptr);
}

TEST(FleetBroker, LostMakesEveryStatusUnknownUntilItIsBack) {
    Fleet fleet = FleetOf({{"tolvik/a/status", "online"}, {"tolvik/b/status", "offline"}});
    const QDateTime lost = QDateTime::fromString("2026-12-17T19:04:05Z", Qt::ISODate);
    EXPECT_TRUE(fleet.SetBroker(false, lost));
    EXPECT_FALSE(fleet.SetBroker(false, lost.addSecs(10))) << "still the first loss";
    EXPECT_EQ(ListOf(fleet).toStdString(),
              R"([{"broker_lost_at":"2026-12-17T19:04:05Z","changed":{},"errors":{},"info":{},)"
              R"("last_status":"online","lock":null,"name":"a","state":{},"status":"unknown"},)"
              R"({"broker_lost_at":"2026-12-17T19:04:05Z","changed":{},"errors":{},"info":{},)"
              R"("last_status":"offline","lock":null,"name":"b","state":{},"status":"unknown"}])");
    const QByteArray metrics = panel::MetricsText(fleet);
    EXPECT_FALSE(metrics.contains("tolvik_box_up")) << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("tolvik_box_info{name=\"a\",status=\"unknown\","));

    EXPECT_TRUE(fleet.SetBroker(true, lost.addSecs(60)));
    EXPECT_EQ(ListOf(fleet).toStdString(),
              R"([{"changed":{},"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"},)"
              R"({"changed":{},"errors":{},"info":{},"lock":null,"name":"b","state":{},"status":"offline"}])");
    EXPECT_TRUE(panel::MetricsText(fleet).contains("tolvik_box_up{name=\"a\"} 1\n"));
}

TEST(FleetPresets, KeepOnlyObjectsOfTexts) {
    Fleet fleet = FleetOf({{"tolvik-presets/day", R"({"audio.mute":"OFF"})"},
                           {"tolvik-presets/bad", R"({"audio.mute":1})"},
                           {"tolvik-presets/list", R"(["x"])"},
                           {"tolvik-presets/night", R"({"audio.mute":"ON"})"},
                           {"tolvik-presets/night", ""}});
    EXPECT_EQ(QJsonDocument(panel::PresetListJson(fleet)).toJson(QJsonDocument::Compact),
              R"([{"name":"day","values":{"audio.mute":"OFF"}}])");
}

// A box with the catalogue and some settings, against a preset.
struct DriftCase {
    const char* name;
    QByteArray preset;
    std::vector<std::pair<QString, QString>> differs; // key, the box's value
};

class PresetDrift : public testing::TestWithParam<DriftCase> {};

TEST_P(PresetDrift, NamesTheKeysThatDiffer) {
    const Fleet fleet = FleetOf({{"tolvik/a/status", "online"},
                                 {"tolvik/a/keys", Keys()},
                                 {"tolvik/a/state/audio.mute", "ON"},
                                 {"tolvik/a/state/video.output-format", "1920x1080 59.94p"},
                                 {"tolvik/a/state/picture.brightness", "128"}});
    const QJsonObject preset = QJsonDocument::fromJson(GetParam().preset).object();
    std::vector<std::pair<QString, QString>> differs;
    for (const panel::KeyDrift& drift : panel::DriftOf(*fleet.Box("a"), preset)) {
        differs.emplace_back(drift.key, drift.box);
    }
    EXPECT_EQ(differs, GetParam().differs);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetDrift,
    testing::Values(
        DriftCase{"Same", R"({"audio.mute":"ON","picture.brightness":"128"})", {}},
        DriftCase{"CaseAndBlanksDoNotCount", R"({"audio.mute":" on "})", {}},
        DriftCase{"CodeReadAsItsText", R"({"audio.mute":"1","video.output-format":"2"})", {}},
        DriftCase{"OtherCode", R"({"audio.mute":"0"})", {{"audio.mute", "ON"}}},
        DriftCase{
            "NumberDiffers", R"({"picture.brightness":"100"})", {{"picture.brightness", "128"}}},
        DriftCase{
            "KeyTheBoxDoesNotReport", R"({"genlock.mode":"Free-Run"})", {{"genlock.mode", ""}}}),
    test_support::RowName);

TEST(PresetDrift, ABoxWithoutSettingsDiffersInEveryKey) {
    const Fleet fleet = FleetOf({{"tolvik/a/status", "offline"}});
    const QJsonObject preset{{"audio.mute", "ON"}, {"picture.brightness", "1"}};
    EXPECT_EQ(panel::DriftOf(*fleet.Box("a"), preset).size(), 2);
}

TEST(FleetMetrics, UpInfoAndNumericSettings) {
    const Fleet fleet = FleetOf({{"tolvik/a/status", "online"},
                                 {"tolvik/a/info", R"({"host":"h1","firmware_text":"0.1.2.6"})"},
                                 {"tolvik/a/keys", Keys()},
                                 {"tolvik/a/state/picture.brightness", "90"},
                                 {"tolvik/a/state/audio.mute", "ON"},
                                 {"tolvik/b/status", "no-box"},
                                 {"tolvik/b/keys", Keys()},
                                 {"tolvik/b/state/info.input-format", "720x576 50.00i"}});
    const QByteArray expected =
        "# HELP tolvik_box_up 1 when the box's agent is online and the box answers, 0 "
        "otherwise.\n"
        "# TYPE tolvik_box_up gauge\n"
        "tolvik_box_up{name=\"a\"} 1\n"
        "tolvik_box_up{name=\"b\"} 0\n"
        "# HELP tolvik_box_info The box's identification and status.\n"
        "# TYPE tolvik_box_info gauge\n"
        "tolvik_box_info{name=\"a\",status=\"online\",host=\"h1\",model=\"\",edition=\"\","
        "variant=\"\",input_format=\"\",input_color=\"\",firmware=\"0.1.2.6\"} 1\n"
        "tolvik_box_info{name=\"b\",status=\"no-box\",host=\"\",model=\"\",edition=\"\","
        "variant=\"\",input_format=\"720x576 50.00i\",input_color=\"\",firmware=\"\"} 1\n"
        "# TYPE tolvik_setting_picture_brightness gauge\n"
        "tolvik_setting_picture_brightness{name=\"a\"} 90\n";
    EXPECT_EQ(panel::MetricsText(fleet).toStdString(), expected.toStdString());
}

TEST(FleetMetrics, NamesFromTheBrokerCannotAddLinesOrLabels) {
    const Fleet fleet = FleetOf(
        {{"tolvik/x\"} 1\nevil{a=\"\\/status", "online"}, {"tolvik/%1%2/status", "online"}});
    const QByteArray text = panel::MetricsText(fleet);
    EXPECT_TRUE(text.contains("tolvik_box_up{name=\"x\\\"} 1\\nevil{a=\\\"\\\\\"} 1\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("tolvik_box_up{name=\"%1%2\"} 1\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("\nevil"));
}

} // namespace
