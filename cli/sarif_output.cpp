#include "sarif_output.h"

#include <iterator>

#include <nlohmann/json.hpp>

#include "core/messages.h"
#include "core/percent.h"
#include "lsp/uri.h"
#include "platform/platform.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "0"
#endif

namespace tolvane::cli {

namespace {

using index::FindingKind;
using Json = nlohmann::ordered_json;

constexpr const char* kBaseId = "SRCROOT";

struct Rule {
    FindingKind kind;
    const char* name;   // PascalCase, as SARIF names rules
    const char* level;  // "error", "warning", "note"
    const char* brief;
    const char* full;
};

// In the order of FindingKind, so that a kind's number is its rule's index.
constexpr Rule kRules[] = {
    {FindingKind::NeverWritten, "NeverWritten", "warning", "A variable is read but never written.",
     "A variable that the scripts read but no script writes: it always holds its starting value. Not said of "
     "the variables the server saves or fills (G, A, U, T, J, Z), nor of a family a computed name or a run may "
     "write."},
    {FindingKind::NeverRead, "NeverRead", "warning", "A variable is written but never read.",
     "A variable that the scripts write but no script reads: the write is lost, or what reads it lies outside "
     "the scripts. Not said of variables the NPC list or an object prefix reads, nor of a family a computed "
     "name may read."},
    {FindingKind::OutOfRange, "OutOfRange", "error", "A variable or item trigger is outside the engine's range.",
     "A numbered variable outside the range its family has on the server's engine, or an item trigger above "
     "the engine's range: the engine does not keep it. Where the engine's range is not confirmed, the finding "
     "says it may be outside."},
    {FindingKind::ComputedName, "ComputedName", "note", "A variable's number is computed at run time.",
     "A variable whose number is made at run time (A<$STR(S$x)>): which variables of its family are free "
     "cannot be told, so the free numbers of that family are uncertain."},
    {FindingKind::DuplicateLabel, "DuplicateLabel", "warning", "A label is defined again.",
     "A label defined again with the same marks in the same { } block, or both outside blocks: only the first "
     "runs."},
    {FindingKind::MissingInclude, "MissingInclude", "error", "A #CALL or #INCLUDE names a file that does not exist.",
     "A #CALL or #INCLUDE whose file is not in the server folder: the server finds nothing there."},
    {FindingKind::Unreadable, "FileNotRead", "error", "A file or folder could not be read.",
     "A file or folder that could not be read, or was read only in part (a NUL byte, UTF-16 text, a link "
     "leading out of the server folder): what it holds is not indexed, and the findings may be incomplete."},
    {FindingKind::MissingLabel, "MissingLabel", "warning", "A jump, link or #CALL leads to no label.",
     "A jump, link, button or #CALL whose label is nowhere it can reach: its { } block, its file, the files "
     "#CALL joins to it and the files up its chain of callers. Said once per file and target, at its first "
     "place. Targets the server handles itself are not said."},
    {FindingKind::UnreachedLabel, "UnreachedLabel", "warning", "No jump, link or #CALL leads to a label.",
     "A label that no place leads to and that the server does not enter itself (such as [@main], item "
     "triggers and other event labels, and the labels of the server's own files)."},
    {FindingKind::ComputedLabel, "ComputedLabel", "warning", "A jump leads to a label made at run time.",
     "A jump to a label whose name is made at run time (GOTO @task<$STR(N1)>): the labels it may reach are "
     "not said to be unreached. Said once per file."},
    {FindingKind::FamilyOverwritten, "FamilyOverwritten", "warning", "A loop writes every number of a family.",
     "A loop that writes every variable of a family's range on the server's engine (for i = 0, 254 do "
     "setplaydef(actor, \"U\" .. i, 0) end): whatever number a new feature takes in it, the loop overwrites."},
};
static_assert(std::size(kRules) == static_cast<std::size_t>(FindingKind::FamilyOverwritten) + 1);
static_assert([] {
    for (std::size_t i = 0; i < std::size(kRules); ++i)
        if (static_cast<std::size_t>(kRules[i].kind) != i) return false;
    return true;
}());

const Rule& RuleOf(FindingKind kind) { return kRules[static_cast<std::size_t>(kind)]; }

// A path below the server folder (as the index has it, '/' between its parts) as a relative
// URI reference: every byte of the name on disk but the unreserved ones and '/'
// percent-encoded (a ':' too, which would make the first part look like a scheme).
std::string RelativeUri(std::string_view relative) { return PercentEncoded(platform::UriBytesOfPath(relative), "/"); }

Json Rules() {
    Json rules = Json::array();
    for (const Rule& r : kRules) {
        const std::string id(index::FindingName(r.kind));
        rules.push_back({{"id", id},
                         {"name", r.name},
                         {"shortDescription", {{"text", r.brief}}},
                         {"fullDescription", {{"text", r.full}}},
                         {"defaultConfiguration", {{"level", r.level}}},
                         {"help", {{"text", std::string(r.full) + " Run tolvane-cli check --only " + id +
                                                " DIR to list these findings."}}}});
    }
    return rules;
}

}  // namespace

std::string SarifFingerprint(const FindingKey& key, std::uint32_t occurrence) {
    // FNV-1a, 64 bits, over the parts' UTF-8, each followed by a NUL byte: the same on every
    // system.
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto step = [&h](unsigned char byte) {
        h ^= byte;
        h *= 0x100000001B3ull;
    };
    auto mix = [&step](std::string_view bytes) {
        for (char c : bytes) step(static_cast<unsigned char>(c));
        step(0);
    };
    mix(key.kind);
    mix(key.file);
    mix(key.name);
    mix(std::to_string(occurrence));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
    return out;
}

std::string SarifLog(const index::VarIndex& index, const std::string& serverFolder,
                     const std::vector<SarifFinding>& findings, const std::optional<SarifBaseline>& baseline) {
    std::string folderUri = lsp::UriOfPath(serverFolder);
    if (folderUri.empty() || folderUri.back() != '/') folderUri += '/';

    Json results = Json::array();
    for (const SarifFinding& s : findings) {
        const index::Finding& f = *s.finding;
        Json artifact = {{"uri", RelativeUri(index.PathOf(f)) + (f.file ? "" : "/")}, {"uriBaseId", kBaseId}};
        Json physical = {{"artifactLocation", std::move(artifact)}};
        if (f.line > 0) {
            Json region = {{"startLine", f.line}};
            if (s.column) region["startColumn"] = *s.column;
            physical["region"] = std::move(region);
        }
        Json result = {{"ruleId", s.key.kind},
                       {"ruleIndex", static_cast<int>(f.kind)},
                       {"level", RuleOf(f.kind).level},
                       {"message", {{"text", WithFullStop(index::FindingSentence(f, index.engine))}}},
                       {"locations", Json::array({{{"physicalLocation", std::move(physical)}}})},
                       {"partialFingerprints", {{"tolvane/v1", SarifFingerprint(s.key, s.occurrence)}}}};
        if (baseline) result["baselineState"] = "new";
        results.push_back(std::move(result));
    }

    Json run = {
        {"tool",
         {{"driver",
           {{"name", "tolvane"},
            {"version", TOLVANE_VERSION},
            {"semanticVersion", TOLVANE_VERSION},
            {"rules", Rules()}}}}},
        {"originalUriBaseIds",
         {{kBaseId, {{"uri", folderUri}, {"description", {{"text", "The server folder, the one that holds Mir200."}}}}}}},
        {"columnKind", "unicodeCodePoints"},
        {"results", std::move(results)},
    };
    if (baseline)
        run["properties"] = {
            {"baseline", {{"accepted", baseline->accepted}, {"new", baseline->fresh}, {"fixed", baseline->fixed}}}};
    const Json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                      {"version", "2.1.0"},
                      {"runs", Json::array({std::move(run)})}};
    // Every text in it is UTF-8 already; a byte that is not would be replaced, never thrown on.
    return log.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tolvane::cli
