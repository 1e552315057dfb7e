// Sorting found names into the columns of the variable table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "scan/found_names.h"

namespace tolvane {

inline constexpr int kVarColumns = 12;

// Header texts (UTF-8), column 0 to 11.
extern const std::array<std::string_view, kVarColumns> kVarHeaders;

struct VarTable {
    // Column c's names in the order of the name list; column 11 stays empty.
    std::array<std::vector<std::string>, kVarColumns> columns;
    // Data rows the table needs: the longest column (0 when all are empty).
    std::size_t Rows() const;
};

// The column an entry belongs to, or -1. An entry with a blank (byte 32) goes by its first
// word (HUMAN, GUILD, GLOBAL -> 8, 9, 10, showing its second word); one without by its first
// byte (S N M D I P G A -> 0 to 7).
int VarColumnOf(std::string_view entry);

VarTable ShowVarTable(const FoundNames& names);

}  // namespace tolvane
