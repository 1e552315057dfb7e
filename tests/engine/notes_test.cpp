#include "index/notes/notes.h"

#include <gtest/gtest.h>

#include "core/csv.h"
#include "index/var_index.h"
#include "test_support.h"

namespace {

using tolvane::English;
using tolvane::testing::EnglishOf;
using tolvane::index::Notes;
using tolvane::index::NumberRange;

// A notes file keeps what it does not change: comments, unknown lines, order, encoding and
// line ends; bad lines and names noted again are told with their line.
TEST(Notes, ReadChangedAndWrittenBackAsTheyWere) {
    struct Case {
        const char* what;
        std::string bytes;       // the file as read
        std::string name, text;  // the change
        std::string written;     // the file as written
    } cases[] = {
        {"UTF-8, CR LF, comment and unknown line kept; a note changed in its place",
         "; \xE5\xA4\x87\xE6\xB3\xA8\r\nP10 = a\r\nwhat is this\r\np011 = b\r\n", "P11", "c",
         "; \xE5\xA4\x87\xE6\xB3\xA8\r\nP10 = a\r\nwhat is this\r\np011 = c\r\n"},
        {"LF and a byte order mark kept; a new note at the end", "\xEF\xBB\xBFP1 = x\n", "human \xE7\xA7\xAF\xE5\x88\x86",
         "y", "\xEF\xBB\xBFP1 = x\nHUMAN \xE7\xA7\xAF\xE5\x88\x86 = y\n"},
        {"GBK stays GBK, its other lines byte for byte", "P1 = \xBB\xFD\xB7\xD6\r\n; \xFF\xFE\r\n", "[@StdModeFunc035]",
         "\xE5\x9B\x9E\xE5\x9F\x8E", "P1 = \xBB\xFD\xB7\xD6\r\n; \xFF\xFE\r\n[@StdModeFunc35] = \xBB\xD8\xB3\xC7\r\n"},
        {"a note cleared takes its line", "P1 = x\r\nP2 = y\r\n", "p1", "", "P2 = y\r\n"},
        {"a new file is UTF-8 with CR LF", "", "N$\xE5\x90\x8D", "z", "N$\xE5\x90\x8D = z\r\n"},
        {"no line break at the end stays so, and a new line gets one", "P1 = x", "P2", "y", "P1 = x\r\nP2 = y\r\n"},
        {"CR alone ends lines, and new lines too", "P10 = x\rP12 = a\r", "P13", "b", "P10 = x\rP12 = a\rP13 = b\r"},
        {"mixed ends kept line by line; new lines take the first one", "P1 = a\nP2 = b\r\nP3 = c\r", "P4", "d",
         "P1 = a\nP2 = b\r\nP3 = c\rP4 = d\n"},
        {"UTF-16 LE with its mark", std::string("\xFF\xFEP\0" "1\0 \0=\0 \0\x6C\x8F\r\0\n\0", 18), "P2", "\xE8\xBD\xAC",
         std::string("\xFF\xFEP\0" "1\0 \0=\0 \0\x6C\x8F\r\0\n\0P\0" "2\0 \0=\0 \0\x6C\x8F\r\0\n\0", 34)},
        {"UTF-16 BE with its mark, a character beyond the BMP", std::string("\xFE\xFF\0P\0" "1\0=\0x\0\n", 12), "P1",
         "\xF0\x9F\x98\x80", std::string("\xFE\xFF\0P\0" "1\0 \0=\0 \xD8\x3D\xDE\x00\0\n", 18)},
        {"every note of a name cleared", "P1 = x\r\np001 = y\r\nP2 = z\r\n", "P1", "", "P2 = z\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<tolvane::Said> errors;
        Notes notes = Notes::Parse(c.bytes, errors);
        tolvane::Said error;
        ASSERT_TRUE(notes.Set(c.name, c.text, &error)) << c.what << ": " << English(error);
        EXPECT_EQ(notes.Bytes(), c.written) << c.what;
        EXPECT_TRUE(errors.size() <= 1) << c.what;
    }

    std::vector<tolvane::Said> errors;
    const Notes notes = Notes::Parse("P10 = \xE8\xBD\xAC\r\nnonsense\r\n5X = ?\r\np010 = again\r\n  \r\n; ok\r\n", errors);
    EXPECT_EQ(EnglishOf(errors), (std::vector<std::string>{"tolvane-notes.txt:2: expected NAME = text",
                                                "tolvane-notes.txt:3: expected NAME = text",
                                                "tolvane-notes.txt:4: P10 is noted again; the note at line 1 counts"}));
    ASSERT_EQ(notes.Entries().size(), 1u);
    EXPECT_EQ(notes.Find(" p0010 ")->text, "\xE8\xBD\xAC");
}

// A reader of UTF-16 sees the same notes as one of UTF-8.
TEST(Notes, Utf16ReadsAsText) {
    std::vector<tolvane::Said> errors;
    const Notes notes = Notes::Parse(std::string("\xFF\xFEP\0" "1\0=\0\x6C\x8F\r\0X\0\r\0", 16), errors);
    ASSERT_NE(notes.Find("P1"), nullptr);
    EXPECT_EQ(notes.Find("P1")->text, "\xE8\xBD\xAC");
    EXPECT_EQ(EnglishOf(errors), (std::vector<std::string>{"tolvane-notes.txt:2: expected NAME = text"}));
    EXPECT_EQ(notes.NumbersOf("P"), (std::vector<std::uint32_t>{1}));
}

TEST(Notes, RefusesWhatTheFileCannotHold) {
    std::vector<tolvane::Said> errors;
    Notes gbk = Notes::Parse("P1 = \xBB\xFD\xB7\xD6\r\n", errors);
    tolvane::Said error;
    EXPECT_FALSE(gbk.Set("P2", "\xF0\x9F\x98\x80", &error));  // an emoji has no GBK form
    EXPECT_NE(English(error).find("GBK"), std::string::npos) << English(error);
    EXPECT_FALSE(gbk.Set("xyz", "a", &error));
    EXPECT_EQ(English(error), "'xyz' is not a variable name");
    EXPECT_FALSE(gbk.Set("P2", "two\nlines", &error));
    EXPECT_EQ(gbk.Bytes(), "P1 = \xBB\xFD\xB7\xD6\r\n");

    // A name that would write a second line, or a note of its own, is no name.
    Notes utf8 = Notes::Parse("P1 = \xE8\xBD\xAC\r\n", errors);
    for (const char* name : {"HUMAN a\nP99 = fake", "HUMAN a = b", "HUMAN a\rP9"}) {
        EXPECT_FALSE(utf8.Set(name, "x", &error)) << name;
        EXPECT_NE(English(error).find("is not a variable name"), std::string::npos) << English(error);
    }
    // GBK bytes are no UTF-8 text: a UTF-8 file stays UTF-8, every note readable.
    EXPECT_FALSE(utf8.Set("P2", "\xBB\xFD\xB7\xD6", &error));
    EXPECT_EQ(utf8.Bytes(), "P1 = \xE8\xBD\xAC\r\n");

    // Bytes with NULs and no byte order mark (UTF-16 saved without one) cannot be told apart
    // from nonsense: no notes, nothing written, and the reason.
    const std::string unmarked("P\0" "1\0=\0x\0", 8);
    Notes unknown = Notes::Parse(unmarked, errors);
    EXPECT_EQ(unknown.Unreadable(), tolvane::SaidWhy::NotText);
    EXPECT_FALSE(unknown.Set("P2", "y", &error));
    EXPECT_EQ(unknown.Bytes(), unmarked);

    // A GBK file with NULs in it that a new note would make read as UTF-16: the note is
    // refused, and the file stays as it was.
    const std::string nuls(";\0\r\0;\0\r\0\xB3\xAE\r" "350\x93\x93" "5 = \xE8\xBD\x01\xB3\xAE\r" "350\x93\x93"
                           "5 = \xE8\xBD\x01\0\0\x80=\0x0;P", 47);
    Notes mixed = Notes::Parse(nuls, errors);
    ASSERT_EQ(mixed.Unreadable(), tolvane::SaidWhy::None);
    EXPECT_FALSE(mixed.Set("P7", "\xE8\xBD\xAC\xE7\x94\x9F", &error));
    EXPECT_EQ(English(error), "tolvane-notes.txt is not text in UTF-8, GBK or UTF-16 with a byte order mark");
    EXPECT_EQ(mixed.Bytes(), nuls);
}

// No note or name holds a control character, however it comes (a tab or a NUL pasted into a
// window, a client's purpose): refused, the file unchanged. Tabs and spaces around are blanks.
TEST(Notes, ControlCharactersAreRefused) {
    struct Case {
        std::string name, text, says;
    } cases[] = {
        {"P2", std::string("\0nul", 4), "the note holds a control character (U+0000), which tolvane-notes.txt does not keep"},
        {"P2", "a\tb", "the note holds a control character (U+0009), which tolvane-notes.txt does not keep"},
        {"P2", "del\x7F", "the note holds a control character (U+007F), which tolvane-notes.txt does not keep"},
        {"P2", "bell\x07", "the note holds a control character (U+0007), which tolvane-notes.txt does not keep"},
        {"P2", "x\r", "a note is one line"},
        {"HUMAN a\x01", "x", "the name holds a control character (U+0001), which tolvane-notes.txt does not keep"},
        {"HUMAN \x1B[31m", "x", "the name holds a control character (U+001B), which tolvane-notes.txt does not keep"},
    };
    for (const Case& c : cases) {
        std::vector<tolvane::Said> errors;
        Notes notes = Notes::Parse("P1 = x\r\n", errors);
        tolvane::Said error;
        EXPECT_FALSE(notes.Set(c.name, c.text, &error)) << c.says;
        EXPECT_EQ(English(error), c.says);
        EXPECT_EQ(notes.Bytes(), "P1 = x\r\n") << c.says;
    }
    std::vector<tolvane::Said> errors;
    Notes notes = Notes::Parse("", errors);
    tolvane::Said error;
    ASSERT_TRUE(notes.Set("\tP2 ", " \ta=b\t ", &error)) << English(error);
    EXPECT_EQ(notes.Bytes(), "P2 = a=b\r\n");
}

// A file that holds a control character already (written by an earlier version, or by hand)
// is read with that line told and not counted; the rest counts and is written back as it was.
// Only bytes that read as notes in UTF-16 rather than as text are UTF-16 without its mark.
// A control character in a note's text is told, and the name still counts: a number noted so is
// reserved all the same. One in a name, or a line that is no note, counts for nothing.
TEST(Notes, ALineWithAControlCharacterIsToldAndTheRestKept) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> told;
        std::vector<std::string> noted;  // the names that count
    } cases[] = {
        {"a NUL in a UTF-8 note", std::string("P0 = \0nul\r\nP1 = \xE8\xBD\xAC\r\n", 20),
         {"tolvane-notes.txt:1: the line holds a control character (U+0000)"}, {"P0", "P1"}},
        {"the only line, of an even length", std::string("P0 = \0nu\r\n", 10),
         {"tolvane-notes.txt:1: the line holds a control character (U+0000)"}, {"P0"}},
        {"NULs in a GBK file", std::string("P3 = \xBB\xFD\0\0\0\r\nP4 = \xB7\xD6\n", 19),
         {"tolvane-notes.txt:1: the line holds a control character (U+0000)"}, {"P3", "P4"}},
        {"DEL and escape, a comment too, a control character in a name", "P5 = a\x7F\n; \x1B\nP6 = b\nP\x01" "7 = c\n",
         {"tolvane-notes.txt:1: the line holds a control character (U+007F)",
          "tolvane-notes.txt:2: the line holds a control character (U+001B)",
          "tolvane-notes.txt:4: the line holds a control character (U+0001)"},
         {"P5", "P6"}},
        {"a tab inside a note, and tabs as blanks around it", "P7 = a\tb\n\tP8\t=\tc\t\n",
         {"tolvane-notes.txt:1: the line holds a control character (U+0009)"}, {"P7", "P8"}},
    };
    for (const Case& c : cases) {
        std::vector<tolvane::Said> errors;
        Notes notes = Notes::Parse(c.bytes, errors);
        EXPECT_EQ(notes.Unreadable(), tolvane::SaidWhy::None) << c.what;
        EXPECT_EQ(EnglishOf(errors), c.told) << c.what;
        std::vector<std::string> noted;
        for (const Notes::Entry& e : notes.Entries()) noted.push_back(e.name);
        EXPECT_EQ(noted, c.noted) << c.what;
        tolvane::Said error;
        ASSERT_TRUE(notes.Set("P9", "y", &error)) << c.what << ": " << English(error);
        EXPECT_TRUE(notes.Bytes().starts_with(c.bytes)) << c.what;
    }
    // UTF-16 without a byte order mark stays unreadable, comments and all.
    for (const std::string& unmarked : {std::string("P\0" "1\0=\0x\0\r\0\n\0", 12), std::string("\0;\0 \0x\0\n", 9) + std::string(1, '\0')}) {
        std::vector<tolvane::Said> errors;
        EXPECT_EQ(Notes::Parse(unmarked, errors).Unreadable(), tolvane::SaidWhy::NotText);
    }
}

