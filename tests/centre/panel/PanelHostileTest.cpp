// Hostile and unlucky peers against a real mosquitto, an agent on a
// simulated box and `tessivar panel` run as a program: each feed is
// refused, counted on /metrics by its reason, and the API still answers
// with the picture as it was. And the broker stopped and started: every
// status unknown while it is away, the metrics say so, and all is back
// after.
#include "BoundedTcpServer.h"
#include "CaseNames.h"
#include "CatalogueKeys.h"
#include "FleetLimits.h"
#include "PanelRig.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using panel::test::ConnectFrom;
using panel::test::EventReader;
using panel::test::Exchange;
using panel::test::HttpAnswer;
using panel::test::kHttpWaitMs;
using panel::test::kToken;
using panel::test::Online;
using panel::test::PanelRig;
using panel::test::Request;

// alpha as its agent published it.
void AlphaAsItWas(PanelRig& rig) {
    // GoogleTest's ASSERT leaves only the function it stands in, so an answer other than 200 ends
    // this helper with a failure on record while the calling row or feed carries on.
    const HttpAnswer answer = rig.Get("/api/boxes/alpha");
    ASSERT_EQ(answer.status, 200);
    const QJsonObject alpha = answer.Json().object();
    EXPECT_EQ(alpha.value("status").toString(), "online");
    // Each of these values is what one of the oversized feeds tries to replace: the name by a
    // megabyte of "i", the mute state by a run of "v", the keys by an empty array. A feed that got
    // through would show up as a difference here.
    EXPECT_EQ(alpha.value("info").toObject().value("name").toString(), "alpha");
    EXPECT_EQ(alpha.value("state").toObject().value("audio.mute").toString(), "OFF");
    EXPECT_EQ(panel::test::KeyNames(alpha.value("keys").toArray()),
              panel::test::CatalogueKeyNames());
    // An empty list also shows that neither the oversized "huge" preset nor the refused PUTs to
    // /api/presets/p left anything behind.
    EXPECT_EQ(rig.Get("/api/presets").Json().array(), QJsonArray{});
}

// The assertion needs a function returning void and leaves only this one. A failed publish marks
// the test as failed, but a loop that calls this goes on to its next message.
void Publish(PanelRig& rig, const std::string& topic, const QByteArray& payload) {
    ASSERT_TRUE(rig.Broker().Publish(topic, payload.toStdString(), true));
}

// One row of the table below. The test runs feed, waits until the counter for reason has reached
// refusals, then runs stillAnswers, all on the same rig. Rows are filled by position, so the order
// of the fields matters to each of them.
struct HostileCase {
    const char* name;
    // Extra command line for the panel, handed over in SetUp before any feed runs. Only the row
    // about too many boxes needs it, to bring the limit down to 3.
    QStringList panelArguments;
    std::function<void(PanelRig&)> feed;
    const char* reason; // its counter on /metrics
    qint64 refusals;    // at least
    std::function<void(PanelRig&)> stillAnswers;
};
using test_support::PrintTo; // rows print as their names

// GoogleTest builds a new fixture for each row, so each feed meets its own rig with one agent and
// one panel, and what a feed leaves behind cannot reach the next row. A failed assertion in SetUp
// keeps the test body from running.
class PanelHostile : public testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.StartAgent("alpha"));
        ASSERT_FALSE(rig.StartPanel(GetParam().panelArguments).isEmpty());
        // Being online is not enough to start: status and info are separate messages, and
        // AlphaAsItWas compares the name from info. Without the wait for it, a row could fail on a
        // picture that was not complete yet.
        ASSERT_EQ(rig.WaitForBoxes(1,
                                   [](const QJsonObject& box) {
                                       return Online(box) &&
                                              box.value("info").toObject().contains("name");
                                   })
                      .size(),
                  1);
    }

    PanelRig rig;
};

// The wait for the counter comes between the feed and the last check because the broker delivers
// on its own time. Checking alpha at once could pass merely because the panel had not seen the
// message yet. EXPECT rather than ASSERT lets the last check run even when the count falls short.
TEST_P(PanelHostile, IsRefusedCountedAndTheApiStillAnswers) {
    const HostileCase& row = GetParam();
    row.feed(rig);
    EXPECT_GE(rig.WaitForRefused(row.reason, row.refusals), row.refusals) << row.reason;
    row.stillAnswers(rig);
}

