// Two byte rules of script text, which is GBK: a byte that starts a double-byte character, and
// a blank (a control character, a space, or GBK's full-width blank A1 A1).
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane {

inline bool IsGbkLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

inline bool IsScriptBlankAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) <= ' ' || (s[i] == '\xA1' && i + 1 < s.size() && s[i + 1] == '\xA1');
}

}  // namespace tolvane
