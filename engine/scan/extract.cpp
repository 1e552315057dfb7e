#include "scan/extract.h"

#include <algorithm>
#include <cstdint>

#include "scan/byte_scan.h"
#include "scan/pick_word.h"

namespace tolvane {

void UpperCaseScriptLine(std::string_view line, std::string& out) {
    out.assign(line);
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 32);
        } else if (c >= 0x81 && c <= 0xFE) {
            ++i;  // the trail byte of a double-byte character
        }
    }
}

namespace {

// True when `word` stands at `at`; inlined byte compares, this runs for every script line.
template <size_t N>
bool StandsAt(std::string_view line, size_t at, const char (&word)[N]) {
    if (line.size() - at < N - 1) return false;
    for (size_t k = 1; k < N - 1; ++k)  // the caller has matched the first byte
        if (line[at + k] != word[k]) return false;
    return true;
}

enum class Keyword { Command, Calcvar };

// Whether the line contains MOV, DEC, INC or EQUAL (Command), or CALCVAR, anywhere.
bool Contains(std::string_view line, Keyword keyword) {
    if (keyword == Keyword::Calcvar)
        return bytescan::FindAnyOf(line, "C", [&](size_t i) { return StandsAt(line, i, "CALCVAR"); });
    return bytescan::FindAnyOf(line, "MDIE", [&](size_t i) {
        switch (line[i]) {
            case 'M': return StandsAt(line, i, "MOV");
            case 'D': return StandsAt(line, i, "DEC");
            case 'I': return StandsAt(line, i, "INC");
            default: return StandsAt(line, i, "EQUAL");
        }
    });
}

// The first three words of a line, as PickWord(line, 1..3) gives them, in one pass.
void FirstThreeWords(std::string_view line, std::string_view (&words)[3]) {
    std::uint64_t blank, word;
    if (bytescan::WordMasks(line, blank, word)) {
        // Short lines, the usual case: the words come straight from the bit masks.
        const int end = word ? 64 - __builtin_clzll(word) : 0;  // past the last word byte
        int pos = 0;
        for (auto& w : words) {
            const std::uint64_t rest = pos < 64 ? word & (~0ull << pos) : 0;
            if (!rest) {
                w = {};
                continue;
            }
            const int start = __builtin_ctzll(rest);
            const std::uint64_t blanks = blank & (~0ull << start);
            const int stop = blanks ? std::min(__builtin_ctzll(blanks), end) : end;
            w = line.substr(static_cast<size_t>(start), static_cast<size_t>(stop - start));
            pos = stop;
        }
        return;
    }
    for (int k = 0; k < 3; ++k) words[k] = PickWord(line, k + 1);  // long lines are rare
}

}  // namespace

std::string_view ExtractVarNameFromPadded(std::string_view line, std::string& scratch) {
    size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    if (first == line.size()) return {};
    switch (line[first]) {
        case 'C': case 'D': case 'E': case 'I': case 'M': break;
        default: return {};
    }
    const bool command = Contains(line, Keyword::Command);
    std::string_view words[3];
    if (command) {
        FirstThreeWords(line, words);
        if (words[0] != "MOVE" && words[0] != "MAPMOVE") return words[1];
    }
    if (!Contains(line, Keyword::Calcvar)) return {};
    if (!command) FirstThreeWords(line, words);
    scratch.assign(words[1]).append(1, ' ').append(words[2]);
    return scratch;
}

std::string ExtractVarName(std::string_view line) {
    std::string padded(line);
    padded.resize(line.size() + bytescan::kPadding);
    std::string scratch;
    return std::string(ExtractVarNameFromPadded(std::string_view(padded.data(), line.size()), scratch));
}

}  // namespace tolvane
