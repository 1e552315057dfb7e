// A sorted set of names in the user's collation, letter case ignored.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

class FoundNames {
public:
    explicit FoundNames(std::shared_ptr<const platform::Collation> collation);

    // Inserts `name` at its sorted place. A name that is the same entry as one already present
    // (differing at most in letter case) is ignored: the first stays. Returns true if added.
    bool Add(std::string_view name);
    void Clear();

    std::size_t size() const { return byKey_.size(); }
    bool empty() const { return byKey_.empty(); }

    // The entries in order.
    class const_iterator {
    public:
        using Inner = std::map<std::string, std::string>::const_iterator;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using reference = const std::string&;
        using pointer = const std::string*;
        using iterator_category = std::bidirectional_iterator_tag;
        const_iterator() = default;
        explicit const_iterator(Inner it) : it_(it) {}
        reference operator*() const { return it_->second; }
        pointer operator->() const { return &it_->second; }
        const_iterator& operator++() { ++it_; return *this; }
        const_iterator operator++(int) { auto t = *this; ++it_; return t; }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }

    private:
        Inner it_;
    };
    const_iterator begin() const { return const_iterator(byKey_.begin()); }
    const_iterator end() const { return const_iterator(byKey_.end()); }

    std::vector<std::string> Entries() const { return {begin(), end()}; }

    // The entries as a text file: each followed by CR LF, bytes as stored.
    std::string AsText() const;

private:
    std::shared_ptr<const platform::Collation> collation_;
    std::map<std::string, std::string> byKey_;  // collation key -> the entry as first added
    // Every byte string ever offered since the last Clear: a repeat costs one hash lookup
    // instead of a collation key.
    struct Hash {  // lets a string_view look up without making a string
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> offered_;
};

}  // namespace tolvane
