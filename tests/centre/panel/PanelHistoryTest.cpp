// The panel's history against a real mosquitto, agents on simulated boxes
// and `tessivar panel` run as a program: the operator's name carried to the
// box and back in its change record, a change made at the box's host, the
// filters and the CSV of /api/history, the history across a restart and a
// kill -9 of the panel, and the presets and boxes it keeps when the broker
// restarts without persistence.
#include "CaseNames.h"
#include "PanelRig.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using panel::test::HttpAnswer;
using panel::test::Online;
using panel::test::PanelRig;
using panel::test::Program;
using panel::test::ProgramEnvironment;
using panel::test::Text;

// How many entries of the history file match `where` (fixed SQL of the
// test), read as another process would, without asking the panel: what it
// holds was committed.
int EntriesInFile(const QString& file, const QString& item, const QString& to) {
    // Qt keeps connections in a table by name, and adding one under a name in use replaces the
    // older. A new UUID per call keeps repeated calls apart.
    const QString connection = QUuid::createUuid().toString();
    // Stays -1 when the file cannot be opened or the query fails, which tells a failure from a
    // count of 0. WaitForFile takes both as "not yet" and asks again.
    int count = -1;
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase is called; Qt warns that a connection is still in use if either outlives
        // it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // Read-only, so that looking neither creates nor changes the file the panel works on.
        // While another connection holds a lock, SQLite keeps trying for up to 5,000 ms before the
        // query fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(
                QStringLiteral("SELECT count(*) FROM history WHERE item = ? AND to_value = ?"));
            query.addBindValue(item);
            query.addBindValue(to);
            if (query.exec() && query.next()) {
                count = query.value(0).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return count;
}

