// palvorn's commands on several simulated loaders, run as a user runs them:
// choosing a loader (--serial, --device), waiting for one (--wait), verify,
// flash --all, and the JSON they print, parsed.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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
// Three loaders with fast timing; more settings are appended.
const QString kThree = QStringLiteral("--simulate=count=3,latency-ms=0,erase-ms=0");

// Every line of `text` as a JSON object; fails the test on a line that is
// not one.
std::vector<QJsonObject> JsonLines(const QString& text) {
    std::vector<QJsonObject> objects;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && document.isObject())
            << line.toStdString();
        objects.push_back(document.object());
    }
    return objects;
}

QString Text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// An image of `size` bytes of 0xFF: what a simulated chip's erased flash
// holds, so verify passes on it without a flash before.
QString ErasedImage(const QTemporaryDir& folder, int size) {
    const QString path = folder.filePath(QStringLiteral("erased.bin"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, '\xFF'));
    return path;
}

struct ChoiceCase {
    const char* name;
    QStringList arguments; // after the command and FILE
    int exitCode;
    const char* out;    // stdout exactly
    const char* errHas; // a text stderr contains
};

class LoaderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LoaderChoice, FlashTakesTheLoaderAskedFor) {
    const ProcessRun run =
        Palvorn(QStringList{QStringLiteral("flash"), kImage} + GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), GetParam().out);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().errHas))) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, LoaderChoice,
    ::testing::Values(
        ChoiceCase{"SeveralAndNoneChosen",
                   {kThree},
                   2,
                   "",
                   "3 ISP loaders are present; choose one with --serial or --device, or all with "
                   "--all: sim:/dev/hidraw-isp1 (serial SIM0001), sim:/dev/hidraw-isp2 (serial "
                   "SIM0002), sim:/dev/hidraw-isp3 (serial SIM0003)"},
        ChoiceCase{
            "BySerial", {kThree + ",2:fault=unplug@1", "--serial", "SIM0003"}, 0, "PASS\n", ""},
        ChoiceCase{"BySerialTheOneThatFails",
                   {kThree + ",2:fault=unplug@1", "--serial", "SIM0002"},
                   1,
                   "Fail\n",
                   "palvorn flash: The ISP device was unplugged."},
        ChoiceCase{"ByDevice",
                   {kThree + ",1:version=0", "--device", "sim:/dev/hidraw-isp1"},
                   1,
                   "Fail\n",
                   "version 0"},
        ChoiceCase{"UnknownSerialListsWhatIsPresent",
                   {kThree, "--serial", "NOPE"},
                   1,
                   "Fail\n",
                   "No ISP loader with serial NOPE; present: sim:/dev/hidraw-isp1 (serial "
                   "SIM0001), sim:/dev/hidraw-isp2"},
        ChoiceCase{"UnknownDevice",
                   {kThree, "--device", "/dev/hidraw9"},
                   1,
                   "Fail\n",
                   "No ISP loader at /dev/hidraw9; present: sim:/dev/hidraw-isp1"},
        ChoiceCase{"SerialAndAllExcludeEachOther",
                   {kThree, "--all", "--serial", "SIM0001"},
                   2,
                   "",
                   "palvorn flash: --all takes every loader"},
        ChoiceCase{"WaitsForAnArrival",
                   {"--simulate=latency-ms=0,erase-ms=0,arrive-ms=300", "--wait=20"},
                   0,
                   "PASS\n",
                   ""},
        ChoiceCase{"WaitRunsOut",
                   {"--simulate=latency-ms=0,erase-ms=0,arrive-ms=60000", "--wait=1"},
                   3,
                   "",
                   "palvorn flash: no ISP loader appeared within 1 s"},
        ChoiceCase{"WaitForASerialThatIsNotThere",
                   {kThree, "--serial", "SIM0009", "--wait=1"},
                   3,
                   "",
                   "no ISP loader with serial SIM0009 appeared within 1 s"},
        ChoiceCase{"BadWait", {kThree, "--wait=soon"}, 2, "", "palvorn flash: --wait takes"}),
    test_support::RowName);

