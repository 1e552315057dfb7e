// Renaming a variable or a label everywhere the server uses it: a numbered variable to a free
// number of its family, a named one to an unused name, a label with every place that leads to
// it. The answer is an edit for the editor to apply; nothing is written here, and the team's
// notes are left as they are.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/features.h"

namespace tolvane::lsp {

// Why the subject cannot be renamed (in the user's words), or nothing when it can.
std::optional<std::string> RenameRefusal(const Tree& tree, const Subject& subject, bool english);

// The WorkspaceEdit that renames the subject to `newNameUtf8`, or why it cannot. With `stop` it
// may throw Cancelled.
struct RenameResult {
    std::string edit;     // JSON text
    std::string refusal;  // "" when `edit` holds the edit
};
RenameResult Rename(const Tree& tree, const Subject& subject, const std::string& newNameUtf8, Encoding encoding, bool english,
                    const std::atomic<bool>* stop = nullptr);

}  // namespace tolvane::lsp
