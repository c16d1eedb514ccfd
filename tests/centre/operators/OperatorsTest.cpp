// The operators file read back as written and its refusals; passwords and
// tokens as the book checks them; sessions ending at logout and after their
// idle time, on an injected clock.
#include "CaseNames.h"
#include "OperatorBook.h"
#include "OperatorsFile.h"
#include "Secrets.h"
#include "Sessions.h"

#include "TempFolder.h"

#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace {

using namespace operators;

// Argon2id at libsodium's smallest cost: these tests check what is kept and
// compared, not how slow guessing is.
constexpr PasswordCost kCheap{1, 8192};

QString PathIn(const test_support::TempFolder& folder, const char* name) {
    return QString::fromStdString((folder / name).string());
}

std::string Refusal(const std::string& text, mode_t mode = 0600) {
    test_support::TempFolder folder;
    const auto file = folder / "operators";
    test_support::WriteBytes(file, text);
    ::chmod(file.c_str(), mode);
    try {
        ReadOperatorsFile(QString::fromStdString(file.string()));
    } catch (const OperatorsFileError& error) {
        return error.what();
    }
    return "(read without complaint)";
}

TEST(OperatorsFile, ReadsBackWhatItWroteOwnerOnly) {
    test_support::TempFolder folder;
    const QString file = PathIn(folder, "config/tessivar/operators");
    const std::vector<OperatorEntry> written{
        {QStringLiteral("alice"), Role::Admin, HashPassword("alice's secret", kCheap), {}},
        {QStringLiteral("bob.s"), Role::Viewer, HashPassword("bob's secret", kCheap),
         SecretDigest("a-token")},
    };
    WriteOperatorsFile(file, written);

    const auto read = ReadOperatorsFile(file);
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].role, written[i].role);
        EXPECT_EQ(read[i].passwordHash, written[i].passwordHash);
        EXPECT_EQ(read[i].tokenDigest, written[i].tokenDigest);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = test_support::ReadBytes(folder / "config/tessivar/operators");
    EXPECT_NE(text.find("\nalice:admin:$argon2id$"), std::string::npos) << text;
    EXPECT_EQ(text.find("a-token"), std::string::npos) << "the token itself is never kept";
}

TEST(OperatorsFile, ARewriteKeepsTheGroupButNeverOthers) {
    test_support::TempFolder folder;
    const QString file = PathIn(folder, "operators");
    WriteOperatorsFile(file, {});
    ::chmod(file.toLocal8Bit().constData(), 0640);
    WriteOperatorsFile(file, {{QStringLiteral("a"), Role::Viewer, HashPassword("x", kCheap), {}}});
    struct stat info {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

struct RefusalCase {
    const char* name;
    std::string text;
    mode_t mode;
    const char* says;
};

using test_support::PrintTo;

class OperatorsFileRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(OperatorsFileRefusal, SaysWhatIsWrong) {
    const std::string refusal = Refusal(GetParam().text, GetParam().mode);
    EXPECT_NE(refusal.find(GetParam().says), std::string::npos) << refusal;
}

const std::string kGoodHash = HashPassword("secret", kCheap).toStdString();

INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorsFileRefusal,
    testing::Values(
        RefusalCase{"BadRole", "alice:boss:" + kGoodHash + ":\n", 0600,
                    "line 1: unknown role 'boss' (the roles are viewer|operator|admin)"},
        RefusalCase{"OpenToEveryUser", "alice:admin:" + kGoodHash + ":\n", 0604,
                    "is open to every user; chmod o-rwx it first"},
        RefusalCase{"Argon2iHash",
                    "# made elsewhere\nalice:admin:$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$"
                    "aGFzaGhhc2hoYXNoaGFzaA:\n",
                    0600, "line 2: the password hash of alice is not an Argon2id hash"},
        RefusalCase{"BcryptHash",
                    "alice:admin:$2y$10$abcdefghijklmnopqrstuuJ9bW0e6Jx2wHnZ0KZ1G7H8eYp6h5W0e:\n",
                    0600, "is not an Argon2id hash"},
        RefusalCase{"PlainPassword", "alice:admin:secret:\n", 0600, "is not an Argon2id hash"},
        RefusalCase{"MissingField", "alice:admin\n", 0600,
                    "expected NAME:ROLE:PASSWORD_HASH:TOKEN_DIGEST"},
        RefusalCase{"BadName", "al ice:admin:" + kGoodHash + ":\n", 0600,
                    "an operator's name holds only letters"},
        RefusalCase{"NamedTwice",
                    "alice:admin:" + kGoodHash + ":\nalice:viewer:" + kGoodHash + ":\n", 0600,
                    "line 2: alice is named twice"},
        RefusalCase{"TokenInTheClear", "alice:admin:" + kGoodHash + ":0123abcd\n", 0600,
                    "the token digest of alice is not one tessivar made"}),
    test_support::RowName);

TEST(OperatorsFile, AMissingFileIsNamed) {
    EXPECT_NE(Refusal("").find("(read without complaint)"), std::string::npos);
    try {
        ReadOperatorsFile(QStringLiteral("/nonexistent/operators"));
        ADD_FAILURE() << "read a missing file";
    } catch (const OperatorsFileError& error) {
        EXPECT_NE(
            std::string(error.what()).find("cannot read operators file /nonexistent/operators"),
            std::string::npos);
    }
}

TEST(OperatorBook, LogsInByNameAndPasswordAndByToken) {
    const OperatorBook book({
        {QStringLiteral("alice"), Role::Operator, HashPassword("alice pass", kCheap),
         SecretDigest("alice-token")},
        {QStringLiteral("bob"), Role::Viewer, HashPassword("bob pass", kCheap), {}},
    });
    const auto alice = book.Login(QStringLiteral("alice"), "alice pass");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->name, QStringLiteral("alice"));
    EXPECT_EQ(alice->role, Role::Operator);
    EXPECT_FALSE(book.Login(QStringLiteral("alice"), "bob pass"));
    EXPECT_FALSE(book.Login(QStringLiteral("carol"), "alice pass"));
    EXPECT_FALSE(book.Login(QStringLiteral("bob"), ""));

    const auto byToken = book.ByToken("alice-token");
    ASSERT_TRUE(byToken);
    EXPECT_EQ(byToken->name, QStringLiteral("alice"));
    EXPECT_FALSE(book.ByToken("alice-token "));
    EXPECT_FALSE(book.ByToken(""));
    EXPECT_FALSE(book.ByToken(SecretDigest("alice-token"))) << "the digest is no token";
}

