#include "label_commands.h"

#include <unordered_map>

#include "index/labels/label_lines.h"
#include "json.h"
#include "shown.h"
#include "verbs.h"

namespace tolvane::cli {

using index::LabelMap;
using index::LabelUse;
using index::VarIndex;

namespace {

// Paths as each output shows them, made once per file.
class PathCache {
public:
    PathCache(const VarIndex& index, platform::FileSystem& fs) : index_(index), fs_(fs) {}
    const std::string& Shown(std::uint32_t file) {
        auto it = shown_.find(file);
        if (it == shown_.end()) it = shown_.emplace(file, ShownPath(fs_, index_, file)).first;
        return it->second;
    }

private:
    const VarIndex& index_;
    platform::FileSystem& fs_;
    std::unordered_map<std::uint32_t, std::string> shown_;
};

// "…/a.txt:30:6: jump GOTO in [@main]: GOTO @领奖"
std::string PlaceLine(const VarIndex& index, const LabelMap& labels, const LabelMap::Place& place, PathCache& paths,
                      const std::string& text) {
    const LabelUse& use = labels.Use(place);
    const std::string_view in = index.LabelNameAt(place.file, use.line);
    std::string line = paths.Shown(place.file) + ":" + std::to_string(use.line) + ":" + std::to_string(use.column) +
                       ": " + std::string(tolvane::index::LabelFormName(use.Form())) +
                       (labels.Word(place) == "text" ? std::string() : " " + Decoded(labels.Word(place))) +
                       (in.empty() ? "" : " in " + Decoded(in)) + ": " + text;
    if (use.computed) line += " (computed at run time)";
    else if (place.label == LabelMap::kNone) line += " (leads to no label)";
    return ForTerminal(line) + "\n";
}

std::string DefinitionLine(const VarIndex& index, const LabelMap& labels, std::uint32_t label, PathCache& paths) {
    return ForTerminal(paths.Shown(labels.FileOf(label)) + ":" + std::to_string(index.labels[label].line) +
                       ": label " + Decoded(index.LabelName(label))) +
           "\n";
}

// The lines of places (into labels.Places()), read again from their files.
std::vector<std::string> LinesOf(const VarIndex& index, const LabelMap& labels, const std::vector<std::uint32_t>& places) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wanted;
    wanted.reserve(places.size());
    for (std::uint32_t p : places) wanted.emplace_back(labels.Places()[p].file, labels.Use(labels.Places()[p]).line);
    return index::ReadLabelLines(index, wanted);
}

}  // namespace

bool IsLabelWord(std::string_view typed) {
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
    if (!typed.empty() && typed.front() == '[') typed.remove_prefix(1);
    return !typed.empty() && (typed.front() == '@' || typed.front() == '~');
}

void AppendLabelAnswer(std::string& out, const VarIndex& index, const LabelMap& labels, std::string_view typedUtf8,
                       platform::FileSystem& fs) {
    PathCache paths(index, fs);
    const auto bytes = platform::EncodeScriptText(typedUtf8);
    const std::vector<std::uint32_t> defined = bytes ? labels.Definitions(*bytes) : std::vector<std::uint32_t>();
    if (defined.empty()) out += ForTerminal(std::string(typedUtf8)) + ": not defined\n";
    for (std::uint32_t label : defined) out += DefinitionLine(index, labels, label, paths);
    std::vector<std::uint32_t> places;
    for (std::uint32_t label : defined)
        for (std::uint32_t p : labels.PlacesOf(label)) places.push_back(p);
    // Places that name it but find it nowhere they can reach.
    if (bytes)
        for (std::uint32_t p : labels.Unreached(*bytes)) places.push_back(p);
    const std::vector<std::string> lines = LinesOf(index, labels, places);
    for (std::size_t i = 0; i < places.size(); ++i) out += PlaceLine(index, labels, labels.Places()[places[i]], paths, lines[i]);
}

void PrintLabels(const VarIndex& index, bool json) {
    const LabelMap labels(index);
    platform::FileSystem fs;
    PathCache paths(index, fs);
    std::string b;
    auto flush = [&] {
        if (b.size() >= (1 << 16)) {
            Print(b);
            b.clear();
        }
    };
    std::vector<std::string> files(index.files.size());  // JSON strings of the paths
    auto file = [&](std::uint32_t f) -> const std::string& {
        if (files[f].empty()) AppendJsonString(files[f], platform::DecodeFileName(index.files[f].relative));
        return files[f];
    };
    auto place = [&](const LabelMap::Place& p) {
        const LabelUse& use = labels.Use(p);
        b += "{\"file\":" + file(p.file) + ",\"line\":" + std::to_string(use.line) +
             ",\"column\":" + std::to_string(use.column) + ",\"command\":";
        AppendJsonString(b, Decoded(labels.Word(p)));
        b += ",\"form\":\"" + std::string(tolvane::index::LabelFormName(use.Form())) + "\",\"target\":";
        AppendJsonString(b, Decoded(labels.Target(p)));
        b += ",\"resolved\":\"" + std::string(LabelMap::ReachName(p.reach)) + "\"";
        if (use.computed) b += ",\"computed\":true";
        b += "}";
    };
    // Text shows each place's line: read again, each file once.
    std::vector<std::string> lines;
    if (!json) {
        std::vector<std::uint32_t> all(labels.Places().size());
        for (std::uint32_t p = 0; p < all.size(); ++p) all[p] = p;
        lines = LinesOf(index, labels, all);
    }
    if (json) b += "{\"labels\":[";
    for (std::uint32_t l = 0; l < labels.LabelCount(); ++l) {
        const std::uint32_t f = labels.FileOf(l);
        const std::string written = Decoded(index.LabelName(l));
        if (json) {
            const auto parsed = LabelMap::Parse(index.LabelName(l));
            b += l ? ",{\"name\":" : "{\"name\":";
            AppendJsonString(b, written);
            b += ",\"file\":" + file(f) + ",\"line\":" + std::to_string(index.labels[l].line) + ",\"marks\":";
            AppendJsonString(b, parsed ? parsed->first : std::string());
            b += ",\"block\":" + std::to_string(index.LabelBlock(l)) + ",\"refs\":[";
            bool first = true;
            for (std::uint32_t p : labels.PlacesOf(l)) {
                if (!first) b += ',';
                first = false;
                place(labels.Places()[p]);
            }
            b += "]}";
        } else {
            b += DefinitionLine(index, labels, l, paths);
            for (std::uint32_t p : labels.PlacesOf(l)) b += "  " + PlaceLine(index, labels, labels.Places()[p], paths, lines[p]);
        }
        flush();
    }
    if (json) b += "],\"unresolved\":[";
    bool first = true;
    for (std::uint32_t at = 0; at < labels.Places().size(); ++at) {
        const LabelMap::Place& p = labels.Places()[at];
        if (p.label != LabelMap::kNone) continue;
        if (json) {
            if (!first) b += ',';
            place(p);
        } else {
            b += PlaceLine(index, labels, p, paths, lines[at]);
        }
        first = false;
        flush();
    }
    if (json) b += "]}\n";
    Print(b);
}

// The verb, with its words parsed.
int RunLabels(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    PrintLabels(ix.index, o.json);
    FlushOutput();
    return Finish(ix.index, 0);
}

}  // namespace tolvane::cli
