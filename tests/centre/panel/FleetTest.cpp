// The fleet picture the panel keeps from the broker's messages, the drift
// of a box from a preset, and the metrics text made from them.
#include "Fleet.h"
#include "Drift.h"
#include "FleetJson.h"
#include "Metrics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using panel::Fleet;

struct Message {
    const char* topic;
    QByteArray payload;
};

QByteArray Keys() {
    QFile file(QStringLiteral(PANEL_FIXTURES "/keys.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Fleet FleetOf(const std::vector<Message>& messages) {
    Fleet fleet;
    for (const Message& message : messages) {
        fleet.Apply(QString::fromUtf8(message.topic), message.payload);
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
                    R"([{"errors":{},"info":{"host":"h","model":66},"lock":null,"name":"a",)"
                    R"("state":{"audio.mute":"OFF"},"status":"online"}])"},
        PictureCase{"ClearedStateIsGone",
                    {{"tolvik/a/status", "no-box"},
                     {"tolvik/a/state/audio.mute", "OFF"},
                     {"tolvik/a/state/audio.mute", ""}},
                    R"([{"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"no-box"}])"},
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
                    R"([{"errors":{"audio.mute":{"error":"no","payload":"x"}},"info":{},"lock":null,)"
                    R"("name":"a","state":{},"status":"online"}])"},
        PictureCase{"NextStateClearsTheError",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/error",
                      R"({"topic":"tolvik/a/set/audio.mute","payload":"x","error":"no"})"},
                     {"tolvik/a/state/audio.mute", "ON"}},
                    R"([{"errors":{},"info":{},"lock":null,"name":"a","state":{"audio.mute":"ON"},)"
                    R"("status":"online"}])"},
        PictureCase{"ErrorAboutAnotherBoxIsIgnored",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/error",
                      R"({"topic":"tolvik/b/set/audio.mute","payload":"x","error":"no"})"}},
                    R"([{"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"}])"},
        PictureCase{"PayloadsThatAreNotWhatTheTopicCarries",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/info", "<html>"},
                     {"tolvik/a/info", "[1,2]"},
                     {"tolvik/a/error", "not json"},
                     {"tolvik/a/keys", "{}"},
                     {"tolvik/a/state/a/b", "deeper"},
                     {"tolvik//status", "online"},
                     {"tolvik/a/state/big", QByteArray(panel::kMaxPayloadBytes + 1, 'x')}},
                    R"([{"errors":{},"info":{},"lock":null,"name":"a","state":{},"status":"online"}])"},
        PictureCase{"LockShowsItsHolderAndGoesWhenCleared",
                    {{"tolvik/a/status", "online"},
                     {"tolvik/a/lock", R"({"by":"maria","reason":"news","since":"T"})"},
                     {"tolvik/b/status", "online"},
                     {"tolvik/b/lock", R"({"by":"ben","reason":"show","since":"T"})"},
                     {"tolvik/b/lock", ""}},
                    R"([{"errors":{},"info":{},"lock":{"by":"maria","reason":"news","since":"T"},)"
                    R"("name":"a","state":{},"status":"online"},)"
                    R"({"errors":{},"info":{},"lock":null,"name":"b","state":{},"status":"online"}])"},
        PictureCase{"UnreadableLockIsALockOfNobodyKnown",
                    {{"tolvik/a/status", "online"}, {"tolvik/a/lock", R"({"by":1})"}},
                    R"x([{"errors":{},"info":{},"lock":{"by":"(unknown)",)x"
                    R"("reason":"the lock kept on the broker could not be read","since":""},)"
                    R"("name":"a","state":{},"status":"online"}])"}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(FleetPresets, KeepOnlyObjectsOfTexts) {
    Fleet fleet = FleetOf({{"tolvik-presets/day", R"({"audio.mute":"OFF"})"},
                           {"tolvik-presets/bad", R"({"audio.mute":1})"},
                           {"tolvik-presets/list", R"(["x"])"},
                           {"tolvik-presets/night", R"({"audio.mute":"ON"})"},
                           {"tolvik-presets/night", ""}});
    EXPECT_EQ(QJsonDocument(panel::PresetListJson(fleet)).toJson(QJsonDocument::Compact),
              R"([{"name":"day","values":{"audio.mute":"OFF"}}])");
}

// A box with the fixture's catalogue and some settings, against a preset.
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
    [](const testing::TestParamInfo<DriftCase>& info) { return std::string(info.param.name); });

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
