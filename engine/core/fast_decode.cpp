#include "core/fast_decode.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

DecodedPairs::DecodedPairs() : table_((kLeadLast - kLeadFirst + 1) * kTrails, 0) {
    // One call for all pairs, each followed by a line break, which no pair can swallow.
    std::string all;
    all.reserve(table_.size() * 3);
    for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead)
        for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
            all += static_cast<char>(lead);
            all += static_cast<char>(trail);
            all += '\n';
        }
    const std::string decoded = platform::DecodeScriptText(all, platform::Undecodable::Replacement);
    std::size_t pos = 0, i = 0;
    while (pos < decoded.size() && i < table_.size()) {
        const std::size_t nl = decoded.find('\n', pos);
        if (nl == std::string::npos) break;
        const std::string_view piece(decoded.data() + pos, nl - pos);
        pos = nl + 1;
        const std::size_t slot = i++;
        if (piece.empty() || piece.size() > 3 || piece == "\xEF\xBF\xBD") continue;
        const auto first = static_cast<unsigned char>(piece[0]);
        const std::size_t len = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        if (len != piece.size() || first < 0x80) continue;  // one character, not ASCII
        std::uint32_t packed = static_cast<std::uint32_t>(len) << 24;
        for (std::size_t k = 0; k < len; ++k)
            packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(piece[k])) << (8 * (2 - k));
        table_[slot] = packed;
    }
    if (i != table_.size()) table_.assign(table_.size(), 0);  // not as expected: use none
}

const DecodedPairs& DecodedPairs::Get() {
    static const DecodedPairs table;
    return table;
}

namespace {

void AppendSlow(std::string& out, std::string_view bytes, std::size_t maxChars) {
    const std::string utf8 = platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
    std::size_t chars = 0, i = 0;
    for (; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && chars++ == maxChars) break;
    out.append(utf8, 0, i);
}

}  // namespace

void AppendDecodedText(std::string& out, std::string_view bytes, std::size_t maxChars) {
    const DecodedPairs& table = DecodedPairs::Get();
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * 3 / 2 + 4);  // a pair gives at most 3 bytes
    char* w = out.data() + start;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < bytes.size() && chars < maxChars; ++chars) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            *w++ = static_cast<char>(b);
            ++i;
            continue;
        }
        const std::uint32_t packed =
            i + 1 < bytes.size() ? table.At(b, static_cast<unsigned char>(bytes[i + 1])) : 0;
        if (!packed) {  // something only the platform's decoder can say
            out.resize(start);
            AppendSlow(out, bytes, maxChars);
            return;
        }
        const std::size_t len = packed >> 24;
        for (std::size_t k = 0; k < len; ++k) *w++ = static_cast<char>((packed >> (8 * (2 - k))) & 0xFF);
        i += 2;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace tolvane
