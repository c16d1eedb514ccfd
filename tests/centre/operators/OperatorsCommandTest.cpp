// `tessivar operators` run as a program: add with the password piped in,
// list, a token printed once and kept as its digest (a new one replaces
// it), remove; the default file under $XDG_CONFIG_HOME; and what it
// refuses, leaving the file as it was.
#include "CaseNames.h"
#include "OperatorsFile.h"
#include "Secrets.h"

#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr int kWaitMs = 20000;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class OperatorsCommand : public testing::Test {
protected:
    Outcome Operators(const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString((folder / "config").string()));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TESSIVAR_PROGRAM),
                      QStringList{QStringLiteral("operators")} + arguments);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(kWaitMs)) {
            process.kill();
            process.waitForFinished(kWaitMs);
            return {};
        }
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    QStringList WithFile(QStringList arguments) {
        return arguments << QStringLiteral("--file") << file;
    }
    std::string FileText() { return test_support::ReadBytes(folder / "operators"); }

    test_support::TempFolder folder;
    QString file = QString::fromStdString((folder / "operators").string());
};

TEST_F(OperatorsCommand, AddsListsGivesTokensAndRemoves) {
    Outcome run = Operators(WithFile({"add", "vera", "--role", "viewer"}), "vera's password\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "added vera viewer\n");
    ASSERT_EQ(
        Operators(WithFile({"add", "otto", "--role", "operator"}), "otto's password").exitCode, 0);
    EXPECT_EQ(Operators(WithFile({"list"})).out, "vera viewer\notto operator\n");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "operators").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FileText().find("vera's password"), std::string::npos);

    const Outcome first = Operators(WithFile({"token", "otto"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(first.out.size(), 65u) << first.out;
    const QByteArray firstToken = QByteArray::fromStdString(first.out).trimmed();
    EXPECT_EQ(FileText().find(first.out.substr(0, 64)), std::string::npos)
        << "the token is kept only as its digest";
    EXPECT_NE(FileText().find(operators::SecretDigest(firstToken).toStdString()),
              std::string::npos);
    EXPECT_EQ(Operators(WithFile({"list"})).out, "vera viewer\notto operator token\n");

    const Outcome second = Operators(WithFile({"token", "otto"}));
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_NE(second.out, first.out);
    EXPECT_EQ(FileText().find(operators::SecretDigest(firstToken).toStdString()), std::string::npos)
        << "a new token replaces the old";

    run = Operators(WithFile({"add", "otto", "--role", "admin"}), "otto's new password\n");
    EXPECT_EQ(run.out, "changed otto admin\n");
    EXPECT_EQ(Operators(WithFile({"list"})).out, "vera viewer\notto admin token\n")
        << "a new password or role keeps the token";

    run = Operators(WithFile({"remove", "vera"}));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "removed vera\n");
    EXPECT_EQ(Operators(WithFile({"list"})).out, "otto admin token\n");
}

TEST_F(OperatorsCommand, UsesTheConfigFolderUnlessAFileIsNamed) {
    ASSERT_EQ(Operators({"add", "ada", "--role", "admin"}, "ada's password\n").exitCode, 0);
    struct stat made {};
    ASSERT_EQ(::stat((folder / "config/tessivar").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u) << "the folder it made is its owner's alone";
    const auto read = operators::ReadOperatorsFile(
        QString::fromStdString((folder / "config/tessivar/operators").string()));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().name, QStringLiteral("ada"));
    EXPECT_TRUE(operators::PasswordMatches(read.front().passwordHash, "ada's password"));
}

struct RefusedCase {
    const char* name;
    QStringList arguments; // --file FILE follows
    const char* input;
    int exitCode;
    const char* says;
};

using test_support::PrintTo;

// One byte more than a password may have, on a line of its own.
const std::string kPasswordOneTooLong = std::string(1025, 'p') + "\n";

class OperatorsRefusal : public OperatorsCommand,
                         public testing::WithParamInterface<RefusedCase> {};

TEST_P(OperatorsRefusal, LeavesTheFileAsItWas) {
    ASSERT_EQ(Operators(WithFile({"add", "ada", "--role", "admin"}), "ada's password\n").exitCode,
              0);
    const std::string before = FileText();
    const Outcome run = Operators(WithFile(GetParam().arguments), GetParam().input);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(FileText(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorsRefusal,
    testing::Values(
        RefusedCase{"UnknownRole",
                    {"add", "bob", "--role", "boss"},
                    "bob's password\n",
                    2,
                    "unknown role 'boss' (the roles are viewer|operator|admin)"},
        RefusedCase{"NoRole", {"add", "bob"}, "bob's password\n", 2, "add needs --role"},
        RefusedCase{"ShortPassword",
                    {"add", "bob", "--role", "viewer"},
                    "short\n",
                    1,
                    "a password has at least 8 characters"},
        RefusedCase{"NoPassword", {"add", "bob", "--role", "viewer"}, "", 1, "no password given"},
        RefusedCase{"PasswordOneByteTooLong",
                    {"add", "bob", "--role", "viewer"},
                    kPasswordOneTooLong.c_str(),
                    1,
                    "at most 1024 bytes"},
        RefusedCase{"BadName",
                    {"add", "bob:admin", "--role", "viewer"},
                    "bob's password\n",
                    2,
                    "an operator's name holds only letters"},
        RefusedCase{"RemoveNobody", {"remove", "bob"}, "", 1, "no operator bob in"},
        RefusedCase{"TokenForNobody", {"token", "bob"}, "", 1, "no operator bob in"},
        RefusedCase{"UnknownAction", {"rename", "bob"}, "", 2, "unknown action 'rename'"},
        RefusedCase{"ListWithAName", {"list", "bob"}, "", 2, "list takes no NAME"}),
    test_support::RowName);

// The longest password is taken whole, also from a line that ends in CR LF.
TEST_F(OperatorsCommand, TakesThePasswordOfTheGreatestLength) {
    const std::string longest(1024, 'p');
    ASSERT_EQ(Operators(WithFile({"add", "ada", "--role", "admin"}),
                        QByteArray::fromStdString(longest + "\r\n"))
                  .exitCode,
              0);
    const auto read =
        operators::ReadOperatorsFile(QString::fromStdString((folder / "operators").string()));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(
        operators::PasswordMatches(read.front().passwordHash, QByteArray::fromStdString(longest)));
}

TEST_F(OperatorsCommand, RefusesAFileOpenToEveryUser) {
    ASSERT_EQ(Operators(WithFile({"add", "ada", "--role", "admin"}), "ada's password\n").exitCode,
              0);
    ::chmod((folder / "operators").c_str(), 0644);
    for (const QStringList& arguments : {QStringList{"list"}, QStringList{"token", "ada"}}) {
        const Outcome run = Operators(WithFile(arguments));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("is open to every user; chmod o-rwx it first"), std::string::npos)
            << run.err;
    }
}

} // namespace
