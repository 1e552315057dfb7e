/*
 * Turns one flag command and its two arguments into a FlagArgument, or into nothing when the line
 * names no flag. FlagCommand settles the role from the word, then has Number read the bracketed
 * text and, for RESET, the count.
 */
#include "index/readers/text/flags.h"

#include "core/ascii.h"

namespace tolvane::index {

namespace {

// A RESET clears at most this many: a larger count is read as one not known.
constexpr std::uint32_t kMostCleared = 1024;

std::optional<std::uint32_t> Number(std::string_view t) {
    while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
    // Nine digits at most, so n cannot pass 999999999 and fits 32 bits; leading zeros are already
    // gone and do not count.
    if (t.empty() || t.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : t) {
        if (!IsDigit(c)) return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

}  // namespace

std::optional<FlagArgument> FlagCommand(std::string_view word, std::string_view first, std::string_view second) {
    FlagArgument f;
    if (EqualsIgnoringAsciiCase(word, "SET") || EqualsIgnoringAsciiCase(word, "RESET")) f.role = Role::Write;
    else if (EqualsIgnoringAsciiCase(word, "CHECK")) f.role = Role::Read;
    else return std::nullopt;
    if (first.size() < 3 || first.front() != '[' || first.back() != ']') return std::nullopt;
    const std::string_view inner = first.substr(1, first.size() - 2);
    if (const auto n = Number(inner)) {
        f.first = *n;
    } else if (inner.find('$') != std::string_view::npos) {
        f.computed = true;
    } else {
        return std::nullopt;
    }
    // A computed RESET skips the count, so it keeps count 1 with run false; RESET [200] 5000
    // exceeds kMostCleared and sets run.
    if (EqualsIgnoringAsciiCase(word, "RESET") && !f.computed) {
        const auto count = Number(second);
        if (count && *count >= 1 && *count <= kMostCleared) f.count = *count;
        else f.run = true;
    }
    return f;
}

}  // namespace tolvane::index
