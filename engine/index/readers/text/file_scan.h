// The reader of the text scripts: one file's sections, blocks, labels, includes and every
// variable reference, from the file's bytes alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/readers/reader.h"

namespace tolvane::index {

// Finds everything the index needs in one file's content. Lines that something refers to go
// into `texts` when given (the ids in `out` are then the store's), else into `out` itself.
// False when `cancel` was set meanwhile: the scan stopped part of the way.
bool ScanScript(std::string_view content, const Letters& letters, FileScan& out,
                TextStore::Writer* texts = nullptr, const std::atomic<bool>* cancel = nullptr);

// The same for the NPC list (Mir200\Envir\MerChant.txt): one NPC a line, columns script,
// map, x, y, name, … The name column may hold a variable, whose value the NPC shows: a read.
// The map column is a map whatever its shape (n3, D002).
bool ScanNpcList(std::string_view content, const Letters& letters, FileScan& out,
                 TextStore::Writer* texts = nullptr, const std::atomic<bool>* cancel = nullptr);

// A GBK-aware copy with a-z upper-cased (the second byte of a double-byte character stays).
std::string UpperScript(std::string_view bytes);

}  // namespace tolvane::index
