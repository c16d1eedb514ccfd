// palvorn station run as the production line runs it, on simulated loaders
// that arrive, fail, are unplugged and come back: one stdout line and one
// log line per unit, a unit done until it is unplugged, Ctrl+C, SIGTERM and
// hang-ups, busy loaders taken once they are free, loaders that cannot be
// locked, and a log that cannot be written or fills up.

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "CaseNames.h"
#include "PalvornProcess.h"
#include "SmallFilesystem.h"
#include "TempFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using test_support::PrintTo;
using updater::test::Palvorn;
using updater::test::ProcessRun;
using updater::test::RunEnvironment;

const QString kImage = QStringLiteral(IMAGE_FIXTURES) + "/b105.bin";
// The longest any wait for a station's line may take before the test fails.
constexpr int kLineTimeoutMs = 30000;

// A station running as a program of its own.
class StationProcess {
public:
    StationProcess(const QStringList& arguments, const QString& runtimeFolder) {
        m_process.setProcessEnvironment(RunEnvironment(runtimeFolder));
        m_process.start(QStringLiteral(PALVORN_PROGRAM),
                        QStringList{QStringLiteral("station"), kImage} + arguments);
    }
    ~StationProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until stdout holds `lines` lines; false when it does not in time.
    bool WaitForLines(int lines) {
        return WaitFor(QProcess::StandardOutput,
                       [&] { return m_out.count(QLatin1Char('\n')) >= lines; });
    }
    // Waits until stderr holds `text`.
    bool WaitForErr(const QString& text) {
        return WaitFor(QProcess::StandardError, [&] { return m_err.contains(text); });
    }
    void Interrupt() { Signal(SIGINT); }
    void Signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    ProcessRun End() {
        ProcessRun run = test_support::FinishRun(m_process, kLineTimeoutMs);
        run.out.prepend(m_out);
        run.err.prepend(m_err);
        return run;
    }

private:
    // Waits for news on `channel` (the one waitForReadyRead watches) until
    // `done` holds.
    template <class Done> bool WaitFor(QProcess::ProcessChannel channel, Done done) {
        m_process.setReadChannel(channel);
        for (;;) {
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            m_err += QString::fromUtf8(m_process.readAllStandardError());
            if (done()) {
                return true;
            }
            if (!m_process.waitForReadyRead(kLineTimeoutMs)) {
                return false;
            }
        }
    }

    QProcess m_process;
    QString m_out;
    QString m_err;
};

std::vector<QJsonObject> LogLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            EXPECT_TRUE(document.isObject()) << line.toStdString();
            lines.push_back(document.object());
        }
    }
    return lines;
}

QString Text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

QString Sha256Of(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// A shift: loader 1 is there from the start, 2 arrives later, 3 is unplugged
// in the middle of its update and comes back, 4 is a chip config.ini does
// not know. Every unit is flashed once, but 3 twice; the units stay done
// while they stay plugged in.
TEST(Station, FlashesAShiftAndLogsEveryUnit) {
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("units.jsonl"));
    StationProcess station({QStringLiteral("--simulate=count=4,latency-ms=0,erase-ms=0,"
                                           "2:arrive-ms=300,3:fault=replug@5,3:replug-ms=100,"
                                           "4:device-id=0x12345678"),
                            QStringLiteral("--log"), log},
                           folder.path());
    ASSERT_TRUE(station.WaitForLines(5));
    station.Interrupt();
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("4 units, 5 runs: 3 PASS, 2 Fail"));
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0001 PASS")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0002 PASS")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0003 Fail: The ISP device was unplugged.")).size(),
              1);
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0003 PASS")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0004 Fail: Unknown chip")).size(), 1);

    const auto logged = LogLines(log);
    ASSERT_EQ(logged.size(), 5u);
    int passed = 0;
    for (const QJsonObject& line : logged) {
        EXPECT_FALSE(Text(line, "time").isEmpty());
        EXPECT_TRUE(Text(line, "time").endsWith(QLatin1Char('Z')));
        EXPECT_TRUE(Text(line, "node").startsWith(QStringLiteral("sim:/dev/hidraw-isp")));
        EXPECT_TRUE(Text(line, "serial").startsWith(QStringLiteral("SIM000")));
        EXPECT_EQ(Text(line, "image"), kImage);
        EXPECT_EQ(Text(line, "image_checksum"), QStringLiteral("0x1109"));
        EXPECT_EQ(Text(line, "image_sha256"), Sha256Of(kImage));
        EXPECT_FALSE(line.contains(QStringLiteral("stopped")));
        EXPECT_TRUE(line.value(QStringLiteral("seconds")).isDouble());
        const bool pass = Text(line, "result") == QStringLiteral("PASS");
        passed += pass ? 1 : 0;
        EXPECT_EQ(line.contains(QStringLiteral("reason")), !pass);
        if (Text(line, "serial") != QStringLiteral("SIM0004")) {
            EXPECT_EQ(Text(line, "device_id"), QStringLiteral("0x10012140"));
        }
    }
    EXPECT_EQ(passed, 3);
}