TEST(Notes, NumbersOfAFamilyAndFreeRangesWithoutThem) {
    std::vector<tolvane::Said> errors;
    const Notes notes = Notes::Parse("P3 = a\nP01 = b\nG3 = c\n[@StdModeFunc7] = d\nHUMAN x = e\n", errors);
    EXPECT_EQ(notes.NumbersOf("P"), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(notes.NumbersOf("[@StdModeFunc]"), (std::vector<std::uint32_t>{7}));
    EXPECT_TRUE(notes.NumbersOf("HUMAN").empty());
    const std::vector<NumberRange> free = {{0, 5}, {9, 9}, {11, 20}};
    const auto left = tolvane::index::WithoutNumbers(free, {0, 3, 5, 9, 12, 30});
    EXPECT_EQ(tolvane::index::FormatRanges(left), "1-2, 4, 11, 13-20");
}

// Cells for spreadsheets: quoted as RFC 4180 says, and never a formula.
TEST(Csv, QuotesAndGuardsFormulas) {
    const std::pair<std::string, std::string> cases[] = {
        {"P10", "P10"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=1+2", "'=1+2"},
        {"+5", "'+5"},
        {"-cmd|' /C calc'!A0", "'-cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+2", "'\t=1+2"},
        {"\r=1+2", "\"'\r=1+2\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"\xE8\xBD\xAC", "\xE8\xBD\xAC"},
    };
    for (const auto& [text, cell] : cases) EXPECT_EQ(tolvane::CsvCell(text), cell) << text;
    std::string row;
    tolvane::AppendCsvRow(row, {"a", "b,c", "=d"});
    EXPECT_EQ(row, "a,\"b,c\",'=d\r\n");
}

}  // namespace