TEST(Verify, PassesOnAChipThatHoldsTheImageAndWritesNothing) {
    QTemporaryDir folder;
    const ProcessRun run =
        Palvorn({QStringLiteral("verify"), ErasedImage(folder, 4096),
                 QStringLiteral("--simulate=latency-ms=0"), QStringLiteral("-v")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("PASS\n"));
    // Connect, then the checksum read alone: no data packet, no erase.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Get checksum...")));
    EXPECT_FALSE(run.err.contains(QStringLiteral("Start address:")));
    EXPECT_FALSE(run.err.contains(QStringLiteral("Erase success")));
}

TEST(Verify, FailsWithBothChecksumsWhenTheChipHoldsSomethingElse) {
    const ProcessRun run =
        Palvorn({QStringLiteral("verify"), kImage, QStringLiteral("--simulate=latency-ms=0"),
                 QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1);
    const auto objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u);
    // 105 erased bytes sum to 105 x 0xFF = 0x6897: the flash was not written.
    EXPECT_EQ(Text(objects[0], "device_checksum"), QStringLiteral("0x6897"));
    EXPECT_EQ(Text(objects[0], "image_checksum"), QStringLiteral("0x1109"));
    EXPECT_EQ(Text(objects[0], "result"), QStringLiteral("Fail"));
    EXPECT_EQ(Text(objects[0], "reason"),
              QStringLiteral("Checksum mismatch: the chip's flash sums to 0x6897, the image to "
                             "0x1109. The first block that differs is the 105 bytes at "
                             "0x00000000: the chip's sum 0x6897, the image's 0x1109."));
    EXPECT_TRUE(run.err.contains(QStringLiteral("palvorn verify: Checksum mismatch")));
}

TEST(Verify, RefusesToPickOneOfSeveral) {
    const ProcessRun run = Palvorn({QStringLiteral("verify"), kImage, kThree});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("choose one with --serial or --device:")))
        << run.err.toStdString();
}

TEST(FlashAll, FlashesEveryLoaderAndOneFailureDisturbsNoOther) {
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), kFixtures + "/b131072.bin", QStringLiteral("--all"),
                 QStringLiteral("--simulate=count=4,latency-ms=0,erase-ms=0,2:fault=unplug@201,"
                                "4:device-id=0x12345678")});
    EXPECT_EQ(run.exitCode, 1);
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
    // The summary last; the loaders' lines in the order they ended.
    EXPECT_EQ(lines.takeLast(), QStringLiteral("4 loaders: 2 PASS, 2 Fail"));
    lines.sort();
    EXPECT_EQ(lines[0], QStringLiteral("sim:/dev/hidraw-isp1 SIM0001 PASS"));
    EXPECT_EQ(lines[1],
              QStringLiteral("sim:/dev/hidraw-isp2 SIM0002 Fail: The ISP device was unplugged."));
    EXPECT_EQ(lines[2], QStringLiteral("sim:/dev/hidraw-isp3 SIM0003 PASS"));
    EXPECT_TRUE(lines[3].startsWith(
        QStringLiteral("sim:/dev/hidraw-isp4 SIM0004 Fail: Unknown chip: device id 0x12345678")));
    // Off a terminal: one line per event on stderr, the results among them.
    EXPECT_TRUE(run.err.contains(QStringLiteral("sim:/dev/hidraw-isp3 SIM0003: 50%\n")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("sim:/dev/hidraw-isp1 SIM0001: PASS\n")));
}

TEST(FlashAll, AllPassingExitsZero) {
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), kImage, QStringLiteral("--all"), kThree});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.LastOutLine(), QStringLiteral("3 loaders: 3 PASS, 0 Fail"));
}

