// Whether 申请编号 can give a number now, asked before the editor asks what it is for, so that
// a refusal comes before anything is typed.
#pragma once

#include <optional>
#include <string>

#include "core/said.h"
#include "index/notes/notes.h"
#include "workspace.h"

namespace tolvane::lsp {

// The name a reservation in family `letter` would note now ("P7"), from the index and the notes
// as last read; nothing, with `error` (the English) and `refusal` as the reservation itself gives
// them, when it would be refused. The reservation looks again under the notes' lock: a number
// noted meanwhile moves it on, and a notes file that cannot be written refuses it then.
std::optional<std::string> ReserveAhead(const Tree& tree, char letter, Said* error, index::ReserveRefusal* refusal);

}  // namespace tolvane::lsp
