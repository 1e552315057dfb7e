// JSON text for the command line's --json output.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace tolvane::cli {

inline bool NeedsJsonEscape(char ch) {
    static constexpr auto kTable = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 0x20; ++c) t[c] = true;
        t['"'] = t['\\'] = t[0x7F] = true;
        return t;
    }();
    return kTable[static_cast<unsigned char>(ch)];
}

// A JSON string of UTF-8 text; control characters are escaped.
inline void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    std::size_t run = 0;  // the start of the bytes not yet copied
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (!NeedsJsonEscape(utf8[i])) continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            }
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

}  // namespace tolvane::cli

