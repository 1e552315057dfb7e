/*
 * Turns byte offsets into editor columns and back, and splits text into lines. A UTF-8 line is
 * walked character by character; a line of script bytes is decoded first and then measured by the
 * same ColumnOf. Both directions stop before a character that would pass the target.
 */
#include "positions.h"

#include "platform/platform.h"

namespace tolvane::lsp {

namespace {

// The length in bytes of the UTF-8 character that starts with `lead` (1 for a stray byte).
std::size_t CharBytes(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    // 0xF5 to 0xFF start no character and count as one byte, like 0x80 to 0xC1 below.
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The whole characters of a GBK line up to `offset` (a lead byte at offset - 1 stays out).
std::string_view ScriptPrefix(std::string_view line, std::size_t offset) {
    std::size_t i = 0;
    while (i < line.size() && i < offset) {
        const auto b = static_cast<unsigned char>(line[i]);
        // A lead byte that ends the line counts alone, so the walk never reads past the end.
        const std::size_t n = b >= 0x81 && b <= 0xFE && i + 1 < line.size() ? 2 : 1;
        if (i + n > offset) break;
        i += n;
    }
    return line.substr(0, i);
}

std::string DecodedLine(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

}  // namespace

std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // "a\r\nb": the break at 1 also takes the "\n" at 2, and the next line starts at 3.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // What follows the last break is a line too: "a\n" gives "a" and "", and an empty text gives
    // one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

std::uint32_t ColumnOf(std::string_view line, std::size_t offset, Encoding encoding) {
    std::uint32_t column = 0;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t n = std::min(CharBytes(static_cast<unsigned char>(line[i])), line.size() - i);
        if (i + n > offset) break;
        // Four bytes of UTF-8 are a surrogate pair in UTF-16. Up to offset 4 of "a领b" the column
        // is 2 in UTF-16 and 4 in UTF-8.
        column += encoding == Encoding::Utf8 ? static_cast<std::uint32_t>(n) : (n == 4 ? 2u : 1u);
        i += n;
    }
    return column;
}

std::size_t OffsetOf(std::string_view line, std::uint32_t column, Encoding encoding) {
    std::uint32_t at = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t n = std::min(CharBytes(static_cast<unsigned char>(line[i])), line.size() - i);
        const std::uint32_t units = encoding == Encoding::Utf8 ? static_cast<std::uint32_t>(n) : (n == 4 ? 2u : 1u);
        if (at + units > column) break;
        at += units;
        i += n;
    }
    return i;
}

std::uint32_t ScriptColumnOf(std::string_view scriptLine, std::size_t offset, Encoding encoding) {
    // ASCII before the offset counts one unit a byte in either encoding.
    const std::size_t end = std::min(offset, scriptLine.size());
    bool ascii = true;
    for (std::size_t i = 0; i < end && ascii; ++i) ascii = static_cast<unsigned char>(scriptLine[i]) < 0x80;
    if (ascii) return static_cast<std::uint32_t>(end);
    const std::string decoded = DecodedLine(ScriptPrefix(scriptLine, offset));
    return ColumnOf(decoded, decoded.size(), encoding);
}

std::size_t ScriptOffsetOf(std::string_view scriptLine, std::uint32_t column, Encoding encoding) {
    // Character by character: the decoded prefix grows until it reaches the column.
    std::size_t i = 0;
    std::uint32_t at = 0;
    while (i < scriptLine.size()) {
        const auto b = static_cast<unsigned char>(scriptLine[i]);
        const std::size_t n = b >= 0x81 && b <= 0xFE && i + 1 < scriptLine.size() ? 2 : 1;
        const std::string one = DecodedLine(scriptLine.substr(i, n));
        // Measured after decoding: 领 is two script bytes but one UTF-16 unit or three UTF-8 ones,
        // so in "领奖" column 1 (UTF-16) or 3 (UTF-8) gives offset 2.
        const std::uint32_t units = ColumnOf(one, one.size(), encoding);
        if (at + units > column) break;
        at += units;
        i += n;
    }
    return i;
}

}  // namespace tolvane::lsp
