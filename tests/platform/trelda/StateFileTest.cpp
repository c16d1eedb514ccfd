// The state file: the box's settings outlive the process, and the file set
// up or edited from outside changes the box at the next open.

#include "CaseNames.h"
#include "TreldaTestSupport.h"

#include "Profile.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace trelda_test {
namespace {

class StateFile : public BoxTest {
protected:
    void SetUp() override {
        BoxTest::SetUp();
        m_path = File("box.ini");
    }
    // What a new process bound to the same file sees.
    void Restart() {
        trelda_sim::Reset();
        ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
        ASSERT_EQ(TRELDA_OPEN(2), kBox);
    }
    void SetKey(const char* section, const char* key, const char* value) {
        ASSERT_TRUE(profile::WritePrivateProfileString(section, key, value, m_path));
    }
    std::optional<std::string> Key(const char* section, const char* key) {
        profile::ProfileDocument document;
        EXPECT_TRUE(document.Load(m_path));
        return document.Value(section, key);
    }

    std::filesystem::path m_path;
};

TEST_F(StateFile, SettingsWrittenThroughTheSdkSurviveARestart) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path)); // no file yet: factory box
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    ASSERT_EQ(Write(10, {1}), 1);
    ASSERT_EQ(Write(27, {0x01, 0x2C, 0x03, 0xE8, 1}), 1);
    ASSERT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 0x5C7, 0x0203), 1);
    ASSERT_EQ(TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 4, 77), 1);

    trelda_sim::Reset();
    EXPECT_EQ(Read(10, 2), (Bytes{0, 0})); // in memory only: factory box

    Restart();
    EXPECT_EQ(Read(10, 2), (Bytes{1, 0}));
    EXPECT_EQ(Read(27, 4), (Bytes{0x2C, 0x01, 0xE8, 0x03}));
    std::uint16_t reg = 0;
    ASSERT_EQ(TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 0x5C7, &reg), 1);
    EXPECT_EQ(reg, 0x0203);
    EXPECT_EQ(trelda_sim::ProcAmp().hue, 77);
}

TEST_F(StateFile, FileHoldsTheBoxInItsDocumentedKeys) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(Write(10, {1}), 1);
    EXPECT_EQ(Key("box", "attached"), "1");
    EXPECT_EQ(Key("box", "model"), "66");
    EXPECT_EQ(Key("property", "0.0"), "26 01 00 00 01 01");
    EXPECT_EQ(Key("property", "10.0"), "01 00");
    EXPECT_EQ(Key("register", "1280"), "3840");
    EXPECT_EQ(Key("procamp", "brightness"), "128");
    EXPECT_EQ(Key("procamp", "sharpness"), "0");
}

TEST_F(StateFile, DetachedInTheFileUnplugsAtTheNextOpenAndAttachedBringsItBack) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(TRELDA_OPEN(2), kBox);

    SetKey("box", "attached", "0");
    EXPECT_EQ(Read(10, 2), (Bytes{0, 0})); // read again only at open
    EXPECT_EQ(TRELDA_OPEN(2), kNoBox);
    EXPECT_EQ(Read(10, 2), Bytes{});

    SetKey("box", "attached", "1");
    EXPECT_EQ(TRELDA_OPEN(2), kBox);
    EXPECT_EQ(Read(10, 2), (Bytes{0, 0}));
}

TEST_F(StateFile, EditOfTheFileIsNotLostToAWriteBeforeTheNextOpen) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(Write(10, {1}), 1);
    SetKey("box", "attached", "0");
    ASSERT_EQ(Write(9, {3}), 1);
    EXPECT_EQ(Key("box", "attached"), "0");
    EXPECT_EQ(TRELDA_OPEN(2), kNoBox);
    trelda_sim::SetAttached(true);
    EXPECT_EQ(Read(9, 1), (Bytes{3}));
}

TEST_F(StateFile, AnotherModelAndEditionFromTheFile) {
    WriteText(m_path, "[box]\nmodel=70\nedition=2\ndip2=1\n");
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    Bytes expected(20, 0);
    expected[0] = 70;
    expected[1] = 2;
    expected[4] = 1;
    EXPECT_EQ(Read(254, 20), expected);
}

TEST_F(StateFile, FailKeysMakeReadsOfTheirPropertyOrRegisterFail) {
    WriteText(m_path, "[fail]\n2.0=1\nreg.1280=1\nreg.5=0\n13.0=0\n");
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    std::uint16_t value = 0;
    EXPECT_EQ(Read(2, 30), Bytes{});
    EXPECT_EQ(TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 1280, &value), 0);
    EXPECT_EQ(TRELDA_GET_MORVIBOX_REG(kBox, 20, 0, 0, 5, &value), 1);
    EXPECT_EQ(Read(13, 2), (Bytes{10, 0}));
    EXPECT_EQ(Read(2, 30, 1), Bytes{}); // index 1 is no property of the box

    // Writing back keeps the file's [fail] section.
    ASSERT_EQ(Write(13, {4}), 1);
    EXPECT_EQ(Key("fail", "2.0"), "1");

    // Taken out of the file, the failure ends at the next open.
    SetKey("fail", "2.0", "0");
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    EXPECT_EQ(Read(2, 2), (Bytes{0x80, 0x07}));
}

