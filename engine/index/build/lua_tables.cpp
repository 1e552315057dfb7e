#include "index/build/lua_tables.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "index/build/build_parts.h"
#include "index/readers/lua/lua_reader.h"

namespace tolvane::index::build {

namespace {

// Gives file `f` to `into`: with `known`, the fields its wrappers' calls use.
void Gather(const VarIndex& index, std::uint32_t f, const IndexOptions& options, const Letters& letters,
            platform::FileSystem& fs, lua::NameTables& into, const lua::NameTables* known, std::string& buffer) {
    const std::string path = index.FilePath(f);
    try {
        Slot slot;
        const std::string* edited = EditorText(options, path);
        const std::string_view content = ScriptContent(edited ? std::string_view(*edited) : fs.ReadInto(path, buffer), path, slot, FileKind::Lua);
        GatherLuaNames(content, letters, into, known);
    } catch (const std::exception&) {
        // Unreadable now: the scan reads it again and says why.
    }
}

// Gives each of `files` (ids of index.files) to its own tables, on a thread per core: what a
// file gives depends on it alone (and on `known`).
void GatherEach(const VarIndex& index, const std::vector<std::uint32_t>& files, const IndexOptions& options,
                const Letters& letters, std::vector<std::shared_ptr<lua::NameTables>>& into, const lua::NameTables* known) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        platform::FileSystem fs;
        std::string buffer;
        for (std::size_t k; (k = next++) < files.size();) {
            if (options.cancel && options.cancel->load()) return;
            Gather(index, files[k], options, letters, fs, *into[files[k]], known, buffer);
        }
    };
    const std::size_t threads = std::min<std::size_t>(files.size() / 4, std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1);
    std::vector<std::thread> others;
    try {
        for (std::size_t t = 0; t < threads; ++t) others.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work.
    }
    work();
    for (std::thread& t : others) t.join();
}

void MergeAll(LuaNames& names) {
    for (const auto& file : names.files)
        if (file) names.server.Merge(*file);
}

}  // namespace

std::shared_ptr<const LuaNames> GatherNameTables(const VarIndex& index, const IndexOptions& options, const Letters& letters,
                                                 platform::FileSystem&) {
    std::vector<std::shared_ptr<lua::NameTables>> files(index.files.size());
    std::vector<std::uint32_t> lua;
    for (std::uint32_t f = 0; f < index.files.size(); ++f) {
        if (index.files[f].kind != FileKind::Lua) continue;
        files[f] = std::make_shared<lua::NameTables>();
        lua.push_back(f);
    }
    if (lua.empty()) return nullptr;
    GatherEach(index, lua, options, letters, files, nullptr);
    // Again, once every file gave its wrappers: the fields their calls use.
    lua::NameTables first;
    for (const auto& file : files)
        if (file) first.wrappers.Merge(file->wrappers);
    if (!first.wrappers.empty()) GatherEach(index, lua, options, letters, files, &first);
    auto names = std::make_shared<LuaNames>();
    names->files.assign(files.begin(), files.end());
    MergeAll(*names);
    return names;
}

std::shared_ptr<const LuaNames> RegatherNameTables(const VarIndex& prev, const IndexOptions& options, const Letters& letters,
                                                   platform::FileSystem& fs, const std::vector<std::uint32_t>& changed,
                                                   std::vector<std::uint32_t>& alsoRead) {
    const LuaNames& before = *prev.luaNames;
    auto names = std::make_shared<LuaNames>();
    names->files = before.files;
    names->files.resize(prev.files.size());
    std::string buffer;
    lua::NameTables::Changes changes;
    std::vector<bool> isChanged(prev.files.size());
    for (const std::uint32_t f : changed) {
        if (prev.files[f].kind != FileKind::Lua) continue;
        isChanged[f] = true;
        auto now = std::make_shared<lua::NameTables>();
        Gather(prev, f, options, letters, fs, *now, nullptr, buffer);
        const lua::NameTables* was = before.files[f].get();
        static const lua::NameTables kNothing;
        if (!(now->wrappers == (was ? was->wrappers : kNothing.wrappers))) return nullptr;
        // The wrappers are the same: the server's as they were tell what the calls of them use.
        if (!before.server.wrappers.empty()) Gather(prev, f, options, letters, fs, *now, &before.server, buffer);
        lua::NameTables::Differences(was ? *was : kNothing, *now, changes);
        names->files[f] = std::move(now);
    }
    if (!changes.empty())
        for (std::uint32_t f = 0; f < names->files.size(); ++f)
            if (!isChanged[f] && names->files[f] && names->files[f]->Touches(changes)) alsoRead.push_back(f);
    MergeAll(*names);
    return names;
}

}  // namespace tolvane::index::build
