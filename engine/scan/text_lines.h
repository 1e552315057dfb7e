// Splitting file content into lines.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Calls onLine for every line of `text`: a NUL byte ends the text; CR LF is one break, every
// other CR and LF is a break of its own; a last line without a break counts, a break at the
// very end adds no empty line. Nothing else is touched (a byte-order mark stays on line one).
// The first CR or LF in [p, end), or end.
inline const char* FindLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine) {
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* brk = FindLineBreak(p, end);
        onLine(std::string_view(p, static_cast<size_t>(brk - p)));
        if (brk == end) break;
        p = brk + 1;
        if (*brk == '\r' && p < end && *p == '\n') ++p;  // CR LF is one break
    }
}

std::vector<std::string> SplitLines(std::string_view text);

}  // namespace tolvane
