/*
 * Decides whether a script is UTF-8 and, if so, hands back its GBK form. ScriptBytes joins the two
 * steps: IsUtf8Script checks the whole content, and ScriptBytesOf converts it when that check
 * passes.
 */
#include "index/readers/text/utf8_files.h"

#include <algorithm>
#include <cstddef>

#include "platform/platform.h"

namespace tolvane::index {

bool IsUtf8Script(std::string_view bytes, bool byteOrderMark) {
    std::size_t wide = 0;  // characters of three or four bytes
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The length a lead byte gives, and the range of the byte after it (overlong forms,
        // surrogates and code points past U+10FFFF are not well-formed).
        std::size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) n = 2;
        else if (b == 0xE0) n = 3, low = 0xA0;
        else if (b == 0xED) n = 3, high = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF) n = 3;
        else if (b == 0xF0) n = 4, low = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) n = 4;
        else if (b == 0xF4) n = 4, high = 0x8F;
        else return false;
        // A character cut off by the end of the content makes the whole file count as not UTF-8.
        if (i + n > bytes.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        if (n >= 3) ++wide;
        i += n;
    }
    // Without a mark, plain ASCII has wide 0 and comes out false, so it is passed on unconverted.
    return byteOrderMark || wide >= 2;
}

std::string ScriptBytesOf(std::string_view utf8) {
    // The whole text is tried in one call first; the loop below runs only when that fails, and
    // replaces just the characters that fail on their own.
    if (auto whole = platform::EncodeScriptText(utf8)) return *whole;
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // Keeps a lead byte near the end from asking for more bytes than are left.
        n = std::min(n, utf8.size() - i);
        if (n == 1 && b < 0x80) {
            // ASCII runs go as they are.
            std::size_t end = i;
            while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
            out.append(utf8.substr(i, end - i));
            i = end;
            continue;
        }
        auto one = platform::EncodeScriptText(utf8.substr(i, n));
        out += one ? *one : std::string("?");
        i += n;
    }
    return out;
}

std::string_view ScriptBytes(std::string_view bytes, bool byteOrderMark, std::string& converted) {
    if (!IsUtf8Script(bytes, byteOrderMark)) return bytes;
    // The result is a view into converted here, but into bytes above, so the caller must keep both
    // alive and unchanged while using it.
    converted = ScriptBytesOf(bytes);
    return converted;
}

}  // namespace tolvane::index
