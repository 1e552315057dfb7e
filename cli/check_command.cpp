// check: the findings, as text, CSV, JSON or SARIF, against a baseline or into one.
#include "verbs.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include "baseline.h"
#include "core/csv.h"
#include "core/fast_decode.h"
#include "engine_command.h"
#include "finding_columns.h"
#include "finding_keys.h"
#include "json.h"
#include "platform/platform.h"
#include "sarif_output.h"
#include "shown.h"

namespace tolvane::cli {

using namespace tolvane::index;

// check --write-baseline: the findings' keys into the file, nothing printed but a summary.
int WriteCheckBaseline(const Options& o, const VarIndex& index, const std::vector<std::size_t>& wanted) {
    std::vector<FindingKey> keys;
    keys.reserve(wanted.size());
    for (std::size_t i : wanted) keys.push_back(KeyOf(index, index.findings[i]));
    const std::string text = BaselineText(keys);
    std::string error;
    if (!WriteBaseline(*o.writeBaseline, text, &error)) {
        Error(error);
        return 1;
    }
    const std::size_t entries = std::set<FindingKey>(keys.begin(), keys.end()).size();
    Print("baseline: " + std::to_string(keys.size()) + (keys.size() == 1 ? " finding" : " findings") + " in " +
          std::to_string(entries) + (entries == 1 ? " entry" : " entries") + " written to " +
          ForTerminal(platform::UserTextToUtf8(*o.writeBaseline)) + "\n");
    FlushOutput();
    return Finish(index, 0);
}

// check --sarif: the findings `shown` (places in index.findings) as one SARIF log. `keyed`
// holds the key of every finding --only and --skip leave, by place, with which of its key's
// findings it is.
void PrintSarif(const VarIndex& index, const std::vector<std::size_t>& shown,
                const std::unordered_map<std::size_t, std::pair<FindingKey, std::uint32_t>>& keyed,
                const std::optional<SarifBaseline>& baseline) {
    std::vector<const Finding*> findings;
    findings.reserve(shown.size());
    for (std::size_t i : shown) findings.push_back(&index.findings[i]);
    const std::vector<std::optional<std::uint32_t>> columns = FindingColumns(index, findings);
    std::vector<SarifFinding> results;
    results.reserve(shown.size());
    for (std::size_t j = 0; j < shown.size(); ++j) {
        const auto& [key, occurrence] = keyed.at(shown[j]);
        results.push_back({findings[j], key, occurrence, columns[j]});
    }
    platform::FileSystem fs;
    Print(SarifLog(index, fs.NativePath(index.serverRoot), results, baseline));
    FlushOutput();
}

int RunCheck(const Options& o) {
    // A baseline that cannot be used is said before the server is indexed.
    std::optional<Baseline> baseline;
    if (o.baseline) {
        std::string error;
        baseline = ReadBaseline(*o.baseline, &error);
        if (!baseline) {
            Error(error);
            return 2;
        }
    }
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    auto wanted = [&](FindingKind k) {
        if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), k) == o.only.end()) return false;
        return std::find(o.skip.begin(), o.skip.end(), k) == o.skip.end();
    };
    std::vector<std::size_t> kept;  // the findings --only and --skip leave, by place
    for (std::size_t i = 0; i < index.findings.size(); ++i)
        if (wanted(index.findings[i].kind)) kept.push_back(i);
    if (o.writeBaseline) return WriteCheckBaseline(o, index, kept);

    // Each kept finding's key and which of its key's findings it is, where they are needed.
    std::unordered_map<std::size_t, std::pair<FindingKey, std::uint32_t>> keyed;
    std::vector<bool> accepted(index.findings.size(), false);
    std::optional<BaselineMatch> match;
    if (baseline || o.sarif) {
        std::vector<FindingKey> keys;
        keys.reserve(kept.size());
        for (std::size_t i : kept) keys.push_back(KeyOf(index, index.findings[i]));
        const std::vector<std::uint32_t> occurrences = Occurrences(keys);
        if (baseline) {
            match = MatchBaseline(*baseline, keys, [&](const std::string& kind) { return wanted(*FindingFromName(kind)); });
            for (std::size_t j = 0; j < kept.size(); ++j) accepted[kept[j]] = match->accepted[j];
        }
        for (std::size_t j = 0; j < kept.size(); ++j) keyed.emplace(kept[j], std::pair{std::move(keys[j]), occurrences[j]});
    }
    if (o.sarif) {
        std::vector<std::size_t> shown;
        for (std::size_t i : kept)
            if (!accepted[i]) shown.push_back(i);
        std::optional<SarifBaseline> counts;
        if (match) counts = SarifBaseline{match->acceptedCount, match->newCount, match->fixedCount};
        PrintSarif(index, shown, keyed, counts);
        return Finish(index, shown.empty() ? 0 : 3, accepted);
    }

    platform::FileSystem fs;
    std::unordered_map<std::uint32_t, std::string> paths;
    Out out;
    std::string& b = out.buf();
    std::size_t shown = 0;
    if (o.json) {
        b += "{\"complete\":" + std::string(index.complete ? "true" : "false");
        AppendEngine(b, *ix.profile);
        b += ",\"findings\":[";
    }
    if (o.csv) {
        b += kCsvStart;
        AppendCsvRow(b, {"kind", "file", "path", "line", "text", "count"});
    }
    for (std::size_t i : kept) {
        if (accepted[i]) continue;
        const Finding& f = index.findings[i];
        std::string path;
        if (f.file) {
            auto it = paths.find(*f.file);
            if (it == paths.end()) it = paths.emplace(*f.file, fs.NativePath(index.FilePath(*f.file))).first;
            path = it->second;
        } else {
            std::string native = index.serverRoot;
            for (char c : index.PathOf(f)) native += c == '/' ? '\\' : c;
            path = fs.NativePath(native);
        }
        if (o.csv) {
            AppendCsvRow(b, {std::string(FindingName(f.kind)), platform::DecodeFileName(index.PathOf(f)),
                             platform::DecodeFileName(path), std::to_string(f.line), FindingSentence(f, index.engine),
                             f.kind == FindingKind::OutOfRange ? std::to_string(f.count) : std::string()});
        } else if (o.json) {
            if (shown) b += ',';
            b += "{\"kind\":\"" + std::string(FindingName(f.kind)) + "\",\"file\":";
            AppendJsonString(b, platform::DecodeFileName(index.PathOf(f)));
            b += ",\"path\":";
            AppendJsonString(b, platform::DecodeFileName(path));
            b += ",\"line\":" + std::to_string(f.line) + ",\"text\":";
            AppendJsonString(b, FindingSentence(f, index.engine));
            if (f.kind == FindingKind::OutOfRange) b += ",\"count\":" + std::to_string(f.count);
            b += '}';
        } else {
            b += ForTerminal(TerminalPath(path) + (f.line ? ":" + std::to_string(f.line) : std::string()) + ": " +
                             std::string(FindingName(f.kind)) + ": " + FindingSentence(f, index.engine)) +
                 "\n";
        }
        ++shown;
        out.Maybe();
    }
    if (o.json) {
        b += ']';
        if (match) {
            b += ",\"baseline\":{\"accepted\":" + std::to_string(match->acceptedCount) +
                 ",\"new\":" + std::to_string(match->newCount) + ",\"fixed\":" + std::to_string(match->fixedCount) +
                 ",\"fixedFindings\":[";
            for (std::size_t k = 0; k < match->fixed.size(); ++k) {
                const FindingKey& key = baseline->entries[match->fixed[k].entry].key;
                b += k ? ",{\"kind\":" : "{\"kind\":";
                AppendJsonString(b, key.kind);
                b += ",\"file\":";
                AppendJsonString(b, key.file);
                b += ",\"name\":";
                AppendJsonString(b, key.name);
                b += ",\"count\":" + std::to_string(match->fixed[k].fewer) + "}";
                out.Maybe();
            }
            b += "]}";
        }
        b += "}\n";
    } else if (match && !o.csv) {
        b += "baseline: " + std::to_string(match->newCount) + " new, " + std::to_string(match->acceptedCount) +
             " accepted, " + std::to_string(match->fixedCount) + " fixed\n";
    }
    out.Flush();
    FlushOutput();
    return Finish(index, shown ? 3 : 0, accepted);
}

}  // namespace tolvane::cli