// An oversized payload on tolvik/alpha/TOPIC, and alpha still as it was.
HostileCase Oversized(const char* name, std::string topic, QByteArray payload, const char* reason) {
    // Topic and payload are captured by value, since the row is built when the tests are
    // registered and its feed runs much later. Where a payload is built from a limit it goes over
    // by little: the keys are that many spaces within brackets, two bytes too many yet still a
    // valid empty array, so its size is the only thing wrong with it.
    return {name,   {}, [topic, payload](PanelRig& rig) { Publish(rig, topic, payload); },
            reason, 1,  AlphaAsItWas};
}

// Gives a compact JSON object with the keys made.up.0 to made.up.(count - 1), each with the value
// "1". The keys all differ, so the object really holds count entries.
QByteArray MadeUpKeys(int count) {
    QJsonObject values;
    for (int i = 0; i < count; ++i) {
        values.insert(QStringLiteral("made.up.%1").arg(i), QStringLiteral("1"));
    }
    return QJsonDocument(values).toJson(QJsonDocument::Compact);
}

// Must stay above panel::kMaxUnknownKeyErrors, or the row below would expect no refusals at all.
// Each set uses a key of its own, so each error past that limit pushes one out, which gives 300
// minus the limit as the least count.
constexpr int kMadeUpSets = 300;