// The result objects as flash --all --json prints them, by serial, without
// the time each run took.
std::map<QString, QJsonObject> ResultsBySerial(const QString& out) {
    std::map<QString, QJsonObject> results;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        QJsonObject object = document.object();
        EXPECT_TRUE(object.take(QStringLiteral("seconds")).isDouble()) << line.toStdString();
        results[Text(object, "serial")] = object;
    }
    return results;
}

// With --json stdout carries the lines of flash --all --json, the totals go
// to stderr, and a simulated fault that never fired is named there.
TEST(Station, JsonStreamsTheLinesOfFlashAll) {
    const QString simulate = QStringLiteral("--simulate=count=2,latency-ms=0,erase-ms=0,"
                                            "1:fault=silent@9001,2:fault=unplug@5");
    QTemporaryDir folder;
    StationProcess station({simulate, QStringLiteral("--json")}, folder.path());
    ASSERT_TRUE(station.WaitForLines(2));
    station.Interrupt();
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const auto results = ResultsBySerial(run.out);
    ASSERT_EQ(results.size(), 2u) << run.out.toStdString();
    EXPECT_EQ(Text(results.at(QStringLiteral("SIM0001")), "result"), QStringLiteral("PASS"));
    EXPECT_EQ(Text(results.at(QStringLiteral("SIM0002")), "result"), QStringLiteral("Fail"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("2 units, 2 runs: 1 PASS, 1 Fail")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral(
        "palvorn station: simulated faults that never fired on sim:/dev/hidraw-isp1: "
        "silent@9001")))
        << run.err.toStdString();

    const ProcessRun flash = Palvorn({QStringLiteral("flash"), kImage, QStringLiteral("--all"),
                                      QStringLiteral("--json"), simulate});
    EXPECT_EQ(flash.exitCode, 1) << flash.err.toStdString();
    EXPECT_EQ(ResultsBySerial(flash.out), results);
}

TEST(Station, FirstCtrlCLetsTheUpdateFinishSecondStopsIt) {
    QTemporaryDir folder;
    StationProcess station(
        {QStringLiteral("--simulate=latency-ms=0,erase-ms=60000"), QStringLiteral("-v")},
        folder.path());
    // The first data packet is out: the chip erases for a minute.
    ASSERT_TRUE(station.WaitForErr(QStringLiteral("Start address:")));
    station.Interrupt();
    ASSERT_TRUE(station.WaitForErr(QStringLiteral("stopping after the 1 updates running")));
    station.Interrupt();
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("stopping the running updates")));
    EXPECT_EQ(run.out.toStdString(), "sim:/dev/hidraw-isp SIM0001 Fail: The update was stopped "
                                     "because the device was let go.\n"
                                     "1 units, 1 runs: 0 PASS, 1 Fail (1 stopped)\n");
}

TEST(Station, CtrlCWithNothingRunningEndsAtOnce) {
    QTemporaryDir folder;
    StationProcess station({QStringLiteral("--simulate=latency-ms=0,erase-ms=0")}, folder.path());
    ASSERT_TRUE(station.WaitForLines(1));
    station.Interrupt();
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(),
              "sim:/dev/hidraw-isp SIM0001 PASS\n1 units, 1 runs: 1 PASS, 0 Fail\n");
}

