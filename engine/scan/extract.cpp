#include "scan/extract.h"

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

std::string ExtractVarName(std::string_view line) {
    size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    if (first == line.size()) return {};
    switch (line[first]) {
        case 'C': case 'D': case 'E': case 'I': case 'M': break;
        default: return {};
    }
    auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
    if (has("MOV") || has("DEC") || has("INC") || has("EQUAL")) {
        const std::string_view command = PickWord(line, 1);
        if (command != "MOVE" && command != "MAPMOVE") return std::string(PickWord(line, 2));
    }
    if (has("CALCVAR")) {
        std::string name(PickWord(line, 2));
        name += ' ';
        name += PickWord(line, 3);
        return name;
    }
    return {};
}

}  // namespace tolvane
