// tessivar's box commands run as a shell runs them, on the simulated box
// kept in a state file (TRELDA_SIM_STATE), with every SDK call logged
// (TRELDA_SIM_LOG).

#include "CaseNames.h"
#include "TessivarProcess.h"

#include "TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace centre::test {
namespace {

using test_support::PrintTo;

class BoxCommands : public ::testing::Test {
protected:
    void SetUp() override { State("[box]\nattached=1\n"); }

    void State(const std::string& text) { folder.Write("box.ini", text); }
    std::filesystem::path StatePath() const { return folder / "box.ini"; }

    std::map<std::string, std::string> Environment() const {
        return {{"TRELDA_SIM_STATE", StatePath().string()},
                {"TRELDA_SIM_LOG", (folder / "sdk.log").string()}};
    }

    ProcessRun Run(const QStringList& arguments) { return Tessivar(arguments, Environment()); }

    // The SDK calls logged so far, starting with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix = "") const {
        std::vector<std::string> calls;
        std::istringstream log(test_support::ReadBytes(folder / "sdk.log"));
        for (std::string line; std::getline(log, line);) {
            if (line.rfind(prefix, 0) == 0) {
                calls.push_back(line);
            }
        }
        return calls;
    }

    void ClearLog() const { test_support::WriteBytes(folder / "sdk.log", ""); }

    test_support::TempFolder folder;
};

const std::string kSet = "TRELDA_SET_MORVIBOX_PROPERTY h=0x00000001 ";

