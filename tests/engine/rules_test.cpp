// The byte-level rules: lines, words, name extraction, columns, message punctuation.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "scan/extract.h"
#include "scan/pick_word.h"
#include "scan/text_lines.h"
#include "scan/var_table.h"

using namespace std::string_literals;
using tolvane::PickWord;

namespace {

struct LinesCase {
    const char* name;
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::vector<std::string> lines;
};

class LineReader : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineReader, SplitsAsScriptFilesExpect) {
    EXPECT_EQ(tolvane::SplitLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReader,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"LastLineWithoutBreak", "a\r\nb", {"a", "b"}},
        LinesCase{"BreakAtEndAddsNoLine", "a\r\nb\r\n", {"a", "b"}},
        LinesCase{"OnlyABreak", "\r\n", {""}},
        LinesCase{"LoneLfAndLoneCr", "a\nb\rc", {"a", "b", "c"}},
        LinesCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        LinesCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        LinesCase{"EmptyLinesKept", "\n\n", {"", ""}},
        LinesCase{"NulEndsText", "a\r\nb\0c\r\nd"s, {"a", "b"}},
        LinesCase{"NulFirst", "\0abc"s, {}},
        LinesCase{"BomStaysOnFirstLine", "\xEF\xBB\xBFMOV P1 1\r\n", {"\xEF\xBB\xBFMOV P1 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, HandlesAHugeLine) {
    const std::string big(1 << 20, 'x');
    const auto lines = tolvane::SplitLines(big + "\r\nMOV P1 1");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), big.size());
}

struct WordCase {
    const char* name;
    friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    int n;
    std::string word;
};

