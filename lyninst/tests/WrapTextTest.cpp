/*
 * Tests wrapText with a table of cases at width 80, plus two calls that use another width and
 * other break, line and indentation characters. Each case gives the text, the number of
 * indentation tabs that start every line, and the exact expected output. Together they fix when a
 * chunk moves to the next line, that an over-long chunk is never split, and that existing line
 * feeds restart the count.
 */
#include "console/WrapText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WrapCase {
    const char* name;
    std::string text;
    unsigned indent;
    std::string expected;
};

const std::string chunk40 = std::string(39, 'a') + " "; // 40 characters, ending in a blank

// In the last case three 40-character chunks and "end" are given. The third chunk no longer fits
// after 80 characters, and the new line counts from that moved chunk, so "end" joins it.
const WrapCase cases[] = {
    {"79CharactersStayOnOneLine", chunk40 + std::string(39, 'b'), 0,
     chunk40 + std::string(39, 'b')},
    // The last chunk counts one more, so 40 + 41 exceeds 80.
    {"80CharactersMoveTheLastChunk", chunk40 + std::string(40, 'b'), 0,
     chunk40 + "\n" + std::string(40, 'b')},
    {"LongChunkStaysWhole", std::string(100, 'x'), 0, std::string(100, 'x')},
    {"LongChunkStandsAloneOnItsLine", "ab " + std::string(100, 'x') + " cd", 0,
     "ab \n" + std::string(100, 'x') + " \ncd"},
    {"BreaksAfterHyphen", std::string(70, 'a') + "-" + std::string(20, 'b'), 0,
     std::string(70, 'a') + "-\n" + std::string(20, 'b')},
    {"IndentationStartsEveryLine", chunk40 + std::string(40, 'b'), 1,
     "\t" + chunk40 + "\n\t" + std::string(40, 'b')},
    {"IndentationDoesNotCount", chunk40 + std::string(39, 'b'), 3,
     "\t\t\t" + chunk40 + std::string(39, 'b')},
    {"LineFeedsAreKept", "one\ntwo", 0, "one\ntwo"},
    {"TrailingLineFeedGivesIndentedEmptyLine", "text\n", 1, "\ttext\n\t"},
    {"EmptyText", "", 1, "\t"},
    {"LengthRestartsOnEveryInputLine", std::string(70, 'a') + "\n" + chunk40 + "b", 0,
     std::string(70, 'a') + "\n" + chunk40 + "b"},
    {"WrappedLineCountsFromTheMovedChunk",
     chunk40 + chunk40 + chunk40 + "end", 0, chunk40 + chunk40 + "\n" + chunk40 + "end"},
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class WrapText : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapText, Wraps) {
    const WrapCase& c = GetParam();
    // Width 80 and the case's indentation; indentation tabs do not count toward the width, as the
    // IndentationDoesNotCount case shows.
    EXPECT_EQ(qel::wrapText(c.text, 80, c.indent), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapText, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<WrapCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WrapTextOptions, OtherWidthAndCharacters) {
    // As the output shows, each "," ends a chunk, "|" separates lines and ">" indents. In the
    // second call "|" in the input restarts the count, so "one two" fits the width of 8 and
    // nothing is added.
    EXPECT_EQ(qel::wrapText("aa,bb,cc", 5, 1, ",", '|', '>'), ">aa,|>bb,|>cc");
    EXPECT_EQ(qel::wrapText("one two|three", 8, 0, " ", '|', ' '), "one two|three");
}

} // namespace
