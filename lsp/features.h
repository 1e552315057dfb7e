// What the language server answers, from a tree's index: where a name is defined, where it is
// used, what it is, the labels of a file and of the server, and the findings of each file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "positions.h"
#include "workspace.h"

namespace tolvane::lsp {

// What stands at a place of a file.
struct Subject {
    enum class Kind { None, Variable, Label, LabelName, CalledFile } kind = Kind::None;
    std::uint32_t variable = 0;  // Variable: into VarIndex::variables
    std::uint32_t label = 0;     // Label: into VarIndex::labels (a definition, or where a place leads)
    std::string target;          // LabelName: a target that leads to no label, as written (script bytes)
    std::uint32_t file = 0;      // CalledFile: the file a #CALL names
};

// The subject at byte `offset` of line `line` (1-based) of file `file`, whose content is
// `content` (script bytes, as the index read it).
Subject SubjectAt(const Tree& tree, std::uint32_t file, std::string_view content, std::uint32_t line, std::size_t offset);

// Turns places of the index (file, line, byte column from 1, length in bytes) into LSP
// locations, reading each file's lines once.
class Locator {
public:
    Locator(const Tree& tree, Encoding encoding) : tree_(tree), encoding_(encoding) {}
    nlohmann::json Location(std::uint32_t file, std::uint32_t line, std::uint32_t column, std::size_t length);
    nlohmann::json Range(std::uint32_t file, std::uint32_t line, std::uint32_t column, std::size_t length);

private:
    const std::vector<std::string_view>& Lines(std::uint32_t file);
    const Tree& tree_;
    Encoding encoding_;
    std::uint32_t file_ = 0xFFFFFFFFu;
    std::string content_;
    std::vector<std::string_view> lines_;
};

// The lines of script bytes as the index counts them.
std::vector<std::string_view> ScriptLines(std::string_view content);

nlohmann::json Definition(const Tree& tree, const Subject& subject, Encoding encoding);
nlohmann::json References(const Tree& tree, const Subject& subject, bool withDefinitions, Encoding encoding);
// Markdown, or null for nothing to say.
nlohmann::json Hover(const Tree& tree, const index::Profiles& profiles, const Subject& subject, bool english);
nlohmann::json DocumentSymbols(const Tree& tree, std::uint32_t file, Encoding encoding);
void AddWorkspaceSymbols(const Tree& tree, std::string_view queryUtf8, Encoding encoding, nlohmann::json& out,
                         std::size_t most);

// Each file's diagnostics (file -> [Diagnostic]), the findings of check in the user's words.
std::vector<std::pair<std::uint32_t, nlohmann::json>> Diagnostics(const Tree& tree, bool english, Encoding encoding);

// A diagnostic for a document the editor decoded in another encoding than the file's: its
// text holds U+FFFD where the file on disk (`disk`, its bytes) reads cleanly as GBK, and a
// save would write the replacement characters over the file's Chinese. Null when there is none.
nlohmann::json WrongEncoding(std::string_view documentUtf8, std::string_view disk, bool english, Encoding encoding);

}  // namespace tolvane::lsp