class WordPicker : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordPicker, PicksTheWord) {
    EXPECT_EQ(PickWord(GetParam().text, GetParam().n), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordPicker,
    ::testing::Values(
        WordCase{"Second", "CALCVAR HUMAN X + 1", 2, "HUMAN"},
        WordCase{"Third", "CALCVAR HUMAN X + 1", 3, "X"},
        WordCase{"RunsOfBlanks", "CALCVAR   HUMAN   X   +   1", 3, "X"},
        WordCase{"OuterBlanksAndTabs", " \t CALCVAR HUMAN X + 1 \t", 2, "HUMAN"},
        WordCase{"TabDoesNotEndAWord", "MOV\tP1 5", 1, "MOV\tP1"},
        WordCase{"TabDoesNotEndAWordSecond", "MOV\tP1 5", 2, "5"},
        WordCase{"ControlBeforeBlankStays", "MOVE\t X", 1, "MOVE\t"},
        WordCase{"ControlAfterBlankSkipped", "MOVE\t X", 2, "X"},
        WordCase{"BeyondLastWord", "MOV", 2, ""},
        WordCase{"EmptyText", "", 1, ""},
        WordCase{"EmptyTextThird", "", 3, ""},
        WordCase{"OnlyControls", " \t\r", 1, ""},
        WordCase{"WordThenBlank", "HUMAN ", 2, ""},
        WordCase{"DoubleByteKept", "MOV \xB7\xD6\xCA\xFD 1", 2, "\xB7\xD6\xCA\xFD"},
        WordCase{"NBelowOne", "MOV P1", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExtractCase {
    const char* name;
    friend void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }
    std::string line;  // as read from the file; upper-cased by the test
    std::string found;
};

class Extraction : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, FindsTheName) {
    std::string upper;
    tolvane::UpperCaseScriptLine(GetParam().line, upper);
    EXPECT_EQ(tolvane::ExtractVarName(upper), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extraction,
    ::testing::Values(
        ExtractCase{"Mov", "MOV P10 1", "P10"},
        ExtractCase{"LowerCaseStoredInCapitals", "mov p10 1", "P10"},
        ExtractCase{"IndentedByBlank", " MOV P10 1", "P10"},
        ExtractCase{"IndentedByTabs", "\t\tINC G100 5", "G100"},
        ExtractCase{"Inc", "INC G1 1", "G1"},
        ExtractCase{"Dec", "DEC N5 1", "N5"},
        ExtractCase{"Equal", "EQUAL P1 2", "P1"},
        ExtractCase{"LongerCommandWithMov", "MOVR P3 10", "P3"},
        ExtractCase{"MovAnywhereInLine", "CHECK P1 MOV", "P1"},
        ExtractCase{"Move", "MOVE 3 100 100", ""},
        ExtractCase{"MapMove", "MAPMOVE 3 330 330", ""},
        ExtractCase{"MoveWithTabBeforeBlank", "MOVE\t X 1", "X"},
        ExtractCase{"MapMoveWithCalcvar", "MAPMOVE CALCVAR X", "CALCVAR X"},
        ExtractCase{"Calcvar", "calcvar human \xBB\xFD\xB7\xD6 + 1", "HUMAN \xBB\xFD\xB7\xD6"},
        ExtractCase{"CalcvarTwoWords", "CALCVAR P1", "P1 "},
        ExtractCase{"CalcvarAlone", "CALCVAR", " "},
        ExtractCase{"CalcvarWithIncInName", "CALCVAR HUMAN INCOME + 1", "HUMAN"},
        ExtractCase{"OtherCommandWithoutKeyword", "CHECKLEVEL 10", ""},
        ExtractCase{"NotCdeimFirst", "SENDMSG MOV P1", ""},
        ExtractCase{"Label", "[@MOV]", ""},
        ExtractCase{"Comment", ";MOV P1 1", ""},
        ExtractCase{"ByteOrderMark", "\xEF\xBB\xBFMOV P1 1", ""},
        ExtractCase{"Empty", "", ""},
        ExtractCase{"OnlyIndent", " \t ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The scan takes a line's words with block-wise byte searches; on any line, short or long, it
// must find what the word picker finds.
TEST(Extraction, AgreesWithTheWordPickerOnGeneratedLines) {
    auto byPickWord = [](std::string_view line) -> std::string {
        size_t first = 0;
        while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
        if (first == line.size() || std::string_view("CDEIM").find(line[first]) == std::string_view::npos)
            return "";
        auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
        if ((has("MOV") || has("DEC") || has("INC") || has("EQUAL")) && PickWord(line, 1) != "MOVE" &&
            PickWord(line, 1) != "MAPMOVE")
            return std::string(PickWord(line, 2));
        if (has("CALCVAR")) return std::string(PickWord(line, 2)) + " " + std::string(PickWord(line, 3));
        return "";
    };
    const std::vector<std::string> pieces = {"MOV", "MOVE", "MAPMOVE", "CALCVAR", "INC", "EQUAL", "DEC",
                                             "P1", "HUMAN", "\xBB\xFD", " ", " ", "  ", "\t", "\x01",
                                             "\x81", "X", "+", std::string(30, 'Q')};
    std::uint64_t seed = 12345;
    auto next = [&] { seed = seed * 6364136223846793005ull + 1442695040888963407ull; return seed >> 33; };
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const int parts = 1 + static_cast<int>(next() % 12);
        for (int k = 0; k < parts; ++k) line += pieces[next() % pieces.size()];
        EXPECT_EQ(tolvane::ExtractVarName(line), byPickWord(line)) << ::testing::PrintToString(line);
    }
}

TEST(UpperCase, LeavesTheSecondByteOfDoubleByteCharactersAlone) {
    std::string upper;
    // 0xB0 0x61 is one GBK character whose second byte looks like "a"; "b" after it is a letter.
    tolvane::UpperCaseScriptLine("mov \xB0\x61\x62 \xFE\x7A", upper);
    EXPECT_EQ(upper, "MOV \xB0\x61\x42 \xFE\x7A");
    // A lead byte at the very end has no second byte to skip.
    tolvane::UpperCaseScriptLine("a\x81", upper);
    EXPECT_EQ(upper, "A\x81");
}

TEST(KeptName, DropsEmptyAndDigitLedNames) {
    EXPECT_TRUE(tolvane::IsKeptName("P1"));
    EXPECT_TRUE(tolvane::IsKeptName(" "));
    EXPECT_FALSE(tolvane::IsKeptName(""));
    EXPECT_FALSE(tolvane::IsKeptName("5"));
    EXPECT_FALSE(tolvane::IsKeptName("1 X"));
}

TEST(VarColumns, FollowsFamilyAndKindWord) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"S1", 0}, {"N1", 1}, {"M1", 2}, {"D1", 3}, {"I1", 4}, {"P1", 5}, {"G1", 6}, {"A1", 7},
        {"HUMAN X", 8}, {"GUILD X", 9}, {"GLOBAL X", 10},
        {"HUMAN", -1},       // no blank: judged by its first byte, H
        {"GUILD", 6},        // likewise: G
        {"GLOBAL", 6},
        {"P1 +", -1},        // a blank, and P1 is no kind word
        {"HUMAN\tX", -1},    // a tab is no blank
        {"p1", -1},          // small letters are no family
        {"ANYTHING", 7},
        {"", -1},
        {"HUMAN ", 8},
    };
    for (const auto& [entry, column] : cases) EXPECT_EQ(tolvane::VarColumnOf(entry), column) << entry;
}

TEST(Messages, FullStopFollowsTheLastByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"No such file", "No such file."},
        {"Error 5", "Error 5."},
        {"拒绝访问", "拒绝访问."},
        {"Done.", "Done."},
        {"Trailing ", "Trailing "},
        {"(paren)", "(paren)"},
        {"Bang!", "Bang!"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tolvane::WithFullStop(in), out) << in;
}

TEST(Messages, ComposeAndTrimSystemText) {
    EXPECT_EQ(tolvane::OpenErrorMessage("D:\\a.txt", "Gone"), "Cannot open file \"D:\\a.txt\". Gone");
    EXPECT_EQ(tolvane::CreateErrorMessage("C:\\Varr.txt", "Denied"),
              "Cannot create file \"C:\\Varr.txt\". Denied");
    EXPECT_EQ(tolvane::TrimSystemText("Access is denied.\r\n  "), "Access is denied");
    EXPECT_EQ(tolvane::TrimSystemText("No such file..."), "No such file");
}

}  // namespace
