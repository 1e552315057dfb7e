// Block-wise byte searches for the per-line hot path of the scan. Script lines are short, so
// a call per line must cost little: one or two 16-byte loads instead of a loop per byte.
//
// The functions here read whole 16-byte blocks, up to kPadding bytes past the end of the
// text they are given: the caller keeps that much readable memory behind it (the scan keeps
// its file buffer and its upper-case copy that much larger). What lies there is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane::bytescan {

inline constexpr std::size_t kPadding = 64;

#if defined(__SSE2__)

using Block = __m128i;

inline Block Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Block*>(p)); }

// Bits for the first n (at most 16) bytes only.
inline unsigned FirstBits(std::size_t n) { return n >= 16 ? 0xFFFFu : (1u << n) - 1; }

// Calls visit(i) for each position i of `s` whose bit `blockMask` sets (a 16-bit mask for 16
// loaded bytes), in order, until visit returns true.
template <typename BlockMask, typename Visit>
bool Scan(std::string_view s, BlockMask&& blockMask, Visit&& visit) {
    for (std::size_t at = 0; at < s.size(); at += 16) {
        unsigned mask = blockMask(Load(s.data() + at)) & FirstBits(s.size() - at);
        for (; mask; mask &= mask - 1)
            if (visit(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
    }
    return false;
}

template <std::size_t K>
unsigned EqualsAnyMask(Block v, const char (&bytes)[K]) {
    Block hit = _mm_setzero_si128();
    for (std::size_t k = 0; k + 1 < K; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(bytes[k])));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Calls visit(i) at each position holding one of `bytes` until it returns true.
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

// For a text of at most 64 bytes: bit i of `blank` is set where byte i is a blank (32), bit i
// of `word` where it is above 32. False for a longer text.
inline bool WordMasks(std::string_view s, std::uint64_t& blank, std::uint64_t& word) {
    if (s.size() > 64) return false;
    blank = word = 0;
    const Block space = _mm_set1_epi8(' ');
    for (std::size_t at = 0; at < s.size(); at += 16) {
        const Block v = Load(s.data() + at);
        const std::uint64_t valid = FirstBits(s.size() - at);
        const auto isBlank = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)));
        const auto isLow = static_cast<std::uint64_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)));  // unsigned v <= 32
        blank |= (isBlank & valid) << at;
        word |= (~isLow & valid) << at;
    }
    return true;
}

#else  // plain loops

template <std::size_t K, typename Visit>
bool FindAnyOf(std::string_view s, const char (&bytes)[K], Visit&& visit) {
    for (std::size_t i = 0; i < s.size(); ++i)
        for (std::size_t k = 0; k + 1 < K; ++k)
            if (s[i] == bytes[k] && visit(i)) return true;
    return false;
}

inline bool HasSmallLetter(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

inline bool WordMasks(std::string_view, std::uint64_t&, std::uint64_t&) { return false; }

#endif

}  // namespace tolvane::bytescan
