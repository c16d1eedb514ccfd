// The Windows-shaped functions against real files: buffer cuts, missing
// files, atomic replacement and what a failed write leaves behind.

#include "CaseNames.h"
#include "Profile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_support::ReadBytes;
using test_support::Snapshot;
using test_support::TempFolder;
using test_support::WriteBytes;

struct BufferCase {
    const char* name;
    const char* key; // "k" holds "abcdef"; any other key gives the default "xyz"
    std::size_t bufferSize;
    const char* expected;
};

using test_support::PrintTo;

class ProfileBufferCut : public testing::TestWithParam<BufferCase> {
protected:
    TempFolder m_folder;
};

TEST_P(ProfileBufferCut, ValueCutLikeWindows) {
    const fs::path file = m_folder / "cut.ini";
    WriteBytes(file, "[S]\r\nk=abcdef\r\n");
    EXPECT_EQ(
        profile::GetPrivateProfileString("S", GetParam().key, "xyz", GetParam().bufferSize, file),
        GetParam().expected);
}

const BufferCase kBufferCases[] = {
    {"ZeroSizeGivesEmpty", "k", 0, ""},    {"OneGivesEmpty", "k", 1, ""},
    {"CutToSizeMinusOne", "k", 4, "abc"},  {"OneShort", "k", 6, "abcde"},
    {"ExactFit", "k", 7, "abcdef"},        {"Roomy", "k", 260, "abcdef"},
    {"DefaultCutToo", "missing", 3, "xy"}, {"DefaultWhole", "missing", 4, "xyz"},
    {"DefaultZeroSize", "missing", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileBufferCut, testing::ValuesIn(kBufferCases),
                         test_support::RowName);

struct KeyNamesCase {
    const char* name;
    std::size_t bufferSize;
    std::vector<std::string> expected;
};

class ProfileKeyNamesCut : public testing::TestWithParam<KeyNamesCase> {
protected:
    TempFolder m_folder;
};

// Keys "ab", "cde", "f" need "ab\0cde\0f\0\0": ten characters.
TEST_P(ProfileKeyNamesCut, ListCutLikeWindows) {
    const fs::path file = m_folder / "names.ini";
    WriteBytes(file, "[S]\nab=1\ncde=2\nf=3\n");
    EXPECT_EQ(profile::GetPrivateProfileKeyNames("s", GetParam().bufferSize, file),
              GetParam().expected);
}

const KeyNamesCase kKeyNamesCases[] = {
    {"ExactFit", 10, {"ab", "cde", "f"}},
    {"Roomy", 90, {"ab", "cde", "f"}},
    {"LastNameDropped", 9, {"ab", "cde"}},
    {"NameEndsOnFirstOfTwoNuls", 8, {"ab", "cde"}},
    {"LastNameCut", 7, {"ab", "cd"}},
    {"FirstNameWholeThenNothing", 4, {"ab"}},
    {"FirstNameCut", 3, {"a"}},
    {"OnlyTheTwoNuls", 2, {}},
    {"ZeroSize", 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileKeyNamesCut, testing::ValuesIn(kKeyNamesCases),
                         test_support::RowName);

class PrivateProfileFile : public testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(PrivateProfileFile, MissingFileGivesDefault) {
    for (const fs::path& file : {m_folder / "none.ini", m_folder / "no-folder" / "none.ini"}) {
        EXPECT_EQ(profile::GetPrivateProfileString("S", "k", "Unknown", 260, file), "Unknown");
        EXPECT_TRUE(profile::GetPrivateProfileKeyNames("S", 90, file).empty());
        profile::ProfileDocument document;
        EXPECT_TRUE(document.Load(file));
        EXPECT_EQ(document.Text(), "");
    }
}

TEST_F(PrivateProfileFile, WriteCreatesMissingFile) {
    const fs::path file = m_folder / "config.ini";
    ASSERT_TRUE(profile::WritePrivateProfileString("PATH", "APROM", "/home/u/code.bin", file));
    ASSERT_TRUE(profile::WritePrivateProfileString("SYS", "CHECKSUM", "1", file));
    EXPECT_EQ(ReadBytes(file), "[PATH]\nAPROM=/home/u/code.bin\n[SYS]\nCHECKSUM=1\n");
    EXPECT_EQ(profile::GetPrivateProfileString("path", "aprom", "", 260, file), "/home/u/code.bin");
}

TEST_F(PrivateProfileFile, WriteKeepsOtherLinesByteForByte) {
    const fs::path file = m_folder / "Tessivar.ini";
    WriteBytes(file, "; exported\r\n[UN-KNOW-293]\r\nConfigNum = 2 \r\nConfig0=5\r\n\r\n"
                     "[UN-KNOW-294]\r\nConfigNum=1\r\nConfig0=7\r\n");
    ASSERT_TRUE(profile::WritePrivateProfileString("UN-KNOW-294", "Config0", "8", file));
    ASSERT_TRUE(profile::WritePrivateProfileString("UN-KNOW-294", "Config1", "9", file));
    ASSERT_TRUE(profile::WritePrivateProfileString("UN-KNOW-295", "ConfigNum", "0", file));
    EXPECT_EQ(ReadBytes(file), "; exported\r\n[UN-KNOW-293]\r\nConfigNum = 2 \r\nConfig0=5\r\n\r\n"
                               "[UN-KNOW-294]\r\nConfigNum=1\r\nConfig0=8\r\nConfig1=9\r\n"
                               "[UN-KNOW-295]\r\nConfigNum=0\r\n");
}

TEST_F(PrivateProfileFile, ManyChangesSavedOnceLeaveOnlyTheFile) {
    const fs::path file = m_folder / "Tessivar.ini";
    WriteBytes(file, "[UN-KNOW-294]\nConfigNum=3\n");
    profile::ProfileDocument document;
    ASSERT_TRUE(document.Load(file));
    for (int entry = 0; entry < 228; ++entry) {
        ASSERT_TRUE(document.SetValue("UN-KNOW-294", "Config" + std::to_string(entry),
                                      std::to_string(entry * 256)));
    }
    ASSERT_TRUE(document.SetValue("UN-KNOW-294", "ConfigNum", "228"));
    ASSERT_TRUE(document.Save(file));

    EXPECT_EQ(ReadBytes(file), document.Text());
    EXPECT_EQ(profile::GetPrivateProfileKeyNames("UN-KNOW-294", 100000, file).size(), 229u);
    EXPECT_EQ(profile::GetPrivateProfileString("UN-KNOW-294", "Config227", "", 100, file), "58112");
    EXPECT_EQ(Snapshot(m_folder.Path()).size(), 1u);
}

TEST_F(PrivateProfileFile, WriteKeepsPermissions) {
    const fs::path file = m_folder / "config.ini";
    WriteBytes(file, "[SYS]\nCHECKSUM=0\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(profile::WritePrivateProfileString("SYS", "CHECKSUM", "1", file));
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PrivateProfileFile, WriteThroughLinkReplacesLinkedFile) {
    const fs::path real = m_folder / "real.ini";
    const fs::path link = m_folder / "config.ini";
    WriteBytes(real, "[SYS]\nCHECKSUM=0\n");
    fs::create_symlink("real.ini", link);
    ASSERT_TRUE(profile::WritePrivateProfileString("SYS", "CHECKSUM", "1", link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[SYS]\nCHECKSUM=1\n");
}

// Files beyond the size limit are refused whole: never read, never
// rewritten from a part of them.
struct SizeCase {
    const char* name;
    std::size_t size;
    bool taken;
};

class ProfileSizeLimit : public testing::TestWithParam<SizeCase> {
protected:
    // A chip section first, then comment lines up to `size` bytes.
    fs::path FileOfSize(std::size_t size) const {
        std::string text = "[SYS]\nCHECKSUM=1\n";
        text.resize(size, ';');
        return m_folder.Write("config.ini", text);
    }
    TempFolder m_folder;
};

TEST_P(ProfileSizeLimit, LoadReadAndWrite) {
    const fs::path file = FileOfSize(GetParam().size);
    const std::string before = ReadBytes(file);
    profile::ProfileDocument document;
    std::error_code error;
    EXPECT_EQ(document.Load(file, &error), GetParam().taken);
    EXPECT_EQ(profile::GetPrivateProfileString("SYS", "CHECKSUM", "none", 260, file),
              GetParam().taken ? "1" : "none");
    EXPECT_EQ(profile::WritePrivateProfileString("SYS", "CHECKSUM", "0", file), GetParam().taken);
    if (GetParam().taken) {
        EXPECT_FALSE(error);
    } else {
        EXPECT_EQ(error, std::errc::file_too_large);
        EXPECT_EQ(document.Text(), "");
        EXPECT_EQ(ReadBytes(file), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSizeLimit,
    testing::Values(SizeCase{"AtTheLimit", profile::kMaxProfileFileSize, true},
                    SizeCase{"OneByteOver", profile::kMaxProfileFileSize + 1, false},
                    SizeCase{"FarOver", 8 * profile::kMaxProfileFileSize, false}),
    test_support::RowName);

TEST(ProfileParse, TextOverTheLimitGivesAnEmptyDocument) {
    profile::ProfileDocument document;
    EXPECT_TRUE(document.Parse("[S]\nk=1\n"));
    EXPECT_FALSE(document.Parse("[S]\nk=2\n" + std::string(profile::kMaxProfileFileSize, '\r')));
    EXPECT_EQ(document.Text(), "");
    EXPECT_FALSE(document.HasSection("S"));
}

TEST(ProfileLoad, ErrorSaysWhyAFileCannotBeRead) {
    TempFolder folder;
    fs::create_directory(folder / "config.ini");
    profile::ProfileDocument document;
    std::error_code error;
    EXPECT_FALSE(document.Load(folder / "config.ini", &error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_TRUE(document.Load(folder / "missing.ini", &error));
    EXPECT_FALSE(error);
}

// A failed write must leave the folder exactly as it was: old file whole,
// no temporary file. Each way of failing also fails for root, which ignores
// permission bits.
struct FailureCase {
    const char* name;
    std::function<fs::path(const TempFolder&)> prepare; // returns the file to write
    rlim_t fileSizeLimit;                               // 0: no limit
};

class PrivateProfileWriteFailure : public testing::TestWithParam<FailureCase> {
protected:
    TempFolder m_folder;
};

// While alive, no regular file may grow beyond `limit` bytes; a write past it
// fails with EFBIG (the signal that would come with it is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_P(PrivateProfileWriteFailure, FolderUnchanged) {
    const fs::path file = GetParam().prepare(m_folder);
    const auto before = Snapshot(m_folder.Path());
    const std::string longValue(200, 'v');
    bool written = true;
    if (GetParam().fileSizeLimit != 0) {
        const FileSizeLimit limit(GetParam().fileSizeLimit);
        written = profile::WritePrivateProfileString("SYS", "CHECKSUM", longValue, file);
    } else {
        written = profile::WritePrivateProfileString("SYS", "CHECKSUM", longValue, file);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Snapshot(m_folder.Path()), before);
}

const FailureCase kFailureCases[] = {
    {"DiskLimitHitHalfwayThroughWrite",
     [](const TempFolder& folder) {
         WriteBytes(folder / "config.ini", "[SYS]\nCHECKSUM=0\n");
         return folder / "config.ini";
     },
     32},
    {"TargetIsFolder",
     [](const TempFolder& folder) {
         fs::create_directory(folder / "config.ini");
         WriteBytes(folder / "config.ini" / "inside", "kept");
         return folder / "config.ini";
     },
     0},
    {"ParentIsRegularFile",
     [](const TempFolder& folder) {
         WriteBytes(folder / "plain", "not a folder");
         return folder / "plain" / "config.ini";
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrivateProfileWriteFailure, testing::ValuesIn(kFailureCases),
                         test_support::RowName);

// A save killed halfway through writing (here by the file size limit's
// signal, at a known point) leaves the folder as it was: the file being
// written has no name yet.
TEST_F(PrivateProfileFile, SaveKilledWhileWritingLeavesNoTemporaryFile) {
    const fs::path file = m_folder.Write("config.ini", "[SYS]\nCHECKSUM=0\n");
    const auto before = Snapshot(m_folder.Path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_DUMPABLE, 0);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        profile::WritePrivateProfileString("SYS", "CHECKSUM", std::string(4096, 'v'), file);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Snapshot(m_folder.Path()), before);
}

// Temporary files that saves killed between naming their file and renaming
// it left behind go at the next save of the same file; those of a save
// still running (locked), of other files or not of our making stay.
TEST_F(PrivateProfileFile, NextSaveRemovesStaleTemporaryFilesOfItsFile) {
    const fs::path file = m_folder.Write("config.ini", "[SYS]\nCHECKSUM=0\n");
    m_folder.Write(".config.ini.tmp-123", "stale");
    const fs::path running = m_folder.Write(".config.ini.tmp-456", "being saved");
    const int lockFd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    const std::vector<std::string> kept = {".config.ini.tmp-456", ".config.ini.tmp-abc",
                                           ".other.ini.tmp-7", "config.ini.tmp-8",
                                           ".config.ini.tmp-"};
    for (const std::string& name : kept) {
        if (!fs::exists(m_folder / name)) {
            m_folder.Write(name, "kept");
        }
    }

    ASSERT_TRUE(profile::WritePrivateProfileString("SYS", "CHECKSUM", "1", file));
    ::close(lockFd);

    EXPECT_FALSE(fs::exists(m_folder / ".config.ini.tmp-123"));
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(m_folder / name)) << name;
    }
    EXPECT_EQ(ReadBytes(file), "[SYS]\nCHECKSUM=1\n");
}

TEST(ProfileSave, ErrorDescribesFailure) {
    TempFolder folder;
    WriteBytes(folder / "plain", "not a folder");
    profile::ProfileDocument document;
    ASSERT_TRUE(document.SetValue("S", "k", "v"));
    std::error_code error;
    EXPECT_FALSE(document.Save(folder / "plain" / "config.ini", &error));
    EXPECT_EQ(error, std::errc::not_a_directory);
}

} // namespace
