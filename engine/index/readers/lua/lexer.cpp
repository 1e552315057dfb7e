/*
 * Turns Lua source bytes into a flat list of tokens in one forward pass, with string values
 * decoded into a shared buffer. Lex builds a Lexer over the source and Run dispatches on the
 * current byte; each helper moves the position past what it reads and emits a token, skips the
 * bytes or records an error. The first error ends the pass and keeps the tokens made before it.
 * CallArguments works afterwards on that token list, splitting a call at its own commas, while
 * LineStarts goes back to the raw bytes and counts breaks by the lexer's rule.
 */
#include "index/readers/lua/lexer.h"

namespace tolvane::index::lua {

namespace {

// Outside 0 to 255, the range Current and Peek give for real bytes, so neither a zero byte nor
// 0xFF is mistaken for the end.
constexpr int kEnd = -1;

// The C locale's classes, which the engine's lexer uses: a byte above 0x7F is none of them.
bool IsDigitByte(int c) { return c >= '0' && c <= '9'; }
bool IsAlphaByte(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(int c) { return IsAlphaByte(c) || c == '_'; }
bool IsNameByte(int c) { return IsNameStart(c) || IsDigitByte(c); }
bool IsHexDigit(int c) { return IsDigitByte(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpaceByte(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

constexpr std::string_view kKeywords[] = {"and",  "break", "do",  "else", "elseif", "end",    "false",
                                          "for",  "function", "if", "in", "local",  "nil",    "not",
                                          "or",   "repeat", "return", "then", "true", "until", "while"};

bool IsKeyword(std::string_view word) {
    for (std::string_view k : kKeywords)
        if (k == word) return true;
    return false;
}

// What strtod, then strtoul in base 16, accept of a whole numeral, as the engine converts one:
// decimal digits with one point and an exponent, or 0x and hex digits.
bool IsNumeral(std::string_view s) {
    // A bare "0x" is too short for this branch and falls to the decimal one, which reads the "0",
    // stops at the "x" and refuses it.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (std::size_t i = 2; i < s.size(); ++i)
            if (!IsHexDigit(static_cast<unsigned char>(s[i]))) return false;
        return true;
    }
    std::size_t i = 0, digits = 0;
    while (i < s.size() && IsDigitByte(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigitByte(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && IsDigitByte(s[i])) ++i, ++exponent;
        // An exponent needs a digit of its own, so "3e" and "3e+" are refused.
        if (exponent == 0) return false;
    }
    // Anything left over makes it malformed: "1.2.3" stops at the second point, "3x" at the "x".
    return i == s.size();
}

// The state of one pass. Both the source and the output belong to the caller and must outlive the
// object. Whatever reads a byte has to advance pos_ or call Fail, or Run would loop forever on the
// same byte.
class Lexer {
public:
    explicit Lexer(std::string_view source, LuaLex& out) : s_(source), out_(out) {}

    void Run() {
        while (!stopped_) {
            const int c = Current();
            if (c == kEnd) return;
            switch (c) {
                case '\n':
                case '\r': NewLine(); break;
                case '-':
                    if (Peek(1) != '-') {
                        Single(TokenKind::Operator, 1);
                        break;
                    }
                    Comment();
                    break;
                case '[': {
                    const std::uint32_t start = pos_;
                    // This moves pos_ even when no long string opens. For "a[1]" it returns -1
                    // with pos_ one past the bracket, just what Emit needs for a one-byte
                    // operator; "[=x" returns -2 and is an error.
                    const int sep = SkipSeparator();
                    if (sep >= 0) {
                        LongBracket(start, sep, false);
                    } else if (sep == -1) {
                        Emit(TokenKind::Operator, start);
                    } else {
                        Fail(LexError::InvalidLongDelimiter);
                    }
                    break;
                }
                case '=':
                case '<':
                case '>':
                // "==", "<=", ">=" and "~=" take two bytes. A "~" without "=" is the one case here
                // that is no operator.
                case '~': Single(c == '~' && Peek(1) != '=' ? TokenKind::Other : TokenKind::Operator, Peek(1) == '=' ? 2 : 1); break;
                case '"':
                case '\'': QuotedString(static_cast<char>(c)); break;
                case '.':
                    // The longest match goes first: "...", then "..", then a numeral such as ".5",
                    // and a single point last.
                    if (Peek(1) == '.') Single(TokenKind::Operator, Peek(2) == '.' ? 3 : 2);
                    else if (IsDigitByte(Peek(1))) Numeral();
                    else Single(TokenKind::Operator, 1);
                    break;
                default:
                    if (IsSpaceByte(c)) {
                        ++pos_;
                    } else if (IsDigitByte(c)) {
                        Numeral();
                    } else if (IsNameStart(c)) {
                        const std::uint32_t start = pos_;
                        while (IsNameByte(Current())) ++pos_;
                        // Keywords are told from names only once the whole word is read, so
                        // "ending" is one name and not "end" with a tail.
                        Emit(IsKeyword(s_.substr(start, pos_ - start)) ? TokenKind::Keyword : TokenKind::Name, start);
                    } else {
                        // "[" and "-" are absent because they have cases of their own above. Bytes
                        // over 0x7F end up here one at a time, as Other.
                        Single(std::string_view("+*/%^#(){};:,]").find(static_cast<char>(c)) != std::string_view::npos
                                   ? TokenKind::Operator
                                   : TokenKind::Other,
                               1);
                    }
            }
        }
    }

private:
    // The cast keeps bytes above 0x7F positive; as a signed char, 0xFF would equal kEnd and end
    // the file early.
    int Current() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : kEnd; }
    // The sum cannot wrap, as Lex cuts the source a few bytes short of the 32-bit limit.
    int Peek(std::uint32_t ahead) const {
        return pos_ + ahead < s_.size() ? static_cast<unsigned char>(s_[pos_ + ahead]) : kEnd;
    }
    bool AtNewLine() const { return Current() == '\n' || Current() == '\r'; }

    // "\n", "\r", "\n\r" and "\r\n" are each one line break.
    void NewLine() {
        const int first = Current();
        ++pos_;
        // Only a different second byte joins the first: "\r\n" is one break, "\n\n" is two.
        if (AtNewLine() && Current() != first) ++pos_;
        ++line_;
        lineStart_ = pos_;
    }

    // Holds just for an offset on the current line, since lineStart_ moves with each break. A
    // token that may span lines must take its column before reading on.
    std::uint32_t ColumnOf(std::uint32_t at) const { return at - lineStart_ + 1; }

    // The token ends at pos_, so callers advance past it first. Strings use this form, with the
    // line and column saved at their start.
    void Emit(TokenKind kind, std::uint32_t start, std::uint32_t startLine, std::uint32_t startColumn) {
        Token t;
        t.kind = kind;
        t.line = startLine;
        t.column = startColumn;
        t.begin = start;
        t.end = pos_;
        out_.tokens.push_back(t);
    }
    void Emit(TokenKind kind, std::uint32_t start) { Emit(kind, start, line_, ColumnOf(start)); }

    void Single(TokenKind kind, std::uint32_t bytes) {
        const std::uint32_t start = pos_;
        pos_ += bytes;
        Emit(kind, start);
    }

    void Fail(LexError error) {
        out_.error = error;
        out_.errorLine = line_;
        stopped_ = true;
    }

    // At "[" or "]": past it and the "="s after it. The level when the same bracket follows
    // them, else -1 less the count of "="s.
    int SkipSeparator() {
        const int bracket = Current();
        ++pos_;
        int count = 0;
        while (Current() == '=') ++pos_, ++count;
        // "[[" gives 0, "[==[" gives 2, "[" gives -1 and "[=" gives -2. On a match pos_ stands on
        // the second bracket, not after it.
        return Current() == bracket ? count : -count - 1;
    }

    void Comment() {
        pos_ += 2;
        if (Current() == '[') {
            const std::uint32_t start = pos_;
            // When no long comment opens, only "[" and "="s have been passed, never a line break,
            // so the short-comment loop can carry on from here.
            const int sep = SkipSeparator();
            if (sep >= 0) {
                LongBracket(start, sep, true);
                return;
            }
        }
        // A short comment, also after a "[" that opens no long one.
        while (Current() != kEnd && !AtNewLine()) ++pos_;
    }

    // At the second "[" of a long bracket of level `sep` that started at `start`.
    void LongBracket(std::uint32_t start, int sep, bool comment) {
        // Saved first, as NewLine changes both line_ and lineStart_ before the token is emitted.
        const std::uint32_t startLine = line_, startColumn = ColumnOf(start);
        ++pos_;
        if (AtNewLine()) NewLine();  // a first line break is not part of the string
        // Values share one buffer, so this offset is both the start of the value and the length to
        // cut back to on failure.
        const std::uint32_t valueStart = static_cast<std::uint32_t>(out_.values.size());
        for (;;) {
            const int c = Current();
            if (c == kEnd) {
                out_.values.resize(valueStart);
                Fail(comment ? LexError::UnfinishedLongComment : LexError::UnfinishedLongString);
                return;
            }
            if (c == '[') {
                const std::uint32_t at = pos_;
                if (SkipSeparator() == sep) {
                    // Lua 5.1 refuses "[[" inside a level-0 one; deeper levels only count it.
                    if (sep == 0) {
                        Fail(LexError::NestedLongBracket);
                        out_.values.resize(valueStart);
                        return;
                    }
                    ++pos_;
                }
                // On a mismatch pos_ may stand on another bracket, which is left for the next
                // round since it can start a separator itself.
                if (!comment) out_.values.append(s_.substr(at, pos_ - at));
                continue;
            }
            if (c == ']') {
                const std::uint32_t at = pos_;
                // At level 2, "]=]==]" first gives level 1, so "]=" joins the value; the next
                // round starts at the second "]" and closes the string. Negative results never
                // equal a level.
                if (SkipSeparator() == sep) {
                    ++pos_;
                    break;
                }
                if (!comment) out_.values.append(s_.substr(at, pos_ - at));
                continue;
            }
            if (c == '\n' || c == '\r') {
                // Every kind of break becomes a single "\n" in the value, so "\r\n" shortens it by
                // a byte against the source.
                if (!comment) out_.values.push_back('\n');
                NewLine();
                continue;
            }
            if (!comment) out_.values.push_back(static_cast<char>(c));
            ++pos_;
        }
        if (comment) return;
        Emit(TokenKind::String, start, startLine, startColumn);
        Token& t = out_.tokens.back();
        t.value = valueStart;
        t.size = static_cast<std::uint32_t>(out_.values.size()) - valueStart;
        // Past both brackets and the "="s: "[==[" at column 5 gives 5 + 2 + 2 = 9.
        t.valueColumn = startColumn + static_cast<std::uint32_t>(sep) + 2;
    }

    // Decodes while it reads, so the value can be shorter than the text between the quotes; the
    // token's begin and end still cover the quotes and escapes as written.
    void QuotedString(char quote) {
        const std::uint32_t start = pos_, startLine = line_, startColumn = ColumnOf(start);
        const std::uint32_t valueStart = static_cast<std::uint32_t>(out_.values.size());
        ++pos_;
        std::string& v = out_.values;
        for (;;) {
            const int c = Current();
            // A bare line break ends the string as an error; one after a backslash is taken in the
            // switch below and does not get here.
            if (c == kEnd || c == '\n' || c == '\r') {
                v.resize(valueStart);
                Fail(LexError::UnfinishedString);
                return;
            }
            if (c == quote) {
                ++pos_;
                break;
            }
            if (c != '\\') {
                v.push_back(static_cast<char>(c));
                ++pos_;
                continue;
            }
            // The byte after a backslash, whatever character it is a part of.
            ++pos_;
            const int e = Current();
            switch (e) {
                case 'a': v.push_back('\a'); ++pos_; break;
                case 'b': v.push_back('\b'); ++pos_; break;
                case 'f': v.push_back('\f'); ++pos_; break;
                case 'n': v.push_back('\n'); ++pos_; break;
                case 'r': v.push_back('\r'); ++pos_; break;
                case 't': v.push_back('\t'); ++pos_; break;
                case 'v': v.push_back('\v'); ++pos_; break;
                case '\n':
                case '\r':
                    v.push_back('\n');
                    NewLine();
                    break;
                case kEnd: break;  // unfinished: said on the next round
                // Escaped quotes and backslashes come this way too, and being consumed here they
                // neither close the string nor start another escape.
                default:
                    if (!IsDigitByte(e)) {
                        // 5.1 has no \x or \z: any other byte stands for itself.
                        v.push_back(static_cast<char>(e));
                        ++pos_;
                        break;
                    }
                    int code = 0;
                    // Three digits at most: "\0651" is byte 65 followed by the character "1". The
                    // code cannot pass 999, so it does not overflow.
                    for (int i = 0; i < 3 && IsDigitByte(Current()); ++i) code = code * 10 + (Current() - '0'), ++pos_;
                    if (code > 255) {
                        v.resize(valueStart);
                        Fail(LexError::EscapeTooLarge);
                        return;
                    }
                    v.push_back(static_cast<char>(code));
            }
        }
        Emit(TokenKind::String, start, startLine, startColumn);
        Token& t = out_.tokens.back();
        t.value = valueStart;
        t.size = static_cast<std::uint32_t>(v.size()) - valueStart;
        t.valueColumn = startColumn + 1;
    }

    // Takes everything that could belong to a numeral before judging it, so "12abc" is one
    // malformed number, not a number and a name.
    void Numeral() {
        const std::uint32_t start = pos_;
        while (IsDigitByte(Current()) || Current() == '.') ++pos_;
        // A sign joins only an exponent straight after the digits and points. In "0x1e+5" the
        // first loop stops at "x", so the tokens are "0x1e", "+" and "5".
        if (Current() == 'e' || Current() == 'E') {
            ++pos_;
            if (Current() == '+' || Current() == '-') ++pos_;
        }
        while (IsNameByte(Current())) ++pos_;
        if (!IsNumeral(s_.substr(start, pos_ - start))) {
            Fail(LexError::MalformedNumber);
            return;
        }
        Emit(TokenKind::Number, start);
    }

    std::string_view s_;
    LuaLex& out_;
    std::uint32_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t lineStart_ = 0;
    bool stopped_ = false;
};

}  // namespace

std::string_view LexErrorText(LexError error) {
    switch (error) {
        case LexError::UnfinishedString: return "unfinished string";
        case LexError::UnfinishedLongString: return "unfinished long string";
        case LexError::UnfinishedLongComment: return "unfinished long comment";
        case LexError::NestedLongBracket: return "nesting of [[...]] is deprecated";
        case LexError::InvalidLongDelimiter: return "invalid long string delimiter";
        case LexError::EscapeTooLarge: return "escape sequence too large";
        case LexError::MalformedNumber: return "malformed number";
    }
    // Reached only by a value outside the enumeration, as each named error returns above.
    return {};
}

LuaLex Lex(std::string_view source) {
    LuaLex out;
    // Offsets are 32 bits, as everywhere in the index; a larger file is read up to there.
    if (source.size() > 0xFFFFFFF0u) source = source.substr(0, 0xFFFFFFF0u);
    Lexer(source, out).Run();
    return out;
}

// Walks the tokens with two counters, so that only commas of the call itself split it: "f(a, g(b,
// c), d)" gives three arguments. It appends to `args` without clearing it, and those found so far
// stay there when it returns false.
bool CallArguments(std::string_view source, const std::vector<Token>& t, std::size_t open, std::vector<Arg>& args) {
    int depth = 0, blocks = 0;
    std::size_t first = open + 1;
    for (std::size_t j = open + 1; j < t.size(); ++j) {
        // "while" and "for" are not counted, as their "do" is and one "end" closes both. An "end"
        // with no open block is ignored, which keeps the count from going negative.
        if (t[j].kind == TokenKind::Keyword) {
            // A function written inside the call has commas of its own.
            if (TokenIs(source, t[j], "function") || TokenIs(source, t[j], "if") || TokenIs(source, t[j], "do") ||
                TokenIs(source, t[j], "repeat"))
                ++blocks;
            else if ((TokenIs(source, t[j], "end") || TokenIs(source, t[j], "until")) && blocks > 0)
                --blocks;
            continue;
        }
        // Strings are tokens of another kind, so a comma or bracket inside one has no effect here.
        if (t[j].kind != TokenKind::Operator || t[j].end - t[j].begin != 1) continue;
        const char c = source[t[j].begin];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                // "f()" gives no argument and "f(a,)" gives one, but an empty place before a comma
                // is kept as an empty range.
                if (j > first) args.push_back({first, j});
                return true;
            }
            --depth;
        } else if (c == ',' && depth == 0 && blocks == 0) {
            args.push_back({first, j});
            first = j + 1;
        }
    }
    return false;
}

// Entry n - 1 is the start of line n: "a\r\nb" gives 0 and 3. An empty source has one line, and a
// break at the very end adds a last entry equal to the size.
std::vector<std::uint32_t> LineStarts(std::string_view s) {
    std::vector<std::uint32_t> starts{0};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\n' && c != '\r') continue;
        if (i + 1 < s.size() && (s[i + 1] == '\n' || s[i + 1] == '\r') && s[i + 1] != c) ++i;
        starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return starts;
}

}  // namespace tolvane::index::lua