// Gives each test two boxes, alpha and beta, with an agent each and a panel that sees both online.
// Tests act through the panel's HTTP interface, the broker or an agent, then wait for the history
// to show the result, because records reach it some time after the action.
class HistoryApi : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.StartAgent("alpha"));
        ASSERT_TRUE(rig.StartAgent("beta"));
        StartPanel();
    }
    // Also used by tests that stop the panel and start it again. Waiting for both boxes to be
    // online keeps a test from sending a setting before the panel knows the box.
    void StartPanel() {
        ASSERT_FALSE(rig.StartPanel().isEmpty());
        ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    }

    // Gives the newest entry that matches, as the history is answered newest first, or an empty
    // object when none came. It is content with the first match it sees, so the query must be
    // narrow enough that an older entry cannot answer it.
    QJsonObject WaitForEntry(const QByteArray& query) {
        const QJsonArray entries =
            rig.WaitForHistory(query, [](const QJsonArray& list) { return !list.isEmpty(); });
        return entries.isEmpty() ? QJsonObject() : entries.first().toObject();
    }
    // Asks the file itself every 50 ms until kMqttWait has passed. It makes no request to the
    // panel, so a row found here was committed without one.
    bool WaitForFile(const QString& item, const QString& to) {
        const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (EntriesInFile(rig.HistoryFile(), item, to) > 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Returns once the panel has answered 200. The box's change record comes separately, so
    // callers wait for the entry before they rely on it. The function is void because ASSERT
    // macros return without a value.
    void Set(const QByteArray& box, const QByteArray& body) {
        const HttpAnswer answer = rig.Send("POST", "/api/boxes/" + box + "/settings", body);
        ASSERT_EQ(answer.status, 200) << Text(answer);
    }

    // gtest builds a new fixture for each test, so no test sees the boxes, presets or history of
    // another.
    PanelRig rig;
};

TEST_F(HistoryApi, AnOperatorsSetComesBackFromTheBoxWithTheirName) {
    Set("alpha", R"({"audio.mute":"ON"})");
    const QJsonObject entry = WaitForEntry("box=alpha&key=audio.mute");
    // The simulated box starts with the mute off, so this set is a real change from OFF to ON.
    EXPECT_EQ(entry.value("from").toString(), "OFF");
    EXPECT_EQ(entry.value("to").toString(), "ON");
    EXPECT_EQ(entry.value("by").toString(), "admin") << "the single token acts as admin";
    EXPECT_EQ(entry.value("via").toString(), "mqtt");
    // The Z marks UTC. HistoryFilters compares times as text, which works only while they share
    // one zone and form.
    EXPECT_TRUE(entry.value("time").toString().endsWith('Z'));
    // The box's picture tells who changed the value last.
    const QJsonObject changed = rig.Get("/api/boxes/alpha")
                                    .Json()
                                    .object()
                                    .value("changed")
                                    .toObject()
                                    .value("audio.mute")
                                    .toObject();
    EXPECT_EQ(changed.value("by").toString(), "admin");
}

TEST_F(HistoryApi, AChangeMadeWithSetOnTheBoxHostComesViaBox) {
    QProcessEnvironment env = ProgramEnvironment();
    // Points the program at the state of beta's simulated box, so `set` changes that box directly
    // and no request goes through the panel.
    env.insert(QStringLiteral("TRELDA_SIM_STATE"), rig.StateFile("beta"));
    Program set({QStringLiteral("set"), QStringLiteral("audio.mute=ON")}, env);
    ASSERT_TRUE(set.Process().waitForFinished(panel::test::kProcessWaitMs));
    ASSERT_EQ(set.Process().exitCode(), 0) << set.Process().readAllStandardError().toStdString();

    const QJsonObject entry = WaitForEntry("box=beta&key=audio.mute");
    EXPECT_EQ(entry.value("to").toString(), "ON");
    // A missing entry would read as empty here too; the check of `to` above is what rules that
    // out.
    EXPECT_EQ(entry.value("by").toString(), "");
    EXPECT_EQ(entry.value("via").toString(), "box");
}

TEST_F(HistoryApi, ThePanelsOwnActionsAndStatusChangesAreRecorded) {
    ASSERT_EQ(rig.Send("PUT", "/api/presets/studio", R"({"audio.mute":"ON"})").status, 200);
    ASSERT_EQ(rig.Send("DELETE", "/api/presets/studio", {}).status, 200);
    ASSERT_EQ(rig.Send("POST", "/api/boxes/alpha/reset", {}).status, 200);
    ASSERT_EQ(rig.StopAgent("beta"), 0);

    // The limit of 1 asks for the newest matching entry only.
    const auto entry = [&](const QByteArray& query) { return WaitForEntry(query + "&limit=1"); };
    // A written preset is recorded as its name, a space and its settings in one text.
    EXPECT_EQ(entry("key=preset.written").value("to").toString(), R"(studio {"audio.mute":"ON"})");
    EXPECT_EQ(entry("key=preset.deleted").value("by").toString(), "admin");
    // The reset is the box's door's record, naming the operator.
    const QJsonObject reset = entry("key=reset&via=mqtt&box=alpha");
    EXPECT_EQ(reset.value("by").toString(), "admin");
    // WaitForEntry could return beta's earlier change to online, so this waits until the newest
    // status row says offline. The list is tested for being empty first, because list[0] needs an
    // element.
    const QJsonArray statuses =
        rig.WaitForHistory("box=beta&key=status&limit=1", [](const QJsonArray& list) {
            return !list.isEmpty() && list[0].toObject().value("to") == "offline";
        });
    const QJsonObject offline = statuses.isEmpty() ? QJsonObject() : statuses[0].toObject();
    EXPECT_EQ(offline.value("from").toString(), "online");
    EXPECT_EQ(offline.value("to").toString(), "offline");
    EXPECT_EQ(offline.value("via").toString(), "agent");
}

// A record as an agent publishes it, half a minute ago by its clock, with
// texts a spreadsheet or a database could mistake for code.
const QByteArray kHostileTime =
    QDateTime::currentDateTimeUtc().addSecs(-30).toString(Qt::ISODateWithMs).toUtf8();
// The delimiter `json` is needed because the text itself holds `)"`, which would end a plain raw
// string. Backslashes stay as written and are JSON escapes, so the value decodes to
// =HYPERLINK("x"). The record takes in kHostileTime, which must therefore be defined above it.
const std::string kHostileRecord =
    R"json({"time":")json" + kHostileTime.toStdString() +
    R"json(","key":"audio.mute","from":"-3",)json"
    R"json("to":"=HYPERLINK(\"x\")","by":"o'hara, \"x\"","via":"mqtt"})json";

// A query and what its answer must look like. The query is put into the address as it stands, so
// special characters have to be percent-encoded in the row.
struct FilterCase {
    const char* name;
    QByteArray query;
    int entries;             // -1: at least one
    QByteArray everyFieldIs; // "field=value" every entry has; empty: none
};
using test_support::PrintTo; // rows print as their names

// HistoryApi is a plain fixture without parameters, so WithParamInterface adds them. Each row runs
// SetUp anew, with its own broker, agents and panel.
class HistoryFilters : public HistoryApi, public testing::WithParamInterface<FilterCase> {};

