// 导出…: the names and the findings as CSV, and the file names offered for them.
#include "index_text.h"

#include "core/csv.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

std::string FirstPlaceText(const VarIndex& index, const NameRow& row) {
    if (!row.variable) {
        for (const index::Trigger& t : index.triggers)
            if (t.number == row.trigger) return PlaceText(index, t.file, t.line, true);
        return {};
    }
    const auto ref = FirstUse(index, *row.variable);
    return ref ? PlaceText(index, index.FileOf(*ref), index.refs[*ref].line, true) : std::string();
}

std::string NamesCsv(const VarIndex& index, const std::vector<NameRow>& rows, const index::Notes* notes) {
    std::string out(kCsvStart);
    AppendCsvRow(out, {"名称", "类别", "读", "写", "处", "首次位置", "备注"});
    for (const NameRow& row : rows) {
        const index::Notes::Entry* note = notes ? notes->Find(row.name) : nullptr;
        const std::string family = row.variable ? row.variable->family
                                   : row.reserved && !row.trigger ? row.name.substr(0, 1)
                                                                  : std::string("物品触发");
        AppendCsvRow(out, {row.name, family,
                           row.variable ? std::to_string(row.reads) : "", row.variable ? std::to_string(row.writes) : "",
                           std::to_string(row.places), FirstPlaceText(index, row), note ? note->text : ""});
    }
    return out;
}

std::string FindingsCsv(const VarIndex& index, const std::vector<std::uint32_t>& rows) {
    std::string out(kCsvStart);
    AppendCsvRow(out, {"类别", "文件", "行", "说明"});
    for (std::uint32_t r : rows) {
        const index::Finding& f = index.findings[r];
        AppendCsvRow(out, {std::string(FindingWord(f.kind)), ShownPath(index.PathOf(f)),
                           f.line ? std::to_string(f.line) : "", FindingText(f, index.engine)});
    }
    return out;
}

std::string ExportFileName(bool findings) { return findings ? "问题列表.csv" : "变量索引.csv"; }

}  // namespace tolvane::present
