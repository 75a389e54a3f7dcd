// Trimming, splitting, the name's punctuation check and the score upload's encoding.
#include "common/text_helpers.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

// Calls each text helper with fixed inputs and compares the results, with no state shared between
// tests. Text is handled as bytes, so characters outside ASCII are written as their UTF-8 bytes.
// Where a helper accepts missing text, that case is checked apart from the empty string.
TEST(TextHelpersTest, TrimRemovesEveryKindOfWhitespaceAtBothEnds) {
    EXPECT_EQ(text_helpers::trim("  x y  "), "x y");
    EXPECT_EQ(text_helpers::trim("   "), "");
    EXPECT_EQ(text_helpers::trim(""), "");
    EXPECT_EQ(text_helpers::trim("\t\n\r\v\fname\f\v\r\n\t"), "name");
    EXPECT_EQ(text_helpers::trim("\xc2\xa0x"), "\xc2\xa0x");  // a no-break space is not ASCII whitespace
}

TEST(TextHelpersTest, SplitCutsAtTheSeparatorAndTheBarDroppingEmptyPieces) {
    struct Case {
        std::optional<std::string_view> text;
        char separator;
        Pieces pieces;
    };
    const Case cases[] = {
        {"a.b.c", '.', {"a", "b", "c"}},
        {"x*y|z", '*', {"x", "y", "z"}},
        {"a..b", '.', {"a", "b"}},
        {"a|b", '.', {"a", "b"}},
        {"|.a.|b||.", '.', {"a", "b"}},
        {"abc", '.', {"abc"}},
        {"a-b.c", '*', {"a-b.c"}},  // other punctuation is not a separator
        {"", '.', {}},
        {"..||", '.', {}},
        {std::nullopt, '.', {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.value_or("<missing>")));
        // In "|.a.|b||." both marks cut, and the empty pieces between them vanish, leaving a and
        // b.
        EXPECT_EQ(text_helpers::split(c.text, c.separator), c.pieces);
    }
}

TEST(TextHelpersTest, StartsWithSpecialCharacterAcceptsEveryAsciiPunctuationAndTwoLeadBytes) {
    const std::string punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    ASSERT_EQ(punctuation.size(), 32u);
    for (char c : punctuation) EXPECT_TRUE(text_helpers::startsWithSpecialCharacter(std::string(1, c))) << c;
    // The byte 0x7f is a control character, and é starts with 0xC3, which is not one of the
    // accepted lead bytes.
    for (std::string s : {"a", "Z", "5", " ", "\x7f", "\xc3\xa9" /* é */})
        EXPECT_FALSE(text_helpers::startsWithSpecialCharacter(s)) << s;
    EXPECT_TRUE(text_helpers::startsWithSpecialCharacter("\xc2\xa3"));      // £
    EXPECT_TRUE(text_helpers::startsWithSpecialCharacter("\xe2\x82\xac"));  // €
    EXPECT_TRUE(text_helpers::startsWithSpecialCharacter("!abc"));          // only the first byte counts
    EXPECT_FALSE(text_helpers::startsWithSpecialCharacter(""));
    EXPECT_FALSE(text_helpers::startsWithSpecialCharacter(std::nullopt));
}

TEST(TextHelpersTest, EncodeUrl) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"Ab c~d#e-f", "Ab+cde%2Df"},
        {"a  b", "a+b"},
        {"a ~ # b", "a+b"},  // spaces meet once the dropped characters are gone
        {"\n", "%0D%0A"},
        {"\xc3\xa9", "%C3%A9"},
        {"a+b", "a%2Bb"},
        {"_.-%", "%5F%2E%2D%25"},
        {" x ", "+x+"},
        {"", ""},
    };
    // In "Ab c~d#e-f" the space becomes "+", "~" and "#" are dropped and "-" becomes %2D. A run of
    // spaces shrinks to one "+", while a literal plus is escaped as %2B, so the two stay distinct.
    for (const auto& c : cases) EXPECT_EQ(text_helpers::encodeUrl(c.text), c.encoded) << c.text;
    // Missing text stays missing, whereas an empty string encodes to an empty string.
    EXPECT_EQ(text_helpers::encodeUrl(std::nullopt), std::nullopt);
}

}  // namespace