TEST_P(HistoryFilters, AnswerNewestFirstWhatTheyAskFor) {
    // No agent runs for gamma; its only record is this one, published straight to the broker.
    ASSERT_TRUE(rig.Broker().Publish("tolvik/gamma/changes", kHostileRecord));
    Set("alpha", R"({"audio.mute":"ON"})");
    Set("alpha", R"({"picture.brightness":90})");
    Set("beta", R"({"audio.mute":"ON"})");
    // Waits for the three sets made by admin; the record from gamma carries another name and is
    // not counted. The limit of 10000 is the highest the panel takes.
    rig.WaitForHistory("via=mqtt&limit=10000", [](const QJsonArray& list) {
        qsizetype sets = 0;
        for (const QJsonValue& entry : list) {
            sets += entry.toObject().value("by").toString() == "admin" ? 1 : 0;
        }
        return sets == 3;
    });
    const HttpAnswer answer = rig.Get("/api/history?" + GetParam().query);
    ASSERT_EQ(answer.status, 200) << Text(answer);
    const QJsonArray entries = answer.Json().array();
    // The unfiltered query also returns status rows, whose number is not fixed, so it only has to
    // return something.
    if (GetParam().entries >= 0) {
        EXPECT_EQ(entries.size(), GetParam().entries) << answer.body.toStdString();
    } else {
        EXPECT_FALSE(entries.isEmpty());
    }
    QString previous;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (!previous.isEmpty()) {
            // Equal times are allowed, since two changes can fall within the same millisecond.
            EXPECT_LE(entry.value("time").toString(), previous) << "newest first";
        }
        previous = entry.value("time").toString();
        if (!GetParam().everyFieldIs.isEmpty()) {
            // Splits into field and value, so a value in the table must not contain an equals sign
            // itself.
            const QList<QByteArray> pair = GetParam().everyFieldIs.split('=');
            EXPECT_EQ(entry.value(QString::fromUtf8(pair[0])).toString().toStdString(),
                      pair[1].toStdString());
        }
    }
}

// The counts follow from the sets: alpha has two, admin made three in all, and two of those are
// audio.mute, as gamma's belongs to another name. With limit=1 the newest is beta's audio.mute,
// which was set last. ARecordsOwnTime gives one instant as both bounds, so both must be inclusive.
// FilterTextIsData decodes to alpha' OR '1'='1; taken as SQL it would match rows, but as a box
// name it matches none.
INSTANTIATE_TEST_SUITE_P(
    Queries, HistoryFilters,
    testing::Values(FilterCase{"ByBox", "box=alpha&via=mqtt", 2, "box=alpha"},
                    FilterCase{"ByKey", "key=audio.mute&by=admin", 2, "key=audio.mute"},
                    FilterCase{"ByOperator", "by=admin&via=mqtt", 3, "by=admin"},
                    FilterCase{"NobodyByThatName", "by=mallory", 0, ""},
                    FilterCase{"Limit", "by=admin&limit=1", 1, "key=audio.mute"},
                    FilterCase{"SinceInTheFuture", "since=2999-01-01T00:00:00Z", 0, ""},
                    FilterCase{"UntilBeforeEverything", "until=2000-01-01T00:00:00Z", 0, ""},
                    FilterCase{"ARecordsOwnTime",
                               "since=" + kHostileTime + "&until=" + kHostileTime, 1, "box=gamma"},
                    FilterCase{"FilterTextIsData", "box=alpha'%20OR%20'1'='1", 0, ""},
                    FilterCase{"Everything", "", -1, ""}),
    test_support::RowName);

TEST_F(HistoryApi, AnUnusableQueryIsRefused) {
    // The accepted limits run from 1 to 10000, so 0 and 10001 are the values just outside. A time
    // needs its date as well, which 12:00 lacks.
    for (const QByteArray query :
         {"limit=0", "limit=10001", "limit=ten", "since=yesterday", "until=12:00", "format=xml"}) {
        const HttpAnswer answer = rig.Get("/api/history?" + query);
        EXPECT_EQ(answer.status, 400) << query.toStdString() << " " << Text(answer);
        EXPECT_TRUE(answer.Json().object().contains("error"));
    }
}

TEST_F(HistoryApi, TheCsvHoldsEveryFieldAndNoFormula) {
    ASSERT_TRUE(rig.Broker().Publish("tolvik/gamma/changes", kHostileRecord));
    WaitForEntry("box=gamma");
    const HttpAnswer answer = rig.Get("/api/history?box=gamma&format=csv");
    ASSERT_EQ(answer.status, 200) << Text(answer);
    EXPECT_TRUE(answer.Header("Content-Type").startsWith("text/csv"));
    // A field holding a quote or a comma is quoted and its quotes are doubled. The leading = gets
    // an apostrophe so that a spreadsheet shows it as text, while -3, being a plain number, stays
    // unchanged. Lines end in CR LF.
    EXPECT_EQ(answer.body.toStdString(), "time,box,key,from,to,by,via\r\n" +
                                             kHostileTime.toStdString() +
                                             ",gamma,audio.mute,-3,\"'=HYPERLINK(\"\"x\"\")\","
                                             "\"o'hara, \"\"x\"\"\",mqtt\r\n");
}

