// Times a re-index after one script of a server changes against a full index of the same
// server, all in this process through the engine, and prints their ratio: the re-index the
// windows make when the system tells them the file changed, and the one they make on coming
// back to the front, which compares every file's size and time. The changed file gets a line
// at its end and is put back as it was afterwards. With --check it also says whether each
// re-index holds what a full index of the changed server holds. With --change, the file
// changed is FILE (below DIR), its first FROM made TO: a change that other files depend on,
// such as a Lua name table's entry, whose re-index reads more than the one file.
//
//   tolvane-reindex-bench DIR [--runs N] [--check] [--change FILE FROM TO]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/fast_decode.h"
#include "index/var_index.h"
#include "platform/platform.h"

using namespace tolvane::index;

namespace {

double Milliseconds(const std::chrono::steady_clock::duration& d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Decoded(std::string_view bytes) {
    std::string out;
    tolvane::AppendDecodedText(out, bytes, std::string::npos);
    return out;
}

// Whether two indexes hold the same variables, references, triggers and findings.
bool Same(const VarIndex& a, const VarIndex& b, std::string& why) {
    if (a.files.size() != b.files.size()) return why = "files", false;
    for (std::size_t f = 0; f < a.files.size(); ++f)
        if (a.files[f].relative != b.files[f].relative) return why = "file " + a.files[f].relative, false;
    if (a.variables.size() != b.variables.size()) return why = "variable count", false;
    for (std::size_t v = 0; v < a.variables.size(); ++v) {
        const Variable &x = a.variables[v], &y = b.variables[v];
        if (x.name != y.name || x.reads != y.reads || x.writes != y.writes || x.refs.size() != y.refs.size())
            return why = "variable " + x.name, false;
        for (std::size_t i = 0; i < x.refs.size(); ++i) {
            const Reference &r = a.refs[x.refs[i]], &s = b.refs[y.refs[i]];
            if (a.FileOf(x.refs[i]) != b.FileOf(y.refs[i]) || r.line != s.line || r.column != s.column ||
                r.role != s.role || r.startsRun != s.startsRun || a.commands[r.command] != b.commands[s.command] ||
                a.Text(r.text) != b.Text(s.text) ||
                a.LabelNameAt(a.FileOf(x.refs[i]), r.line) != b.LabelNameAt(b.FileOf(y.refs[i]), s.line))
                return why = "a reference of " + x.name, false;
        }
    }
    for (const Variable& x : a.variables)
        if (b.Find(Decoded(x.name)) == nullptr || b.Find(Decoded(x.name))->name != x.name || a.Find(Decoded(x.name)) != &x)
            return why = "looking up " + x.name, false;
    if (a.computedFamilies != b.computedFamilies || a.runFamilies != b.runFamilies) return why = "families", false;
    if (a.complete != b.complete) return why = "complete", false;
    if (a.triggers.size() != b.triggers.size()) return why = "triggers", false;
    for (std::size_t t = 0; t < a.triggers.size(); ++t)
        if (a.triggers[t].number != b.triggers[t].number || a.triggers[t].file != b.triggers[t].file ||
            a.triggers[t].line != b.triggers[t].line)
            return why = "trigger " + std::to_string(a.triggers[t].number), false;
    if (a.labels.size() != b.labels.size() || a.labelUses.size() != b.labelUses.size()) return why = "label count", false;
    for (std::uint32_t l = 0; l < a.labels.size(); ++l)
        if (a.labels[l].line != b.labels[l].line || a.LabelName(l) != b.LabelName(l) || a.LabelBlock(l) != b.LabelBlock(l))
            return why = "label " + Decoded(a.LabelName(l)), false;
    for (std::uint32_t f = 0; f < a.files.size(); ++f) {
        const auto [first, end] = a.LabelUsesOf(f);
        if (b.LabelUsesOf(f) != std::make_pair(first, end)) return why = "label places of " + a.files[f].relative, false;
        for (std::uint32_t u = first; u < end; ++u) {
            const LabelUse &x = a.labelUses[u], &y = b.labelUses[u];
            if (x.line != y.line || x.column != y.column || x.formBits != y.formBits || x.computed != y.computed ||
                a.LabelNameOf(x.target) != b.LabelNameOf(y.target) || a.LabelWord(x) != b.LabelWord(y))
                return why = "a label place of " + a.files[f].relative, false;
        }
    }
    if (a.findings.size() != b.findings.size()) return why = "finding count", false;
    for (std::size_t f = 0; f < a.findings.size(); ++f)
        if (FindingSentence(a.findings[f], a.engine) != FindingSentence(b.findings[f], b.engine) ||
            a.findings[f].line != b.findings[f].line || a.PathOf(a.findings[f]) != b.PathOf(b.findings[f]))
            return why = "finding " + FindingSentence(a.findings[f], a.engine), false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvane-reindex-bench DIR [--runs N] [--check] [--change FILE FROM TO]\n");
        return 2;
    }
    std::string root = argv[1];
    if (root.empty() || root.back() != '/') root += '/';
    int runs = 5;
    bool check = false;
    std::string changeFile, from, to;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--check")) check = true;
        else if (!std::strcmp(argv[i], "--change") && i + 3 < argc) changeFile = argv[++i], from = argv[++i], to = argv[++i];
    }
    IndexOptions keep;
    keep.reindexable = true;
    const VarIndex first = BuildIndex(root, keep);
    if (first.files.empty()) {
        std::fprintf(stderr, "tolvane-reindex-bench: no scripts in %s\n", root.c_str());
        return 1;
    }
    // The file in the middle of the list, a line added and taken away again; or the one named.
    auto middle = static_cast<std::uint32_t>(first.files.size() / 2);
    if (!changeFile.empty()) {
        const auto it = std::find_if(first.files.begin(), first.files.end(),
                                     [&](const IndexedFile& f) { return f.relative == changeFile; });
        if (it == first.files.end()) {
            std::fprintf(stderr, "tolvane-reindex-bench: the index has no file %s\n", changeFile.c_str());
            return 1;
        }
        middle = static_cast<std::uint32_t>(it - first.files.begin());
    }
    const std::string changed = root + first.files[middle].relative;
    std::string original;
    {
        std::ifstream in(changed, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string edited = original;
    if (!changeFile.empty()) {
        const std::size_t at = original.find(from);
        if (at == std::string::npos) {
            std::fprintf(stderr, "tolvane-reindex-bench: %s holds no %s\n", changeFile.c_str(), from.c_str());
            return 1;
        }
        edited.replace(at, from.size(), to);
    }
    std::size_t filesRead = 0;
    std::vector<double> full, told, compared;
    bool same = true;
    std::string why;
    for (int run = 0; run < runs; ++run) {
        const VarIndex before = BuildIndex(root, keep);
        if (changeFile.empty())
            std::ofstream(changed, std::ios::binary | std::ios::trunc) << original << "\r\n#ACT\r\nMOV P7 " << run << "\r\n";
        else
            std::ofstream(changed, std::ios::binary | std::ios::trunc) << edited;
        IndexOptions options = keep;
        options.previous = &before;
        const std::vector<std::string> changes = {tolvane::platform::FileSystem().NativePath(first.FilePath(middle))};  // as the watcher names it
        options.changes = &changes;
        auto start = std::chrono::steady_clock::now();
        const VarIndex afterNotice = BuildIndex(root, options);
        told.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        options.changes = nullptr;
        start = std::chrono::steady_clock::now();
        const VarIndex afterComparing = BuildIndex(root, options);
        compared.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        start = std::chrono::steady_clock::now();
        const VarIndex whole = BuildIndex(root, keep);
        full.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        for (const VarIndex* reindexed : {&afterNotice, &afterComparing}) {
            const char* which = reindexed == &afterNotice ? "told" : "compared";
            filesRead = std::max(filesRead, reindexed->filesRead);
            if (same && changeFile.empty() && reindexed->filesRead != 1)
                same = false, why = std::string(which) + ": " + std::to_string(reindexed->filesRead) + " files read";
            if (check && same) same = Same(*reindexed, whole, why);
        }
        std::ofstream(changed, std::ios::binary | std::ios::trunc) << original;
    }
    const double r = Median(told), c = Median(compared), f = Median(full);
    const std::string what = changeFile.empty() ? "one changed file" : changeFile + " changed";
    std::printf("full index: median %.1f ms over %d runs\n", f, runs);
    std::printf("re-index after %s, told by the system: median %.1f ms; ratio %.3f (goal: at most 0.1)\n", what.c_str(), r, r / f);
    std::printf("re-index after %s, found by comparing every file: median %.1f ms; ratio %.3f\n", what.c_str(), c, c / f);
    if (!changeFile.empty()) std::printf("files read again: %zu of %zu\n", filesRead, first.files.size());
    if (!same) {
        std::printf("the re-index differs from a full index: %s\n", why.c_str());
        return 1;
    }
    if (check) std::printf("the re-index holds what a full index holds\n");
    return 0;
}
