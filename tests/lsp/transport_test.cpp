// The language server's framing, positions and URIs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/positions.h"
#include "lsp/transport.h"
#include "lsp/uri.h"

namespace {

using tolvane::lsp::Encoding;
using tolvane::lsp::MessageReader;

// Reads `stream` in pieces of `piece` bytes and gives what each call of Next returned.
std::vector<std::string> ReadAll(const std::string& stream, std::size_t piece, std::size_t largest = MessageReader::kLargestMessage) {
    std::size_t at = 0;
    MessageReader reader(
        [&](char* into, std::size_t most) {
            const std::size_t n = std::min({most, piece, stream.size() - at});
            std::copy_n(stream.data() + at, n, into);
            at += n;
            return n;
        },
        largest);
    std::vector<std::string> got;
    std::string body, why;
    for (;;) {
        const auto r = reader.Next(body, why);
        if (r == MessageReader::Result::Message) got.push_back("message " + body);
        else if (r == MessageReader::Result::Skipped) got.push_back("skipped: " + why);
        else if (r == MessageReader::Result::TooLarge) got.push_back("too large: " + why + "; sketch " + body);
        else {
            if (!why.empty()) got.push_back("end: " + why);
            break;
        }
    }
    return got;
}

TEST(Framing, MessagesSplitOrMergedAndBadHeaders) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"two merged", "Content-Length: 2\r\n\r\n{}Content-Length: 4\r\n\r\nnull", {"message {}", "message null"}},
        {"other headers, any case", "content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  3 \r\n\r\n[1]",
         {"message [1]"}},
        {"body of multi-byte characters counts bytes", "Content-Length: 8\r\n\r\n\"\xE9\xA2\x86\xE5\xA5\x96\"", {"message \"领奖\""}},
        {"no Content-Length, then a good one", "Content-Type: x\r\n\r\n{}Content-Length: 2\r\n\r\n{}",
         {"skipped: a message header without Content-Length", "message {}"}},
        {"a bad Content-Length", "Content-Length: -5\r\n\r\nContent-Length: 2\r\n\r\n[]",
         {"skipped: a message header with a bad Content-Length", "message []"}},
        {"ends inside the body", "Content-Length: 10\r\n\r\n{\"a\"", {"end: the stream ended inside a message"}},
        {"ends inside the header", "Content-Len", {"end: the stream ended inside a message header"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1000)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(ReadAll(c.stream, piece), c.want);
        }
    }
}

TEST(Framing, TooLargeIsSkippedWithoutKeepingIt) {
    const std::string big(5000, 'x');
    const auto got = ReadAll("Content-Length: 5000\r\n\r\n" + big + "Content-Length: 2\r\n\r\n{}", 700, 1000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "too large: a message of 5000 bytes, more than the 0 MiB a message may have; sketch " + big);
    EXPECT_EQ(got[1], "message {}");
    // What the server is told of it: the message's JSON with its long strings empty, escapes
    // and all; nothing when that too is large.
    const std::string text = "\\\"" + std::string(9000, 'y') + "\\\\\\u00e9\\\"";
    const std::string open = "{\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"text\":\"" + text +
                             "\",\"uri\":\"file:///a\\\"b\"}}}";
    const std::string sketch = "{\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"text\":\"\",\"uri\":\"file:///a\\\"b\"}}}";
    const std::string bulk = "[" + std::string(100000, '1') + "]";
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1000)}) {
        const auto sketched = ReadAll(tolvane::lsp::Framed(open) + tolvane::lsp::Framed(bulk), piece, 8000);
        ASSERT_EQ(sketched.size(), 2u);
        EXPECT_EQ(sketched[0].substr(sketched[0].find("; sketch ") + 9), sketch) << piece;
        EXPECT_EQ(sketched[1].substr(sketched[1].find("; sketch ")), "; sketch ") << piece;
    }
    // A header that never ends is given up after 64 KiB.
    const auto endless = ReadAll("X-Header: " + std::string(70000, 'a'), 4096);
    ASSERT_FALSE(endless.empty());
    EXPECT_EQ(endless[0], "skipped: a header of more than 64 KiB without its end");
    EXPECT_EQ(tolvane::lsp::Framed("{}"), "Content-Length: 2\r\n\r\n{}");
}

TEST(Framing, AHundredMegabyteMessageIsReadPastInLittleMemory) {
    const std::string head = "Content-Length: 104857600\r\n\r\n", tail = "Content-Length: 2\r\n\r\n{}";
    const std::size_t total = head.size() + (std::size_t(100) << 20) + tail.size();
    std::size_t at = 0;
    MessageReader reader([&](char* into, std::size_t most) {
        std::size_t n = 0;
        for (; n < most && at < total; ++n, ++at) {
            const std::size_t body = at - head.size();
            into[n] = at < head.size() ? head[at] : body < (std::size_t(100) << 20) ? 'x' : tail[body - (std::size_t(100) << 20)];
        }
        return n;
    });
    std::string body, why;
    EXPECT_EQ(reader.Next(body, why), MessageReader::Result::TooLarge);
    EXPECT_NE(why.find("104857600 bytes"), std::string::npos);
    EXPECT_EQ(body, "");
    EXPECT_EQ(reader.Next(body, why), MessageReader::Result::Message);
    EXPECT_EQ(body, "{}");
    EXPECT_LT(body.capacity(), std::size_t(1) << 20);
}

