// The label answers of the index verbs: `where @x` and `labels [--json]`.
#pragma once

#include <string>
#include <string_view>

#include "index/labels/labels.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::cli {

// Whether a typed word asks for a label: "@x", "@@x", "~x", "[@x]".
bool IsLabelWord(std::string_view typedUtf8);

// `where` for a label: a line for each definition ("<path>:12: label [@领奖]"), then one for each
// place that leads to it ("<path>:30:6: jump GOTO in [@main]: GOTO @领奖"); "@领奖: not defined"
// when no file defines it, and the places that name it but lead nowhere.
void AppendLabelAnswer(std::string& out, const index::VarIndex& index, const index::LabelMap& labels,
                       std::string_view typedUtf8, platform::FileSystem& fs);

// `labels`: every label with the places that lead to it, then the places that lead nowhere; as
// text, or as one JSON object.
void PrintLabels(const index::VarIndex& index, bool json);

}  // namespace tolvane::cli
