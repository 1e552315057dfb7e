#include "finding_columns.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/fast_decode.h"
#include "core/messages.h"
#include "index/readers/text/utf8_files.h"
#include "platform/platform.h"
#include "scan/text_lines.h"

namespace tolvane::cli {

namespace {

using namespace tolvane::index;

// Script bytes decoded as the index decodes names.
std::string Decoded(std::string_view scriptBytes) {
    std::string utf8;
    AppendDecodedText(utf8, scriptBytes, std::string::npos);
    return utf8;
}

// Characters of script bytes, as the index decodes them.
std::uint32_t Characters(std::string_view scriptBytes) {
    const std::string utf8 = Decoded(scriptBytes);
    return static_cast<std::uint32_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A column in bytes of a file's line, to be counted in characters once the line is read.
struct InFile {
    std::size_t finding;
    std::uint32_t file, line, byteColumn;
};

std::uint64_t Place(std::uint32_t file, std::uint32_t line) { return std::uint64_t(file) << 32 | line; }

class Columns {
public:
    Columns(const VarIndex& index, std::size_t count) : index_(index), out_(count) {}

    // The column of a reference: from the line the index keeps when it keeps it whole.
    void AtReference(std::size_t finding, std::uint32_t ref) {
        const Reference& r = index_.refs[ref];
        const std::string_view kept = index_.Text(r.text);
        // As the language server does: with the blanks before it counted and a line shorter
        // than the store's cut, the kept line is the file's.
        if (r.lead < Reference::kMaxLead && kept.size() < 399 && r.column > r.lead && r.column - 1 - r.lead <= kept.size()) {
            out_[finding] = r.lead + Characters(kept.substr(0, r.column - 1 - r.lead)) + 1;
            return;
        }
        inFile_.push_back({finding, index_.FileOf(ref), r.line, r.column});
    }

    void AtByte(std::size_t finding, std::uint32_t file, std::uint32_t line, std::uint32_t byteColumn) {
        inFile_.push_back({finding, file, line, byteColumn});
    }

    // The lines of the columns that only the files can say, each file read once.
    std::vector<std::optional<std::uint32_t>> Done() {
        std::sort(inFile_.begin(), inFile_.end(),
                  [](const InFile& a, const InFile& b) { return Place(a.file, a.line) < Place(b.file, b.line); });
        platform::FileSystem fs;
        std::string content, converted;
        for (std::size_t i = 0; i < inFile_.size();) {
            const std::uint32_t file = inFile_[i].file;
            std::size_t end = i;
            while (end < inFile_.size() && inFile_[end].file == file) ++end;
            std::string_view text;
            try {
                text = fs.ReadInto(index_.FilePath(file), content, platform::FileSystem::Sharing::Anyone);
            } catch (const FileError&) {
                i = end;  // gone or held since it was indexed: no column
                continue;
            }
            // As the index reads it: no byte order mark, a text script saved as UTF-8 as GBK.
            const bool byteOrderMark = text.substr(0, 3) == "\xEF\xBB\xBF";
            if (byteOrderMark) text.remove_prefix(3);
            if (index_.files[file].kind != index::FileKind::Lua) text = index::ScriptBytes(text, byteOrderMark, converted);
            std::uint32_t number = 0;
            std::size_t next = i;
            ForEachLine(text, [&](std::string_view line) {
                ++number;
                for (; next < end && inFile_[next].line == number; ++next) {
                    const InFile& w = inFile_[next];
                    if (w.byteColumn >= 1 && w.byteColumn - 1 <= line.size())
                        out_[w.finding] = Characters(line.substr(0, w.byteColumn - 1)) + 1;
                }
            });
            i = end;
        }
        return std::move(out_);
    }

private:
    const VarIndex& index_;
    std::vector<std::optional<std::uint32_t>> out_;
    std::vector<InFile> inFile_;
};

// The references of a file at a line: [first, end) of refs.
std::pair<std::uint32_t, std::uint32_t> ReferencesAt(const VarIndex& index, std::uint32_t file, std::uint32_t line) {
    if (file >= index.fileFirstRef.size()) return {0, 0};
    const std::uint32_t first = index.fileFirstRef[file];
    const auto last = static_cast<std::uint32_t>(file + 1 < index.fileFirstRef.size() ? index.fileFirstRef[file + 1]
                                                                                     : index.refs.size());
    const auto from = std::lower_bound(index.refs.begin() + first, index.refs.begin() + last, line,
                                       [](const Reference& r, std::uint32_t l) { return r.line < l; });
    auto to = from;
    while (to != index.refs.begin() + last && to->line == line) ++to;
    return {static_cast<std::uint32_t>(from - index.refs.begin()), static_cast<std::uint32_t>(to - index.refs.begin())};
}

}  // namespace

std::vector<std::optional<std::uint32_t>> FindingColumns(const VarIndex& index, const std::vector<const Finding*>& findings) {
    Columns columns(index, findings.size());
    // Variable findings stand at the variable's first reference: found by going through the
    // variables once, for the places that have such a finding.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> variableAt;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = *findings[i];
        if (!f.file || f.line == 0) continue;
        switch (f.kind) {
            case FindingKind::NeverWritten:
            case FindingKind::NeverRead: variableAt[Place(*f.file, f.line)].push_back(i); break;
            case FindingKind::OutOfRange:
                if (!f.trigger) variableAt[Place(*f.file, f.line)].push_back(i);
                break;
            case FindingKind::ComputedName: {
                const auto [from, to] = ReferencesAt(index, *f.file, f.line);
                for (std::uint32_t r = from; r < to; ++r)
                    if (index.refs[r].computed) {
                        columns.AtReference(i, r);
                        break;
                    }
                break;
            }
            case FindingKind::MissingLabel:
            case FindingKind::ComputedLabel: {
                const auto [from, to] = index.LabelUsesOf(*f.file);
                const auto first = std::lower_bound(index.labelUses.begin() + from, index.labelUses.begin() + to, f.line,
                                                    [](const LabelUse& u, std::uint32_t l) { return u.line < l; });
                for (auto u = first; u != index.labelUses.begin() + to && u->line == f.line; ++u)
                    if (Decoded(index.LabelNameOf(u->target)) == f.subject) {
                        columns.AtByte(i, *f.file, f.line, u->column);
                        break;
                    }
                break;
            }
            default: break;
        }
    }
    if (!variableAt.empty()) {
        for (const Variable& v : index.variables) {
            if (v.refs.empty()) continue;
            const std::uint32_t ref = v.refs.front();
            const auto it = variableAt.find(Place(index.FileOf(ref), index.refs[ref].line));
            if (it == variableAt.end()) continue;
            const std::string name = Decoded(v.name);
            for (std::size_t i : it->second)
                if (findings[i]->subject == name) columns.AtReference(i, ref);
        }
    }
    return columns.Done();
}

}  // namespace tolvane::cli
