// ASCII letters in any case, for command words, names and settings keys. Script text is GBK:
// these never look past ASCII, so they never change a byte of a double-byte character's lead,
// and callers that may meet a trail byte say so themselves.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// Without the blanks, tabs and carriage returns around it (a line of an INI-like file).
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace tolvane
