// tessivar's box commands run as a shell runs them, on the simulated box
// kept in a state file (TRELDA_SIM_STATE), with every SDK call logged
// (TRELDA_SIM_LOG).

#include "TessivarProcess.h"

#include "TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace centre::test {
namespace {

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
    [](const auto& info) { return std::string(info.param.name); });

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
                         [](const auto& info) { return std::string(info.param.name); });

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

void PrintTo(const ImportCase& row, std::ostream* out) {
    *out << row.name;
}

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
    [](const auto& info) { return std::string(info.param.name); });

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

} // namespace
} // namespace centre::test
