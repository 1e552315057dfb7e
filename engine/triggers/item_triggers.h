// Listing the item-trigger labels of a server.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

inline constexpr std::string_view kTriggerFile = "Mir200\\Envir\\Market_def\\Qfunction-0.txt";
inline constexpr std::string_view kTriggerLabel = "[@StdModeFunc";

struct TriggerListing {
    bool ok = false;
    std::vector<std::string> lines;  // distinct label lines, in collation order
    std::optional<std::string> message;
};

// True when the line holds "[@StdModeFunc" in any ASCII letter case.
bool HasTriggerLabel(std::string_view line);

// Reads the item-trigger file of the server at `serverRoot` into a sorted, case-blind set of
// lines and keeps those that hold a trigger label.
TriggerListing ListItemTriggers(const std::string& serverRoot,
                                std::shared_ptr<const platform::Collation> collation);

}  // namespace tolvane
