#include "index/build/lua_tables.h"

#include "index/build/build_parts.h"
#include "index/readers/lua/lua_reader.h"

namespace tolvane::index::build {

std::unique_ptr<lua::NameTables> GatherNameTables(const VarIndex& index, const IndexOptions& options,
                                                  const Letters& letters, platform::FileSystem& fs) {
    std::unique_ptr<lua::NameTables> tables;
    std::string buffer;
    // Twice: the fields a wrapper's calls use are known once every file gave its wrappers.
    for (const bool wrapperUses : {false, true}) {
        for (std::uint32_t f = 0; f < index.files.size(); ++f) {
            if (index.files[f].kind != FileKind::Lua) continue;
            if (options.cancel && options.cancel->load()) break;
            if (!tables) tables = std::make_unique<lua::NameTables>();
            if (wrapperUses && tables->wrappers.empty()) return tables;
            const std::string path = index.FilePath(f);
            try {
                Slot slot;
                const std::string* edited = EditorText(options, path);
                const std::string_view content =
                    ScriptContent(edited ? std::string_view(*edited) : fs.ReadInto(path, buffer), path, slot);
                GatherLuaNames(content, letters, *tables, wrapperUses);
            } catch (const std::exception&) {
                // Unreadable now: the scan reads it again and says why.
            }
        }
    }
    return tables;
}

}  // namespace tolvane::index::build
