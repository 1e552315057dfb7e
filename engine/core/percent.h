// Percent-encoding of bytes for a URI: unreserved characters stay, every other byte is %XX.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// `alsoKept`: characters beyond the unreserved ones that stay as they are ("/" for a path).
inline std::string PercentEncoded(std::string_view bytes, std::string_view alsoKept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || (c && alsoKept.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace tolvane
