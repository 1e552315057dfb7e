// where: every place of the names asked for.
#include "verbs.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/fast_decode.h"
#include "index/labels/labels.h"
#include "label_commands.h"
#include "platform/platform.h"
#include "shown.h"

namespace tolvane::cli {

using namespace tolvane::index;

// Works in two passes: first the words are checked and sorted into variables and labels, then the
// index is built and each name answered in the order typed. Returns 2 when a word was refused, 1
// when the profile or the index could not be had.
int RunWhere(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    // Each word is answered on its own: a bad one is told, and the others still answered.
    struct Word {
        // The name after NameAsPasted, in UTF-8; lookups and answers both use it.
        std::string typed;
        std::optional<ParsedName> variable;  // else a label
    };
    std::vector<Word> names;
    bool bad = false;
    auto refuse = [&](const std::string& why) {
        Error(why);
        bad = true;
    };
    for (const std::string& word : o.words) {
        // A name copied with what the script wrote around it: "<$STR(P0)>".
        const std::string typed(NameAsPasted(platform::UserTextToUtf8(word)));
        if (IsLabelWord(typed)) {
            // Only the form is checked here, on script bytes; whether the label exists is answered
            // later. Text the script encoding cannot hold is tried as typed.
            if (LabelMap::Parse(platform::EncodeScriptText(typed).value_or(typed))) names.push_back({typed, std::nullopt});
            else refuse("'" + typed + "' is not a label name");
            continue;
        }
        auto parsed = ParseVariableName(typed);
        if (!parsed) {
            refuse("'" + typed + "' is not a variable or label name");
            continue;
        }
        // A letter no engine numbers is a typing slip, not a free variable.
        bool any = parsed->kind != FamilyKind::Numbered;
        // Asks every profile, not just the chosen one, so that a family only another engine has
        // still gets an answer below.
        for (const Profile& p : ix.profiles.All()) any = any || p.RangeOf(FamilyLetter(parsed->family)) != nullptr;
        if (!any) refuse("'" + typed + "' is not a variable of any engine: none has " + parsed->family + " variables");
        else names.push_back({typed, *parsed});
    }
    // With bad set, the reasons are already on stderr, so the usage is not printed on top.
    if (names.empty()) return bad ? 2 : Usage("where needs at least one name");
    auto numbers = [](const Profile& p, const ParsedName& n) { return p.RangeOf(FamilyLetter(n.family)) != nullptr; };
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    platform::FileSystem fs;
    // Paths by file number, so that a file with many references is resolved once.
    std::unordered_map<std::uint32_t, std::string> paths;
    Out out;
    // Built at the first label and shared by the rest; a query of variables alone never pays for
    // it.
    std::optional<LabelMap> labels;
    for (const auto& [typed, variable] : names) {
        if (!variable) {
            if (!labels) labels.emplace(index);
            AppendLabelAnswer(out.buf(), index, *labels, typed, fs);
            out.Maybe();
            continue;
        }
        const ParsedName& parsed = *variable;
        const Variable* v = index.Find(typed);
        const Notes::Entry* note = ix.notes.Find(typed);
        if (!v) {
            // An unused name of a family the chosen engine lacks is told apart from one that is
            // merely free.
            const bool ofEngine = parsed.kind != FamilyKind::Numbered || numbers(*ix.profile, parsed);
            out.buf() += ForTerminal(typed) + ": not used" +
                         (ofEngine ? "" : " (the " + ix.profile->name + " engine has no " + parsed.family + " variables)") +
                         (note ? "; reserved: " + ForTerminal(note->text) : std::string()) + "\n";
            continue;
        }
        if (note) out.buf() += ForTerminal(typed) + ": note: " + ForTerminal(note->text) + "\n";
        for (std::uint32_t r : v->refs) {
            const Reference& ref = index.refs[r];
            const std::uint32_t file = index.FileOf(r);
            auto it = paths.find(file);
            if (it == paths.end()) it = paths.emplace(file, ShownPath(fs, index, file)).first;
            const std::string_view label = index.LabelNameAt(file, ref.line);
            // The line break is added after ForTerminal, which would turn it into "?".
            out.buf() += ForTerminal(it->second + ":" + std::to_string(ref.line) + ":" + std::to_string(ref.column) +
                                     ": " + std::string(RoleName(ref.role)) + (ref.startsRun ? " (starts a run)" : "") + " " +
                                     Decoded(index.commands[ref.command]) +
                                     (label.empty() ? "" : " in " + Decoded(label)) + ": " + index.DecodedText(ref.text)) +
                         "\n";
            out.Maybe();
        }
    }
    // Flush hands the rest to Print's buffer and FlushOutput writes that. Both come before Finish,
    // so the answers are out before its reasons reach stderr; the destructor of out would run too
    // late.
    out.Flush();
    FlushOutput();
    // An incomplete index can turn the status into 1 even where a refused word asked for 2.
    return Finish(index, bad ? 2 : 0);
}

}  // namespace tolvane::cli
