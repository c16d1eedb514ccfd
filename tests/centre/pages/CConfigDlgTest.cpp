// The configuration page against the simulated box and real files: what the
// page shows, the SDK calls it makes (call log) and the INI text it leaves.

#include "CConfigDlg.h"

#include "CaseNames.h"
#include "ConfigIds.h"
#include "FakeHost.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "SkinButton.h"
#include "TreldaSim.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace centre {
namespace {

using namespace config_ids;

constexpr std::size_t kRegisterCount = 228;

std::vector<std::uint16_t> SavedRegisters() {
    std::vector<std::uint16_t> registers;
    for (std::uint16_t reg = 0; reg <= 27; ++reg) {
        registers.push_back(reg);
    }
    for (std::uint16_t reg = 0x500; reg <= 0x5C7; ++reg) {
        registers.push_back(reg);
    }
    return registers;
}

// A distinct value per register with a high byte that must not be saved.
std::uint16_t SampleValue(std::size_t entry) {
    return static_cast<std::uint16_t>(0xA500 + (entry * 7 + 3) % 256);
}

void SetSampleRegisters() {
    const std::vector<std::uint16_t> registers = SavedRegisters();
    for (std::size_t entry = 0; entry < registers.size(); ++entry) {
        ASSERT_TRUE(trelda_sim::SetRegister(registers[entry], SampleValue(entry)));
    }
}

// The section an export of the sample registers writes, line end LF.
std::string SampleSection(const std::string& name) {
    std::string text = "[" + name + "]\n";
    const std::vector<std::uint16_t> registers = SavedRegisters();
    for (std::size_t entry = 0; entry < registers.size(); ++entry) {
        const std::uint32_t value = registers[entry] * 256u + (SampleValue(entry) & 0xFF);
        text += "Config" + std::to_string(entry) + "=" + std::to_string(value) + "\n";
    }
    return text + "ConfigNum=228\n";
}

std::vector<std::string> LogLines(const std::string& operation) {
    std::vector<std::string> lines;
    for (const std::string& line : trelda_sim::CallLog()) {
        if (line.rfind(operation + " ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string SetLine(unsigned reg, unsigned value) {
    return "TRELDA_SET_MORVIBOX_REG h=0x00000001 reg=" + std::to_string(reg) +
           " value=" + std::to_string(value) + " -> " +
           (reg <= 27 || (reg >= 0x500 && reg <= 0x5C7) ? "1" : "0");
}

class ConfigPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        ASSERT_TRUE(m_dir.isValid());
        ui::SetFileDialogHook([this](const ui::FileDialogRequest& request) {
            m_requests.push_back(request);
            return m_answer;
        });
        ui::SetMessageBoxHook([](const QString& text, const QString&) {
            ADD_FAILURE() << "unexpected message box: " << text.toStdString();
            return QMessageBox::Ok;
        });
        m_host.resize(600, 400);
        m_page = new CConfigDlg(m_host, &m_host);
        m_page->setGeometry(0, 0, 540, 335);
        m_page->LayoutForModel();
        m_host.show();
    }

    void TearDown() override {
        ui::SetFileDialogHook({});
        ui::SetMessageBoxHook({});
    }

    QString PathOf(const QString& name) const { return m_dir.filePath(name); }

    void Click(int id, const QString& answer) {
        m_answer = answer;
        trelda_sim::ClearCallLog();
        QTest::mouseClick(m_page->item(id), Qt::LeftButton);
    }
    void Export(const QString& path) { Click(kExportButton, path); }
    void Import(const QString& path) { Click(kImportButton, path); }

    static std::string ReadFile(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll().toStdString();
    }
    static void WriteFile(const QString& path, const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QProgressBar* Bar() const { return m_page->itemAs<QProgressBar>(kProgressBar); }
    QString Status() const { return m_page->ItemText(kStatusText); }

    QTemporaryDir m_dir;
    test::FakeHost m_host;
    CConfigDlg* m_page = nullptr; // owned by m_host
    QString m_answer;
    std::vector<ui::FileDialogRequest> m_requests;
};

TEST_F(ConfigPageTest, LayoutPlacesButtonsBarAndFrameWithTheirFacesAndTexts) {
    struct Expected {
        int id;
        QRect place;
        QString text;
    };
    const std::array<Expected, 4> controls = {{
        {kImportButton, QRect(80, 80, 128, 128), "Import"},
        {kExportButton, QRect(290, 80, 128, 128), "ExPort"},
        {kProgressBar, QRect(30, 275, 450, 28), ""},
        {kGroupBox, QRect(50, 35, 400, 200), "Config"},
    }};
    for (const Expected& control : controls) {
        SCOPED_TRACE(control.id);
        QWidget* widget = m_page->item(control.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), control.place);
        EXPECT_EQ(m_page->ItemText(control.id), control.text);
        EXPECT_EQ(widget->font().family(), "Arial");
        EXPECT_EQ(widget->font().pointSizeF(), 12.0);
        EXPECT_TRUE(widget->isVisible());
    }
    auto* import = m_page->itemAs<ui::SkinButton>(kImportButton);
    EXPECT_EQ(import->UpFaceName(), "IMPORT_U_BTU");
    EXPECT_EQ(import->DownFaceName(), "IMPORT_BTU");
    EXPECT_EQ(import->CurrentFace().size(), QSize(128, 128));
    auto* exportButton = m_page->itemAs<ui::SkinButton>(kExportButton);
    EXPECT_EQ(exportButton->UpFaceName(), "EXPORT_U_BTU");
    EXPECT_EQ(exportButton->DownFaceName(), "EXPORT_D_BTU");
    EXPECT_EQ(exportButton->CurrentFace().size(), QSize(128, 128));
    EXPECT_EQ(Bar()->value(), 0);

    // The status line sits between the frame and the bar, inside the part
    // of the page the main window shows (490 x 310), and starts empty.
    const QRect status = m_page->item(kStatusText)->geometry();
    EXPECT_GE(status.top(), 235);
    EXPECT_LE(status.bottom(), 274);
    EXPECT_LE(status.right(), 489);
    EXPECT_TRUE(Status().isEmpty());
}

TEST_F(ConfigPageTest, FileDialogsOfferIniFilesAndExportMayNameANewFile) {
    Export(QString());
    Import(QString());
    ASSERT_EQ(m_requests.size(), 2u);

    const ui::FileDialogRequest& save = m_requests[0];
    EXPECT_EQ(save.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(save.nameFilters, QStringList{"ini Files(*.ini)"});
    EXPECT_EQ(save.defaultSuffix, "bin");
    EXPECT_EQ(save.initialPath, QDir::current().filePath("Tessivar.ini"));
    EXPECT_FALSE(save.mustExist);
    // The export updates its own section of an existing file: no question.
    EXPECT_FALSE(save.askBeforeReplacing);

    const ui::FileDialogRequest& open = m_requests[1];
    EXPECT_EQ(open.kind, ui::FileDialogKind::Open);
    EXPECT_EQ(open.nameFilters, QStringList{"ini Files(*.ini)"});
    EXPECT_EQ(open.defaultSuffix, "bin");
    EXPECT_EQ(open.initialPath, QDir::currentPath());
    EXPECT_TRUE(open.mustExist);
}

TEST_F(ConfigPageTest, CancelledDialogsTouchNeitherBoxNorFiles) {
    Export(QString());
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    Import(QString());
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Status().isEmpty());
}

TEST_F(ConfigPageTest, ExportReadsEveryRegisterInOrderAndWritesItsLowByte) {
    SetSampleRegisters();
    const QString path = PathOf("new.ini");
    Export(path);

    EXPECT_EQ(ReadFile(path), SampleSection("UN-KNOW-294"));
    const std::vector<std::string> reads = LogLines("TRELDA_GET_MORVIBOX_REG");
    const std::vector<std::uint16_t> registers = SavedRegisters();
    ASSERT_EQ(reads.size(), kRegisterCount);
    for (std::size_t entry = 0; entry < kRegisterCount; ++entry) {
        EXPECT_EQ(reads[entry],
                  "TRELDA_GET_MORVIBOX_REG h=0x00000001 reg=" + std::to_string(registers[entry]) +
                      " value=" + std::to_string(SampleValue(entry)) + " -> 1");
    }
    EXPECT_EQ(trelda_sim::CallLog().size(), kRegisterCount) << "nothing but the reads";
    EXPECT_EQ(Status(), "Exported 228 registers.");
}

TEST_F(ConfigPageTest, ExportingTwiceReplacesTheValuesInPlace) {
    const QString path = PathOf("twice.ini");
    Export(path);
    SetSampleRegisters();
    Export(path);
    EXPECT_EQ(ReadFile(path), SampleSection("UN-KNOW-294"));
}

TEST_F(ConfigPageTest, ExportKeepsOtherSectionsAndForeignKeysByteForByte) {
    const std::string before = "; settings of two boxes\r\n"
                               "[UN-KNOW-293]\r\n"
                               "Config0 = 17 ; older firmware\r\n"
                               "ConfigNum=1\r\n"
                               "\r\n";
    const std::string after = "[Notes]\r\n"
                              "Owner=\"studio 2\"\r\n"
                              "odd line without a key\r\n";
    const QString path = PathOf("shared.ini");
    WriteFile(path, before + "[UN-KNOW-294]\r\nConfig0=1\r\nComment=mine\r\n" + after);
    SetSampleRegisters();

    Export(path);

    const std::string text = ReadFile(path);
    ASSERT_GE(text.size(), before.size() + after.size());
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(text.substr(text.size() - after.size()), after);
    EXPECT_NE(text.find("\r\nComment=mine\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nConfig227=" + std::to_string(0x5C7 * 256 + (SampleValue(227) & 0xFF)) +
                        "\r\nConfigNum=228\r\n"),
              std::string::npos);
}

TEST_F(ConfigPageTest, ExportMovesTheBarEntryByEntryAndBackToZero) {
    QSignalSpy moves(Bar(), &QProgressBar::valueChanged);
    Export(PathOf("bar.ini"));

    EXPECT_EQ(Bar()->maximum(), 228);
    ASSERT_EQ(moves.size(), 229);
    for (int entry = 0; entry < 228; ++entry) {
        EXPECT_EQ(moves[entry][0].toInt(), entry + 1);
    }
    EXPECT_EQ(moves.last()[0].toInt(), 0);
}

TEST_F(ConfigPageTest, SectionIsNamedByTheFirmwareAtTheTimeOfTheCommand) {
    // Laid out under 0x0126; the box is then updated and reconnected.
    m_host.firmware = 0x0127;
    const QString path = PathOf("updated.ini");
    Export(path);
    EXPECT_EQ(ReadFile(path).rfind("[UN-KNOW-295]\n", 0), 0u);

    // A file of the old firmware imports nothing, without a word.
    const QString old = PathOf("old.ini");
    WriteFile(old, "[UN-KNOW-294]\nConfigNum=1\nConfig0=1300\n");
    Import(old);
    EXPECT_TRUE(LogLines("TRELDA_SET_MORVIBOX_REG").empty());
    EXPECT_TRUE(Status().isEmpty());

    m_host.firmware = 0x0126;
    Import(old);
    EXPECT_EQ(LogLines("TRELDA_SET_MORVIBOX_REG"), std::vector<std::string>{SetLine(5, 20)});
}

// A register read that fails anywhere in the set stops the export: the file
// keeps what it had (or is not made), and the page says which register.
class FailedReadTest : public ConfigPageTest,
                       public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(FailedReadTest, StopsTheExportAndLeavesTheFileUntouched) {
    const std::uint16_t failing = GetParam();
    const std::string old = "[UN-KNOW-294]\nConfig0=7\nConfigNum=1\n[Other]\nA=1\n";
    const QString path = PathOf("kept.ini");
    WriteFile(path, old);
    trelda_sim::FailRegisterReads(failing);

    Export(path);

    EXPECT_EQ(ReadFile(path), old);
    const std::vector<std::string> reads = LogLines("TRELDA_GET_MORVIBOX_REG");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back(), "TRELDA_GET_MORVIBOX_REG h=0x00000001 reg=" + std::to_string(failing) +
                                " value= -> 0");
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(Status(), QString("Export stopped: register 0x%1 could not be read. The file was "
                                "not changed.")
                            .arg(QString::number(failing, 16).toUpper().rightJustified(4, '0')));

    const QString fresh = PathOf("fresh.ini");
    Export(fresh);
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"kept.ini"})
        << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Registers, FailedReadTest,
                         ::testing::Values(std::uint16_t{0}, std::uint16_t{27},
                                           std::uint16_t{0x505}, std::uint16_t{0x5C7}),
                         [](const auto& info) { return "reg" + std::to_string(info.param); });