TEST_F(HistoryApi, OutlivesARestartAndAKillOfThePanel) {
    Set("alpha", R"({"audio.mute":"ON"})");
    // The entry must have arrived before the panel is stopped, or the restart would have nothing
    // to preserve.
    ASSERT_EQ(WaitForEntry("box=alpha&key=audio.mute").value("to").toString(), "ON");
    ASSERT_EQ(rig.Panel().Terminate(), 0);
    StartPanel();
    EXPECT_EQ(WaitForEntry("box=alpha&key=audio.mute").value("by").toString(), "admin");

    Set("alpha", R"({"picture.brightness":91})");
    // Committed by itself, without a request that asks for the history.
    ASSERT_TRUE(WaitForFile("picture.brightness", "91"));
    rig.Panel().Process().kill(); // SIGKILL: nothing is said or flushed
    // The killed process must be gone before StartPanel runs a new one in its place.
    ASSERT_TRUE(rig.Panel().Process().waitForFinished(panel::test::kProcessWaitMs));
    StartPanel();
    // Asked once, without waiting: both entries must already be there from the file. Exactly two
    // also shows that neither restart recorded a change a second time.
    const QJsonArray entries = rig.Get("/api/history?box=alpha&by=admin").Json().array();
    ASSERT_EQ(entries.size(), 2) << QJsonDocument(entries).toJson().toStdString();
    EXPECT_EQ(entries[0].toObject().value("key").toString(), "picture.brightness");
    EXPECT_EQ(entries[1].toObject().value("key").toString(), "audio.mute");
}

// The status rows of `box`, oldest first, as "from>to".
QStringList StatusRows(PanelRig& rig, const QByteArray& box) {
    QStringList rows;
    for (const QJsonValue& entry :
         rig.Get("/api/history?key=status&limit=10000&box=" + box).Json().array()) {
        // The panel answers newest first, so prepending each row turns the order round.
        rows.prepend(entry.toObject().value("from").toString() + ">" +
                     entry.toObject().value("to").toString());
    }
    return rows;
}

TEST_F(HistoryApi, ABrokerRestartIsNoStatusChangeOfTheBoxes) {
    // The panel from SetUp runs without the option, so it is replaced by one that lets statuses
    // settle for 2 before recording them.
    ASSERT_EQ(rig.Panel().Terminate(), 0);
    ASSERT_FALSE(
        rig.StartPanel({QStringLiteral("--status-settle"), QStringLiteral("2")}).isEmpty());
    ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    // Taken just before the restart, since starting the agents and the panel may already have left
    // rows. The end of the test compares against these lists.
    const QStringList alphaBefore = StatusRows(rig, "alpha");
    const QStringList betaBefore = StatusRows(rig, "beta");

    ASSERT_TRUE(rig.RestartBroker());
    // Both agents are back on the restarted broker.
    test_support::BrokerClient late(rig.BrokerPort());
    ASSERT_TRUE(late.Subscribe("tolvik/+/status"));
    ASSERT_TRUE(late.WaitFor("tolvik/alpha/status", "online"));
    ASSERT_TRUE(late.WaitFor("tolvik/beta/status", "online"));
    // A real change afterwards is recorded, once the statuses settled.
    ASSERT_EQ(rig.StopAgent("beta"), 0);
    const QJsonArray offline =
        rig.WaitForHistory("key=status&box=beta&limit=1", [](const QJsonArray& list) {
            return !list.isEmpty() && list[0].toObject().value("to") == "offline";
        });
    ASSERT_FALSE(offline.isEmpty());

    // Checked after beta's later change has arrived, which gives rows from the restart time to
    // show up. Alpha must have none, and beta exactly the one from stopping its agent.
    EXPECT_EQ(StatusRows(rig, "alpha"), alphaBefore) << "the broker's restart was recorded";
    EXPECT_EQ(StatusRows(rig, "beta"), betaBefore + QStringList{"online>offline"});
}