TEST(Station, ASecondStationFindsTheLoadersBusy) {
    QTemporaryDir folder;
    const QString loaders = QStringLiteral("--simulate=count=2,latency-ms=0,erase-ms=0");
    StationProcess first({loaders}, folder.path());
    ASSERT_TRUE(first.WaitForLines(2));
    StationProcess second({loaders}, folder.path());
    ASSERT_TRUE(second.WaitForErr(QStringLiteral("hidraw-isp2 is busy")));
    EXPECT_TRUE(second.WaitForErr(QStringLiteral(
        "palvorn station: the loader at sim:/dev/hidraw-isp1 is busy: another palvorn run is "
        "using it")));
    second.Interrupt();
    first.Interrupt();
    EXPECT_EQ(second.End().out, QStringLiteral("0 units, 0 runs: 0 PASS, 0 Fail\n"));
    EXPECT_EQ(first.End().exitCode, 0);
}

TEST(Station, FlashWhileAStationHoldsTheLoaderFailsBusy) {
    QTemporaryDir folder;
    const QString loader = QStringLiteral("--simulate=latency-ms=0,erase-ms=0");
    StationProcess station({loader}, folder.path());
    ASSERT_TRUE(station.WaitForLines(1));
    QProcess flash;
    flash.setProcessEnvironment(RunEnvironment(folder.path()));
    flash.start(QStringLiteral(PALVORN_PROGRAM),
                {QStringLiteral("flash"), kImage, loader, QStringLiteral("--json")});
    const ProcessRun run = test_support::FinishRun(flash, kLineTimeoutMs);
    station.Interrupt();
    station.End();
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(Text(result, "result"), QStringLiteral("Fail"));
    EXPECT_TRUE(Text(result, "reason").contains(QStringLiteral("is busy")));
}

TEST(Station, ALogThatCannotBeWrittenIsRefusedBeforeAnythingIsFlashed) {
    QTemporaryDir folder;
    const ProcessRun run =
        Palvorn({QStringLiteral("station"), kImage, QStringLiteral("--simulate"),
                 QStringLiteral("--log"), folder.filePath(QStringLiteral("no/such/folder.jsonl"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("palvorn station: cannot write the log ")))
        << run.err.toStdString();
}

// How a station ends while a unit is being flashed: the signals in order,
// each sent once the station has taken the one before.
struct EndingCase {
    const char* name;
    std::vector<int> sent;
    bool stopped; // the operator stopped the update; otherwise it finishes
};

class StationEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(StationEnding, LetsTheUpdateFinishUnlessCtrlCComesAfterAnotherRequest) {
    const EndingCase& row = GetParam();
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("units.jsonl"));
    // A unit that finishes has 3 s of erase left when the signals come, one
    // that is stopped would erase for a minute.
    const QString erase = row.stopped ? QStringLiteral("60000") : QStringLiteral("3000");
    StationProcess station({QStringLiteral("--simulate=latency-ms=0,erase-ms=") + erase,
                            QStringLiteral("-v"), QStringLiteral("--log"), log},
                           folder.path());
    ASSERT_TRUE(station.WaitForErr(QStringLiteral("Start address:")));
    int answers = 0; // stderr lines that say the station took a request
    for (const int number : row.sent) {
        station.Signal(number);
        const QString answer =
            answers == 0 && number == SIGHUP
                ? QStringLiteral("hung up: stopping after the 1 updates running")
            : answers == 0 ? QStringLiteral("stopping after the 1 updates running; Ctrl+C again")
            : number == SIGINT ? QStringLiteral("stopping the running updates")
                               : QString();
        if (!answer.isEmpty()) {
            ASSERT_TRUE(station.WaitForErr(answer));
            answers += 1;
        }
    }
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, row.stopped ? 1 : 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              row.stopped ? "sim:/dev/hidraw-isp SIM0001 Fail: The update was stopped because "
                            "the device was let go.\n1 units, 1 runs: 0 PASS, 1 Fail (1 stopped)\n"
                          : "sim:/dev/hidraw-isp SIM0001 PASS\n1 units, 1 runs: 1 PASS, 0 Fail\n");
    const auto logged = LogLines(log);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(Text(logged[0], "result"), row.stopped ? "Fail" : "PASS");
    EXPECT_EQ(logged[0].value(QStringLiteral("stopped")).toBool(), row.stopped);
    EXPECT_EQ(logged[0].contains(QStringLiteral("stopped")), row.stopped);
}

