#include "scan/extract.h"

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
    auto isBlankish = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t end = line.size();
    while (end > 0 && isBlankish(line[end - 1])) --end;
    size_t pos = 0;
    for (auto& word : words) {
        while (pos < end && isBlankish(line[pos])) ++pos;
        size_t stop = pos;
        while (stop < end && line[stop] != ' ') ++stop;
        word = line.substr(pos, stop - pos);
        pos = stop;
    }
}

}  // namespace

std::string_view ExtractVarNameInto(std::string_view line, std::string& scratch) {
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
    std::string scratch;
    return std::string(ExtractVarNameInto(line, scratch));
}

}  // namespace tolvane
