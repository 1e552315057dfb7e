// A re-index that patches the index made before: told which files changed (by the folder
// watcher's paths, or by the stamps a walk found changed), it reads those alone and splices
// their references, labels and includes into copies of the index before, working out from the
// difference what depends on every file. Nothing where the result might not be what a full
// index gives; the caller then goes through every file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/readers/reader.h"
#include "index/var_index.h"

namespace tolvane::index::build {

// Whether `prev` was made to be re-indexed, in full, of this server with this engine, and its
// store of lines has room left.
bool PatchFits(const VarIndex& prev, const std::string& serverRoot, const Profile& profile);
// After the system named `paths` (native): the files it named whose stamps changed.
std::optional<VarIndex> PatchNotified(const VarIndex& prev, const IndexOptions& options, const Profile& profile,
                                      const Letters& letters, const std::vector<std::string>& paths);
// The files `changed` (by their place in prev's list) read again.
std::optional<VarIndex> PatchFiles(const VarIndex& prev, const IndexOptions& options, const Profile& profile,
                                   const Letters& letters, const std::vector<std::uint32_t>& changed);

}  // namespace tolvane::index::build
