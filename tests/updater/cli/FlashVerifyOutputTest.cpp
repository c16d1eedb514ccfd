// What palvorn flash and verify print, run as a user runs them on the
// simulated loaders: a result line as soon as its loader ends, one JSON
// result for a run that fails before any loader, the hint for an option's
// value given after a space, one dump file per loader with --all, and a
// simulated chip kept in a flash file from one run to the next.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "CaseNames.h"
#include "PalvornProcess.h"

#include <gtest/gtest.h>

namespace {

using test_support::PrintTo;
using updater::test::Palvorn;
using updater::test::ProcessRun;

const QString kFixtures = QStringLiteral(IMAGE_FIXTURES);
const QString kImage = kFixtures + "/b105.bin";
const QString kFast = QStringLiteral("--simulate=latency-ms=0,erase-ms=0");

QJsonObject OnlyObject(const QString& out) {
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1) << out.toStdString();
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines[0].toUtf8()).object();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct EarlyCase {
    const char* name;
    QStringList arguments; // the command first
    int exitCode;
    const char* reason; // the start of the result's reason
};

class EarlyFailure : public ::testing::TestWithParam<EarlyCase> {};

TEST_P(EarlyFailure, WithJsonIsOneResultObjectWithoutALoader) {
    const ProcessRun run = Palvorn(GetParam().arguments + QStringList{QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    const QJsonObject object = OnlyObject(run.out);
    EXPECT_EQ(object.value(QStringLiteral("event")).toString(), QStringLiteral("result"));
    EXPECT_EQ(object.value(QStringLiteral("result")).toString(), QStringLiteral("Fail"));
    const QString reason = object.value(QStringLiteral("reason")).toString();
    EXPECT_TRUE(reason.startsWith(QString::fromUtf8(GetParam().reason))) << reason.toStdString();
    EXPECT_EQ(object.value(QStringLiteral("image")).toString(), GetParam().arguments[1]);
    EXPECT_FALSE(object.contains(QStringLiteral("node")));
    // The same reason on stderr, for the human.
    EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, EarlyFailure,
    ::testing::Values(
        EarlyCase{"MissingImage",
                  {QStringLiteral("flash"), QStringLiteral("/no/such/code.bin"), kFast},
                  1,
                  "The image /no/such/code.bin does not exist."},
        EarlyCase{"ImageTooBig",
                  {QStringLiteral("flash"), kFixtures + "/b131073.bin", kFast},
                  1,
                  "File size is too big"},
        EarlyCase{"NoLoader",
                  {QStringLiteral("verify"), kImage, QStringLiteral("--simulate=count=0")},
                  1,
                  "No ISP device found"},
        EarlyCase{"SeveralLoadersNoneChosen",
                  {QStringLiteral("verify"), kImage, QStringLiteral("--simulate=count=2")},
                  2,
                  "2 ISP loaders are present"},
        EarlyCase{"WaitRanOut",
                  {QStringLiteral("flash"), kImage, QStringLiteral("--simulate=arrive-ms=60000"),
                   QStringLiteral("--wait=0")},
                  3,
                  "no ISP loader appeared within 0 s"},
        EarlyCase{"BadSimulatorSettings",
                  {QStringLiteral("flash"), kImage, QStringLiteral("--simulate=fault=loud@3")},
                  2,
                  "bad simulator setting"}),
    test_support::RowName);

class ResultAsSoonAsKnown : public ::testing::TestWithParam<bool> {};

// The second loader's erase outlasts the 20 s reply time-out, so it cannot
// end before the first loader's result has long been printed.
TEST_P(ResultAsSoonAsKnown, ComesBeforeTheSlowestLoaderEnds) {
    QTemporaryDir runtime;
    QProcess process;
    process.setProcessEnvironment(updater::test::RunEnvironment(runtime.path()));
    QStringList arguments{QStringLiteral("flash"), kImage, QStringLiteral("--all"),
                          QStringLiteral("--simulate=count=2,latency-ms=0,erase-ms=0,"
                                         "2:erase-ms=600000")};
    if (GetParam()) {
        arguments << QStringLiteral("--json");
    }
    process.start(QStringLiteral(PALVORN_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForStarted());
    while (!process.canReadLine() && process.waitForReadyRead(15000)) {
    }
    const QString first = QString::fromUtf8(process.readLine()).trimmed();
    EXPECT_EQ(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished();
    if (GetParam()) {
        const QJsonObject object = QJsonDocument::fromJson(first.toUtf8()).object();
        EXPECT_EQ(object.value(QStringLiteral("node")).toString(),
                  QStringLiteral("sim:/dev/hidraw-isp1"));
        EXPECT_EQ(object.value(QStringLiteral("result")).toString(), QStringLiteral("PASS"));
    } else {
        EXPECT_EQ(first, QStringLiteral("sim:/dev/hidraw-isp1 SIM0001 PASS"));
    }
}

INSTANTIATE_TEST_SUITE_P(TextAndJson, ResultAsSoonAsKnown, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Json" : "Text"; });

struct HintCase {
    const char* name;
    QStringList arguments; // after "flash"
    const char* err;
};

class ValueAfterASpace : public ::testing::TestWithParam<HintCase> {};

TEST_P(ValueAfterASpace, IsRefusedWithAHint) {
    const ProcessRun run = Palvorn(QStringList{QStringLiteral("flash")} + GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.toStdString(), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    BadUsage, ValueAfterASpace,
    ::testing::Values(
        HintCase{"Wait",
                 {QStringLiteral("--wait"), QStringLiteral("2"), kImage, kFast},
                 "palvorn flash: give exactly one FILE (did you mean --wait=2?); see palvorn "
                 "flash --help\n"},
        HintCase{"Json",
                 {kImage, QStringLiteral("--json"), QStringLiteral("progress"), kFast},
                 "palvorn flash: give exactly one FILE (did you mean --json=progress?); see "
                 "palvorn flash --help\n"},
        HintCase{"TwoFilesNoHint",
                 {kImage, kImage, kFast},
                 "palvorn flash: give exactly one FILE; see palvorn flash --help\n"}),
    test_support::RowName);

TEST(DumpFlash, WithAllWritesOneFilePerLoader) {
    QTemporaryDir scratch;
    const QString image = kFixtures + "/b131072.bin";
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), image, QStringLiteral("--all"),
                 QStringLiteral("--simulate=count=3,latency-ms=0,erase-ms=0,2:fault=checksum@21"),
                 QStringLiteral("--dump-flash"), scratch.filePath(QStringLiteral("chip.bin"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray expected = ReadAll(image);
    for (const char* name : {"chip-1.bin", "chip-2.bin", "chip-3.bin"}) {
        EXPECT_TRUE(ReadAll(scratch.filePath(QLatin1String(name))) == expected) << name;
    }
    EXPECT_FALSE(QFile::exists(scratch.filePath(QStringLiteral("chip.bin"))));
}

// An image of 1000 bytes whose neighbours differ, and a copy with two bytes
// of different blocks swapped: the same sum, other bytes.
struct TwoImages {
    QString written;
    QString swapped;
};

TwoImages MakeTwoImages(const QTemporaryDir& folder) {
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + 1);
    }
    QByteArray swapped = bytes;
    std::swap(swapped[100], swapped[700]);
    const TwoImages images{folder.filePath(QStringLiteral("written.bin")),
                           folder.filePath(QStringLiteral("swapped.bin"))};
    WriteFile(images.written, bytes);
    WriteFile(images.swapped, swapped);
    return images;
}

TEST(FlashFile, KeepsTheChipFromFlashToVerify) {
    QTemporaryDir folder;
    const TwoImages images = MakeTwoImages(folder);
    const QString chip = folder.filePath(QStringLiteral("chip.flash"));
    const QString simulate = kFast + QStringLiteral(",flash-file=") + chip;

    const ProcessRun flash = Palvorn({QStringLiteral("flash"), images.written, simulate});
    ASSERT_EQ(flash.exitCode, 0) << flash.err.toStdString();
    const QByteArray kept = ReadAll(chip);
    ASSERT_EQ(kept.size(), 128 * 1024);
    EXPECT_TRUE(kept.left(1000) == ReadAll(images.written));
    EXPECT_TRUE(kept.mid(1000) == QByteArray(128 * 1024 - 1000, '\xFF'));

    const ProcessRun same = Palvorn({QStringLiteral("verify"), images.written, simulate});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_EQ(same.out, QStringLiteral("PASS\n"));

    const ProcessRun other = Palvorn({QStringLiteral("verify"), images.swapped, simulate});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.out, QStringLiteral("Fail\n"));
    EXPECT_TRUE(other.err.contains(QStringLiteral(
        "palvorn verify: The chip's flash differs from the image, though both sum to 0x")))
        << other.err.toStdString();
    EXPECT_TRUE(other.err.contains(
        QStringLiteral("The first block that differs is the 256 bytes at 0x00000000")));
    // Verify writes nothing.
    EXPECT_TRUE(ReadAll(chip) == kept);
}

struct FlashFileCase {
    const char* name;
    const char* settings; // after the flash file's folder is put for %1
    QByteArray existing;  // what %1/chip.flash holds first; empty: no such file
    const char* err;      // what stderr contains
};

class UnusableFlashFile : public ::testing::TestWithParam<FlashFileCase> {};

TEST_P(UnusableFlashFile, IsBadUsage) {
    QTemporaryDir folder;
    if (!GetParam().existing.isEmpty()) {
        WriteFile(folder.filePath(QStringLiteral("chip.flash")), GetParam().existing);
    }
    const ProcessRun run = Palvorn({QStringLiteral("verify"), kImage,
                                    QStringLiteral("--simulate=") +
                                        QString::fromUtf8(GetParam().settings).arg(folder.path())});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().err).arg(folder.path())))
        << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, UnusableFlashFile,
    ::testing::Values(
        FlashFileCase{"WrongSize", "flash-file=%1/chip.flash", QByteArray(10, 'x'),
                      "flash-file %1/chip.flash holds 10 bytes, not the simulated chip's 131072"},
        FlashFileCase{"AFolder", "flash-file=%1", {}, "flash-file %1 is not a regular file"},
        FlashFileCase{"SharedByTwoLoaders",
                      "count=2,flash-file=%1/chip.flash",
                      {},
                      "give each loader its own with K:flash-file=PATH"}),
    test_support::RowName);

} // namespace
