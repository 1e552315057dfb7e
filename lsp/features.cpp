#include "features.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>

#include "index/build/build_parts.h"
#include "index/labels/targets.h"
#include "platform/platform.h"
#include "present/index_text.h"
#include "present/label_text.h"
#include "scan/text_lines.h"
#include "uri.h"

namespace tolvane::lsp {

using nlohmann::json;
using index::LabelMap;
using index::VarIndex;

namespace {

std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

bool IsLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// Where a name that starts at `start` of a line ends: at a blank or a byte that ends words in
// scripts, on a whole character.
std::size_t TokenEnd(std::string_view line, std::size_t start) {
    std::size_t i = start;
    while (i < line.size()) {
        const char c = line[i];
        if (IsLead(c) && i + 1 < line.size()) {
            i += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) <= ' ' || std::string_view("<>(),;=|[]{}").find(c) != std::string_view::npos) break;
        ++i;
    }
    return i;
}

// The span of a label line's "[...]", or the whole line.
std::pair<std::size_t, std::size_t> BracketSpan(std::string_view line) {
    const std::size_t open = line.find('[');
    if (open == std::string_view::npos) return {0, line.size()};
    std::size_t close = open + 1;
    while (close < line.size() && line[close] != ']') close += IsLead(line[close]) && close + 1 < line.size() ? 2 : 1;
    return {open, std::min(close + 1, line.size())};
}

std::pair<std::uint32_t, std::uint32_t> RefRange(const VarIndex& ix, std::uint32_t file) {
    const std::uint32_t first = ix.fileFirstRef[file];
    const std::uint32_t end = file + 1 < ix.fileFirstRef.size() ? ix.fileFirstRef[file + 1] : static_cast<std::uint32_t>(ix.refs.size());
    return {first, end};
}

std::pair<std::uint32_t, std::uint32_t> LabelRange(const VarIndex& ix, std::uint32_t file) {
    const std::uint32_t first = ix.fileFirstLabel[file];
    const std::uint32_t end = file + 1 < ix.fileFirstLabel.size() ? ix.fileFirstLabel[file + 1] : static_cast<std::uint32_t>(ix.labels.size());
    return {first, end};
}

std::pair<std::uint32_t, std::uint32_t> IncludeRange(const VarIndex& ix, std::uint32_t file) {
    const std::uint32_t first = ix.fileFirstInclude[file];
    const std::uint32_t end = file + 1 < ix.fileFirstInclude.size() ? ix.fileFirstInclude[file + 1] : static_cast<std::uint32_t>(ix.includes.size());
    return {first, end};
}

bool ContainsCaseBlind(std::string_view text, std::string_view query) {
    if (query.empty()) return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i + query.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < query.size() && lower(text[i + k]) == lower(query[k])) ++k;
        if (k == query.size()) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string_view> ScriptLines(std::string_view content) {
    std::vector<std::string_view> lines;
    ForEachLine(content, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

Subject SubjectAt(const Tree& tree, std::uint32_t file, std::string_view content, std::uint32_t line, std::size_t offset) {
    Subject s;
    const VarIndex& ix = *tree.index;
    if (file >= ix.files.size()) return s;
    const std::vector<std::string_view> lines = ScriptLines(content);
    if (line == 0 || line > lines.size()) return s;
    const std::string_view text = lines[line - 1];

    // A place that leads to a label.
    const auto [firstUse, usesEnd] = ix.LabelUsesOf(file);
    const auto byLine = [](const index::LabelUse& u, std::uint32_t l) { return u.line < l; };
    for (auto it = std::lower_bound(ix.labelUses.begin() + firstUse, ix.labelUses.begin() + usesEnd, line, byLine);
         it != ix.labelUses.begin() + usesEnd && it->line == line; ++it) {
        const std::size_t start = it->column - 1;
        if (offset < start || offset > start + ix.LabelNameOf(it->target).size()) continue;
        const auto u = static_cast<std::uint32_t>(it - ix.labelUses.begin());
        const LabelMap::Place& place = tree.Labels().Places()[u];
        if (place.label != LabelMap::kNone) {
            s.kind = Subject::Kind::Label;
            s.label = place.label;
        } else if (!it->computed) {
            s.kind = Subject::Kind::LabelName;
            s.target = std::string(ix.LabelNameOf(it->target));
        }
        return s;
    }
    // A label's own line.
    const auto [firstLabel, labelsEnd] = LabelRange(ix, file);
    for (std::uint32_t l = firstLabel; l < labelsEnd; ++l) {
        if (ix.labels[l].line != line) continue;
        const auto [open, close] = BracketSpan(text);
        if (offset >= open && offset <= close) {
            s.kind = Subject::Kind::Label;
            s.label = l;
            return s;
        }
    }
    // The file of a #CALL or #INCLUDE.
    const auto [firstInclude, includesEnd] = IncludeRange(ix, file);
    for (std::uint32_t i = firstInclude; i < includesEnd; ++i) {
        if (ix.includes[i].first != line) continue;
        const std::string_view written = ix.Text(ix.includes[i].second);
        const std::size_t at = text.find(written);
        if (at == std::string_view::npos || offset < at || offset > at + written.size()) continue;
        const auto target = index::build::IncludeTarget(ix.serverRoot, written);
        if (!target) continue;
        const auto it = tree.fileByKey.find(platform::PathKey(target->second));
        if (it == tree.fileByKey.end()) continue;
        s.kind = Subject::Kind::CalledFile;
        s.file = it->second;
        return s;
    }
    // A variable.
    const auto [firstRef, refsEnd] = RefRange(ix, file);
    const auto refByLine = [](const index::Reference& r, std::uint32_t l) { return r.line < l; };
    for (auto it = std::lower_bound(ix.refs.begin() + firstRef, ix.refs.begin() + refsEnd, line, refByLine);
         it != ix.refs.begin() + refsEnd && it->line == line; ++it) {
        const auto r = static_cast<std::uint32_t>(it - ix.refs.begin());
        const std::uint32_t v = tree.variableOf[r];
        if (v == VarIndex::kNoVariable || it->column == 0) continue;
        const std::size_t start = it->column - 1;
        std::size_t end = TokenEnd(text, start);
        // HUMAN 积分: the kind word and the name.
        if (ix.variables[v].name.find(' ') != std::string::npos) {
            std::size_t next = end;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
            end = TokenEnd(text, next);
        }
        if (offset >= start && offset <= end) {
            s.kind = Subject::Kind::Variable;
            s.variable = v;
            return s;
        }
    }
    return s;
}

void Locator::Tick() const {
    if (stop_ && (ticks_++ & 255) == 0 && stop_->load(std::memory_order_relaxed)) throw Cancelled();
}

const std::vector<std::string_view>& Locator::Lines(std::uint32_t file) {
    Tick();
    if (file != file_) {
        file_ = file;
        content_ = tree_.ContentOf(file);
        lines_ = ScriptLines(content_);
    }
    return lines_;
}

Spot Locator::At(std::uint32_t file, std::uint32_t line, std::uint32_t column, std::size_t length) {
    const std::vector<std::string_view>& lines = Lines(file);
    const std::string_view text = line >= 1 && line <= lines.size() ? lines[line - 1] : std::string_view();
    const std::size_t start = column > 0 ? column - 1 : 0;
    if (length == std::string::npos) length = TokenEnd(text, start) - std::min(start, text.size());
    const std::uint32_t from = ScriptColumnOf(text, start, encoding_);
    const std::uint32_t to = ScriptColumnOf(text, start + length, encoding_);
    return {file, line > 0 ? line - 1 : 0, from, std::max(from, to)};
}

Spot Locator::AtKept(std::uint32_t file, std::uint32_t line, std::uint32_t lead, std::string_view kept, std::size_t start,
                     std::size_t end) const {
    Tick();
    // Most command lines are ASCII up to the name's end: their columns are their bytes.
    bool ascii = end <= kept.size();
    for (std::size_t i = 0; i < end && ascii; ++i) ascii = static_cast<unsigned char>(kept[i]) < 0x80;
    if (ascii)
        return {file, line > 0 ? line - 1 : 0, lead + static_cast<std::uint32_t>(start), lead + static_cast<std::uint32_t>(end)};
    const std::uint32_t from = lead + ScriptColumnOf(kept, start, encoding_);
    const std::uint32_t to = lead + ScriptColumnOf(kept, end, encoding_);
    return {file, line > 0 ? line - 1 : 0, from, std::max(from, to)};
}

const std::string& Locator::UriOf(std::uint32_t file) {
    if (file != uriFile_) {
        uriFile_ = file;
        uri_ = tree_.UriOf(file);
    }
    return uri_;
}

json Locator::Range(const Spot& spot) {
    return {{"start", {{"line", spot.line}, {"character", spot.from}}}, {"end", {{"line", spot.line}, {"character", spot.to}}}};
}

json Locator::Location(const Spot& spot) { return {{"uri", UriOf(spot.file)}, {"range", Range(spot)}}; }

namespace {

void AppendNumber(std::string& out, std::uint32_t n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void AppendRange(std::string& out, const Spot& s) {
    out += "{\"start\":{\"line\":";
    AppendNumber(out, s.line);
    out += ",\"character\":";
    AppendNumber(out, s.from);
    out += "},\"end\":{\"line\":";
    AppendNumber(out, s.line);
    out += ",\"character\":";
    AppendNumber(out, s.to);
    out += "}}";
}

}  // namespace

// Written out directly: a name used in thousands of places makes as many locations. A URI is
// ASCII with nothing that JSON escapes.
std::string Locator::Locations(const std::vector<Spot>& spots) {
    std::string out = "[";
    out.reserve(spots.size() * 160);
    for (const Spot& s : spots) {
        Tick();
        if (out.size() > 1) out += ',';
        out += "{\"uri\":\"";
        out += UriOf(s.file);
        out += "\",\"range\":";
        AppendRange(out, s);
        out += '}';
    }
    out += ']';
    return out;
}

std::string Locator::Edit(std::vector<Spot> spots, const std::string& newTextUtf8) {
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
        return std::tie(a.file, a.line, a.from) < std::tie(b.file, b.line, b.from);
    });
    const std::string text = json(newTextUtf8).dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out = "{\"changes\":{";
    out.reserve(spots.size() * (100 + text.size()));
    for (std::size_t i = 0; i < spots.size(); ++i) {
        Tick();
        const bool first = i == 0 || spots[i - 1].file != spots[i].file;
        if (first) {
            if (i > 0) out += "],";
            out += '"';
            out += UriOf(spots[i].file);
            out += "\":[";
        } else {
            out += ',';
        }
        out += "{\"range\":";
        AppendRange(out, spots[i]);
        out += ",\"newText\":";
        out += text;
        out += '}';
    }
    if (!spots.empty()) out += ']';
    out += "}}";
    return out;
}

namespace {

// The lines of the file read last, so that the labels of one file read it once in an answer.
struct LastFile {
    std::uint32_t file = 0xFFFFFFFFu;
    std::string content;
    std::vector<std::string_view> lines;
};

Spot LabelSpot(Locator& at, const Tree& tree, std::uint32_t label, LastFile& last) {
    const VarIndex& ix = *tree.index;
    const std::uint32_t file = tree.Labels().FileOf(label);
    if (file != last.file || last.lines.empty()) {
        last.file = file;
        last.content = tree.ContentOf(file);
        last.lines = ScriptLines(last.content);
    }
    const std::vector<std::string_view>& lines = last.lines;
    const std::uint32_t line = ix.labels[label].line;
    const std::string_view text = line >= 1 && line <= lines.size() ? lines[line - 1] : std::string_view();
    // A Lua function's label: the function's name on its line.
    if (ix.files[file].kind == index::FileKind::Lua) {
        const std::string_view written = ix.LabelName(label);  // "[@fn]"
        const std::string_view name = written.size() > 3 ? written.substr(2, written.size() - 3) : written;
        const std::size_t defined = text.find("function " + std::string(name));
        const std::size_t start = defined != std::string_view::npos ? defined + 9 : text.find(name);
        if (start != std::string_view::npos) return at.At(file, line, static_cast<std::uint32_t>(start + 1), name.size());
    }
    const auto [open, close] = BracketSpan(text);
    return at.At(file, line, static_cast<std::uint32_t>(open + 1), close - open);
}

Spot PlaceSpot(Locator& at, const Tree& tree, std::uint32_t place) {
    const LabelMap::Place& p = tree.Labels().Places()[place];
    const index::LabelUse& use = tree.Labels().Use(p);
    return at.At(p.file, use.line, use.column, tree.index->LabelNameOf(use.target).size());
}

// The file of references taken in file order, found again only when a reference lies past it.
struct FileCursor {
    std::uint32_t file = 0, begin = 1, end = 0;
    std::uint32_t Of(const VarIndex& ix, std::uint32_t ref) {
        if (ref < begin || ref >= end) {
            file = ix.FileOf(ref);
            begin = ix.fileFirstRef[file];
            end = file + 1 < ix.fileFirstRef.size() ? ix.fileFirstRef[file + 1] : static_cast<std::uint32_t>(ix.refs.size());
        }
        return file;
    }
};

Spot RefSpot(Locator& at, const Tree& tree, std::uint32_t ref, FileCursor& cursor) {
    const VarIndex& ix = *tree.index;
    const index::Reference& r = ix.refs[ref];
    const std::uint32_t file = cursor.Of(ix, ref);
    // The index keeps the line without the blanks before it and cut after 400 bytes: with the
    // number of those blanks known, a line shorter than the cut is the file's line, and the
    // file need not be read again. Otherwise it is.
    const std::string_view kept = ix.Text(r.text);
    if (r.lead < index::Reference::kMaxLead && kept.size() < 399 && r.column > r.lead && r.column - 1 - r.lead <= kept.size()) {
        const std::size_t start = r.column - 1 - r.lead;
        std::size_t end = TokenEnd(kept, start);
        const std::uint32_t v = tree.variableOf[ref];
        if (v != VarIndex::kNoVariable && ix.variables[v].name.find(' ') != std::string::npos) {
            std::size_t next = end;
            while (next < kept.size() && (kept[next] == ' ' || kept[next] == '\t')) ++next;
            end = TokenEnd(kept, next);
        }
        return at.AtKept(file, r.line, r.lead, kept, start, end);
    }
    return at.At(file, r.line, r.column, std::string::npos);
}

}  // namespace

std::vector<Spot> VariableSpots(const Tree& tree, Locator& at, std::uint32_t variable) {
    std::vector<Spot> spots;
    FileCursor cursor;
    for (std::uint32_t r : tree.index->variables[variable].refs) spots.push_back(RefSpot(at, tree, r, cursor));
    return spots;
}

std::optional<Spot> SubjectSpot(const Tree& tree, const Subject& subject, std::uint32_t file, std::uint32_t line,
                                std::size_t offset, Encoding encoding) {
    Locator at(tree, encoding);
    const VarIndex& ix = *tree.index;
    if (subject.kind == Subject::Kind::Variable) {
        // The reference of this line whose name covers the offset.
        for (const Spot& s : VariableSpots(tree, at, subject.variable))
            if (s.file == file && s.line + 1 == line) {
                const std::string content = tree.ContentOf(file);
                const auto lines = ScriptLines(content);
                const std::string_view text = line <= lines.size() ? lines[line - 1] : std::string_view();
                const std::uint32_t column = ScriptColumnOf(text, offset, encoding);
                if (column >= s.from && column <= s.to) return s;
            }
        return std::nullopt;
    }
    if (subject.kind == Subject::Kind::Label) {
        const auto [first, end] = ix.LabelUsesOf(file);
        for (std::uint32_t u = first; u < end; ++u) {
            const index::LabelUse& use = ix.labelUses[u];
            const std::string_view target = ix.LabelNameOf(use.target);
            const std::size_t start = use.column - 1, length = target.size();
            if (use.line == line && offset >= start && offset <= start + length) {
                const std::size_t marks = index::TargetMarks(target).size();
                return at.At(file, line, static_cast<std::uint32_t>(use.column + marks), length - marks);
            }
        }
        if (tree.Labels().FileOf(subject.label) == file && ix.labels[subject.label].line == line)
            return LabelNameSpot(at, tree, subject.label);
    }
    return std::nullopt;
}

Spot LabelNameSpot(Locator& at, const Tree& tree, std::uint32_t label) {
    const std::uint32_t file = tree.Labels().FileOf(label);
    const std::uint32_t line = tree.index->labels[label].line;
    const std::string content = tree.ContentOf(file);
    const auto lines = ScriptLines(content);
    const std::string_view text = line >= 1 && line <= lines.size() ? lines[line - 1] : std::string_view();
    const auto [open, close] = BracketSpan(text);
    std::size_t name = open + 1;
    while (name < text.size() && (text[name] == '@' || text[name] == '~')) ++name;
    const std::size_t end = close > name && text[close - 1] == ']' ? close - 1 : close;
    return at.At(file, line, static_cast<std::uint32_t>(name + 1), std::max(name, end) - name);
}

namespace {

json LabelLocation(Locator& at, const Tree& tree, std::uint32_t label, LastFile& last) {
    return at.Location(LabelSpot(at, tree, label, last));
}

}  // namespace

std::string Definition(const Tree& tree, const Subject& subject, Encoding encoding, const std::atomic<bool>* stop) {
    Locator at(tree, encoding, stop);
    const VarIndex& ix = *tree.index;
    std::vector<Spot> spots;
    switch (subject.kind) {
        case Subject::Kind::Label: {
            LastFile last;
            spots.push_back(LabelSpot(at, tree, subject.label, last));
            break;
        }
        case Subject::Kind::CalledFile: spots.push_back({subject.file, 0, 0, 0}); break;
        case Subject::Kind::Variable: {
            // Where it is written; a variable nothing writes, where it is used.
            const index::Variable& v = ix.variables[subject.variable];
            FileCursor cursor;
            for (std::uint32_t r : v.refs)
                if (index::Writes(ix.refs[r].role)) spots.push_back(RefSpot(at, tree, r, cursor));
            if (spots.empty())
                for (std::uint32_t r : v.refs) spots.push_back(RefSpot(at, tree, r, cursor));
            break;
        }
        default: return "null";
    }
    return at.Locations(spots);
}

std::string References(const Tree& tree, const Subject& subject, bool withDefinitions, Encoding encoding,
                       const std::atomic<bool>* stop) {
    Locator at(tree, encoding, stop);
    const VarIndex& ix = *tree.index;
    std::vector<Spot> spots;
    switch (subject.kind) {
        case Subject::Kind::Variable: {
            spots.reserve(ix.variables[subject.variable].refs.size());
            FileCursor cursor;
            for (std::uint32_t r : ix.variables[subject.variable].refs) spots.push_back(RefSpot(at, tree, r, cursor));
            break;
        }
        case Subject::Kind::Label:
            if (withDefinitions) {
                LastFile last;
                spots.push_back(LabelSpot(at, tree, subject.label, last));
            }
            for (std::uint32_t p : tree.Labels().PlacesOf(subject.label)) spots.push_back(PlaceSpot(at, tree, p));
            break;
        case Subject::Kind::LabelName:
            for (std::uint32_t p : tree.Labels().Unreached(subject.target)) spots.push_back(PlaceSpot(at, tree, p));
            break;
        default: return "null";
    }
    return at.Locations(spots);
}

json DocumentSymbols(const Tree& tree, std::uint32_t file, Encoding encoding) {
    const VarIndex& ix = *tree.index;
    Locator at(tree, encoding);
    json out = json::array();
    const auto [first, end] = LabelRange(ix, file);
    LastFile last;
    json* block = nullptr;
    std::uint32_t blockId = 0;
    for (std::uint32_t l = first; l < end; ++l) {
        const json location = LabelLocation(at, tree, l, last);
        json symbol = {{"name", Decoded(ix.LabelName(l))}, {"kind", 12}, {"range", location["range"]},
                       {"selectionRange", location["range"]}};
        const std::uint32_t b = ix.LabelBlock(l);
        if (b == 0) {
            out.push_back(std::move(symbol));
            block = nullptr;
            continue;
        }
        if (!block || blockId != b) {
            out.push_back({{"name", "{ }"}, {"kind", 3}, {"range", location["range"]}, {"selectionRange", location["range"]},
                           {"children", json::array()}});
            block = &out.back();
            blockId = b;
        }
        (*block)["range"]["end"] = location["range"]["end"];
        (*block)["children"].push_back(std::move(symbol));
    }
    return out;
}

void AddWorkspaceSymbols(const Tree& tree, std::string_view query, Encoding encoding, json& out, std::size_t most) {
    const VarIndex& ix = *tree.index;
    Locator at(tree, encoding);
    LastFile last;
    for (std::uint32_t l = 0; l < ix.labels.size() && out.size() < most; ++l) {
        const std::string name = Decoded(ix.LabelName(l));
        if (!ContainsCaseBlind(name, query)) continue;
        out.push_back({{"name", name}, {"kind", 12}, {"location", LabelLocation(at, tree, l, last)},
                       {"containerName", Decoded(ix.files[tree.Labels().FileOf(l)].relative)}});
    }
    FileCursor cursor;
    for (const index::Variable& v : ix.variables) {
        if (out.size() >= most) break;
        if (v.kind == index::FamilyKind::Numbered || v.refs.empty()) continue;
        const std::string name = Decoded(v.name);
        if (!ContainsCaseBlind(name, query)) continue;
        out.push_back({{"name", name}, {"kind", 13}, {"location", at.Location(RefSpot(at, tree, v.refs.front(), cursor))}});
    }
}

std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> FindingsByFile(const Tree& tree) {
    const VarIndex& ix = *tree.index;
    std::vector<std::vector<std::uint32_t>> byFile(ix.files.size());
    for (std::uint32_t i = 0; i < ix.findings.size(); ++i)
        if (ix.findings[i].file && *ix.findings[i].file < byFile.size()) byFile[*ix.findings[i].file].push_back(i);
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> out;
    for (std::uint32_t f = 0; f < byFile.size(); ++f)
        if (!byFile[f].empty()) out.emplace_back(f, std::move(byFile[f]));
    return out;
}

std::size_t FindingsSignature(const Tree& tree, const std::vector<std::uint32_t>& findings) {
    const VarIndex& ix = *tree.index;
    std::size_t h = std::hash<std::string_view>()(ix.engine);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    for (std::uint32_t i : findings) {
        const index::Finding& f = ix.findings[i];
        mix(static_cast<std::size_t>(f.kind));
        mix(f.line);
        mix(std::hash<std::string>()(f.text));
        mix(std::hash<std::string>()(f.subject));
        mix(std::hash<std::string>()(f.range));
        mix(f.firstLine);
        mix(f.sameAsFirst);
        mix(f.count);
    }
    return h;
}

json Diagnostics(const Tree& tree, const std::vector<std::uint32_t>& findings, bool english) {
    const VarIndex& ix = *tree.index;
    json list = json::array();
    for (std::uint32_t i : findings) {
        const index::Finding& finding = ix.findings[i];
        int severity = 2;  // warning
        switch (finding.kind) {
            case index::FindingKind::OutOfRange:
            case index::FindingKind::MissingInclude:
            case index::FindingKind::Unreadable: severity = 1; break;
            case index::FindingKind::ComputedName: severity = 3; break;
            default: break;
        }
        // The whole line: from its start to the next line's.
        const std::uint32_t line = std::max<std::uint32_t>(finding.line, 1);
        const json range = {{"start", {{"line", line - 1}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}};
        list.push_back({{"range", range},
                        {"severity", severity},
                        {"code", std::string(index::FindingName(finding.kind))},
                        {"source", "tolvane"},
                        {"message", english ? index::FindingSentence(finding, ix.engine) : present::FindingText(finding, ix.engine)}});
    }
    return list;
}

json WrongEncoding(std::string_view text, std::string_view disk, bool english, Encoding encoding) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    if (!Misread(text, disk)) return nullptr;
    const std::size_t at = text.find(kReplacement);
    const std::vector<std::string_view> lines = LinesOf(text.substr(0, at + kReplacement.size()));
    const auto line = static_cast<std::uint32_t>(lines.size() - 1);
    const std::uint32_t from = ColumnOf(lines.back(), lines.back().size() - kReplacement.size(), encoding);
    const std::uint32_t to = ColumnOf(lines.back(), lines.back().size(), encoding);
    return {{"range", {{"start", {{"line", line}, {"character", from}}}, {"end", {{"line", line}, {"character", to}}}}},
            {"severity", 1},
            {"code", "wrong-encoding"},
            {"source", "tolvane"},
            {"message", english ? "The editor did not read this file as GBK: its text shows replacement characters where the "
                                  "file holds Chinese, and saving it now would damage it. Reopen it as GBK (in VS Code: click "
                                  "the encoding in the status bar, Reopen with Encoding, Simplified Chinese (GBK)). Until "
                                  "then the index reads the file as saved, not this text."
                                : "编辑器没有按 GBK 读取此文件：文件中的中文显示成了替换字符，现在保存会损坏文件。请以 GBK "
                                  "编码重新打开（VS Code：点击状态栏中的编码，选择“通过编码重新打开”，再选“简体中文 (GBK)”）。"
                                  "在此之前，索引读取的是已保存的文件，而不是这里的文字。"}};
}

}  // namespace tolvane::lsp
