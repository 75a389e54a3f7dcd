// Trimming, splitting, the name's punctuation check and the score upload's encoding.
#include "libraries/libString.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(LibStringTest, TrimRemovesEveryKindOfWhitespaceAtBothEnds) {
    // The space inside "x y" stays, since only the two ends are cut; text that is all whitespace
    // comes back empty.
    EXPECT_EQ(libString::trim("  x y  "), "x y");
    EXPECT_EQ(libString::trim("   "), "");
    EXPECT_EQ(libString::trim(""), "");
    EXPECT_EQ(libString::trim("\t\n\r\v\fname\f\v\r\n\t"), "name");
    EXPECT_EQ(libString::trim("\xc2\xa0x"), "\xc2\xa0x");  // a no-break space is not ASCII whitespace
}

TEST(LibStringTest, SplitBySubCutsAtTheSeparatorAndTheBarDroppingEmptyPieces) {
    struct Case {
        // An absent text is a case of its own here and gives the same empty list as "".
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
        EXPECT_EQ(libString::splitBySub(c.text, c.separator), c.pieces);
    }
}

TEST(LibStringTest, CheckCharSpecialAcceptsEveryAsciiPunctuationAndTwoLeadBytes) {
    const std::string punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    // A wrong escape in the literal above would lose or add a character, and the count shows it
    // before the loop runs.
    ASSERT_EQ(punctuation.size(), 32u);
    for (char c : punctuation) EXPECT_TRUE(libString::checkCharSpecial(std::string(1, c))) << c;
    // é starts with byte C3, which is not one of the two accepted lead bytes, C2 and E2, that £
    // and € start with.
    for (std::string s : {"a", "Z", "5", " ", "\x7f", "\xc3\xa9" /* é */})
        EXPECT_FALSE(libString::checkCharSpecial(s)) << s;
    EXPECT_TRUE(libString::checkCharSpecial("\xc2\xa3"));      // £
    EXPECT_TRUE(libString::checkCharSpecial("\xe2\x82\xac"));  // €
    EXPECT_TRUE(libString::checkCharSpecial("!abc"));          // only the first byte counts
    EXPECT_FALSE(libString::checkCharSpecial(""));
    EXPECT_FALSE(libString::checkCharSpecial(std::nullopt));
}

TEST(LibStringTest, EncodeUrl) {
    struct Case {
        std::string text, encoded;
    };
    // In the first row the space becomes "+", "~" and "#" are dropped and "-" becomes %2D. A line
    // feed goes out as the pair %0D%0A, and a multi-byte character is escaped byte by byte.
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
    for (const auto& c : cases) EXPECT_EQ(libString::encodeUrl(c.text), c.encoded) << c.text;
    // A missing text stays missing and does not turn into an empty one.
    EXPECT_EQ(libString::encodeUrl(std::nullopt), std::nullopt);
}

}  // namespace
