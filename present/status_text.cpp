#include "status_text.h"

#include <cstdio>

namespace tolvane::present {

std::string ScanStatusText(std::size_t variables, std::size_t scripts, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds < 0 ? 0.0 : seconds);
    return "变量 " + std::to_string(variables) + " 个 · 脚本 " + std::to_string(scripts) +
           " 个 · " + time + " 秒";
}

std::string MissingFromTableText(std::size_t missing) {
    if (missing == 0) return {};
    return "另有 " + std::to_string(missing) + " 个已用变量不在本表中，见“变量索引”";
}

}  // namespace tolvane::present
