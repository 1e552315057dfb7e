/*
 * Cuts the n-th word, counted from 1, out of a text as a view into it.
 */
#include "scan/pick_word.h"

namespace tolvane {

namespace {
bool IsBlankish(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankish(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankish(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

std::string_view PickWord(std::string_view text, int n) {
    if (n < 1) return {};
    std::string_view work = Trim(text);
    for (int count = 1;; ++count) {
        // Only a blank ends a word, though Trim strips every byte up to 32: in "A<tab>B C" the
        // first word keeps its tab.
        const size_t blank = work.find(' ');
        const std::string_view word = work.substr(0, blank);
        if (count == n || work.empty()) return count == n ? word : std::string_view{};
        work = blank == std::string_view::npos ? std::string_view{} : Trim(work.substr(blank + 1));
    }
}

}  // namespace tolvane
