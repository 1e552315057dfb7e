/*
 * Reads chosen lines of the index's files back from disk for showing. The wanted pairs are visited
 * in file and line order through a sorted list of positions, so one pass over a file serves all
 * its lines, while each text goes to the slot of the request it answers. What cannot be found
 * leaves its slot empty.
 */
#include "index/labels/label_lines.h"

#include <algorithm>
#include <numeric>

#include "core/messages.h"
#include "platform/platform.h"
#include "core/fast_decode.h"
#include "index/readers/text/utf8_files.h"
#include "scan/text_lines.h"

namespace tolvane::index {

std::vector<std::string> ReadLabelLines(const VarIndex& index,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& wanted) {
    std::vector<std::string> out(wanted.size());
    std::vector<std::uint32_t> order(wanted.size());
    std::iota(order.begin(), order.end(), 0u);
    // Positions are sorted, not the pairs, to keep the asked order: for wanted (5,9), (2,7), (5,3)
    // the order is 1, 2, 0, and file 5 takes the group from 1 up to 3.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return wanted[a] < wanted[b]; });
    platform::FileSystem fs;
    std::string buffer, converted;
    for (std::size_t i = 0; i < order.size();) {
        const std::uint32_t file = wanted[order[i]].first;
        std::size_t end = i;
        while (end < order.size() && wanted[order[end]].first == file) ++end;
        std::string_view content;
        try {
            if (file < index.files.size()) content = fs.ReadInto(index.FilePath(file), buffer);
        } catch (const FileError&) {
            content = {};
        }
        // As the index reads a script: a UTF-8 byte-order mark is left out, UTF-16 is not read,
        // a text script saved as UTF-8 is read as GBK.
        if (content.size() >= 2 && (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF")) content = {};
        const bool byteOrderMark = content.substr(0, 3) == "\xEF\xBB\xBF";
        if (byteOrderMark) content.remove_prefix(3);
        if (file < index.files.size() && index.files[file].kind != FileKind::Lua)
            content = ScriptBytes(content, byteOrderMark, converted);
        std::uint32_t lineNo = 0;
        std::size_t next = i;
        ForEachLine(content, [&](std::string_view line) {
            ++lineNo;
            while (next < end && wanted[order[next]].second < lineNo) ++next;
            // A loop rather than a test, so that the same line asked for twice fills both slots.
            while (next < end && wanted[order[next]].second == lineNo) {
                std::string_view trimmed = line;
                while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.remove_prefix(1);
                while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.remove_suffix(1);
                AppendDecodedText(out[order[next]], trimmed, kMaxShownChars);
                ++next;
            }
        });
        i = end;
    }
    return out;
}

}  // namespace tolvane::index
