// Label names the server takes care of itself: targets it handles without a label (a dialog's
// @exit, a merchant's @buy) and labels it enters without a place leading there (an NPC's
// [@main], [@StdModeFunc12], [~@repair] after a repair). Measured on public server trees
// (docs/labels.md); every engine profile has the built-in lists, and a user's profile may add
// to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::index {

// A label name with its marks ("@", "@@", "~@" …); in the name, case-blind, "#" stands for one
// or more digits and "*" for anything.
struct LabelPattern {
    std::string marks;
    std::string name;  // ASCII letters in capitals
};

// "@StdModeFunc#", "[~@repair]": the pattern, or nothing when it names no label.
bool ParseLabelPattern(std::string_view text, LabelPattern& out);

struct ServerLabels {
    std::vector<LabelPattern> handled;
    std::vector<LabelPattern> entered;
    // `marks` and `upperName` as a label key has them (the name's ASCII letters in capitals).
    // A target "@@x" is handled where "@x" is.
    bool Handles(std::string_view marks, std::string_view upperName) const;
    bool Enters(std::string_view marks, std::string_view upperName) const;
};

// The built-in lists.
const ServerLabels& BuiltInServerLabels();

}  // namespace tolvane::index