TEST_F(StateFile, MissingOrUnreadableKeysKeepTheFactoryValue) {
    WriteText(m_path, "; set up by hand\n"
                      "[property]\n10.0=zz\n4.0=0F 01\n2.0=\n300.0=01\n1.0=01\n77.3=AB CD\n"
                      "[register]\n5=70000\n6=12\n28=1\n"
                      "[procamp]\nhue=300\ncontrast=5\n");
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    EXPECT_EQ(Read(10, 2), (Bytes{0, 0}));
    EXPECT_EQ(Read(4, 2), (Bytes{0x0F, 0x01}));
    EXPECT_EQ(Read(2, 4), (Bytes{0, 0, 0, 0})); // an empty record: no signal
    EXPECT_EQ(Read(77, 2, 3), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(Read(1, 1), Bytes{});
    EXPECT_EQ(trelda_sim::Register(5), 15);
    EXPECT_EQ(trelda_sim::Register(6), 12);
    EXPECT_EQ(trelda_sim::Register(28), std::nullopt);
    EXPECT_EQ(trelda_sim::ProcAmp().hue, 128);
    EXPECT_EQ(trelda_sim::ProcAmp().contrast, 5);
    EXPECT_EQ(Read(254, 1), (Bytes{66}));
}

TEST_F(StateFile, SaveAndLoadCarryTheWholeBox) {
    trelda_sim::SetIdentity({70, 1, 0, 0, 0});
    trelda_sim::SetAttached(false);
    trelda_sim::SetProperty(21, 0, {1, 0});
    ASSERT_TRUE(trelda_sim::SaveStateFile(m_path));
    trelda_sim::Reset();
    ASSERT_TRUE(trelda_sim::LoadStateFile(m_path));
    EXPECT_FALSE(trelda_sim::IsAttached());
    EXPECT_EQ(trelda_sim::GetIdentity().model, 70);
    EXPECT_EQ(trelda_sim::Property(21, 0), (Bytes{1, 0}));
    EXPECT_FALSE(trelda_sim::LoadStateFile(File("missing.ini")));
}

TEST_F(StateFile, MissingFileIsCreatedWithTheBoxAndWhatCanBeEdited) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_TRUE(std::filesystem::exists(m_path));
    const std::string text = ReadText(m_path);
    EXPECT_TRUE(text.starts_with("; The simulated model-66 box behind libTRELDA."));
    for (const char* editable :
         {"attached=0 unplugs", "[procamp]", "ID.INDEX=hex bytes", "REG=VALUE", "[fail]"}) {
        EXPECT_NE(text.find(editable), std::string::npos) << editable;
    }
    EXPECT_EQ(Key("box", "attached"), "1");
    EXPECT_EQ(Key("box", "model"), "66");
    EXPECT_EQ(Key("property", "0.0"), "26 01 00 00 01 01");
    EXPECT_EQ(Key("register", "1479"), std::to_string(*trelda_sim::Register(1479)));
    EXPECT_EQ(Key("procamp", "hue"), "128");

    // Edited by hand, it changes the box at the next open.
    SetKey("register", "5", "99");
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    EXPECT_EQ(trelda_sim::Register(5), 99);
}

TEST_F(StateFile, MissingFileThatCannotBeCreatedLeavesTheBoxInMemory) {
    const auto path = File("no-such-folder") / "box.ini";
    EXPECT_TRUE(trelda_sim::UseStateFile(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(TRELDA_OPEN(2), kBox);
    EXPECT_EQ(Write(10, {1}), 1);
    EXPECT_EQ(Read(10, 2), (Bytes{1, 0}));
}

// A key edited in the file after the box read it, and an SDK write of
// another key before the next open: the write stores only what it changed.
struct EditCase {
    const char* name;
    const char* section;
    const char* key;
    const char* edited;
    std::function<bool()> boxHasEdit; // after the next open
};

using test_support::PrintTo;

class StateFileEdit : public StateFile, public testing::WithParamInterface<EditCase> {};

TEST_P(StateFileEdit, KeptThroughAnSdkWriteOfAnotherKey) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    SetKey(GetParam().section, GetParam().key, GetParam().edited);

    ASSERT_EQ(Write(9, {3}), 1);
    ASSERT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 0x5C7, 0x0203), 1);
    ASSERT_EQ(TRELDA_SET_VIDEO_PROC_AMP(kBox, 0, 2, 60), 1);
    EXPECT_EQ(Key(GetParam().section, GetParam().key), GetParam().edited);
    EXPECT_EQ(Key("property", "9.0"), "03 00");
    EXPECT_EQ(Key("register", "1479"), "515");
    EXPECT_EQ(Key("procamp", "brightness"), "60");

    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    EXPECT_TRUE(GetParam().boxHasEdit());
    EXPECT_EQ(Read(9, 1), (Bytes{3}));
    EXPECT_EQ(trelda_sim::Register(0x5C7), 0x0203);
    EXPECT_EQ(trelda_sim::ProcAmp().brightness, 60);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, StateFileEdit,
    testing::Values(
        EditCase{"Register", "register", "5", "99", [] { return trelda_sim::Register(5) == 99; }},
        EditCase{"ProcAmp", "procamp", "hue", "77", [] { return trelda_sim::ProcAmp().hue == 77; }},
        EditCase{"Property", "property", "10.0", "01 00",
                 [] {
                     return trelda_sim::Property(10, 0) == Bytes{1, 0};
                 }},
        EditCase{"BoxProperty", "boxproperty", "7", "1234",
                 [] {
                     std::uint32_t value = 0;
                     return TRELDA_GET_BOX_PROPERTY(kBox, 0, 7, &value) == 1 && value == 1234;
                 }}),
    test_support::RowName);