TEST(Json, FlashAllGivesOneResultObjectPerLoaderAndProgressWhenAsked) {
    const ProcessRun run =
        Palvorn({QStringLiteral("flash"), kImage, QStringLiteral("--all"),
                 kThree + ",3:fault=silent@3", QStringLiteral("--json=progress")});
    EXPECT_EQ(run.exitCode, 1);
    std::map<QString, QJsonObject> results;
    int progress = 0;
    for (const QJsonObject& object : JsonLines(run.out)) {
        EXPECT_FALSE(Text(object, "node").isEmpty());
        EXPECT_FALSE(Text(object, "serial").isEmpty());
        if (Text(object, "event") == QStringLiteral("progress")) {
            ++progress;
            EXPECT_EQ(object.value(QStringLiteral("percent")).toInt() % 10, 0);
            continue;
        }
        EXPECT_EQ(Text(object, "event"), QStringLiteral("result"));
        results[Text(object, "serial")] = object;
    }
    EXPECT_GT(progress, 0);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(Text(results["SIM0001"], "result"), QStringLiteral("PASS"));
    EXPECT_FALSE(results["SIM0001"].contains(QStringLiteral("reason")));
    EXPECT_EQ(Text(results["SIM0001"], "device_id"), QStringLiteral("0x10012140"));
    EXPECT_EQ(Text(results["SIM0001"], "device_checksum"), QStringLiteral("0x1109"));
    EXPECT_EQ(Text(results["SIM0001"], "image"), kImage);
    EXPECT_TRUE(results["SIM0001"].value(QStringLiteral("seconds")).isDouble());
    EXPECT_EQ(Text(results["SIM0003"], "node"), QStringLiteral("sim:/dev/hidraw-isp3"));
    EXPECT_EQ(Text(results["SIM0003"], "result"), QStringLiteral("Fail"));
    EXPECT_EQ(Text(results["SIM0003"], "reason"),
              QStringLiteral("Time-out: the ISP device did not answer in time."));
}

TEST(Json, ListGivesSerialAndNodeOfEachLoader) {
    const ProcessRun run =
        Palvorn({QStringLiteral("list"), kThree + ",2:arrive-ms=60000", QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0);
    const auto objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(Text(objects[0], "serial"), QStringLiteral("SIM0001"));
    EXPECT_EQ(Text(objects[0], "node"), QStringLiteral("sim:/dev/hidraw-isp1"));
    EXPECT_EQ(Text(objects[1], "serial"), QStringLiteral("SIM0003"));
}

TEST(Json, InspectGivesTheImagesFigures) {
    const ProcessRun good = Palvorn(
        {QStringLiteral("inspect"), kFixtures + "/srec-start-0x100.hex", QStringLiteral("--json")});
    EXPECT_EQ(good.exitCode, 0);
    const auto objects = JsonLines(good.out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(Text(objects[0], "start"), QStringLiteral("0x00000100"));
    EXPECT_EQ(objects[0].value(QStringLiteral("size")).toInt(), 105);
    EXPECT_EQ(Text(objects[0], "checksum"), QStringLiteral("0x1109"));
    EXPECT_EQ(Text(objects[0], "result"), QStringLiteral("PASS"));

    const ProcessRun bad = Palvorn(
        {QStringLiteral("inspect"), kFixtures + "/bad-checksum.hex", QStringLiteral("--json")});
    EXPECT_EQ(bad.exitCode, 1);
    const auto failed = JsonLines(bad.out);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(Text(failed[0], "result"), QStringLiteral("Fail"));
    EXPECT_EQ(Text(failed[0], "reason"), QStringLiteral("Check sum error!"));
}

TEST(SimulatedLoaders, ListIsEmptyWithCountZero) {
    const ProcessRun run = Palvorn({QStringLiteral("list"), QStringLiteral("--simulate=count=0")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("no ISP loader found")));
}

} // namespace
