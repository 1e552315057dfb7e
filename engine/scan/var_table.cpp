#include "scan/var_table.h"

#include <algorithm>
#include <cstring>

#include "scan/pick_word.h"

namespace tolvane {

const std::array<std::string_view, kVarColumns> kVarHeaders = {
    " S变量", " N变量", " M变量", " D变量", " I变量", " P变量",
    " G变量", " A变量", " Human", " Guild", " Global", "逻辑变量",
};

std::size_t VarTable::Rows() const {
    std::size_t rows = 0;
    for (const auto& column : columns) rows = std::max(rows, column.size());
    return rows;
}

int VarColumnOf(std::string_view entry) {
    if (entry.find(' ') != std::string_view::npos) {
        const std::string_view kind = PickWord(entry, 1);
        if (kind == "HUMAN") return 8;
        if (kind == "GUILD") return 9;
        if (kind == "GLOBAL") return 10;
        return -1;
    }
    if (entry.empty()) return -1;
    static constexpr char kFamilies[] = "SNMDIPGA";
    const char* at = std::strchr(kFamilies, entry[0]);
    return (at && *at) ? static_cast<int>(at - kFamilies) : -1;
}

VarTable ShowVarTable(const FoundNames& names) {
    VarTable table;
    for (const std::string& entry : names) {
        const int column = VarColumnOf(entry);
        if (column < 0) continue;
        table.columns[column].emplace_back(column >= 8 ? PickWord(entry, 2) : entry);
    }
    return table;
}

}  // namespace tolvane