TEST_F(ConfigPageTest, UnpluggedBoxExportsNothing) {
    const QString path = PathOf("unplugged.ini");
    trelda_sim::SetAttached(false);
    Export(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(LogLines("TRELDA_GET_MORVIBOX_REG").size(), 1u);
    EXPECT_TRUE(Status().startsWith("Export stopped: register 0x0000"));
}

TEST_F(ConfigPageTest, FilesThatCannotBeReadOrWrittenAreReportedNotTouched) {
    // A folder where the file should be: cannot be read, so nothing is read
    // from the box and nothing replaces it.
    Export(m_dir.path());
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    EXPECT_EQ(Status(), "Export stopped: the file could not be read. It was not changed.");
    EXPECT_TRUE(QFileInfo(m_dir.path()).isDir());

    Import(m_dir.path());
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    EXPECT_EQ(Status(), "Import stopped: the file could not be read.");

    const QString nowhere = PathOf("missing-folder/Tessivar.ini");
    Export(nowhere);
    EXPECT_EQ(LogLines("TRELDA_GET_MORVIBOX_REG").size(), kRegisterCount);
    EXPECT_TRUE(Status().startsWith("Export failed: the file could not be written ("));
    EXPECT_TRUE(Status().endsWith("). It was not changed."));
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_EQ(Bar()->value(), 0);
}

TEST_F(ConfigPageTest, ImportWritesRegisterAndLowByteInEntryOrder) {
    const QString path = PathOf("import.ini");
    WriteFile(path, "[un-know-294]\n"
                    "ConfigNum = 4\n"
                    "Config2=1300\n"     // register 5, value 20
                    "Config0=327697\n"   // 0x050011: register 0x500, value 17
                    "Config3=16778513\n" // 0x01000511: register cut to 16 bits, 0x0005
                    "Config1=\"7167\"\n" // 0x1BFF: register 27, value 255
                    "Config4=1536\n");   // beyond ConfigNum: not written
    QSignalSpy moves(Bar(), &QProgressBar::valueChanged);

    Import(path);

    EXPECT_EQ(LogLines("TRELDA_SET_MORVIBOX_REG"),
              (std::vector<std::string>{SetLine(1280, 17), SetLine(27, 255), SetLine(5, 20),
                                        SetLine(5, 17)}));
    EXPECT_EQ(trelda_sim::CallLog().size(), 4u) << "nothing else is sent to the box";
    EXPECT_EQ(Bar()->maximum(), 4);
    std::vector<int> positions;
    for (const QList<QVariant>& move : moves) {
        positions.push_back(move[0].toInt());
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(Status(), "Imported 4 registers.");
}

struct ImportCase {
    const char* name;
    const char* section; // the lines of [UN-KNOW-294]
    std::vector<std::string> writes;
};

using test_support::PrintTo;

class ImportEntryTest : public ConfigPageTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportEntryTest, WritesWhatTheEntriesReadAs) {
    const QString path = PathOf("entries.ini");
    WriteFile(path, std::string("[UN-KNOW-294]\n") + GetParam().section);
    Import(path);
    EXPECT_EQ(LogLines("TRELDA_SET_MORVIBOX_REG"), GetParam().writes);
    EXPECT_EQ(Bar()->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ImportEntryTest,
    ::testing::Values(
        ImportCase{"MissingEntryReadsAsZero",
                   "ConfigNum=2\nConfig0=1300\n",
                   {SetLine(5, 20), SetLine(0, 0)}},
        ImportCase{"NonNumericEntryReadsAsZero",
                   "ConfigNum=2\nConfig0=abc\nConfig1=1300\n",
                   {SetLine(0, 0), SetLine(5, 20)}},
        ImportCase{
            "DigitsBeforeJunkCount", "ConfigNum=1 entries\nConfig0=1300x7\n", {SetLine(5, 20)}},
        ImportCase{"NegativeEntrySplitsAsTwosComplement",
                   "ConfigNum=1\nConfig0=-1\n",
                   {SetLine(65535, 255)}},
        ImportCase{"ConfigNumZeroWritesNothing", "ConfigNum=0\nConfig0=1300\n", {}},
        ImportCase{"MissingConfigNumWritesNothing", "Config0=1300\n", {}},
        ImportCase{"NonNumericConfigNumWritesNothing", "ConfigNum=many\nConfig0=1300\n", {}},
        ImportCase{"NegativeConfigNumWritesNothing", "ConfigNum=-5\nConfig0=1300\n", {}},
        ImportCase{"EmptySectionWritesNothing", "", {}}),
    test_support::RowName);

TEST_F(ConfigPageTest, ConfigNumZeroLeavesTheBarEmptyNotBusy) {
    const QString path = PathOf("zero.ini");
    WriteFile(path, "[UN-KNOW-294]\nConfigNum=0\n");
    QSignalSpy moves(Bar(), &QProgressBar::valueChanged);
    Import(path);
    EXPECT_TRUE(trelda_sim::CallLog().empty());
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_GT(Bar()->maximum(), 0) << "a 0-0 range would show a busy bar";
}

// "ConfigNum" up to 4096 is taken whole; above it the file is refused and
// nothing is written.
struct CountCase {
    const char* name;
    std::string configNum;
    std::size_t writes;
    QString status;
};

class ImportCountTest : public ConfigPageTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ImportCountTest, TakesAtMost4096Entries) {
    std::string text = "[UN-KNOW-294]\nConfigNum=" + GetParam().configNum + "\n";
    // A few entries are enough: those missing read as 0 and still count.
    for (int entry = 0; entry < 8; ++entry) {
        text += "Config" + std::to_string(entry) + "=" + std::to_string(0x500 * 256 + entry) + "\n";
    }
    const QString path = PathOf("many.ini");
    WriteFile(path, text);

    Import(path);

    EXPECT_EQ(LogLines("TRELDA_SET_MORVIBOX_REG").size(), GetParam().writes);
    EXPECT_EQ(Status(), GetParam().status);
    EXPECT_EQ(Bar()->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ImportCountTest,
    ::testing::Values(CountCase{"AtTheLimit", "4096", 4096, "Imported 4096 registers."},
                      CountCase{"OneOver", "4097", 0,
                                "Import refused: the file lists 4097 entries, at most 4096 are "
                                "allowed. Nothing was written."},
                      CountCase{"Beyond32Bits", "99999999999999999999", 0,
                                "Import refused: the file lists 2147483647 entries, at most 4096 "
                                "are allowed. Nothing was written."}),
    test_support::RowName);

TEST_F(ConfigPageTest, ExportChangeImportRestoresTheLowByteOfEveryRegister) {
    SetSampleRegisters();
    const QString path = PathOf("Tessivar.ini");
    Export(path);

    const std::vector<std::uint16_t> registers = SavedRegisters();
    for (std::uint16_t reg : registers) {
        ASSERT_TRUE(trelda_sim::SetRegister(reg, 0x1234));
    }
    Import(path);

    for (std::size_t entry = 0; entry < registers.size(); ++entry) {
        EXPECT_EQ(trelda_sim::Register(registers[entry]), SampleValue(entry) & 0xFF)
            << "register " << registers[entry];
    }
    EXPECT_EQ(Status(), "Imported 228 registers.");
}

} // namespace
} // namespace centre