TEST(Positions, ColumnsInUtf16AndUtf8) {
    struct Case {
        std::string line;
        std::size_t offset;
        std::uint32_t utf16, utf8;
    };
    const Case cases[] = {
        {"GOTO @x", 5, 5, 5},
        {"\t<领取/@领奖>", 8, 4, 8},                    // a tab is one; a CJK character one unit, three bytes
        {"a\xF0\x9F\x98\x80" "b", 5, 3, 5},             // a four-byte character is two UTF-16 units
        {"a\xF0\x9F\x98\x80" "b", 3, 1, 1},             // inside a character: its start
        {"abc", 99, 3, 3},                              // past the end: the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " @ " + std::to_string(c.offset));
        EXPECT_EQ(tolvane::lsp::ColumnOf(c.line, c.offset, Encoding::Utf16), c.utf16);
        EXPECT_EQ(tolvane::lsp::ColumnOf(c.line, c.offset, Encoding::Utf8), c.utf8);
        const std::size_t start = std::min(c.offset, c.line.size());
        if (c.offset <= c.line.size() && c.offset != 3) {
            EXPECT_EQ(tolvane::lsp::OffsetOf(c.line, c.utf16, Encoding::Utf16), start);
            EXPECT_EQ(tolvane::lsp::OffsetOf(c.line, c.utf8, Encoding::Utf8), start);
        }
    }
    // A column past the end is the line's end; one inside a surrogate pair, the character's start.
    EXPECT_EQ(tolvane::lsp::OffsetOf("ab", 50, Encoding::Utf16), 2u);
    EXPECT_EQ(tolvane::lsp::OffsetOf("a\xF0\x9F\x98\x80", 2, Encoding::Utf16), 1u);
}

TEST(Positions, ScriptLinesThroughGbk) {
    const std::string line = "GOTO @\xC1\xEC\xBD\xB1 P1";  // GOTO @领奖 P1
    EXPECT_EQ(tolvane::lsp::ScriptColumnOf(line, 10, Encoding::Utf16), 8u);  // after 领奖
    EXPECT_EQ(tolvane::lsp::ScriptColumnOf(line, 10, Encoding::Utf8), 12u);
    EXPECT_EQ(tolvane::lsp::ScriptColumnOf(line, 7, Encoding::Utf16), 6u);   // inside 领: its start
    EXPECT_EQ(tolvane::lsp::ScriptOffsetOf(line, 7, Encoding::Utf16), 8u);    // the column of 奖
    EXPECT_EQ(tolvane::lsp::ScriptOffsetOf(line, 9, Encoding::Utf8), 8u);
    EXPECT_EQ(tolvane::lsp::ScriptOffsetOf(line, 100, Encoding::Utf16), line.size());
}

TEST(Positions, LineBreaks) {
    const auto lines = tolvane::lsp::LinesOf("a\r\nb\rc\n\nd");
    EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(tolvane::lsp::LinesOf("x\n"), (std::vector<std::string_view>{"x", ""}));
}

TEST(Uris, PathsBothWays) {
#ifdef _WIN32
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///c%3A/Mirserver/a%20b.txt"), "c:\\Mirserver\\a b.txt");
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///D:/x.txt"), "D:\\x.txt");
    EXPECT_EQ(tolvane::lsp::UriOfPath("C:\\Mirserver\\a b.txt"), "file:///C:/Mirserver/a%20b.txt");
#else
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///srv/a%20b/%E9%A2%86.txt"), "/srv/a b/领.txt");
    EXPECT_EQ(tolvane::lsp::PathOfUri("file://localhost/srv/x"), "/srv/x");
    EXPECT_EQ(tolvane::lsp::PathOfUri("file://host/srv/x"), std::nullopt);
    EXPECT_EQ(tolvane::lsp::UriOfPath("/srv/a b/领.txt"), "file:///srv/a%20b/%E9%A2%86.txt");
    // A name's own bytes, whatever they are: a backslash is a character of it (the engine's
    // paths spell it NUL), and bytes that are not UTF-8 stay as they are both ways.
    const std::string slash("/srv/back\0slash.txt", 19);
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///srv/back%5Cslash.txt"), slash);
    EXPECT_EQ(tolvane::lsp::UriOfPath(slash), "file:///srv/back%5Cslash.txt");
    EXPECT_EQ(tolvane::lsp::UriOfPath("/srv/bad\xFF\xFEutf8.txt"), "file:///srv/bad%FF%FEutf8.txt");
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///srv/bad%FF%FEutf8.txt"), "/srv/bad\xFF\xFEutf8.txt");
    EXPECT_EQ(tolvane::lsp::UriOfPath("/srv/\xD6\xD0.txt"), "file:///srv/%D6%D0.txt");
#endif
    EXPECT_EQ(tolvane::lsp::PathOfUri("http://x/y"), std::nullopt);
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///a%2"), std::nullopt);
    EXPECT_EQ(tolvane::lsp::PathOfUri("file:///a%00b"), std::nullopt);
}

}  // namespace
