// palvorn station run as the production line runs it, on simulated loaders
// that arrive, fail, are unplugged and come back: one stdout line and one
// log line per unit, a unit done until it is unplugged, Ctrl+C once to let
// the updates finish and twice to stop them, busy loaders, and a log that
// cannot be written.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "PalvornProcess.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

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
    void Interrupt() { ::kill(static_cast<pid_t>(m_process.processId()), SIGINT); }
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
    EXPECT_EQ(lines.last(), QStringLiteral("5 units: 3 PASS, 2 Fail"));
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
                                     "1 units: 0 PASS, 1 Fail\n");
}

TEST(Station, CtrlCWithNothingRunningEndsAtOnce) {
    QTemporaryDir folder;
    StationProcess station({QStringLiteral("--simulate=latency-ms=0,erase-ms=0")}, folder.path());
    ASSERT_TRUE(station.WaitForLines(1));
    station.Interrupt();
    const ProcessRun run = station.End();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(), "sim:/dev/hidraw-isp SIM0001 PASS\n1 units: 1 PASS, 0 Fail\n");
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
    EXPECT_EQ(second.End().out, QStringLiteral("0 units: 0 PASS, 0 Fail\n"));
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

} // namespace