INSTANTIATE_TEST_SUITE_P(Signals, StationEnding,
                         ::testing::Values(EndingCase{"HangUp", {SIGHUP}, false},
                                           EndingCase{"HangUpTwice", {SIGHUP, SIGHUP}, false},
                                           EndingCase{"Terminate", {SIGTERM}, false},
                                           EndingCase{"CtrlCTwice", {SIGINT, SIGINT}, true},
                                           EndingCase{"HangUpThenCtrlC", {SIGHUP, SIGINT}, true}),
                         test_support::RowName);

TEST(Station, TakesBusyLoadersOnceTheOtherStationLetsThemGo) {
    QTemporaryDir folder;
    const QString loaders = QStringLiteral("--simulate=count=2,latency-ms=0,erase-ms=0");
    StationProcess first({loaders}, folder.path());
    ASSERT_TRUE(first.WaitForLines(2));
    StationProcess second({loaders}, folder.path());
    ASSERT_TRUE(second.WaitForErr(QStringLiteral("hidraw-isp1 is busy")));
    ASSERT_TRUE(second.WaitForErr(QStringLiteral("hidraw-isp2 is busy")));
    first.Interrupt();
    EXPECT_EQ(first.End().exitCode, 0);
    ASSERT_TRUE(second.WaitForLines(2));
    second.Interrupt();
    const ProcessRun run = second.End();
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.OutLines();
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0001 PASS")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("SIM0002 PASS")).size(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("2 units, 2 runs: 2 PASS, 0 Fail"));
}

// Something planted where the simulated loader's lock file goes, so its
// lock cannot be taken: the loader is left alone unless --no-lock says to go
// on without.
struct UnlockableCase {
    const char* name;
    QStringList arguments; // after the image
    bool station;
    int exitCode;
    const char* out;
};

class UnlockableLoader : public ::testing::TestWithParam<UnlockableCase> {};

TEST_P(UnlockableLoader, IsFlashedOnlyWithNoLock) {
    const UnlockableCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(
        QDir(folder.path()).mkdir(QStringLiteral("palvorn-sim%3A%2Fdev%2Fhidraw-isp.lock")));
    const QString loader = QStringLiteral("--simulate=latency-ms=0,erase-ms=0");
    const bool unlocked = row.arguments.contains(QStringLiteral("--no-lock"));
    ProcessRun run;
    if (row.station) {
        StationProcess station(QStringList{loader} + row.arguments, folder.path());
        ASSERT_TRUE(unlocked ? station.WaitForLines(1)
                             : station.WaitForErr(QStringLiteral("--no-lock takes it")));
        station.Interrupt();
        run = station.End();
    } else {
        QProcess flash;
        flash.setProcessEnvironment(RunEnvironment(folder.path()));
        flash.start(QStringLiteral(PALVORN_PROGRAM),
                    QStringList{QStringLiteral("flash"), kImage, loader} + row.arguments);
        run = test_support::FinishRun(flash, kLineTimeoutMs);
    }
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), row.out);
    EXPECT_EQ(
        run.err.contains(QStringLiteral(
            "The loader at sim:/dev/hidraw-isp cannot be locked against other palvorn runs (")),
        !unlocked)
        << run.err.toStdString();
    EXPECT_EQ(
        run.err.contains(QStringLiteral("palvorn-sim%3A%2Fdev%2Fhidraw-isp.lock: Is a directory")),
        !unlocked);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnlockableLoader,
    ::testing::Values(
        UnlockableCase{"Flash", {}, false, 1, "Fail\n"},
        UnlockableCase{"FlashNoLock", {QStringLiteral("--no-lock")}, false, 0, "PASS\n"},
        UnlockableCase{"Station", {}, true, 0, "0 units, 0 runs: 0 PASS, 0 Fail\n"},
        UnlockableCase{"StationNoLock",
                       {QStringLiteral("--no-lock")},
                       true,
                       0,
                       "sim:/dev/hidraw-isp SIM0001 PASS\n1 units, 1 runs: 1 PASS, 0 Fail\n"}),
    test_support::RowName);

