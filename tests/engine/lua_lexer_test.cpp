// The Lua lexer against the rules of the engine's lua5.1.dll: each row a source, the tokens it
// gives (kind and text; a string's value after escapes, bytes outside printable ASCII as \xHH)
// and whether the engine could load it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "index/readers/lua/lexer.h"

namespace {

using tolvane::index::lua::Lex;
using tolvane::index::lua::LexError;
using tolvane::index::lua::LuaLex;
using tolvane::index::lua::Token;
using tolvane::index::lua::TokenKind;

// A backslash is written as \x5C too, so \xHH in the result stands for one byte and cannot be
// mistaken for those four characters in the source.
std::string Shown(std::string_view bytes) {
    std::string out;
    // The unsigned type matters: where char is signed, a byte such as 0xB2 would reach %02X as a
    // negative int and print as FFFFFFB2, cut off by the small buffer.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// "N:print O:( S:hi O:)"
std::string Rendered(std::string_view source, const LuaLex& lex) {
    std::string out;
    for (const Token& t : lex.tokens) {
        if (!out.empty()) out += ' ';
        // There is no default, so a kind added to TokenKind would be rendered without a prefix
        // until it gets a case here.
        switch (t.kind) {
            case TokenKind::Name: out += "N:"; break;
            case TokenKind::Keyword: out += "K:"; break;
            case TokenKind::String: out += "S:"; break;
            case TokenKind::Number: out += "#:"; break;
            case TokenKind::Operator: out += "O:"; break;
            case TokenKind::Other: out += "?:"; break;
        }
        // A string is shown by its value, which lives in the lex and has its escapes resolved; any
        // other token is cut from the source by its byte range. source must therefore be the very
        // text that was lexed.
        out += Shown(t.kind == TokenKind::String ? lex.Value(t) : source.substr(t.begin, t.end - t.begin));
    }
    return out;
}

struct Case {
    const char* rule;
    std::string source;
    // For a source that cannot be loaded, these are the tokens completed before the stop: x = 3x
    // leaves "N:x O:=".
    std::string tokens;
    std::optional<LexError> error = std::nullopt;
    std::uint32_t errorLine = 0;
};

// Sources pass through two layers of escapes, C++ and then Lua. In the decimal row Lua sees
// \65\0651\9: \65 is A, \065 is A again because three digits are the most it takes, the 1 after it
// stays a digit, and \9 is a tab, hence AA1\x09.
const Case kCases[] = {
    // names, keywords, numbers, operators
    {"names and keywords", "local x_1 = nil", "K:local N:x_1 O:= K:nil"},
    {"goto is a name in 5.1", "goto done", "N:goto N:done"},
    {"every operator", "a+b-c*d/e%f^g#h==i~=j<=k>=l<m>n=o(p)q{r}s[t]u;v:w,x.y..z...",
     "N:a O:+ N:b O:- N:c O:* N:d O:/ N:e O:% N:f O:^ N:g O:# N:h O:== N:i O:~= N:j O:<= N:k O:>= N:l O:< N:m "
     "O:> N:n O:= N:o O:( N:p O:) N:q O:{ N:r O:} N:s O:[ N:t O:] N:u O:; N:v O:: N:w O:, N:x O:. N:y O:.. N:z O:..."},
    {"a stray byte is no token of the language", "a ~ $ \xB2\xE2", "N:a ?:~ ?:$ ?:\\xB2 ?:\\xE2"},
    {"numbers", "3 3.0 .5 5. 3e2 3E-2 0x1F 0XaB", "#:3 #:3.0 #:.5 #:5. #:3e2 #:3E-2 #:0x1F #:0XaB"},
    {"a malformed number", "x = 3x", "N:x O:=", LexError::MalformedNumber, 1},
    {"two points in a number", "x = 1.2.3", "N:x O:=", LexError::MalformedNumber, 1},
    {"an exponent without digits", "x = 1e", "N:x O:=", LexError::MalformedNumber, 1},
    // quoted strings and their escapes
    {"both quotes", "'a\"b' \"a'b\"", "S:a\"b S:a'b"},
    {"letter escapes", "\"\\n\\t\\r\\a\\b\\f\\v\"", "S:\\x0A\\x09\\x0D\\x07\\x08\\x0C\\x0B"},
    {"quote and backslash escapes", "\"\\\"\\'\\\\\"", "S:\"'\\x5C"},
    {"decimal escapes take up to three digits", "\"\\65\\0651\\9\"", "S:AA1\\x09"},
    {"a decimal escape above 255", "x = \"\\256\"", "N:x O:=", LexError::EscapeTooLarge, 1},
    {"no \\x or \\z: the letter stands for itself", "\"\\x41\\z\"", "S:x41z"},
    {"backslash before a line break is a line break", "\"a\\\nb\" c", "S:a\\x0Ab N:c"},
    {"backslash before CR LF is one line break", "\"a\\\r\nb\" c\nd", "S:a\\x0Ab N:c N:d"},
    {"a line break ends a string: not loadable", "x = \"ab\ny\"", "N:x O:=", LexError::UnfinishedString, 1},
    {"the end ends a string: not loadable", "x = 'ab", "N:x O:=", LexError::UnfinishedString, 1},
    {"a backslash at the end", "x = 'ab\\", "N:x O:=", LexError::UnfinishedString, 1},
    // GBK: the lexer knows bytes; a second byte 0x5C is a backslash
    {"a GBK character without 0x5C stays", "\"\xBB\xFD\xB7\xD6\"", "S:\\xBB\\xFD\\xB7\\xD6"},
    {"0x5C as a second byte escapes the next byte", "\"\xDF\x5C\x84\xD3\"", "S:\\xDF\\x84\\xD3"},
    {"0x5C as a second byte before n is a line break", "\"\xDF\x5Cn\"", "S:\\xDF\\x0A"},
    {"0x5C as a second byte before the quote escapes it", "x = \"\xDF\x5C\"", "N:x O:=", LexError::UnfinishedString, 1},
    {"the byte written twice gives the character", "\"\xDF\x5C\x5C\"", "S:\\xDF\\x5C"},
    // long brackets
    {"a long string", "[[a\"b'c]]", "S:a\"b'c"},
    {"a first line break is left out", "[[\nab\n]]", "S:ab\\x0A"},
    {"line breaks inside become LF", "[[a\r\nb\rc]] d", "S:a\\x0Ab\\x0Ac N:d"},
    {"escapes are not escapes in a long string", "[[a\\n]]", "S:a\\x5Cn"},
    {"levels", "[==[a]]b]=]c]==]", "S:a]]b]=]c"},
    {"[[ inside a level-1 string is fine", "[=[a[[b]]c]=]", "S:a[[b]]c"},
    {"[[ inside a level-0 string: not loadable", "x = [[a[[b]]", "N:x O:=", LexError::NestedLongBracket, 1},
    {"[=[ inside a level-0 string is fine", "[[a[=[b]]", "S:a[=[b"},
    {"an unfinished long string", "x = [==[a]]\n", "N:x O:=", LexError::UnfinishedLongString, 2},
    {"[= without a second bracket", "x = [=a", "N:x O:=", LexError::InvalidLongDelimiter, 1},
    {"a lone bracket is an operator", "t[1]", "N:t O:[ #:1 O:]"},
    // comments
    {"a short comment", "a -- b \"c\n d", "N:a N:d"},
    {"a long comment", "a --[[ b\n c ]] d", "N:a N:d"},
    {"a long comment of a level", "a --[==[ ]] ]==] d", "N:a N:d"},
    {"a comment whose bracket opens nothing is short", "a --[= b\nc", "N:a N:c"},
    {"a commented-out table stays out", "--[[ VarCfg = {\"U1\"} ]]\nx", "N:x"},
    {"[[ inside a level-0 comment: not loadable", "a --[[ b [[ c ]]", "N:a", LexError::NestedLongBracket, 1},
    {"an unfinished long comment", "a --[[ b\n\n", "N:a", LexError::UnfinishedLongComment, 3},
    {"minus minus inside a string is no comment", "'--x' y", "S:--x N:y"},
    {"a string opener inside a comment is nothing", "-- it's\nx", "N:x"},
};

class LuaLexerRules : public ::testing::TestWithParam<Case> {};

TEST_P(LuaLexerRules, TokensAndLoadability) {
    const Case& c = GetParam();
    const LuaLex lex = Lex(c.source);
    EXPECT_EQ(Rendered(c.source, lex), c.tokens) << c.rule;
    // Two optionals are compared, so a row without an error also demands that the lexer reports
    // none.
    EXPECT_EQ(lex.error, c.error) << c.rule;
    if (c.error) {
        EXPECT_EQ(lex.errorLine, c.errorLine) << c.rule;
    }
}

// Test names may hold only letters, digits and underscores and must be unique, so the index is
// used and the rule text is left to the failure message. A row put in the middle shifts the names
// of those after it.
INSTANTIATE_TEST_SUITE_P(Lua51, LuaLexerRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "rule" + std::to_string(info.index); });

// Lines count LF, CR, CR LF and LF CR once each, inside strings and comments too; a column is
// the byte in its line, and a quoted string's value stands one byte after its quote.
TEST(LuaLexer, Places) {
    const std::string source = "a\r\nb\n\rc\rd --[[\n]] e [[\n\n]] f\n  g(\"N1\") [==[x]==]";
    const LuaLex lex = Lex(source);
    ASSERT_FALSE(lex.error);
    struct Place {
        std::uint32_t line, column;
    };
    const Place want[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 4}, {5, 6}, {7, 4}, {8, 3}, {8, 4}, {8, 5}, {8, 9}, {8, 11}};
    // This has to stop the test, because the loop and the two checks after it index the tokens by
    // position.
    ASSERT_EQ(lex.tokens.size(), std::size(want)) << Rendered(source, lex);
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(lex.tokens[i].line, want[i].line) << i;
        EXPECT_EQ(lex.tokens[i].column, want[i].column) << i;
    }
    EXPECT_EQ(lex.tokens[9].valueColumn, 6u);
    // The long string opens at column 11 and its bracket [==[ is four bytes, so the value starts
    // at 15.
    EXPECT_EQ(lex.tokens[11].valueColumn, 15u);
}

// Whatever the bytes, the lexer stops inside them: every cut of a file full of the tricky
// openers lexes without reading past its end (a sanitizer build sees any read beyond).
TEST(LuaLexer, EveryPrefixStaysInside) {
    const std::string source = "x='\xDF\x5C'..\"\\0\\\r\n\" --[==[ [[ ]=] ]==] [=[ 1e+ 0x ]] ]=] -- [[\n..";
    // The bounds take in both the empty source and the whole one. Most cuts end inside some token,
    // so whether a cut loads is not checked, only where its tokens lie.
    for (std::size_t n = 0; n <= source.size(); ++n) {
        // A copy of exactly n bytes, so what follows the cut in source is not there to be read by
        // mistake, as it would be behind a view.
        const std::string cut = source.substr(0, n);
        const LuaLex lex = Lex(cut);
        for (const Token& t : lex.tokens) {
            EXPECT_LE(t.end, cut.size());
            EXPECT_LE(t.begin, t.end);
            // value and size are a range in lex.values, the lexer's own buffer of string values,
            // and so are held against its size and not that of the cut.
            EXPECT_LE(t.value + t.size, lex.values.size());
        }
    }
}

}  // namespace
