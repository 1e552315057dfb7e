/*
 * Turns findings into keys that compare by value, and numbers equal keys in list order.
 */
#include "finding_keys.h"

#include <map>

#include "platform/platform.h"

namespace tolvane::cli {

FindingKey KeyOf(const index::VarIndex& index, const index::Finding& finding) {
    FindingKey key;
    key.kind = std::string(index::FindingName(finding.kind));
    key.file = platform::DecodeFileName(index.PathOf(finding));
    // Decoded already (an out-of-range variable's is its name, letters and digits).
    if (finding.kind != index::FindingKind::Unreadable) key.name = finding.subject;
    return key;
}

std::vector<std::uint32_t> Occurrences(const std::vector<FindingKey>& keys) {
    // Ordered by the keys themselves, not their addresses, so equal keys share one count.
    std::map<const FindingKey*, std::uint32_t, decltype([](const FindingKey* a, const FindingKey* b) { return *a < *b; })>
        seen;
    std::vector<std::uint32_t> out;
    out.reserve(keys.size());
    // A new key's count starts at 0, so keys A, B, A give 1, 1, 2.
    for (const FindingKey& key : keys) out.push_back(++seen[&key]);
    return out;
}

}  // namespace tolvane::cli