TEST_F(StateFile, SdkWriteOfTheEditedKeyItselfWins) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    SetKey("property", "10.0", "01 00");
    ASSERT_EQ(Write(10, {2}), 1);
    EXPECT_EQ(Key("property", "10.0"), "02 00");
}

TEST_F(StateFile, FolderInPlaceOfTheFileCannotBeRead) {
    std::filesystem::create_directories(m_path);
    EXPECT_FALSE(trelda_sim::UseStateFile(m_path));
    EXPECT_EQ(TRELDA_OPEN(2), kBox); // the box still works, in memory
    EXPECT_EQ(Write(10, {1}), 1);
}

// Edits made by a program that takes no lock (here the profile layer, which
// replaces the file by rename, as editors and scripts do) while the box
// writes back one change after another: every edit is still in the file.
TEST_F(StateFile, NoEditIsLostToWriteBacksAtTheSameTime) {
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(TRELDA_OPEN(2), kBox);
    constexpr int kEdits = 60;
    std::atomic<bool> editing = true;
    std::uint16_t next = 0; // the writer's next value
    std::thread writer([&] {
        for (; editing; ++next) {
            TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 6, next);
        }
    });
    for (int edit = 0; edit < kEdits; ++edit) {
        const std::string key = "edit" + std::to_string(edit);
        ASSERT_TRUE(profile::WritePrivateProfileString("notes", key, "1", m_path));
    }
    editing = false;
    writer.join();
    // A write-back that ended just before the last edit's rename is lost to
    // it (the editor replaces the file with what it read); the next write
    // lands beside every edit.
    ASSERT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 6, next), 1);
    for (int edit = 0; edit < kEdits; ++edit) {
        EXPECT_EQ(Key("notes", ("edit" + std::to_string(edit)).c_str()), "1") << edit;
    }
    EXPECT_EQ(Key("register", "6"), std::to_string(next));
    EXPECT_TRUE(std::filesystem::exists(m_path));
    EXPECT_FALSE(std::filesystem::exists(File(".box.ini.merge")));
}

// A state file just under the size limit: a change that would take it past
// the limit is kept in memory and not written, so the next start still reads
// the file rather than falling back to factory values.
TEST_F(StateFile, WriteBackThatWouldPassTheSizeLimitIsRefused) {
    std::string text = "[box]\nattached=1\n[register]\n6=1\n[procamp]\nhue=77\n";
    text += std::string(profile::kMaxProfileFileSize - text.size() - 2, ';') + "\n";
    WriteText(m_path, text);
    ASSERT_EQ(ReadText(m_path).size(), profile::kMaxProfileFileSize - 1);
    ASSERT_TRUE(trelda_sim::UseStateFile(m_path));
    ASSERT_EQ(TRELDA_OPEN(2), kBox);

    testing::internal::CaptureStderr();
    EXPECT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 6, 65535), 1);
    EXPECT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 6, 65534), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "libTRELDA: the box state " + m_path.string() +
                        " would grow past 1048576 bytes; the change is kept in memory only\n");
    EXPECT_EQ(trelda_sim::Register(6), 65534); // the box has it
    EXPECT_EQ(ReadText(m_path), text);         // the file is as it was

    // A change that fits is written again.
    EXPECT_EQ(TRELDA_SET_MORVIBOX_REG(kBox, 20, 0, 0, 6, 2), 1);
    EXPECT_EQ(Key("register", "6"), "2");

    Restart();
    EXPECT_EQ(trelda_sim::ProcAmp().hue, 77); // read, not refused
    EXPECT_EQ(trelda_sim::Register(6), 2);
}

} // namespace
} // namespace trelda_test
