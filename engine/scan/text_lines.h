// Splitting file content into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Calls onLine for every line of `text`: a NUL byte ends the text; CR LF is one break, every
// other CR and LF is a break of its own; a last line without a break counts, a break at the
// very end adds no empty line. Nothing else is touched (a byte-order mark stays on line one).
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine) {
    if (const void* nul = text.empty() ? nullptr : __builtin_memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<const char*>(nul) - text.data());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Scripts break lines with CR LF: find the LF, then look for a CR before it.
        const auto* lf = static_cast<const char*>(__builtin_memchr(p, '\n', end - p));
        const char* stop = lf ? lf : end;
        const auto* cr = static_cast<const char*>(__builtin_memchr(p, '\r', stop - p));
        if (cr) {
            onLine(std::string_view(p, cr - p));
            p = (cr + 1 == lf) ? lf + 1 : cr + 1;
        } else {
            onLine(std::string_view(p, stop - p));
            p = stop + 1;  // past the LF, or past the end when there is none
        }
    }
}

std::vector<std::string> SplitLines(std::string_view text);

}  // namespace tolvane