INSTANTIATE_TEST_SUITE_P(
    Feeds, PanelHostile,
    testing::Values(
        HostileCase{
            "MadeUpKeysOnTheBroker",
            {},
            [](PanelRig& rig) {
                // The agent answers each on its error topic.
                for (int i = 0; i < kMadeUpSets; ++i) {
                    ASSERT_TRUE(
                        rig.Broker().Publish("tolvik/alpha/set/made.up." + std::to_string(i), "1"));
                }
            },
            "broker_error_dropped",
            kMadeUpSets - panel::kMaxUnknownKeyErrors,
            [](PanelRig& rig) {
                const HttpAnswer answer = rig.Get("/api/boxes/alpha");
                // The answer has to stay small however many keys were made up, so the size of the
                // whole body is checked as well as the number of errors in it.
                EXPECT_LE(answer.body.size(), 16 * 1024);
                const QJsonObject errors = answer.Json().object().value("errors").toObject();
                EXPECT_EQ(errors.size(), panel::kMaxUnknownKeyErrors);
                // The last key published is made.up.299. Finding it among the errors shows that
                // the older ones were dropped to make room, not the new ones turned away.
                EXPECT_TRUE(errors.contains(QStringLiteral("made.up.%1").arg(kMadeUpSets - 1)))
                    << "the newest is kept";
                EXPECT_EQ(answer.Json().object().value("status").toString(), "online");
            }},
        HostileCase{"MadeUpKeysThroughTheApi",
                    {},
                    [](PanelRig& rig) {
                        // Empties the record of messages seen so far, so that the check after the
                        // feed judges only what followed the request.
                        rig.Broker().Clear();
                        // The request is refused as a whole: the status is 413, the error names
                        // the count of 1000, and not even the first few keys may go out as
                        // settings.
                        const HttpAnswer answer =
                            rig.Send("POST", "/api/boxes/alpha/settings", MadeUpKeys(1000));
                        EXPECT_EQ(answer.status, 413);
                        EXPECT_TRUE(
                            answer.Json().object().value("error").toString().contains("1000 keys"));
                    },
                    "api_too_many_keys",
                    1,
                    [](PanelRig& rig) {
                        // A setting travels on a topic with "/set/" in it, as in the row above. An
                        // empty record passes too, since nothing sent is what is wanted.
                        for (const auto& message : rig.Broker().Messages()) {
                            EXPECT_EQ(message.topic.find("/set/"), std::string::npos)
                                << "nothing was sent";
                        }
                        AlphaAsItWas(rig);
                    }},
        Oversized("StatusTooLarge", "tolvik/alpha/status",
                  QByteArray(panel::kMaxStatusBytes + 1, 's'), "broker_status_size"),
        Oversized("InfoTooLarge", "tolvik/alpha/info",
                  R"({"name":")" + QByteArray(1024 * 1024, 'i') + R"("})", "broker_info_size"),
        Oversized("StateTooLarge", "tolvik/alpha/state/audio.mute",
                  QByteArray(panel::kMaxStateBytes + 1, 'v'), "broker_state_size"),
        Oversized("KeysTooLarge", "tolvik/alpha/keys",
                  "[" + QByteArray(panel::kMaxKeysBytes, ' ') + "]", "broker_keys_size"),
        Oversized("ErrorTooLarge", "tolvik/alpha/error",
                  R"({"topic":"tolvik/alpha/set/audio.mute","error":")" +
                      QByteArray(panel::kMaxErrorBytes, 'e') + R"("})",
                  "broker_error_size"),
        Oversized("PresetTooLarge", "tolvik-presets/huge",
                  R"({"audio.mute":")" + QByteArray(panel::kMaxPresetBytes, 'p') + R"("})",
                  "broker_preset_size"),
        HostileCase{"TooManyBoxes",
                    {QStringLiteral("--max-boxes"), QStringLiteral("3")},
                    [](PanelRig& rig) {
                        // alpha already takes one of the three places, so two of the five extra
                        // boxes fit and three are refused, the count this row waits for.
                        for (int i = 0; i < 5; ++i) {
                            Publish(rig, "tolvik/extra" + std::to_string(i) + "/status", "online");
                        }
                    },
                    "broker_too_many_boxes",
                    3,
                    [](PanelRig& rig) {
                        // The list stays at its limit of 3, and alpha must still be among them: a
                        // new box may not push out a known one.
                        EXPECT_EQ(rig.Get("/api/boxes").Json().array().size(), 3);
                        AlphaAsItWas(rig);
                    }},
        HostileCase{
            "StalledEventClient",
            {},
            [](PanelRig& rig) {
                // A page that never reads, with a small window: what the panel
                // sends it piles up in the panel.
                auto stalled = std::make_shared<QTcpSocket>();
                stalled->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
                ASSERT_TRUE(ConnectFrom(*stalled, rig.PanelPort(), QStringLiteral("127.0.0.7")));
                stalled->write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
                               "Bearer " +
                               kToken + "\r\n\r\n");
                ASSERT_TRUE(stalled->waitForBytesWritten(kHttpWaitMs));
                // A box whose every event is some 100 KB, changed until the
                // panel gives up on the page (bounded by the wait below).
                for (int key = 0; key < 100; ++key) {
                    // 100 keys of 1000 bytes each make up the 100 KB. After this, a change to a
                    // single key is enough to have the panel send an event of that size again.
                    Publish(rig, "tolvik/big/state/k" + std::to_string(key), QByteArray(1000, 'v'));
                }
                const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
                // The payload is the running number, so each publish differs from the one before
                // and is a real change. The loop ends with the first refusal counted, or at the
                // deadline, in which case the test fails on the count.
                for (int change = 0; rig.Refused("event_client_behind") < 1 &&
                                     std::chrono::steady_clock::now() < deadline;
                     ++change) {
                    Publish(rig, "tolvik/big/state/k0", QByteArray::number(change));
                }
                // Its connection was ended: reading now finds the end.
                while (stalled->state() == QAbstractSocket::ConnectedState &&
                       stalled->waitForReadyRead(kHttpWaitMs)) {
                    stalled->readAll();
                }
                EXPECT_NE(stalled->state(), QAbstractSocket::ConnectedState);
            },
            "event_client_behind",
            1,
            [](PanelRig& rig) {
                // A new page must get its stream and its "hello", so giving up on the stalled one
                // has not cost the others their events.
                EventReader fresh(rig.PanelPort(), kToken);
                EXPECT_EQ(fresh.Status(), 200);
                EXPECT_TRUE(
                    fresh.WaitFor([](const QJsonObject& e) { return e.value("type") == "hello"; },
                                  std::chrono::milliseconds(5000)));
                AlphaAsItWas(rig);
            }},
        HostileCase{"StalledConnections",
                    {},
                    [](PanelRig& rig) {
                        // Holds the connections open until the feed returns. They are kept by
                        // pointer because a QTcpSocket can be neither copied nor moved into a
                        // vector.
                        std::vector<std::unique_ptr<QTcpSocket>> held;
                        for (int i = 0; i < 64; ++i) {
                            held.push_back(std::make_unique<QTcpSocket>());
                            ASSERT_TRUE(ConnectFrom(*held.back(), rig.PanelPort(),
                                                    QStringLiteral("127.0.0.5")));
                        }
                        for (int i = 0; i < 3; ++i) {
                            const HttpAnswer refused =
                                Request(rig.PanelPort(), "GET", "/api/boxes", PanelRig::Bearer(),
                                        {}, QStringLiteral("127.0.0.5"));
                            EXPECT_EQ(refused.status, 503);
                        }
                        // The others are served meanwhile.
                        AlphaAsItWas(rig);
                    },
                    "connections_per_client",
                    3,
                    AlphaAsItWas},
        HostileCase{"ChunkedBody",
                    {},
                    [](PanelRig& rig) {
                        QTcpSocket socket;
                        ASSERT_TRUE(ConnectFrom(socket, rig.PanelPort()));
                        socket.write("PUT /api/presets/p HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Authorization: Bearer " +
                                     kToken + "\r\nTransfer-Encoding: chunked\r\n\r\n");
                        // The chunk's length is written in hexadecimal: 10000 is 65536 bytes, the
                        // same as 0x10000 below. With its 7 bytes of header and 2 of line end a
                        // chunk is 65545 bytes, and 256 of them come to just over 16 MiB. A
                        // chunked body announces no total, so the panel can only find out its size
                        // while reading.
                        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
                        const qint64 total = 256 * chunk.size(); // 16 MiB
                        qint64 sent = 0;
                        // There are two ways out before the total: the socket is seen to be
                        // disconnected, or a write no longer gets through. Either leaves sent
                        // below total, which is what the check after the loop asks for.
                        while (sent < total && socket.state() == QAbstractSocket::ConnectedState) {
                            socket.write(chunk);
                            if (!socket.waitForBytesWritten(kHttpWaitMs)) {
                                break;
                            }
                            sent += chunk.size();
                        }
                        EXPECT_LT(sent, total) << "the panel stopped reading and closed";
                    },
                    "request_size",
                    1,
                    AlphaAsItWas},
        HostileCase{"BodyOverItsLimit",
                    {},
                    [](PanelRig& rig) {
                        // Within what a request may be, over what its body may be.
                        const HttpAnswer answer =
                            Request(rig.PanelPort(), "PUT", "/api/presets/p", PanelRig::Bearer(),
                                    QByteArray(panel::kMaxBodyBytes + 1, ' '));
                        // Counted under the same reason as the chunked body, but here the client
                        // must also get a proper answer, not just a closed connection.
                        EXPECT_EQ(answer.status, 413);
                    },
                    "request_size",
                    1,
                    AlphaAsItWas},
        HostileCase{"WrongTokensInARow",
                    {},
                    [](PanelRig& rig) {
                        // An address of its own for the wrong tokens, so that the hold they bring
                        // about does not fall on the rig's own requests, which AlphaAsItWas needs
                        // answered afterwards.
                        const QString from = QStringLiteral("127.0.0.6");
                        const auto get = [&](const QByteArray& token) {
                            return Request(rig.PanelPort(), "GET", "/api/boxes",
                                           {{"Authorization", "Bearer " + token}}, {}, from);
                        };
                        // The tokens differ from try to try, so it is the number of failures that
                        // counts and not one token repeated. Ten of them get 401; the eleventh,
                        // and then the right token, get 429, which makes the two refusals of this
                        // row.
                        for (int i = 0; i < 10; ++i) {
                            EXPECT_EQ(get("wrong-token-" + QByteArray::number(i)).status, 401);
                        }
                        const HttpAnswer held = get("wrong-token-10");
                        EXPECT_EQ(held.status, 429);
                        // toInt gives 0 for a header that is absent or not a number, so this
                        // checks that it is there as well as that it asks for a wait.
                        EXPECT_GT(held.Header("Retry-After").toInt(), 0);
                        EXPECT_EQ(get(kToken).status, 429) << "even the right one, for now";
                    },
                    "token_rate",
                    2,
                    AlphaAsItWas},
        HostileCase{"ForeignHost",
                    {},
                    [](PanelRig& rig) {
                        // The token is the right one, so only the Host header can be the cause of
                        // the refusal. The request is written out by hand to be able to set that
                        // header.
                        const HttpAnswer answer =
                            Exchange(rig.PanelPort(), "GET /api/boxes HTTP/1.1\r\nHost: "
                                                      "evil.example\r\nAuthorization: Bearer " +
                                                          kToken + "\r\n\r\n");
                        EXPECT_EQ(answer.status, 421);
                        EXPECT_FALSE(answer.body.contains("alpha"));
                    },
                    "foreign_host",
                    1,
                    AlphaAsItWas}),
    test_support::RowName);

