#include "detect/server_stores.h"

#include <map>

#include "core/ascii.h"

namespace tolvane::detect {

namespace {

std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

// The families the stores keep and the keys they use: G in GlobalVal<n>, A in GlobalStrVal<n>.
struct StoreKey {
    std::string_view prefix;  // upper case
    char family;
};
constexpr StoreKey kStoreKeys[] = {{"GLOBALVAL", 'G'}, {"GLOBALSTRVAL", 'A'}};
constexpr std::uint32_t kFewestKept = 10;  // a smaller array is not the server's own

void Bounds(const SetupKeys& keys, std::string_view where, std::string_view engines, std::vector<StoreBound>& out) {
    for (const StoreKey& k : kStoreKeys) {
        std::map<std::uint32_t, bool> numbers;
        for (const auto& [key, value] : keys.All()) {
            if (key.size() <= k.prefix.size() || key.size() > k.prefix.size() + 6 || key.compare(0, k.prefix.size(), k.prefix) != 0)
                continue;
            std::uint32_t n = 0;
            bool digits = true;
            for (std::size_t i = k.prefix.size(); i < key.size(); ++i) {
                digits = digits && key[i] >= '0' && key[i] <= '9';
                n = n * 10 + static_cast<std::uint32_t>(key[i] - '0');
            }
            if (digits) numbers[n] = true;
        }
        if (numbers.size() < kFewestKept) continue;
        const std::uint32_t high = numbers.rbegin()->first;
        if (numbers.begin()->first != 0 || numbers.size() != std::size_t(high) + 1) continue;
        StoreBound b;
        b.family = k.family;
        b.high = high;
        b.where = std::string(where) + " (" + std::string(1, k.family) + "0–" + std::string(1, k.family) + std::to_string(high) + ")";
        for (std::size_t at = 0; at < engines.size();) {
            const std::size_t end = std::min(engines.find(' ', at), engines.size());
            if (end > at) b.engines.emplace_back(engines.substr(at, end - at));
            at = end + 1;
        }
        out.push_back(std::move(b));
    }
}

}  // namespace

SetupKeys SetupKeys::Parse(std::string_view text) {
    SetupKeys keys;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        keys.keys_.emplace(AsciiUpper(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
    }
    return keys;
}

bool SetupKeys::Has(std::string_view key) const { return keys_.count(AsciiUpper(key)) != 0; }

std::vector<StoreBound> StoreBounds(const SetupKeys& setup, const std::optional<std::string>& globalVal) {
    std::vector<StoreBound> out;
    if (globalVal) Bounds(SetupKeys::Parse(*globalVal), "Mir200/GlobalVal.ini", "gom 996 lf", out);
    Bounds(setup, "Mir200/!Setup.txt", "classic hero", out);
    return out;
}

}  // namespace tolvane::detect
