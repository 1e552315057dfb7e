// What the language server answers, from a tree's index: where a name is defined, where it is
// used, what it is, the labels of a file and of the server, and the findings of each file.
#pragma once

#include <atomic>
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

// A place as the editor counts it: a file of the index, a line from 0, and the columns where
// it starts and ends.
struct Spot {
    std::uint32_t file = 0, line = 0, from = 0, to = 0;
};

// Thrown when the request being answered is cancelled (see Locator's `stop`).
struct Cancelled {};

// Turns places of the index (file, line, byte column from 1, length in bytes) into spots,
// reading each file's lines once, and spots into LSP locations.
// With `stop`, a long answer ends early: once `stop` is set, the next places throw Cancelled.
class Locator {
public:
    Locator(const Tree& tree, Encoding encoding, const std::atomic<bool>* stop = nullptr)
        : tree_(tree), encoding_(encoding), stop_(stop) {}
    // Length std::string::npos: the name that starts there.
    Spot At(std::uint32_t file, std::uint32_t line, std::uint32_t column, std::size_t length);
    // The same from a line as the index keeps it, `lead` blanks after the line's start: bytes
    // [start, end) of `kept`.
    Spot AtKept(std::uint32_t file, std::uint32_t line, std::uint32_t lead, std::string_view kept, std::size_t start,
                std::size_t end) const;
    nlohmann::json Location(const Spot& spot);
    static nlohmann::json Range(const Spot& spot);
    // Locations as JSON text: [{"uri":…,"range":…},…].
    std::string Locations(const std::vector<Spot>& spots);
    // A WorkspaceEdit as JSON text that writes `newTextUtf8` over every spot.
    std::string Edit(std::vector<Spot> spots, const std::string& newTextUtf8);

private:
    const std::string& UriOf(std::uint32_t file);
    const std::vector<std::string_view>& Lines(std::uint32_t file);
    const Tree& tree_;
    Encoding encoding_;
    void Tick() const;
    const std::atomic<bool>* stop_;
    mutable std::uint32_t ticks_ = 0;
    std::uint32_t file_ = 0xFFFFFFFFu;
    std::string content_;
    std::vector<std::string_view> lines_;
    std::uint32_t uriFile_ = 0xFFFFFFFFu;
    std::string uri_;
};

// Where each reference of a variable stands, in file order.
std::vector<Spot> VariableSpots(const Tree& tree, Locator& at, std::uint32_t variable);
// The spot of the subject at a place, for a rename to show (the name under the cursor).
std::optional<Spot> SubjectSpot(const Tree& tree, const Subject& subject, std::uint32_t file, std::uint32_t line,
                                std::size_t offset, Encoding encoding);

// The name of a label where it is defined, without brackets and marks ("领奖" of "[@领奖]").
Spot LabelNameSpot(Locator& at, const Tree& tree, std::uint32_t label);

// The lines of script bytes as the index counts them.
std::vector<std::string_view> ScriptLines(std::string_view content);

// Where a subject is defined, and where it is used (JSON text: an array of locations, or null).
// With `stop` they may throw Cancelled.
std::string Definition(const Tree& tree, const Subject& subject, Encoding encoding,
                       const std::atomic<bool>* stop = nullptr);
std::string References(const Tree& tree, const Subject& subject, bool withDefinitions, Encoding encoding,
                       const std::atomic<bool>* stop = nullptr);
// Markdown, or null for nothing to say.
nlohmann::json Hover(const Tree& tree, const index::Profiles& profiles, const Subject& subject, bool english);
nlohmann::json DocumentSymbols(const Tree& tree, std::uint32_t file, Encoding encoding);
void AddWorkspaceSymbols(const Tree& tree, std::string_view queryUtf8, Encoding encoding, nlohmann::json& out,
                         std::size_t most);

// The findings of each file (places in VarIndex::findings), for the files that have any.
std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> FindingsByFile(const Tree& tree);
// A number that changes when the findings change (what a file's diagnostics say).
std::size_t FindingsSignature(const Tree& tree, const std::vector<std::uint32_t>& findings);
// The diagnostics of findings, in the user's words.
nlohmann::json Diagnostics(const Tree& tree, const std::vector<std::uint32_t>& findings, bool english);

// A diagnostic for a document the editor decoded in another encoding than the file's: its
// text holds U+FFFD where the file on disk (`disk`, its bytes) reads cleanly as GBK, and a
// save would write the replacement characters over the file's Chinese. Null when there is none.
nlohmann::json WrongEncoding(std::string_view documentUtf8, std::string_view disk, bool english, Encoding encoding);

}  // namespace tolvane::lsp