TEST_F(BoxCommands, GetPrintsEveryKeyWithTextAndCode) {
    const ProcessRun run = Run({"get"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList lines = run.OutLines();
    EXPECT_EQ(lines.size(), 24);
    EXPECT_TRUE(lines.contains("audio.mute = OFF (0)"));
    EXPECT_TRUE(lines.contains("video.input-source = HDMI (1)"));
    EXPECT_TRUE(lines.contains("picture.brightness = 128"));
    EXPECT_TRUE(lines.contains("info.firmware = 0.1.2.6 (CPLD:0.1.0.1)"));
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

TEST_F(BoxCommands, GetJsonCarriesOnlyOneObjectPerLineInTheOrderNamed) {
    const ProcessRun run = Run({"get", "--json", "video.output-format", "audio.mute"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QStringList lines = run.OutLines();
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject format = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(format.value("key").toString(), "video.output-format");
    EXPECT_EQ(format.value("text").toString(), "1920x1080 59.94p");
    EXPECT_EQ(format.value("code").toInt(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object().value("key").toString(),
              "audio.mute");
}

TEST_F(BoxCommands, InfoShowsWhatTheInformationPageShows) {
    const ProcessRun run = Run({"info", "--json"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    ASSERT_EQ(run.OutLines().size(), 1);
    const QJsonObject info = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // snake_case names (jq .input_format works), numbers as numbers.
    EXPECT_EQ(info.keys(),
              (QStringList{"dip1", "dip2", "edition", "firmware", "firmware_text", "input_color",
                           "input_format", "logic", "model", "variant"}));
    EXPECT_EQ(info.value("model"), QJsonValue(66));
    EXPECT_EQ(info.value("dip2"), QJsonValue(0));
    EXPECT_EQ(info.value("input_format").toString(), "1920x1080  59.94p");
    EXPECT_EQ(info.value("input_color").toString(), "RGB444");
    EXPECT_EQ(info.value("firmware").toString(), "0.1.2.6");
    EXPECT_EQ(info.value("logic").toString(), "0.1.0.1");
    EXPECT_EQ(info.value("firmware_text").toString(), "0.1.2.6 (CPLD:0.1.0.1)");
}

TEST_F(BoxCommands, SetWritesAsTheAudioPageApplyAndTheBoxKeepsIt) {
    const ProcessRun run = Run({"set", "audio.mute= On ", "audio.level-standard=1"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(Calls("TRELDA_SET_"),
              (std::vector<std::string>{kSet + "id=10 index=0 len=1 data=01 -> 1",
                                        kSet + "id=9 index=0 len=1 data=00 -> 1",
                                        kSet + "id=32 index=0 len=1 data=01 -> 1"}));
    EXPECT_TRUE(Run({"get", "audio.mute"}).OutLines().contains("audio.mute = ON (1)"));
}

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* message; // part of stderr
};

class CommandUsage : public BoxCommands, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandUsage, ExitsTwoAndWritesNothing) {
    const ProcessRun run = Run(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String(GetParam().message))) << qPrintable(run.err);
    EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , CommandUsage,
    ::testing::Values(
        UsageCase{
            "GetUnknownKey", {"get", "audio.volume"}, "tessivar get: unknown key 'audio.volume'"},
        UsageCase{"SetUnknownKey", {"set", "audio.volume=3"}, "unknown key 'audio.volume'"},
        UsageCase{"SetBadValue",
                  {"set", "audio.mute=ON", "video.input-source=DVI"},
                  "video.input-source cannot be 'DVI'; it takes VGA (2), HDMI (1), SDI (4)"},
        UsageCase{"SetNumberOutOfRange", {"set", "picture.contrast=-1"}, "from 0 to 255"},
        UsageCase{"SetWithoutEquals", {"set", "audio.mute"}, "'audio.mute' is not KEY=VALUE"},
        UsageCase{"SetNothing", {"set"}, "expects KEY=VALUE"},
        UsageCase{"ExportWithoutFile", {"export"}, "tessivar export: expects one FILE"},
        UsageCase{"UnknownOption", {"get", "--bogus"}, "tessivar get: Unknown option 'bogus'"},
        UsageCase{"ResetWithArgument", {"reset", "now"}, "takes no arguments"},
        UsageCase{"WatchBadInterval", {"watch", "--interval", "0"}, "--interval"},
        UsageCase{"GetValueWithJson",
                  {"get", "--value", "--json", "audio.mute"},
                  "--value and --json exclude each other"},
        UsageCase{"ImportTwoFiles", {"import", "a.ini", "b.ini"}, "expects one FILE"}),
    test_support::RowName);

struct NoBoxCase {
    const char* name;
    const char* state;
};

class WithoutModel66 : public BoxCommands, public ::testing::WithParamInterface<NoBoxCase> {};

// Exit 3, apart from 1 (the box refused or failed): a script can wait for
// the box and try again.
TEST_P(WithoutModel66, EveryBoxCommandExitsThreeWithOneLine) {
    State(GetParam().state);
    const QString import = QString::fromStdString((folder / "in.ini").string());
    test_support::WriteBytes(folder / "in.ini", "[UN-KNOW-294]\nConfigNum=1\nConfig0=256\n");
    for (const QStringList& arguments :
         {QStringList{"info"}, QStringList{"get"}, QStringList{"get", "--value", "audio.mute"},
          QStringList{"set", "audio.mute=ON"}, QStringList{"reset"},
          QStringList{"export", QString::fromStdString((folder / "x.ini").string())},
          QStringList{"export", "-"}, QStringList{"import", import}}) {
        const ProcessRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 3) << qPrintable(arguments.join(' '));
        EXPECT_TRUE(run.err.contains(QLatin1String("no model-66 box"))) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "x.ini"));
}

INSTANTIATE_TEST_SUITE_P(, WithoutModel66,
                         ::testing::Values(NoBoxCase{"Unplugged", "[box]\nattached=0\n"},
                                           NoBoxCase{"OtherModel", "[box]\nmodel=70\n"}),
                         test_support::RowName);

TEST_F(BoxCommands, AReadTheBoxFailsIsNamedAndExitsOne) {
    State("[box]\nattached=1\n[fail]\n9.0=1\n");
    const ProcessRun run = Run({"get", "audio.mute", "audio.source"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.OutLines(), QStringList{"audio.mute = OFF (0)"});
    EXPECT_TRUE(run.err.contains("audio.source: the box did not answer the read of property 9"))
        << qPrintable(run.err);

    const ProcessRun set = Run({"set", "audio.mute=ON"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_TRUE(set.err.contains("nothing was written")) << qPrintable(set.err);
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

TEST_F(BoxCommands, ExportAndImportRoundTripTheRegisterSet) {
    const auto file = folder / "Tessivar.ini";
    test_support::WriteBytes(file, "; kept\n[other]\nkey=1\n");
    const ProcessRun saved = Run({"export", QString::fromStdString(file.string())});
    EXPECT_EQ(saved.exitCode, 0) << qPrintable(saved.err);
    EXPECT_EQ(saved.OutLines(), QStringList{"Exported 228 registers."});
    const std::string text = test_support::ReadBytes(file);
    EXPECT_EQ(text.rfind("; kept\n[other]\nkey=1\n", 0), 0u);
    EXPECT_NE(text.find("[UN-KNOW-294]"), std::string::npos);
    EXPECT_NE(text.find("ConfigNum=228"), std::string::npos);

    // Register 5 changed in the box, then the file brings it back.
    ASSERT_EQ(Run({"set", "audio.mute=ON"}).exitCode, 0);
    std::string state = test_support::ReadBytes(StatePath());
    State(state + "\n[register]\n5=171\n");
    ClearLog();
    const ProcessRun loaded = Run({"import", QString::fromStdString(file.string())});
    EXPECT_EQ(loaded.exitCode, 0) << qPrintable(loaded.err);
    EXPECT_EQ(loaded.OutLines(), QStringList{"Imported 228 registers."});
    const auto writes = Calls("TRELDA_SET_MORVIBOX_REG");
    ASSERT_EQ(writes.size(), 228u);
    // Entry 5 holds register 5 x 256 + the low byte it had at the export.
    const auto at = text.find("Config5=") + 8;
    const int entry = std::stoi(text.substr(at, text.find('\n', at) - at));
    ASSERT_NE(entry & 0xFF, 171);
    EXPECT_EQ(writes[5], "TRELDA_SET_MORVIBOX_REG h=0x00000001 reg=5 value=" +
                             std::to_string(entry & 0xFF) + " -> 1");
}

TEST_F(BoxCommands, AFailedRegisterReadLeavesTheExportFileAlone) {
    State("[box]\nattached=1\n[fail]\nreg.1290=1\n");
    const auto file = folder / "Tessivar.ini";
    test_support::WriteBytes(file, "[other]\nkey=1\n");
    const ProcessRun run = Run({"export", QString::fromStdString(file.string())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("register 0x050A could not be read")) << qPrintable(run.err);
    EXPECT_EQ(test_support::ReadBytes(file), "[other]\nkey=1\n");
}

TEST_F(BoxCommands, ImportRefusesAFileOverTheEntryLimit) {
    const auto file = folder / "Tessivar.ini";
    test_support::WriteBytes(file, "[UN-KNOW-294]\nConfigNum=4097\nConfig0=256\n");
    const ProcessRun run = Run({"import", QString::fromStdString(file.string())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("4097 entries, at most 4096")) << qPrintable(run.err);
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

TEST_F(BoxCommands, GetValuePrintsOnlyTheValuesInTheOrderNamed) {
    const ProcessRun run = Run(
        {"get", "--value", "picture.hue", "video.output-format", "audio.mute", "info.firmware"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, "128\n1920x1080 59.94p\nOFF\n0.1.2.6 (CPLD:0.1.0.1)\n");
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);

    // A value the box did not give keeps its line, empty, so the lines
    // after it still belong to their keys.
    State("[box]\nattached=1\n[fail]\n9.0=1\n");
    const ProcessRun failed = Run({"get", "--value", "audio.mute", "audio.source", "picture.hue"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "OFF\n\n128\n");
    EXPECT_TRUE(failed.err.contains("audio.source: the box did not answer"))
        << qPrintable(failed.err);
}

// An import as the shell sees it: exit 0 only when the box took every
// write; a file that cannot be used says what is wrong with it and sends
// nothing.
struct ImportCase {
    const char* name;
    const char* file; // the text of FILE; nullptr: there is no FILE
    QStringList options;
    int exitCode;
    const char* out; // all of stdout
    const char* err; // part of stderr; "" when stderr is empty
    std::vector<std::string> writes;
};

const std::string kRegWrite = "TRELDA_SET_MORVIBOX_REG h=0x00000001 ";
// Register 5 with 0x2A and register 0x500 with 7, which the box has; 100
// and 2000, which it has not.
const char* const kTakenEntries = "[UN-KNOW-294]\nConfigNum=2\nConfig0=1322\nConfig1=327687\n";

class ImportFile : public BoxCommands, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportFile, ExitsAndSaysAsTheBoxAndTheFileAllow) {
    const ImportCase& row = GetParam();
    const auto file = folder / "in.ini";
    if (row.file != nullptr) {
        test_support::WriteBytes(file, row.file);
    }
    QStringList arguments = QStringList{"import"} + row.options;
    arguments << QString::fromStdString(file.string());
    const ProcessRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.out, QLatin1String(row.out));
    if (*row.err == '\0') {
        EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
    } else {
        EXPECT_EQ(run.ErrLines().size(), 1) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String(row.err))) << qPrintable(run.err);
    }
    EXPECT_EQ(Calls("TRELDA_SET_"), row.writes);
}

INSTANTIATE_TEST_SUITE_P(
    , ImportFile,
    ::testing::Values(
        ImportCase{"EveryWriteTaken",
                   kTakenEntries,
                   {},
                   0,
                   "Imported 2 registers.\n",
                   "",
                   {kRegWrite + "reg=5 value=42 -> 1", kRegWrite + "reg=1280 value=7 -> 1"}},
        ImportCase{"Quiet",
                   kTakenEntries,
                   {"-q"},
                   0,
                   "",
                   "",
                   {kRegWrite + "reg=5 value=42 -> 1", kRegWrite + "reg=1280 value=7 -> 1"}},
        ImportCase{"EveryWriteRefused",
                   "[UN-KNOW-294]\nConfigNum=2\nConfig0=25601\nConfig1=512002\n",
                   {},
                   1,
                   "",
                   "tessivar import: the box refused 2 of 2 register writes",
                   {kRegWrite + "reg=100 value=1 -> 0", kRegWrite + "reg=2000 value=2 -> 0"}},
        ImportCase{"OneWriteRefusedIsNotDone",
                   "[UN-KNOW-294]\nConfigNum=2\nConfig0=25601\nConfig1=1322\n",
                   {"--quiet"},
                   1,
                   "",
                   "the box refused 1 of 2 register writes",
                   {kRegWrite + "reg=100 value=1 -> 0", kRegWrite + "reg=5 value=42 -> 1"}},
        ImportCase{
            "MissingFile", nullptr, {}, 1, "", "in.ini: no such file; nothing was written", {}},
        ImportCase{"OtherFirmwareOnly",
                   "[UN-KNOW-295]\nConfigNum=1\nConfig0=1322\n",
                   {},
                   1,
                   "",
                   "in.ini has no settings for this firmware; nothing was written",
                   {}}),
    test_support::RowName);

TEST_F(BoxCommands, ImportOfAFolderOrAnOversizedFileSaysItCannotBeRead) {
    std::filesystem::create_directory(folder / "folder.ini");
    test_support::WriteBytes(folder / "big.ini",
                             std::string(kTakenEntries) + std::string(1024 * 1024, ';'));
    for (const char* name : {"folder.ini", "big.ini"}) {
        const ProcessRun run = Run({"import", QString::fromStdString((folder / name).string())});
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_TRUE(run.err.contains(QLatin1String(name) + " could not be read ("))
            << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
    }
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

TEST_F(BoxCommands, DashIsStandardOutputForExportAndStandardInputForImport) {
    const ProcessRun exported = Run({"export", "-"});
    EXPECT_EQ(exported.exitCode, 0) << qPrintable(exported.err);
    EXPECT_TRUE(exported.out.startsWith("[UN-KNOW-294]\nConfig0=")) << qPrintable(exported.out);
    EXPECT_TRUE(exported.out.endsWith("\nConfigNum=228\n")) << qPrintable(exported.out);
    EXPECT_EQ(exported.err, "tessivar export: exported 228 registers\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "-"));

    const ProcessRun quiet = Run({"export", "-q", "-"});
    EXPECT_EQ(quiet.out, exported.out);
    EXPECT_TRUE(quiet.err.isEmpty()) << qPrintable(quiet.err);

    ClearLog();
    const ProcessRun imported = Tessivar({"import", "-"}, Environment(), exported.out.toUtf8());
    EXPECT_EQ(imported.exitCode, 0) << qPrintable(imported.err);
    EXPECT_EQ(imported.out, "Imported 228 registers.\n");
    EXPECT_EQ(Calls("TRELDA_SET_MORVIBOX_REG").size(), 228u);

    // More than a settings file may hold is refused, not read in part.
    ClearLog();
    const ProcessRun oversized = Tessivar({"import", "-"}, Environment(),
                                          QByteArray(kTakenEntries) + QByteArray(1024 * 1024, ';'));
    EXPECT_EQ(oversized.exitCode, 1);
    EXPECT_TRUE(oversized.err.contains("standard input holds more than 1048576 bytes"))
        << qPrintable(oversized.err);
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

TEST_F(BoxCommands, QuietLeavesStandardOutputEmpty) {
    const QString file = QString::fromStdString((folder / "out.ini").string());
    for (const QStringList& arguments :
         {QStringList{"export", "-q", file}, QStringList{"reset", "--quiet"}}) {
        const ProcessRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
        EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
    }
    EXPECT_NE(test_support::ReadBytes(folder / "out.ini").find("ConfigNum=228"), std::string::npos);
}

TEST_F(BoxCommands, ResetSendsTheHardwareResetCommand) {
    const ProcessRun run = Run({"reset"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(Calls("TRELDA_SET_"),
              std::vector<std::string>{kSet + "id=1 index=0 len=1 data=01 -> 1"});
}

// Reads lines from the process until one contains `text`; false on time-out.
bool WaitForLine(QProcess& process, const QString& text, QStringList& lines) {
    while (process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            lines << QString::fromUtf8(process.readLine()).trimmed();
            if (lines.back().contains(text)) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(BoxCommands, WatchFollowsChangesAndTheBoxLeavingUntilInterrupted) {
    QProcess watch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : Environment()) {
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    watch.setProcessEnvironment(env);
    watch.start(QStringLiteral(TESSIVAR_PROGRAM), {"watch", "--json", "--interval", "0.05"});
    QStringList lines;
    ASSERT_TRUE(WaitForLine(watch, "\"arrived\"", lines)) << qPrintable(lines.join('\n'));

    ASSERT_EQ(Run({"set", "system.no-signal=Blue Screen"}).exitCode, 0);
    ASSERT_TRUE(WaitForLine(watch, "system.no-signal", lines)) << qPrintable(lines.join('\n'));
    const QJsonObject changed = QJsonDocument::fromJson(lines.back().toUtf8()).object();
    EXPECT_EQ(changed.value("event").toString(), "changed");
    EXPECT_EQ(changed.value("text").toString(), "Blue Screen");
    EXPECT_EQ(changed.value("was").toObject().value("text").toString(), "Black Screen");

    std::string state = test_support::ReadBytes(StatePath());
    state.replace(state.find("attached=1"), 10, "attached=0");
    State(state);
    ASSERT_TRUE(WaitForLine(watch, "\"departed\"", lines)) << qPrintable(lines.join('\n'));

    ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
    ASSERT_TRUE(watch.waitForFinished(10000));
    EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.exitCode(), 0);
    for (const QString& line : lines) {
        EXPECT_FALSE(QJsonDocument::fromJson(line.toUtf8()).isNull()) << qPrintable(line);
    }
}

// What `set` reaches is what the page's buttons reach with the box as it is:
// a hidden row is read-only, a disabled button keeps its row's value, a
// value the row holds is written back (also one its buttons never land on),
// the pages are applied in the order their keys are named, each loaded
// again after an Apply whose writes it reads, and a refusal says why and
// which order of the pages would take the set.
struct ReachCase {
    const char* name;
    const char* properties; // the [property] section of the box's state file
    QStringList assignments;
    int exitCode;
    QStringList afterwards; // `get` lines once the set ran; refused: stderr parts
};

class SetReaches : public BoxCommands, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(SetReaches, WhatThePageReaches) {
    State(std::string("[box]\nattached=1\n[property]\n") + GetParam().properties);
    const ProcessRun run = Run(QStringList{"set"} + GetParam().assignments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << qPrintable(run.err);
    if (GetParam().exitCode != 0) {
        EXPECT_TRUE(Calls("TRELDA_SET_").empty());
        for (const QString& part : GetParam().afterwards) {
            EXPECT_TRUE(run.err.contains(part)) << qPrintable(run.err);
        }
        return;
    }
    const QStringList now = Run({"get"}).OutLines();
    for (const QString& line : GetParam().afterwards) {
        EXPECT_TRUE(now.contains(line)) << qPrintable(line) << "\n" << qPrintable(now.join('\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , SetReaches,
    ::testing::Values(
        ReachCase{"TerminationRowIsHidden", "", {"genlock.termination=1"}, 2, {"read-only"}},
        ReachCase{"GenlockModeLockedByDipSwitches",
                  "38.0=01 00\n",
                  {"genlock.mode=Ref-In"},
                  2,
                  {"genlock.mode cannot be 'Ref-In'; it takes Free-Run (0)"}},
        ReachCase{"GenlockModeLockedKeepsItsValue",
                  "38.0=01 00\n",
                  {"genlock.mode=Free-Run"},
                  0,
                  {"genlock.mode = Free-Run (0)"}},
        ReachCase{"GenlockModeLockedSaysWhy",
                  "38.0=01 00\n",
                  {"genlock.mode=Ref-In"},
                  2,
                  {"controlled by its DIP switches"}},
        ReachCase{"SelfInHeldIsWrittenBack",
                  "26.0=02 0A 00 00\n",
                  {"genlock.mode=Self-In"},
                  0,
                  {"genlock.mode = Self-In (2)"}},
        ReachCase{"SelfInIsNoStep",
                  "26.0=01 0A 00 00\n",
                  {"genlock.mode=Self-In"},
                  2,
                  {"it takes Free-Run (0), Ref-In (1)"}},
        ReachCase{"OsdHideCodeHeldIsWrittenBack",
                  "21.0=07 00\n",
                  {"system.osd-hide=7"},
                  0,
                  {"system.osd-hide =  (7)"}},
        ReachCase{"OsdHideCodeNotHeld",
                  "",
                  {"system.osd-hide=7"},
                  2,
                  {"system.osd-hide cannot be '7'; it takes Disable (0), Enable (1)"}},
        ReachCase{
            "Yuv420StaysInto4096",
            "4.0=0F 01\n13.0=0F 00\n",
            {"video.output-format=24"},
            0,
            {"video.output-color = YUV420 (15)", "video.output-format = 4096x2160 23.98p (24)"}},
        ReachCase{
            "Yuv420FallsBackInto1080",
            "4.0=0F 01\n13.0=0F 00\n",
            {"video.output-format=1"},
            0,
            {"video.output-color = YUV422 (4)", "video.output-format = 1920x1080 60.00p (1)"}},
        ReachCase{
            "Yuv420With4096FromA3840Format",
            "4.0=0F 01\n",
            {"video.output-color=YUV420", "video.output-format=17"},
            0,
            {"video.output-color = YUV420 (15)", "video.output-format = 4096x2160 60.00p (17)"}},
        ReachCase{"Yuv420HeldWith4096",
                  "4.0=10 02\n13.0=0F 00\n",
                  {"video.output-color=YUV420"},
                  0,
                  {"video.output-color = YUV420 (15)"}},
        ReachCase{"Yuv420NotWith1080",
                  "",
                  {"video.output-color=YUV420"},
                  2,
                  {"it takes RGB444 (10), YUV444 (6), YUV422 (4)"}},
        ReachCase{"AudioHdmiHeldWithoutHdmiInput",
                  "3.0=02 00\n9.0=02 00\n",
                  {"audio.source=HDMI"},
                  0,
                  {"audio.source = HDMI (2)"}},
        ReachCase{"AudioHdmiNotAStepWithoutHdmiInput",
                  "3.0=02 00\n",
                  {"audio.source=HDMI"},
                  2,
                  {"it takes Default (0), SDI (1), L/R Audio (3)"}},
        ReachCase{"MixAudioHeldIsWrittenBack",
                  "9.0=04 00\n",
                  {"audio.source=Mix Audio"},
                  0,
                  {"audio.source = Mix Audio (4)"}},
        ReachCase{"MixAudioIsNoStep",
                  "",
                  {"audio.source=Mix Audio"},
                  2,
                  {"audio.source cannot be 'Mix Audio'"}},
        ReachCase{"AudioLoadedAgainAfterTheVideoPage",
                  "3.0=02 00\n",
                  {"video.input-source=HDMI", "audio.source=HDMI"},
                  0,
                  {"video.input-source = HDMI (1)", "audio.source = HDMI (2)"}},
        ReachCase{"AudioAfterAVgaInputSaysTheOtherOrder",
                  "",
                  {"video.input-source=VGA", "audio.source=HDMI"},
                  2,
                  {"audio.source cannot be 'HDMI'", "passes HDMI over",
                   "the pages take them in another order: audio.source=HDMI "
                   "video.input-source=VGA"}},
        ReachCase{
            "Yuv420ByADetourOverTheFormat",
            "4.0=10 02\n",
            {"video.output-color=YUV420"},
            0,
            {"video.output-color = YUV420 (15)", "video.output-format = 4096x2160 59.94p (18)"}},
        ReachCase{"FreeRunWithADelay",
                  "26.0=01 0A 00 00\n",
                  {"genlock.mode=Free-Run", "genlock.vertical-delay=300"},
                  0,
                  {"genlock.mode = Free-Run (0)", "genlock.vertical-delay = 300"}},
        ReachCase{"FreeRunDelaySaysWhy",
                  "",
                  {"genlock.vertical-delay=300"},
                  2,
                  {"from 0 to 0", "no delay while free-running", "genlock.mode=Ref-In"}},
        ReachCase{"GenlockFirstLiftsTheFilter",
                  "26.0=01 0A 00 00\n",
                  {"genlock.mode=Free-Run", "video.output-format=5"},
                  0,
                  {"genlock.mode = Free-Run (0)", "video.output-format = 1920x1080 29.97p (5)"}},
        ReachCase{"VideoFirstSaysTheOtherOrder",
                  "26.0=01 0A 00 00\n",
                  {"video.output-format=5", "genlock.mode=Free-Run"},
                  2,
                  {"video.output-format cannot be '5'", "genlock.mode=Free-Run, applied first",
                   "the pages take them in another order: genlock.mode=Free-Run "
                   "video.output-format=5"}},
        ReachCase{"ReferenceFilterLeaves50HzFormats",
                  "26.0=01 01 00 00\n",
                  {"video.output-format=1"},
                  2,
                  {"1920x1080 50.00p (3)"}},
        ReachCase{
            "DelayCheckedAgainstTheNewFormat",
            "26.0=01 07 00 00\n4.0=0F 00\n",
            {"video.output-format=10", "genlock.horizontal-delay=1000"},
            0,
            {"video.output-format = 1920x1080 59.94i (10)", "genlock.horizontal-delay = 1000"}},
        ReachCase{"DelayAboveTheNewFormatsLimit",
                  "26.0=01 07 00 00\n4.0=0F 00\n",
                  {"video.output-format=10", "genlock.horizontal-delay=2201"},
                  2,
                  {"from 0 to 2200"}}),
    test_support::RowName);

TEST_F(BoxCommands, InfoKeepsTheInputColourTheTableLacks) {
    State("[box]\nattached=1\n[property]\n12.0=7F 00\n");
    const ProcessRun run = Run({"get", "info.input-color"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.OutLines(), QStringList{"info.input-color = RGB444"});
}

TEST_F(BoxCommands, KeysJsonListsTheCatalogueAndWhatTheBoxAllowsNow) {
    State("[box]\nattached=1\n[property]\n3.0=02 00\n38.0=01 00\n");
    const ProcessRun run = Run({"keys", "--json"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    std::map<QString, QJsonObject> keys;
    for (const QString& line : run.OutLines()) {
        const QJsonObject key = QJsonDocument::fromJson(line.toUtf8()).object();
        ASSERT_FALSE(key.isEmpty()) << qPrintable(line);
        keys[key.value("key").toString()] = key;
    }
    ASSERT_EQ(keys.size(), 24u);
    const QJsonObject source = keys["audio.source"];
    EXPECT_EQ(source.value("page").toString(), "audio");
    EXPECT_EQ(source.value("kind").toString(), "option");
    EXPECT_FALSE(source.value("read_only").toBool());
    const QJsonArray options = source.value("options").toArray();
    ASSERT_EQ(options.size(), 5);
    EXPECT_EQ(options[4].toObject(),
              (QJsonObject{{"text", "Mix Audio"}, {"code", 4}, {"settable", false}}));
    EXPECT_EQ(source.value("allowed").toArray(), (QJsonArray{0, 1, 3}));
    EXPECT_EQ(keys["genlock.mode"].value("allowed").toArray(), (QJsonArray{0}));
    EXPECT_TRUE(keys["genlock.termination"].value("read_only").toBool());
    const QJsonObject delay = keys["genlock.vertical-delay"];
    EXPECT_EQ(delay.value("kind").toString(), "number");
    EXPECT_EQ(delay.value("max").toInt(), 65535);
    EXPECT_EQ(delay.value("allowed_max").toInt(), 0); // free-running
    EXPECT_EQ(keys["info.firmware"].value("kind").toString(), "text");
    EXPECT_TRUE(Calls("TRELDA_SET_").empty());
}

// A value the row holds is allowed though the buttons never land on it,
// also with the mode button disabled.
TEST_F(BoxCommands, KeysAllowsTheValueARowHolds) {
    State("[box]\nattached=1\n[property]\n26.0=02 0A 00 00\n38.0=01 00\n21.0=07 00\n");
    const ProcessRun run = Run({"keys", "--json"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    std::map<QString, QJsonObject> keys;
    for (const QString& line : run.OutLines()) {
        const QJsonObject key = QJsonDocument::fromJson(line.toUtf8()).object();
        keys[key.value("key").toString()] = key;
    }
    EXPECT_EQ(keys["genlock.mode"].value("allowed").toArray(), (QJsonArray{2}));
    EXPECT_EQ(keys["system.osd-hide"].value("allowed").toArray(), (QJsonArray{0, 1, 7}));
}

TEST_F(BoxCommands, KeysWithoutABoxListsTheCatalogueAlone) {
    State("[box]\nattached=0\n");
    const ProcessRun run = Run({"keys", "--json"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    ASSERT_EQ(run.OutLines().size(), 24);
    const QJsonObject format = QJsonDocument::fromJson(run.OutLines()[6].toUtf8()).object();
    EXPECT_EQ(format.value("key").toString(), "video.output-format");
    EXPECT_FALSE(format.contains("allowed"));
    EXPECT_TRUE(run.err.contains("no model-66 box")) << qPrintable(run.err);
}

} // namespace
} // namespace centre::test
