// Block-wise byte searches for the per-line hot path of the scan. Script lines are short, so
// a call per line must cost little: one or two 16-byte blocks instead of a loop per byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane::bytescan {

#if defined(__SSE2__)

using Block = __m128i;

// Calls visit(i) for each position i of `s` whose bit the block function sets, in order,
// until visit returns true. `blockMask` maps 16 loaded bytes to a 16-bit mask; it must not
// set bits for zero bytes, which pad a line shorter than a block.
template <typename BlockMask, typename Visit>
bool Scan(std::string_view s, BlockMask&& blockMask, Visit&& visit) {
    auto visitMask = [&](unsigned mask, std::size_t base) {
        for (; mask; mask &= mask - 1)
            if (visit(base + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        return false;
    };
    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const Block*>(p)); };
    const std::size_t n = s.size();
    if (n < 16) {
        char padded[16] = {};
        if (n) std::memcpy(padded, s.data(), n);
        return visitMask(blockMask(load(padded)) & ((1u << n) - 1), 0);
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (visitMask(blockMask(load(s.data() + i)), i)) return true;
    if (i == n) return false;
    // The last block overlaps the one before it: drop the positions already seen.
    const std::size_t base = n - 16;
    const unsigned seen = static_cast<unsigned>(i - base);
    return visitMask((blockMask(load(s.data() + base)) >> seen) << seen, base);
}

template <std::size_t K>
unsigned EqualsAnyMask(Block v, const char (&bytes)[K]) {
    Block hit = _mm_setzero_si128();
    for (std::size_t k = 0; k + 1 < K; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(bytes[k])));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Calls visit(i) at each position holding one of `bytes` (non-zero) until it returns true.
template <std::size_t K, typename Visit>
bool FindAnyOf(std::string_view s, const char (&bytes)[K], Visit&& visit) {
    return Scan(s, [&](Block v) { return EqualsAnyMask(v, bytes); }, visit);
}

// True when `s` holds a byte from a to z.
inline bool HasSmallLetter(std::string_view s) {
    return Scan(
        s,
        [](Block v) {
            // Signed compares: bytes of 0x80 and above are negative and never in range.
            const Block ge = _mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1));
            const Block le = _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ge, le)));
        },
        [](std::size_t) { return true; });
}

#else  // plain loops

template <std::size_t K, typename Visit>
bool FindAnyOf(std::string_view s, const char (&bytes)[K], Visit&& visit) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::memchr(bytes, s[i], K - 1) && visit(i)) return true;
    return false;
}

inline bool HasSmallLetter(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

#endif

}  // namespace tolvane::bytescan
