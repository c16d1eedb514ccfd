// Changing a document: the text it then gives is what lands in the file.

#include "CaseNames.h"
#include "Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

using test_support::PrintTo;

class ProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, Text) {
    profile::ProfileDocument document;
    document.Parse(GetParam().before);
    ASSERT_TRUE(document.SetValue(GetParam().section, GetParam().key, GetParam().value));
    EXPECT_EQ(document.Text(), GetParam().after);
    EXPECT_EQ(document.Value(GetParam().section, GetParam().key), GetParam().value);
}

const WriteCase kWriteCases[] = {
    {"ReplacesInPlace", "[A]\nk=1\nz=2\n[B]\nk=3\n", "A", "k", "9", "[A]\nk=9\nz=2\n[B]\nk=3\n"},
    {"ReplaceKeepsKeySpellingAndSpacing", "[A]\n  Key = 1  ;c\nz=2\n", "a", "KEY", "9",
     "[A]\n  Key = 9\nz=2\n"},
    {"ReplaceOfEmptyValue", "[A]\nk=\n", "A", "k", "9", "[A]\nk=9\n"},
    {"ReplaceGoesToFirstOfTwoKeys", "[A]\nk=1\nK=2\n", "A", "k", "9", "[A]\nk=9\nK=2\n"},
    {"WriteGoesToFirstOfTwoSections", "[A]\na=1\n[B]\n[a]\nk=2\n", "A", "k", "9",
     "[A]\na=1\nk=9\n[B]\n[a]\nk=2\n"},
    {"NewKeyAfterLastKeyOfItsSection", "[A]\na=1\n\n; B follows\n[B]\nb=2\n", "A", "c", "3",
     "[A]\na=1\nc=3\n\n; B follows\n[B]\nb=2\n"},
    {"NewKeysInWriteOrder", "[A]\na=1\nb=2\n[B]\n", "A", "c", "3", "[A]\na=1\nb=2\nc=3\n[B]\n"},
    {"NewKeyAfterLastKeyNotAfterOtherLines", "[A]\na=1\nnot a key\n;note\n", "A", "c", "3",
     "[A]\na=1\nc=3\nnot a key\n;note\n"},
    {"NewKeyInSectionWithoutKeys", "[A]\n\n[B]\nb=2\n", "A", "c", "3", "[A]\nc=3\n\n[B]\nb=2\n"},
    {"NewKeyInLastSection", "[A]\na=1\n[B]\nb=2\n\n", "B", "c", "3", "[A]\na=1\n[B]\nb=2\nc=3\n\n"},
    {"NewSectionAtEndOfFile", "[A]\na=1\n;end\n", "C", "c", "3", "[A]\na=1\n;end\n[C]\nc=3\n"},
    {"NewSectionInEmptyText", "", "C", "c", "3", "[C]\nc=3\n"},
    {"NewSectionAfterKeysOfNoSection", "x=1\n", "C", "c", "3", "x=1\n[C]\nc=3\n"},
    {"CallerNamesTrimmed", "[A]\nk=1\n", " A ", "\tk ", "9", "[A]\nk=9\n"},
    {"NewNamesWrittenTrimmed", "", " C ", " c ", "3", "[C]\nc=3\n"},
    {"OtherLinesByteForByte", "; top\r\n[A]\r\n  a =  1 ;x \r\n\tjunk\r\n[B]\r\n b\t= \"2\" \r\n",
     "A", "n", "5", "; top\r\n[A]\r\n  a =  1 ;x \r\nn=5\r\n\tjunk\r\n[B]\r\n b\t= \"2\" \r\n"},
    {"CrLfFileStaysCrLf", "[A]\r\nk=1\r\n", "B", "k", "2", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n"},
    {"CrFileStaysCr", "[A]\rk=1\r", "A", "k", "2", "[A]\rk=2\r"},
    {"MixedLineEndsTakeTheFirst", "[A]\r\nk=1\nz=2\r", "A", "k", "2", "[A]\r\nk=2\r\nz=2\r\n"},
    {"LastLineGainsLineEnd", "[A]\nk=1", "A", "z", "2", "[A]\nk=1\nz=2\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
    {"BlanksAroundValueQuoted", "", "A", "k", " v ", "[A]\nk=\" v \"\n"},
    {"QuotedValueQuotedAgain", "", "A", "k", "'v'", "[A]\nk=\"'v'\"\n"},
    {"InnerQuotesAndSemicolonAsIs", "", "A", "k", "a\"b ;c", "[A]\nk=a\"b ;c\n"},
    {"EmptyValue", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
    {"ConfigExportSection", "[UN-KNOW-293]\nConfigNum=228\n", "UN-KNOW-294", "Config0", "0",
     "[UN-KNOW-293]\nConfigNum=228\n[UN-KNOW-294]\nConfig0=0\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, testing::ValuesIn(kWriteCases),
                         test_support::RowName);

// Many keys of one section in one call: the same text as one SetValue per
// key in turn.
struct BatchCase {
    const char* name;
    std::string before;
    const char* section;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string after;
};

class ProfileWriteMany : public testing::TestWithParam<BatchCase> {};

TEST_P(ProfileWriteMany, TextAsOneKeyAtATime) {
    profile::ProfileDocument together;
    together.Parse(GetParam().before);
    ASSERT_TRUE(together.SetValues(GetParam().section, GetParam().entries));
    EXPECT_EQ(together.Text(), GetParam().after);

    profile::ProfileDocument oneByOne;
    oneByOne.Parse(GetParam().before);
    for (const auto& [key, value] : GetParam().entries) {
        ASSERT_TRUE(oneByOne.SetValue(GetParam().section, key, value));
    }
    EXPECT_EQ(oneByOne.Text(), GetParam().after);
}

const BatchCase kBatchCases[] = {
    {"ReplacedInPlaceNewAfterLastKey",
     "[A]\na=1\n;note\nb=2\n\n[B]\nb=0\n",
     "A",
     {{"b", "9"}, {"c", "3"}, {"A", "8"}, {"d", "4"}},
     "[A]\na=8\n;note\nb=9\nc=3\nd=4\n\n[B]\nb=0\n"},
    {"NewSectionAtTheEnd",
     "[A]\na=1\n",
     "C",
     {{"x", "1"}, {"y", "2"}},
     "[A]\na=1\n[C]\nx=1\ny=2\n"},
    {"NewKeyGivenTwiceLastValueWins", "[A]\n", "A", {{"k", "1"}, {"K", "2"}}, "[A]\nk=2\n"},
    {"ExistingKeyGivenTwiceLastValueWins",
     "[A]\nk=0\n",
     "A",
     {{"k", "1"}, {"k", "2"}},
     "[A]\nk=2\n"},
    {"NamesTrimmedValuesQuoted",
     "[A]\n k = 0\n",
     " a ",
     {{" k ", " v "}, {"n ", "'q'"}},
     "[A]\n k = \" v \"\nn=\"'q'\"\n"},
    {"NoEntriesNoChange", "[A]\nk=0\n", "A", {}, "[A]\nk=0\n"},
    {"FirstOfTwoSections",
     "[A]\nk=0\n[a]\nk=1\n",
     "A",
     {{"k", "5"}, {"z", "6"}},
     "[A]\nk=5\nz=6\n[a]\nk=1\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteMany, testing::ValuesIn(kBatchCases),
                         test_support::RowName);

TEST(ProfileWriteManyRefused, OneBadEntryChangesNothing) {
    const std::string before = "[A]\nk=1\n";
    profile::ProfileDocument document;
    document.Parse(before);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"k", "2"}, {"new", "3"}, {"bad=key", "4"}};
    EXPECT_FALSE(document.SetValues("A", entries));
    EXPECT_EQ(document.Text(), before);
}

struct RefusedCase {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
};

class ProfileWriteRefused : public testing::TestWithParam<RefusedCase> {};

// These would add lines, or read back under another name; the text stays.
TEST_P(ProfileWriteRefused, TextUnchanged) {
    const std::string before = "[A]\nk=1\n";
    profile::ProfileDocument document;
    document.Parse(before);
    EXPECT_FALSE(document.SetValue(GetParam().section, GetParam().key, GetParam().value));
    EXPECT_EQ(document.Text(), before);
}

const RefusedCase kRefusedCases[] = {
    {"LineFeedInValue", "A", "k", "1\n[B]"},
    {"CarriageReturnInValue", "A", "k", "1\rx=2"},
    {"NulInValue", "A", "k", std::string("1\0x", 3)},
    {"LineFeedInKey", "A", "k\nx", "1"},
    {"LineFeedInSection", "A\nB", "k", "1"},
    {"EqualsInKey", "A", "k=x", "1"},
    {"KeyStartsComment", "A", ";k", "1"},
    {"KeyStartsSection", "A", "[k", "1"},
    {"BracketInSection", "A]x", "k", "1"},
    {"EmptyKey", "A", "  ", "1"},
    {"EmptySection", "", "k", "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteRefused, testing::ValuesIn(kRefusedCases),
                         test_support::RowName);

} // namespace