QByteArray MetricsOf(const PanelRig& rig) {
    return rig.Get("/metrics").body;
}

QJsonObject PanelState(const PanelRig& rig) {
    return rig.Get("/api/panel").Json().object();
}

// Waits until GET /api/panel says `broker`.
bool WaitForBroker(const PanelRig& rig, const QString& broker) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
    while (std::chrono::steady_clock::now() < deadline) {
        // An answer without a "broker" value reads as an empty string and so counts as not there
        // yet. At the deadline the result is false, and the caller's assertion ends the test.
        if (PanelState(rig).value("broker").toString() == broker) {
            return true;
        }
        // The panel notices the broker's loss or return on its own
        // schedule; look again shortly (bounded by the deadline above).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Goes through one outage in order: both boxes online, broker stopped, broker started again. Each
// step first waits for the panel itself to report the new state, and only then looks at the boxes,
// the metrics and the events, which would otherwise still show the state before.
TEST(PanelBroker, LostIsSaidAsSuchAndBackIsBack) {
    // Retained messages outlive the restart, as on a facility's broker.
    test_support::BrokerSetup setup;
    setup.persistence = true;
    PanelRig rig(setup);
    ASSERT_TRUE(rig.StartAgent("alpha"));
    ASSERT_TRUE(rig.StartAgent("beta"));
    ASSERT_FALSE(rig.StartPanel().isEmpty());
    ASSERT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    ASSERT_TRUE(WaitForBroker(rig, "connected"));
    EXPECT_TRUE(MetricsOf(rig).contains("tolvik_panel_broker_up 1\n"));
    // Opened before the broker is stopped and kept to the end, so that one and the same stream has
    // to carry both the loss and the return.
    EventReader events(rig.PanelPort(), kToken);
    ASSERT_EQ(events.Status(), 200);

    rig.StopBroker();
    ASSERT_TRUE(WaitForBroker(rig, "lost"));
    // The time in this answer is the reference for the rest of the outage: the event and each box
    // must give the very same value, not merely one close to it.
    const QJsonObject panel = PanelState(rig);
    const QDateTime since = QDateTime::fromString(panel.value("since").toString(), Qt::ISODate);
    EXPECT_TRUE(since.isValid()) << panel.value("since").toString().toStdString();
    EXPECT_FALSE(panel.value("version").toString().isEmpty());
    // (The stream may first carry the connection made just before.)
    const auto lost = events.WaitFor(
        [](const QJsonObject& e) {
            return e.value("type") == "broker" && e.value("broker") == "lost";
        },
        test_support::kMqttWait);
    // Must hold before the next line, which reads the event through the result.
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->value("since"), panel.value("since"));

    for (const QJsonValue& value : rig.Get("/api/boxes").Json().array()) {
        const QJsonObject box = value.toObject();
        EXPECT_EQ(box.value("status").toString(), "unknown");
        // mosquitto publishes its clients' wills as it shuts down, so the
        // agents' "offline" may have come just before the panel's loss.
        const QString last = box.value("last_status").toString();
        EXPECT_TRUE(last == "online" || last == "offline") << last.toStdString();
        EXPECT_EQ(box.value("broker_lost_at"), panel.value("since"));
        EXPECT_EQ(box.value("state").toObject().value("audio.mute").toString().toStdString(), "OFF")
            << "the states as of then: " << QJsonDocument(box).toJson().toStdString();
    }
    const QByteArray metrics = MetricsOf(rig);
    EXPECT_TRUE(metrics.contains("tolvik_panel_broker_up 0\n"));
    EXPECT_FALSE(metrics.contains("tolvik_box_up")) << "no alarm per box for one outage";
    // The text stops after the status, so the check holds whatever labels may follow it.
    EXPECT_TRUE(metrics.contains("tolvik_box_info{name=\"alpha\",status=\"unknown\""));

    ASSERT_TRUE(rig.StartBroker());
    ASSERT_TRUE(WaitForBroker(rig, "connected"));
    // The panel being connected again does not yet mean that it has heard of both boxes, so their
    // return is waited for separately.
    EXPECT_EQ(rig.WaitForBoxes(2, Online).size(), 2);
    for (const QJsonValue& value : rig.Get("/api/boxes").Json().array()) {
        // The field was there for each box during the outage, next to the status "unknown". With a
        // live status back it has to be gone.
        EXPECT_FALSE(value.toObject().contains("last_status"));
    }
    const QByteArray back = MetricsOf(rig);
    EXPECT_TRUE(back.contains("tolvik_panel_broker_up 1\n"));
    // The line end is part of the match, so the value has to be exactly 1.
    EXPECT_TRUE(back.contains("tolvik_box_up{name=\"alpha\"} 1\n")) << back.toStdString();
    EXPECT_TRUE(events.WaitFor(
        [](const QJsonObject& e) {
            return e.value("type") == "broker" && e.value("broker") == "connected";
        },
        test_support::kMqttWait));
}

} // namespace
