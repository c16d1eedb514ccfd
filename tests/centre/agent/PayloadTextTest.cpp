// How the agent quotes what came from the broker: short, one line, every
// byte outside printable ASCII visible as an escape.
#include "PayloadText.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using test_support::PrintTo;
using namespace std::string_literals;

struct ExcerptCase {
    const char* name;
    std::string text;
    std::size_t fullSize;
    std::size_t limit;
    std::string quoted;
};

class PayloadExcerpt : public testing::TestWithParam<ExcerptCase> {};

TEST_P(PayloadExcerpt, QuotesShortAndEscaped) {
    const ExcerptCase& c = GetParam();
    EXPECT_EQ(Excerpt(c.text, c.fullSize, c.limit), c.quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadExcerpt,
    testing::Values(ExcerptCase{"PlainTextAsItIs", "1920x1080 60.00p", 16, 32, "1920x1080 60.00p"},
                    ExcerptCase{"Empty", "", 0, 32, ""},
                    ExcerptCase{"NewlineAndNul", "ON\nset x=1\0z"s, 12, 32, "ON\\x0Aset x=1\\x00z"},
                    ExcerptCase{"BackslashDoubled", "a\\x0A", 5, 32, "a\\\\x0A"},
                    ExcerptCase{"BytesOutsideAscii", "\xC3\xA9\x7F", 3, 32, "\\xC3\\xA9\\x7F"},
                    ExcerptCase{"CutAtTheLimit", "ABCDEFGH", 8, 4, "ABCD... (8 bytes)"},
                    // The session handed on only the first bytes of a megabyte.
                    ExcerptCase{"CutBeforeItCame", "ABCD", 1048576, 32, "ABCD... (1048576 bytes)"},
                    ExcerptCase{"HtmlIsText", "<b>ON</b>", 9, 32, "<b>ON</b>"}),
    test_support::RowName);

TEST(PayloadText, ControlCharactersAreFoundAnywhere) {
    EXPECT_FALSE(HasControlCharacter("Full Screen (16:9)"));
    EXPECT_FALSE(HasControlCharacter(""));
    EXPECT_FALSE(HasControlCharacter("\xC3\xA9"));
    EXPECT_TRUE(HasControlCharacter("12\0"
                                    "34"s));
    EXPECT_TRUE(HasControlCharacter("ON\r"));
    EXPECT_TRUE(HasControlCharacter("\tON"));
    EXPECT_TRUE(HasControlCharacter("O\x7FN"));
}

TEST(PayloadText, OneLineKeepsEverythingButControlCharacters) {
    EXPECT_EQ(OneLine("refused \"a\\b\": x\ny\r\0"s), "refused \"a\\b\": x\\x0Ay\\x0D\\x00");
}

} // namespace
} // namespace agent