TEST(Secrets, RandomSecretsDifferAndHashesVerify) {
    EXPECT_EQ(RandomSecret().size(), 64);
    EXPECT_NE(RandomSecret(), RandomSecret());
    const QByteArray hash = HashPassword("pass word", kCheap);
    EXPECT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_NE(hash, HashPassword("pass word", kCheap)) << "each hash has its own salt";
    EXPECT_TRUE(PasswordMatches(hash, "pass word"));
    EXPECT_FALSE(PasswordMatches(hash, "pass word "));
    EXPECT_FALSE(PasswordMatches("pass word", "pass word"));
}

class SessionClock : public testing::Test {
protected:
    std::chrono::steady_clock::time_point now{};
    Sessions sessions{std::chrono::hours(8), [this] { return now; }};
    const Operator alice{QStringLiteral("alice"), Role::Admin};
};

TEST_F(SessionClock, ASessionLastsWhileUsedAndEndsAfterItsIdleTime) {
    const QByteArray id = sessions.Open(alice);
    now += std::chrono::hours(7);
    ASSERT_TRUE(sessions.Use(id)) << "used within its idle time";
    now += std::chrono::hours(7);
    ASSERT_TRUE(sessions.Use(id)) << "each use starts the idle time again";
    now += std::chrono::hours(8);
    EXPECT_FALSE(sessions.Use(id)) << "idle for 8 hours";
    EXPECT_EQ(sessions.Count(), 0);
}

TEST_F(SessionClock, LogoutEndsOnlyThatSession) {
    const QByteArray first = sessions.Open(alice);
    const QByteArray second = sessions.Open(alice);
    ASSERT_NE(first, second);
    sessions.Close(first);
    EXPECT_FALSE(sessions.Use(first));
    EXPECT_TRUE(sessions.Use(second));
    EXPECT_FALSE(sessions.Use(""));
    EXPECT_FALSE(sessions.Use(SecretDigest(second))) << "the kept digest is no session id";
}

TEST_F(SessionClock, AFullTableDropsTheSessionUnusedLongest) {
    const QByteArray oldest = sessions.Open(alice);
    QByteArray newest;
    for (qsizetype i = 1; i < kMaxSessions; ++i) {
        now += std::chrono::seconds(1);
        newest = sessions.Open(alice);
    }
    now += std::chrono::seconds(1);
    sessions.Open(alice);
    EXPECT_EQ(sessions.Count(), kMaxSessions);
    EXPECT_FALSE(sessions.Use(oldest));
    EXPECT_TRUE(sessions.Use(newest));
}

} // namespace
