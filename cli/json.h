// JSON text for the command line's --json output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tolvane::cli {

inline bool NeedsJsonEscape(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == '"' || c == '\\' || c == 0x7F;
}

// A JSON string of UTF-8 text; control characters are escaped.
inline void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    std::size_t plain = 0;
    while (plain < utf8.size() && !NeedsJsonEscape(utf8[plain])) ++plain;
    out.append(utf8.data(), plain);
    for (char ch : utf8.substr(plain)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace tolvane::cli

