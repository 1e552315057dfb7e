// What a server's own configuration files say: the keys of Mir200/!Setup.txt, and how many
// global variables the server keeps in its stores.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "detect/engine_detect.h"

namespace tolvane::detect {

// Configuration files are small; a larger one is read only this far.
inline constexpr std::size_t kLargestStoreFile = std::size_t(8) << 20;

// The keys of an INI file, of every section, case-blind; the first value of a key counts.
class SetupKeys {
public:
    static SetupKeys Parse(std::string_view text);
    bool Has(std::string_view key) const;
    // Calls `each` with every key and value, in no order.
    const std::unordered_map<std::string, std::string>& All() const { return keys_; }

private:
    std::unordered_map<std::string, std::string> keys_;  // upper-cased key -> value
};

// The ranges the stores bound: GlobalVal<n> (G) and GlobalStrVal<n> (A) keys of GlobalVal.ini
// (the GOM lineage keeps its globals there) and of !Setup.txt (1.76 and Hero keep them there).
// A store counts only when it holds every number from 0 to its highest, as the server writes
// it: a few keys written by hand bound nothing.
std::vector<StoreBound> StoreBounds(const SetupKeys& setup, const std::optional<std::string>& globalVal);

}  // namespace tolvane::detect
