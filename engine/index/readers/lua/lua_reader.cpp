#include "index/readers/lua/lua_reader.h"

#include "index/readers/lua/scanner.h"

namespace tolvane::index {

bool ReadLua(std::string_view content, const Letters& letters, FileScan& out, TextStore::Writer* texts,
             const std::atomic<bool>* cancel) {
    lua::Scanner reader(content, letters, out, texts);
    return reader.Run(cancel);
}

void GatherLuaNames(std::string_view content, const Letters& letters, lua::NameTables& into, bool wrapperUses) {
    // The first look gathers the tables, the wrappers and the fields direct calls use; the
    // second, with those, the fields that calls of wrappers use.
    Letters with = letters;
    with.nameTables = wrapperUses ? &into : nullptr;
    FileScan scratch;
    lua::Scanner reader(content, with, scratch, nullptr, &into);
    reader.Run(nullptr);
}

}  // namespace tolvane::index
