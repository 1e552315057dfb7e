// What a new index says after a refresh or a change on disk, and how it compares with the
// classic table.
#include "index_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "core/ascii.h"
#include "platform/platform.h"
#include "scan/var_table.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

std::string IndexSummaryText(const VarIndex& index, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds < 0 ? 0.0 : seconds);
    std::string text = "脚本 " + std::to_string(index.files.size()) + " 个 · 变量 " +
                       std::to_string(index.variables.size()) + " 个 · 引用 " +
                       std::to_string(index.refs.size()) + " 处 · " + time + " 秒";
    if (!index.complete) text += " · 索引不完整";
    if (index.profile && index.profile->origin != index::Profile::Origin::Chosen) text += " · " + EngineStatusText(*index.profile);
    return text;
}

std::size_t ChangedScripts(const VarIndex& before, const VarIndex& after) {
    std::unordered_set<std::string> now;
    for (const index::IndexedFile& f : after.files) now.insert(f.relative);
    std::size_t gone = 0;
    for (const index::IndexedFile& f : before.files) gone += !now.count(f.relative);
    return after.filesRead + gone;
}

bool HasUnreadableFile(const VarIndex& index) {
    return std::any_of(index.findings.begin(), index.findings.end(), [&](const index::Finding& f) {
        if (f.kind != index::FindingKind::Unreadable || !f.file || f.line != 0) return false;
        const index::FileDetails* details = index.files[*f.file].details.get();
        return !details || !details->partial;
    });
}

bool SameAsBefore(const VarIndex& before, const VarIndex& after) {
    if (after.filesRead != 0 || before.files.size() != after.files.size() || before.complete != after.complete ||
        before.findings.size() != after.findings.size())
        return false;
    for (std::size_t f = 0; f < before.files.size(); ++f)
        if (before.files[f].relative != after.files[f].relative) return false;
    return true;
}

void GatherChanges(platform::FolderChanges& gathered, const platform::FolderChanges& told) {
    constexpr std::size_t kMostPaths = 10000;
    if (told.all || gathered.paths.size() + told.paths.size() > kMostPaths) {
        gathered.all = true;
        gathered.paths.clear();
    }
    if (!gathered.all) gathered.paths.insert(gathered.paths.end(), told.paths.begin(), told.paths.end());
}

std::optional<std::vector<std::string>> TakeChanges(platform::FolderChanges& gathered) {
    std::optional<std::vector<std::string>> paths;
    if (!gathered.all) paths = std::move(gathered.paths);
    gathered = {};
    return paths;
}

std::string ReindexSummaryText(const VarIndex& index, std::size_t changed, int hour, int minute, int second) {
    char at[16];
    std::snprintf(at, sizeof at, "%02d:%02d:%02d", hour, minute, second);
    std::string text = "脚本 " + std::to_string(index.files.size()) + " 个 · 变量 " +
                       std::to_string(index.variables.size()) + " 个 · 引用 " +
                       std::to_string(index.refs.size()) + " 处 · 已更新 " + at + " · 改动 " +
                       std::to_string(changed) + " 个脚本";
    if (!index.complete) text += " · 索引不完整";
    return text;
}

std::size_t MissingFromTable(const VarIndex& index, const std::vector<std::string>& tableNames) {
    std::unordered_set<std::uint32_t> shown;
    for (const std::string& entry : tableNames) {
        if (VarColumnOf(entry) < 0) continue;
        const auto parsed = index::ParseVariableName(Decoded(entry));
        if (!parsed) continue;
        auto it = index.lookup.find(AsciiUpper(parsed->name));
        if (it != index.lookup.end()) shown.insert(it->second);
    }
    return index.variables.size() - shown.size();
}

std::string NameOfTableCell(int column, std::string_view cellUtf8) {
    const std::string_view cell = TrimBlanks(cellUtf8);
    if (cell.empty() || column < 0 || column > 10) return {};
    static const char* const kKinds[] = {"HUMAN ", "GUILD ", "GLOBAL "};
    if (column >= 8) return kKinds[column - 8] + std::string(cell);
    return std::string(cell);
}

}  // namespace tolvane::present
