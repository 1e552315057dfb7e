// index --json: the "variables" array, hundreds of megabytes on a large server, formatted on a
// few threads and written in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/var_index.h"

namespace tolvane::cli {

// Pieces of JSON made once and used for many references, side by side in memory.
class Pieces {
public:
    void Add(std::string_view piece) {
        starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        bytes_.append(piece);
    }
    std::string_view operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[i], end - starts_[i]);
    }

private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_;
};

// What the "variables" array is made of besides the index: pieces for files, commands and
// labels, and each variable's note.
struct JsonParts {
    const Pieces& files;
    const Pieces& commands;
    const Pieces& labels;  // ",\"label\":...", one for each of VarIndex::labelNames
    // Each reference's label name plus one (0: none), or kSearchLabel: see VarIndex::LabelAt.
    const std::vector<std::uint16_t>& labelOf;
    const std::vector<const std::string*>& notes;
};

constexpr std::uint16_t kSearchLabel = 0xFFFF;

// The label of every reference, found in one pass over the references in file and line order:
// far cheaper than a search for each as the variables list them. Kept in 16 bits, for an index
// with fewer label names than that; the others say kSearchLabel.
std::vector<std::uint16_t> LabelOfEachReference(const index::VarIndex& index);

// The "variables" array, with only a few pieces in memory at a time.
void WriteVariablesJson(const index::VarIndex& index, const JsonParts& parts);

// The JSON string of stored line `text`, decoded, at most 200 characters.
void AppendJsonText(std::string& out, const index::VarIndex& index, std::uint32_t text);

}  // namespace tolvane::cli
