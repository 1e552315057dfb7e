// The line and word rules: the scan's fast path (16-byte blocks, words from bit masks) must
// give what the plain rules give, built on the word picker, for every line of any input.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "scan/extract.h"
#include "scan/pick_word.h"
#include "scan/text_lines.h"

namespace {

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The rule as written: judged after the indentation, words by PickWord.
std::string PlainRule(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    if (first == line.size() || std::string_view("CDEIM").find(line[first]) == std::string_view::npos) return "";
    const bool command = Contains(line, "MOV") || Contains(line, "DEC") || Contains(line, "INC") ||
                         Contains(line, "EQUAL");
    if (command) {
        const std::string_view first = tolvane::PickWord(line, 1);
        if (first != "MOVE" && first != "MAPMOVE") return std::string(tolvane::PickWord(line, 2));
    }
    if (!Contains(line, "CALCVAR")) return "";
    return std::string(tolvane::PickWord(line, 2)) + " " + std::string(tolvane::PickWord(line, 3));
}

// Lines as the rule defines them: NUL ends the text, CR LF is one break, CR and LF alone too.
std::vector<std::string> PlainLines(std::string_view text) {
    std::vector<std::string> lines;
    text = text.substr(0, text.find('\0'));
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = tolvane::SplitLines(text);
    FUZZ_CHECK(lines == PlainLines(text), "lines");
    std::string upper;
    for (const std::string& line : lines) {
        tolvane::UpperCaseScriptLine(line, upper);
        FUZZ_CHECK(upper.size() == line.size(), "upper-casing keeps the length");
        FUZZ_CHECK(tolvane::ExtractVarName(upper) == PlainRule(upper), "fast path against the word picker");
        FUZZ_CHECK(tolvane::ExtractVarName(line) == PlainRule(line), "fast path on a line as written");
    }
    return 0;
}
