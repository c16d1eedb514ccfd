// Reading values and key names with the Windows private-profile rules:
// case, trimming, quotes, comments, duplicates and line ends.

#include "CaseNames.h"
#include "Profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

using test_support::PrintTo;

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, Value) {
    profile::ProfileDocument document;
    document.Parse(GetParam().text);
    EXPECT_EQ(document.Value(GetParam().section, GetParam().key), GetParam().expected);
}

const ReadCase kReadCases[] = {
    {"SectionWithoutRegardToCase", "[Path]\nAPROM=a.bin\n", "PATH", "APROM", "a.bin"},
    {"KeyWithoutRegardToCase", "[PATH]\naprom=a.bin\n", "PATH", "APROM", "a.bin"},
    {"CallerNamesTrimmed", "[PATH]\nAPROM=a.bin\n", "  PATH\t", " APROM ", "a.bin"},
    {"SectionHeaderTrimmed", "  [  PATH  ]  \nAPROM=a.bin\n", "PATH", "APROM", "a.bin"},
    {"KeyAndValueTrimmed", "[S]\n  k  =  v  \n", "S", "k", "v"},
    {"TabsTrimmed", "[S]\n\tk\t=\tv\t\n", "S", "k", "v"},
    {"DoubleQuotesGo", "[S]\nk=\"v w\"\n", "S", "k", "v w"},
    {"SingleQuotesGo", "[S]\nk='v w'\n", "S", "k", "v w"},
    {"QuotedBlanksKept", "[S]\nk = \" v \" \n", "S", "k", " v "},
    {"OnlyOuterQuotePairGoes", "[S]\nk=\"a\"b\"\n", "S", "k", "a\"b"},
    {"MismatchedQuotesStay", "[S]\nk=\"v'\n", "S", "k", "\"v'"},
    {"LoneQuoteStays", "[S]\nk=\"\n", "S", "k", "\""},
    {"EmptyQuotesGiveEmpty", "[S]\nk=\"\"\n", "S", "k", ""},
    {"SemicolonInValueStays", "[S]\nk=v ;c\n", "S", "k", "v ;c"},
    {"CommentLineIsNoKey", "[S]\n;k=v\n", "S", ";k", std::nullopt},
    {"IndentedCommentLineIsNoKey", "[S]\n  ;k=v\n", "S", ";k", std::nullopt},
    {"LineWithoutEqualsIsNoKey", "[S]\nk\n", "S", "k", std::nullopt},
    {"KeyWithoutValueIsEmpty", "[S]\nk=\n", "S", "k", ""},
    {"EqualsInValueStays", "[S]\nk=a=b\n", "S", "k", "a=b"},
    {"FirstKeyWins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
    {"FirstSectionWins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
    {"KeyOnlyInSecondSameSectionNotSeen", "[S]\na=1\n[S]\nk=2\n", "S", "k", std::nullopt},
    {"KeyOfOtherSectionNotSeen", "[S]\na=1\n[T]\nk=2\n", "S", "k", std::nullopt},
    {"KeyBeforeAnySectionNotSeen", "k=0\n[S]\n", "S", "k", std::nullopt},
    {"MissingKey", "[S]\na=1\n", "S", "k", std::nullopt},
    {"MissingSection", "[S]\nk=1\n", "T", "k", std::nullopt},
    {"EmptyText", "", "S", "k", std::nullopt},
    {"CrLfLineEnds", "[S]\r\na=1\r\nk=2\r\n", "S", "k", "2"},
    {"CrLineEnds", "[S]\ra=1\rk=2\r", "S", "k", "2"},
    {"MixedLineEnds", "[S]\ra=1\r\nk=2\n", "S", "k", "2"},
    {"NoLineEndAtEnd", "[S]\nk=2", "S", "k", "2"},
    {"ByteOrderMarkBeforeFirstSection", "\xEF\xBB\xBF[S]\nk=2\n", "S", "k", "2"},
    {"HeaderTextAfterBracketIgnored", "[S] ; chip\nk=2\n", "S", "k", "2"},
    {"ConfigIniChipSection", "[0x00014A01]\r\nFLASH_SIZE=128\r\nRAM_SIZE=16\r\n", "0x00014a01",
     "RAM_SIZE", "16"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, testing::ValuesIn(kReadCases), test_support::RowName);

TEST(ProfileKeyNames, FileOrderFirstOfEachKeysOnly) {
    profile::ProfileDocument document;
    document.Parse("[T]\nx=0\n[S]\nb=1\n;c=2\nno key\na=3\nB=4\n\nd=\n[T]\ny=0\n");
    EXPECT_EQ(document.KeyNames(" s "), (std::vector<std::string>{"b", "a", "d"}));
    EXPECT_EQ(document.KeyNames("T"), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(document.KeyNames("missing").empty());
    EXPECT_TRUE(document.HasSection("t"));
    EXPECT_FALSE(document.HasSection("missing"));
}

TEST(ProfileEntries, ValuesOfTheFirstOfEachKeyInFileOrder) {
    profile::ProfileDocument document;
    document.Parse("[S]\nb = ' 1 '\n;c=2\na=3\nB=4\nd=\n[s]\ne=5\n");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(document.Entries("s"), (Entries{{"b", " 1 "}, {"a", "3"}, {"d", ""}}));
    EXPECT_TRUE(document.Entries("missing").empty());
    EXPECT_EQ(profile::FoldedName("ConfigNum"), profile::FoldedName("CONFIGNUM"));
}

} // namespace