TEST_F(HistoryApi, ARecordClaimingThePanelOrAnotherTimeIsNotTakenAsSuch) {
    // `via panel` is the panel's own word: a box's record cannot claim it.
    ASSERT_TRUE(rig.Broker().Publish(
        "tolvik/alpha/changes",
        R"({"time":"9999-12-31T23:59:59Z","key":"reset","by":"ada","via":"panel"})"));
    // A box's clock far off: the record is kept at the time the panel took it.
    ASSERT_TRUE(rig.Broker().Publish(
        "tolvik/alpha/changes",
        R"({"time":"9999-12-31T23:59:59Z","key":"audio.mute","from":"OFF","to":"ON","by":"ada","via":"mqtt"})"));
    // This record was published second on the same topic. Once it is in the history, the panel has
    // handled the first one too, so the checks below that it is absent mean something.
    const QJsonObject kept = WaitForEntry("box=alpha&by=ada");
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.value("via").toString(), "mqtt");
    const QDateTime time = QDateTime::fromString(kept.value("time").toString(), Qt::ISODateWithMs);
    // The difference counts in both directions, and 120 seconds leave room for a slow run while
    // still ruling out the year 9999.
    EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTimeUtc())), 120)
        << kept.value("time").toString().toStdString();
    EXPECT_EQ(rig.Get("/api/history?by=ada&limit=10000").Json().array().size(), 1);
    EXPECT_TRUE(rig.Get("/api/history?via=panel&key=reset").Json().array().isEmpty());
}

TEST_F(HistoryApi, PresetsAndBoxesOutliveABrokerRestartWithoutPersistence) {
    ASSERT_EQ(rig.Send("PUT", "/api/presets/studio", R"({"audio.mute":"ON"})").status, 200);
    ASSERT_EQ(rig.Send("PUT", "/api/presets/dropped", R"({"audio.mute":"OFF"})").status, 200);
    ASSERT_EQ(rig.Send("DELETE", "/api/presets/dropped", {}).status, 200);
    ASSERT_EQ(rig.StopAgent("beta"), 0);
    // The panel must have seen beta go offline before the broker restarts, because with its agent
    // stopped nothing else will announce beta afterwards.
    rig.WaitForBoxes(1, [](const QJsonObject& box) {
        return box.value("name").toString() == "beta" &&
               box.value("status").toString() == "offline";
    });

    // The panel publishes again what the broker lost.
    ASSERT_TRUE(rig.RestartBroker());
    // A new client on the restarted broker sees only what was published there since, so the preset
    // it receives must have come from the panel.
    test_support::BrokerClient late(rig.BrokerPort());
    ASSERT_TRUE(late.Subscribe("tolvik-presets/#"));
    const auto preset = late.WaitForTopic("tolvik-presets/studio");
    ASSERT_TRUE(preset);
    EXPECT_EQ(*preset, R"({"audio.mute":"ON"})");
    EXPECT_TRUE(late.PayloadsOn("tolvik-presets/dropped").empty()) << "a deleted preset stays so";

    // A panel started now hears of the box gone from nobody but its history.
    ASSERT_EQ(rig.Panel().Terminate(), 0);
    ASSERT_FALSE(rig.StartPanel().isEmpty());
    // Alpha's agent reports again and is online. Nobody has reported beta's status to the new
    // broker, so the panel lists it from its history as unknown rather than offline.
    const QJsonArray boxes = rig.WaitForBoxes(2, [](const QJsonObject& box) {
        return (box.value("name").toString() == "alpha" && Online(box)) ||
               (box.value("name").toString() == "beta" &&
                box.value("status").toString() == "unknown");
    });
    ASSERT_EQ(boxes.size(), 2) << QJsonDocument(boxes).toJson().toStdString();
    for (const QJsonValue& value : boxes) {
        const QJsonObject box = value.toObject();
        EXPECT_TRUE(box.value("since").isString()) << box.value("name").toString().toStdString();
        EXPECT_TRUE(box.value("last_seen").isString())
            << box.value("name").toString().toStdString();
    }
    const QJsonArray presets = rig.Get("/api/presets").Json().array();
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets[0].toObject().value("name").toString(), "studio");

    // Forgotten by an admin: only a box the broker no longer holds.
    EXPECT_EQ(rig.Send("DELETE", "/api/boxes/alpha", {}).status, 409);
    // Alpha is refused with 409 because it is still there. Beta goes at the first request, so the
    // second finds nothing and gets 404.
    EXPECT_EQ(rig.Send("DELETE", "/api/boxes/beta", {}).status, 200);
    EXPECT_EQ(rig.Send("DELETE", "/api/boxes/beta", {}).status, 404);
    EXPECT_EQ(rig.Get("/api/boxes").Json().array().size(), 1);
    // Forgetting a box is itself recorded, under the name of the box that went.
    EXPECT_EQ(WaitForEntry("key=box.forgotten").value("box").toString(), "beta");
}

} // namespace
