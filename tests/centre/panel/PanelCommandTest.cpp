// `tessivar panel` as a user starts it: its usage errors, a token file open
// to every user, the address it prints with a token it made, a port that is
// taken, and its end on SIGTERM.
#include "CaseNames.h"
#include "PanelRig.h"

#include "ProcessRun.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using panel::test::PanelRig;
using panel::test::ProgramEnvironment;

// Hands the started process to FinishRun with kProcessWaitMs as the wait. This fits runs that end
// by themselves, as refusals do; a panel meant to stay up is started through PanelRig instead.
test_support::ProcessRun RunPanel(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment());
    process.start(QStringLiteral(TESSIVAR_PROGRAM),
                  QStringList{QStringLiteral("panel")} + arguments);
    return test_support::FinishRun(process, panel::test::kProcessWaitMs);
}

// A command line the panel must refuse. The arguments come after the word `panel`, and the message
// is only a part of what standard error must hold, so a row can leave out the rest of the wording.
struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* message;
};
using test_support::PrintTo; // rows print as their names

class PanelUsage : public testing::TestWithParam<UsageCase> {};

// Exit code 2 stands for a command line that is wrong in itself; the tests below expect 1 where
// the arguments are well formed but the panel cannot start with them.
TEST_P(PanelUsage, IsRefusedWithExitTwo) {
    const auto run = RunPanel(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    ASSERT_EQ(run.ErrLines().size(), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("tessivar panel: ")));
    EXPECT_TRUE(run.err.contains(QLatin1String(GetParam().message))) << run.err.toStdString();
}

// Except for the two rows about the broker, each row gives a usable --broker, so that the refusal
// comes from the argument under test. In BadBroker, 99999 lies above 65535, the highest TCP port.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, PanelUsage,
    testing::Values(
        UsageCase{"NoBroker", {}, "--broker HOST[:PORT] is required"},
        UsageCase{"BadBroker", {"--broker", "host:99999"}, "--broker takes"},
        UsageCase{"ListenWithoutPort",
                  {"--broker", "localhost", "--listen", "127.0.0.1"},
                  "--listen takes ADDR:PORT"},
        UsageCase{"ListenOnAName",
                  {"--broker", "localhost", "--listen", "example.com:80"},
                  "--listen takes ADDR:PORT"},
        UsageCase{"ExtraArgument", {"--broker", "localhost", "now"}, "unexpected argument"},
        UsageCase{"NoBoxes",
                  {"--broker", "localhost", "--max-boxes", "0"},
                  "--max-boxes takes a number of at least 1"},
        UsageCase{"BoxesNotANumber",
                  {"--broker", "localhost", "--max-boxes", "many"},
                  "--max-boxes takes a number"},
        UsageCase{"PublicUrlNotHttp",
                  {"--broker", "localhost", "--public-url", "ftp://panel.example"},
                  "--public-url takes an http:// or https:// address"},
        UsageCase{"PublicUrlWithoutHost",
                  {"--broker", "localhost", "--public-url", "https://"},
                  "--public-url takes"},
        UsageCase{"PublicUrlWithAUser",
                  {"--broker", "localhost", "--public-url", "https://u:p@panel.example"},
                  "--public-url takes"}),
    test_support::RowName);

TEST(PanelCommand, RefusesATokenFileOpenToEveryUser) {
    test_support::TempFolder folder;
    const auto file = folder.Write("token", "0123456789abcdef0123\n");
    ::chmod(file.c_str(), 0644);
    // Without --broker the run would end as a usage error, with exit code 2 instead of 1.
    const auto run =
        RunPanel({QStringLiteral("--broker"), QStringLiteral("127.0.0.1:1"),
                  QStringLiteral("--token-file"), QString::fromStdString(file.string())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("is open to every user; chmod o-rwx it first")))
        << run.err.toStdString();
    // The message may name the file but must not repeat the token in it.
    EXPECT_FALSE(run.err.contains(QLatin1String("0123456789abcdef0123")));
}

TEST(PanelCommand, PrintsTheAddressWithTheTokenItMadeAndStopsOnSigterm) {
    PanelRig rig;
    const QString address = rig.StartPanel({QStringLiteral("--no-token-file")});
    // The port is put in for %1, and the anchors allow nothing around the address. The token is 64
    // hex digits, which is 32 bytes.
    const QRegularExpression form(
        QStringLiteral("^http://127\\.0\\.0\\.1:%1/\\?token=([0-9a-f]{64})$").arg(rig.PanelPort()));
    const auto match = form.match(address);
    ASSERT_TRUE(match.hasMatch()) << address.toStdString();
    const QByteArray token = match.captured(1).toLatin1();

    // The empty header list leaves the token in the address as the only credential.
    EXPECT_EQ(rig.Get("/?token=" + token, {}).status, 303);
    EXPECT_EQ(rig.Get("/api/boxes", {{"Authorization", "Bearer " + token}}).status, 200);
    // Called without headers, Get sends the rig's own token, which this panel does not accept
    // because it made its own.
    EXPECT_EQ(rig.Get("/api/boxes").status, 401) << "another token is refused";
    EXPECT_EQ(rig.Panel().Terminate(), 0);
}

TEST(PanelCommand, FailsWhenItsPortIsTaken) {
    PanelRig rig;
    ASSERT_FALSE(rig.StartPanel().isEmpty());
    // Mode 0600 gets the run past the token file check, which also exits with 1, so that the port
    // is what fails.
    test_support::TempFolder folder;
    const auto file = folder.Write("token", "0123456789abcdef0123\n");
    ::chmod(file.c_str(), 0600);
    const auto run =
        RunPanel({QStringLiteral("--broker"), QString::fromStdString(rig.BrokerAddress()),
                  QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(rig.PanelPort()),
                  QStringLiteral("--token-file"), QString::fromStdString(file.string())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(rig.PanelPort())))
        << run.err.toStdString();
}

// A facility of 80 boxes holds some 2,000 retained messages; the broker
// sends them all when the panel subscribes, more than it queues for one
// client by default.
TEST(PanelCommand, TakesTheWholeRetainedPictureOfALargeFacility) {
    PanelRig rig;
    constexpr int kBoxes = 80;
    constexpr int kSettings = 24;
    // Each box has one status and 24 settings, so 80 * 25 = 2,000 messages. They are published
    // retained and before the panel starts, so it learns them from what the broker kept.
    for (int box = 0; box < kBoxes; ++box) {
        const std::string root = "tolvik/box" + std::to_string(box) + "/";
        ASSERT_TRUE(rig.Broker().Publish(root + "status", "online", true));
        for (int key = 0; key < kSettings; ++key) {
            ASSERT_TRUE(rig.Broker().Publish(root + "state/key" + std::to_string(key),
                                             std::to_string(key), true));
        }
    }
    ASSERT_FALSE(rig.StartPanel().isEmpty());
    const QJsonArray boxes = rig.WaitForBoxes(kBoxes, [](const QJsonObject& box) {
        return box.value("state").toObject().size() == kSettings;
    });
    EXPECT_EQ(boxes.size(), kBoxes);
    // Counted from the list returned, so that a box lacking even one of its 24 keys shows as a
    // total below 80.
    qsizetype complete = 0;
    for (const QJsonValue& box : boxes) {
        complete += box.toObject().value("state").toObject().size() == kSettings ? 1 : 0;
    }
    EXPECT_EQ(complete, kBoxes);
}

} // namespace
