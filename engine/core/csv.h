// Comma-separated values for spreadsheets: UTF-8 with a byte order mark (which spreadsheet
// programs need to read UTF-8), CR LF line ends, cells quoted as RFC 4180 says, and a cell that
// starts with =, +, -, @, a tab or a CR turned into text with a leading ', so that no
// spreadsheet runs it as a formula (a tab or CR first is how a formula slips past a guard that
// looks only at the first printing character).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr std::string_view kCsvStart = "\xEF\xBB\xBF";

// One cell: guarded against formulas, quoted where it holds a comma, a quote or a line break.
inline std::string CsvCell(std::string_view text) {
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) cell += '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// A row of cells and its CR LF.
inline void AppendCsvRow(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += CsvCell(cells[i]);
    }
    out += "\r\n";
}

}  // namespace tolvane
