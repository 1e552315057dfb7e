/*
 * Add filters a name by its exact bytes, then by its collation key; AsText writes out the
 * survivors in key order.
 */
#include "scan/found_names.h"

namespace tolvane {

FoundNames::FoundNames(std::shared_ptr<const platform::Collation> collation)
    : collation_(std::move(collation)) {}

bool FoundNames::Add(std::string_view name) {
    if (offered_.find(name) != offered_.end()) return false;
    const auto it = offered_.emplace(name).first;
    // After "Abc", "ABC" passes the byte check but has the same key, so "Abc" stays.
    return byKey_.try_emplace(collation_->Key(name), *it).second;
}

void FoundNames::Clear() {
    byKey_.clear();
    offered_.clear();
}

std::string FoundNames::AsText() const {
    std::size_t total = 0;
    for (const auto& [key, name] : byKey_) total += name.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& [key, name] : byKey_) text.append(name).append("\r\n");
    return text;
}

}  // namespace tolvane
