// What the panel takes from its command line and its files: the token file
// and the address it listens on.
#include "CaseNames.h"
#include "ListenAddress.h"
#include "PanelToken.h"

#include "TempFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace {

using test_support::TempFolder;

struct TokenFileCase {
    const char* name;
    std::string contents;
    mode_t mode;
    std::optional<std::string> token; // nullopt: refused
    const char* reason;               // part of the refusal
};
using test_support::PrintTo; // rows print as their names

class TokenFile : public testing::TestWithParam<TokenFileCase> {};

TEST_P(TokenFile, IsReadOrRefused) {
    const TokenFileCase& row = GetParam();
    TempFolder folder;
    const auto file = folder.Write("token", row.contents);
    ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    const QString path = QString::fromStdString(file.string());
    if (row.token) {
        EXPECT_EQ(panel::ReadTokenFile(path).toStdString(), *row.token);
        return;
    }
    try {
        panel::ReadTokenFile(path);
        FAIL() << "accepted";
    } catch (const panel::TokenFileError& error) {
        EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("0123456789abcdef"), std::string::npos)
            << "the refusal never shows the token";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TokenFile,
    testing::Values(
        TokenFileCase{"FirstLineTrimmed", "  0123456789abcdef \nrest\n", 0600, "0123456789abcdef",
                      ""},
        TokenFileCase{"GroupMayRead", "0123456789abcdef\n", 0640, "0123456789abcdef", ""},
        TokenFileCase{"OpenToEveryUser", "0123456789abcdef\n", 0644, std::nullopt,
                      "open to every user"},
        TokenFileCase{"TooShort", "short\n", 0600, std::nullopt, "at least 16"},
        TokenFileCase{"Empty", "", 0600, std::nullopt, "at least 16"},
        TokenFileCase{"Blank inside", "0123456789 abcdef\n", 0600, std::nullopt, "without blanks"},
        TokenFileCase{"CookieSeparator", "0123456789abcdef;x\n", 0600, std::nullopt,
                      "without blanks"},
        TokenFileCase{"TooLarge", std::string(5000, 'a'), 0600, std::nullopt, "larger than"}),
    [](const testing::TestParamInfo<TokenFileCase>& info) {
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

TEST(TokenFile, MissingFileIsNamed) {
    try {
        panel::ReadTokenFile(QStringLiteral("/nonexistent/token"));
        FAIL() << "accepted";
    } catch (const panel::TokenFileError& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/token"), std::string::npos);
    }
}

TEST(GeneratedToken, IsLongAndNewEachTime) {
    const QString first = panel::GenerateToken();
    EXPECT_EQ(first.size(), 64);
    EXPECT_NE(first, panel::GenerateToken());
}

TEST(TokensEqual, ComparesWholeTokens) {
    EXPECT_TRUE(panel::TokensEqual(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_FALSE(panel::TokensEqual(QStringLiteral("abd"), QStringLiteral("abc")));
    EXPECT_FALSE(panel::TokensEqual(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_FALSE(panel::TokensEqual(QString(), QStringLiteral("abc")));
}

struct ListenCase {
    const char* text;
    const char* url; // nullptr: refused
};

void PrintTo(const ListenCase& row, std::ostream* out) {
    *out << row.text;
}

class ListenAddressText : public testing::TestWithParam<ListenCase> {};

TEST_P(ListenAddressText, IsParsedOrRefused) {
    const auto parsed = panel::ParseListenAddress(QString::fromLatin1(GetParam().text));
    if (GetParam().url == nullptr) {
        EXPECT_FALSE(parsed) << parsed->Url().toStdString();
    } else {
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Url().toStdString(), GetParam().url);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ListenAddressText,
    testing::Values(ListenCase{"127.0.0.1:8066", "http://127.0.0.1:8066"},
                    ListenCase{"0.0.0.0:80", "http://0.0.0.0:80"},
                    ListenCase{"localhost:9000", "http://127.0.0.1:9000"},
                    ListenCase{"[::1]:8066", "http://[::1]:8066"}, ListenCase{"::1:8066", nullptr},
                    ListenCase{"127.0.0.1", nullptr}, ListenCase{"127.0.0.1:", nullptr},
                    ListenCase{"127.0.0.1:0", nullptr}, ListenCase{"127.0.0.1:65536", nullptr},
                    ListenCase{"example.com:8066", nullptr}, ListenCase{":8066", nullptr}),
    [](const testing::TestParamInfo<ListenCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.text)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_" + std::to_string(info.index);
    });

} // namespace
