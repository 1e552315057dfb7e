#include "index/build/lua_tables.h"

#include "index/build/build_parts.h"
#include "index/readers/lua/lua_reader.h"

namespace tolvane::index::build {

std::unique_ptr<lua::NameTables> GatherNameTables(const VarIndex& index, const IndexOptions& options,
                                                  const Letters& letters, platform::FileSystem& fs) {
    std::unique_ptr<lua::NameTables> tables;
    std::string buffer;
    // In steps, each once every file gave the one before (GatherStep): a wrapper's calls are
    // known once every file gave its wrappers, a wrapper of a wrapper's once every file gave those.
    for (const GatherStep step : {GatherStep::Tables, GatherStep::Wrappers, GatherStep::DeepUses}) {
        if (step == GatherStep::Wrappers && tables && tables->wrappers.empty()) break;
        if (step == GatherStep::DeepUses) {
            if (!tables || tables->deeper.empty()) break;
            tables->wrappers.Merge(std::move(tables->deeper));
        }
        for (std::uint32_t f = 0; f < index.files.size(); ++f) {
            if (index.files[f].kind != FileKind::Lua) continue;
            if (options.cancel && options.cancel->load()) break;
            if (!tables) tables = std::make_unique<lua::NameTables>();
            const std::string path = index.FilePath(f);
            try {
                Slot slot;
                const std::string* edited = EditorText(options, path);
                const std::string_view content =
                    ScriptContent(edited ? std::string_view(*edited) : fs.ReadInto(path, buffer), path, slot);
                GatherLuaNames(content, letters, *tables, step, index.files[f].relative);
            } catch (const std::exception&) {
                // Unreadable now: the scan reads it again and says why.
            }
        }
    }
    if (tables) tables->Finish();
    return tables;
}

}  // namespace tolvane::index::build
