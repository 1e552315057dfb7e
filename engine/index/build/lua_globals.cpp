/*
 * Walks the graph of Lua loads breadth first from the trigger file and marks each file it reaches.
 * Paths are compared by their PathKey, on both the stored and the written side. If the walk cannot
 * be complete, a broader rule is applied on top of its marks.
 */
#include "index/build/lua_globals.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace tolvane::index::build {

namespace {

bool StartsFolded(std::string_view path, std::string_view head) {
    return path.size() >= head.size() && platform::PathKey(path.substr(0, head.size())) == platform::PathKey(head);
}

bool EndsFolded(std::string_view path, std::string_view tail) {
    return path.size() >= tail.size() && platform::PathKey(path.substr(path.size() - tail.size())) == platform::PathKey(tail);
}

}  // namespace

void MarkLuaGlobals(VarIndex& index, const std::vector<std::vector<FoundLoad>>& loads) {
    std::unordered_map<std::string, std::uint32_t> lua;  // PathKey of relative -> file
    std::vector<std::uint32_t> todo;
    for (std::uint32_t f = 0; f < index.files.size(); ++f) {
        if (index.files[f].kind != FileKind::Lua) continue;
        lua.emplace(platform::PathKey(index.files[f].relative), f);
        if (EndsFolded(index.files[f].relative, "Mir200/Envir/Market_Def/QFunction-0.lua")) todo.push_back(f);
    }
    if (lua.empty()) return;
    // Stays true only while there is a starting file and no reached file has a computed load;
    // computed loads in files never reached do not count.
    bool known = !todo.empty();
    for (std::uint32_t f : todo) index.files[f].luaGlobal = true;
    auto find = [&](std::string written) -> std::optional<std::uint32_t> {
        for (char& c : written)
            if (c == '\\') c = '/';
        while (!written.empty() && (written.front() == '/' || written.front() == '.')) written.erase(0, 1);
        // Candidates in order of preference: "a.b" gives "a.b", "a.b.lua", then "a/b.lua", each
        // tried below Mir200 before Envir, and the first indexed one wins.
        std::vector<std::string> names{written};
        if (!EndsFolded(written, ".lua")) {
            names.push_back(written + ".lua");
            // require "a.b": the module a/b.lua.
            if (written.find('/') == std::string::npos && written.find('.') != std::string::npos) {
                std::string module = written;
                for (char& c : module)
                    if (c == '.') c = '/';
                names.push_back(module + ".lua");
            }
        }
        for (const std::string& name : names)
            for (std::string_view base : {"Mir200/", "Mir200/Envir/"}) {
                const auto it = lua.find(platform::PathKey(std::string(base) + platform::ScriptPathToFileName(name)));
                if (it != lua.end()) return it->second;
            }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < todo.size(); ++i) {
        if (todo[i] >= loads.size()) continue;
        for (const FoundLoad& load : loads[todo[i]]) {
            if (load.computed) {
                known = false;
                continue;
            }
            // A load of a file the server lacks fails when it runs: it makes nothing global.
            const auto f = find(load.path);
            // The mark doubles as the visited set, so files loading each other end the walk.
            // Nothing here clears it: a file already marked on entry is not followed unless it is
            // a starting file.
            if (!f || index.files[*f].luaGlobal) continue;
            index.files[*f].luaGlobal = true;
            todo.push_back(*f);
        }
    }
    if (known) return;
    // Only adds marks: a Market_Def file the walk reached stays global.
    for (IndexedFile& file : index.files)
        if (file.kind == FileKind::Lua && !StartsFolded(file.relative, "Mir200/Envir/Market_Def/")) file.luaGlobal = true;
}

}  // namespace tolvane::index::build
