// Texts the windows show in their status bars, in the user's language (UTF-8).
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::present {

// "变量 173 个 · 脚本 424 个 · 0.05 秒"
std::string ScanStatusText(std::size_t variables, std::size_t scripts, double seconds);

// "另有 12 个已用变量不在本表中，见“变量索引”", or "" when there are none.
std::string MissingFromTableText(std::size_t missing);

}  // namespace tolvane::present
