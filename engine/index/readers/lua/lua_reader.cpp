#include "index/readers/lua/lua_reader.h"

#include "index/readers/lua/scanner.h"

namespace tolvane::index {

bool ReadLua(std::string_view content, const Letters& letters, FileScan& out, TextStore::Writer* texts,
             const std::atomic<bool>* cancel) {
    lua::Scanner reader(content, letters, out, texts);
    return reader.Run(cancel);
}

void GatherLuaNames(std::string_view content, const Letters& letters, lua::NameTables& into, GatherStep step,
                    std::string_view path, const lua::NameTables* known) {
    Letters with = letters;
    with.nameTables = step == GatherStep::Tables ? nullptr : known ? known : &into;
    FileScan scratch;
    lua::Scanner reader(content, with, scratch, nullptr, &into, step == GatherStep::Wrappers, path);
    reader.Run(nullptr);
}

}  // namespace tolvane::index
