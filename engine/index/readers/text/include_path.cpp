/*
 * Resolves a written include path by keeping a stack of folder names that starts at Mir200, Envir,
 * QuestDiary. Each part pushes a name or, for "..", pops one, and the result is joined twice: with
 * backslashes below the server root and with slashes relative to it.
 */
#include "index/readers/text/include_path.h"

#include <vector>

#include "platform/platform.h"

namespace tolvane::index {

std::optional<std::pair<std::string, std::string>> IncludeTarget(const std::string& serverRoot, std::string_view written) {
    if (written.size() >= 2 && written[1] == ':') return std::nullopt;  // another drive
    std::vector<std::string> parts = {"Mir200", "Envir", "QuestDiary"};
    std::size_t pos = 0;
    while (pos <= written.size()) {
        std::size_t end = pos;
        while (end < written.size() && written[end] != '\\' && written[end] != '/') {
            const auto b = static_cast<unsigned char>(written[end]);
            // The second byte of a GBK character can equal a backslash (0x5C), so both bytes are
            // stepped over together.
            end += (b >= 0x81 && b <= 0xFE && end + 1 < written.size()) ? 2 : 1;
        }
        const std::string_view part = written.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Three ".." reach the server folder itself; a fourth finds the stack empty and gives
            // nothing.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(platform::ScriptPathToFileName(part));
    }
    if (parts.empty()) return std::nullopt;
    std::string path = serverRoot, relative;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) {
            path += '\\';
            relative += '/';
        }
        path += parts[i];
        relative += parts[i];
    }
    return std::make_pair(path, relative);
}

}  // namespace tolvane::index
