// Decoding script text for display many times over, as the index's outputs do: double-byte
// characters come from a table made once from the platform's own decoder, so the result is
// the platform's to the byte; anything the table does not hold goes to the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// For every lead and trail byte, the UTF-8 of the character (2 or 3 bytes, most significant
// first in the low three bytes, its length in the top byte), or 0 when the pair is not one
// character the table holds: then only the platform's decoder can say what the bytes are.
class DecodedPairs {
public:
    static const DecodedPairs& Get();

    std::uint32_t At(unsigned char lead, unsigned char trail) const {
        if (lead < kLeadFirst || lead > kLeadLast || trail < kTrailFirst || trail > kTrailLast) return 0;
        return table_[(lead - kLeadFirst) * kTrails + (trail - kTrailFirst)];
    }

private:
    static constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x40, kTrailLast = 0xFE;
    static constexpr unsigned kTrails = kTrailLast - kTrailFirst + 1;

    DecodedPairs();
    std::vector<std::uint32_t> table_;
};

// Appends the UTF-8 of `bytes` to `out`, at most `maxChars` characters. Undecodable bytes
// become U+FFFD.
void AppendDecodedText(std::string& out, std::string_view bytes, std::size_t maxChars);

}  // namespace tolvane