// The log on a real filesystem of a few pages that fills up.
class StationOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.Problem().empty()) {
            GTEST_SKIP() << disk.Problem();
        }
    }

    test_support::SmallFilesystem disk{4};
    const QString log = QString::fromStdString((disk.Path() / "units.jsonl").string());
    QTemporaryDir folder;
};

TEST_F(StationOnASmallDisk, ALogWithoutRoomForALineIsRefusedBeforeAnythingIsFlashed) {
    disk.FillUpTo(0);
    StationProcess station(
        {QStringLiteral("--simulate=latency-ms=0,erase-ms=0"), QStringLiteral("--log"), log},
        folder.path());
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(run.err.toStdString(), "palvorn station: cannot write the log " + log.toStdString() +
                                         ": no room for another line: No space left on device\n");
}

// The log has room for one line of this image's long path and half of the
// next: the first unit's line goes in, the next is cut off again, and the
// station ends on its own once the running units have finished.
TEST_F(StationOnASmallDisk, ALogThatFillsUpEndsTheStationWithWholeLinesOnly) {
    // An image path of some 2000 bytes makes each line about 2300.
    test_support::TempFolder images;
    std::filesystem::path deep = images.Path();
    for (char c = 'a'; c < 'i'; ++c) {
        deep /= std::string(250, c);
    }
    std::filesystem::create_directories(deep);
    const auto image = deep / "b105.bin";
    std::filesystem::copy_file(kImage.toStdString(), image);
    // Lines from earlier runs fill one page but for 10 bytes; one page is
    // left free.
    const std::string earlier = "{\"earlier\":\"" + std::string(4096 - 10 - 15, 'e') + "\"}\n";
    ASSERT_EQ(earlier.size(), 4096u - 10);
    test_support::WriteBytes(disk.Path() / "units.jsonl", earlier);
    disk.FillUpTo(1);

    QProcess process;
    process.setProcessEnvironment(RunEnvironment(folder.path()));
    process.start(QStringLiteral(PALVORN_PROGRAM),
                  {QStringLiteral("station"), QString::fromStdString(image.string()),
                   QStringLiteral("--simulate=count=3,latency-ms=0,erase-ms=0"),
                   QStringLiteral("--log"), log});
    const ProcessRun run = test_support::FinishRun(process, kLineTimeoutMs);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList lines = run.OutLines();
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    for (const QString& unit : lines.mid(0, 3)) {
        EXPECT_TRUE(unit.startsWith(QStringLiteral("sim:/dev/hidraw-isp")) &&
                    unit.endsWith(QStringLiteral(" PASS")))
            << unit.toStdString();
    }
    EXPECT_EQ(lines.last(), QStringLiteral("3 units, 3 runs: 3 PASS, 0 Fail"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("palvorn station: ERROR: the log ") + log +
                                 QStringLiteral(" cannot take another line (the disk took only ")))
        << run.err.toStdString();
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("palvorn station: ERROR: 2 results are not in the log")))
        << run.err.toStdString();

    const std::string text = test_support::ReadBytes(disk.Path() / "units.jsonl");
    ASSERT_TRUE(text.starts_with(earlier));
    ASSERT_TRUE(text.ends_with('\n'));
    const auto logged = LogLines(log);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(Text(logged[1], "result"), QStringLiteral("PASS"));
    EXPECT_EQ(Text(logged[1], "image"), QString::fromStdString(image.string()));
}

} // namespace
