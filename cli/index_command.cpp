// index: every variable the scripts use, as text, CSV or JSON.
#include "verbs.h"

#include "core/csv.h"
#include "core/fast_decode.h"
#include "engine_command.h"
#include "index_json.h"
#include "json.h"
#include "platform/platform.h"
#include "shown.h"

namespace tolvane::cli {

namespace {

// "Lua: 598 files read (214 of them data rows); left out: 2 descriptions of the engine's functions"
std::string LuaFilesLine(const VarIndex::LuaFiles& lua) {
    // Only a count of exactly 1 takes the singular, so zero reads "0 files read".
    auto many = [](std::size_t n, std::string_view one, std::string_view more) {
        return std::to_string(n) + " " + std::string(n == 1 ? one : more);
    };
    std::string line = "Lua: " + many(lua.read, "file read", "files read");
    // `within` tells what some of the files read were, and goes in parentheses; `out` tells what
    // was not read, and follows the semicolon. Zero counts are skipped and an empty list drops its
    // whole part: 598 read, 214 of data rows and 2 descriptions give "Lua: 598 files read (214
    // files of data rows); left out: 2 descriptions of the engine's functions".
    std::vector<std::string> within, out;
    if (lua.dataRows) within.push_back(many(lua.dataRows, "file of data rows", "files of data rows"));
    if (lua.unloadable) within.push_back(std::to_string(lua.unloadable) + " the engine cannot load");
    if (lua.descriptions)
        out.push_back(many(lua.descriptions, "description of the engine's functions", "descriptions of the engine's functions"));
    if (lua.compiled) out.push_back(many(lua.compiled, "compiled file", "compiled files"));
    if (lua.lists) out.push_back(many(lua.lists, "LuaFuncList.txt (a list of functions, no script)", "LuaFuncList.txt (lists of functions, no scripts)"));
    auto joined = [](const std::vector<std::string>& parts) {
        std::string s;
        for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
        return s;
    };
    if (!within.empty()) line += " (" + joined(within) + ")";
    if (!out.empty()) line += "; left out: " + joined(out);
    return line;
}

}  // namespace

using namespace tolvane::index;

// CSV is tested first and returns on its own; JSON and plain text share the ending below. The
// parser refuses --csv together with --json, so the order of the tests hides no option.
int RunIndex(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    Out out;
    if (o.csv) {
        // One row a variable: its counts, where it is first written (else first used), its note.
        platform::FileSystem fs;
        // A reference to the writer's own buffer: Maybe prints and empties it once it is large,
        // and appending through `b` goes on as before.
        std::string& b = out.buf();
        b += kCsvStart;
        AppendCsvRow(b, {"name", "family", "reads", "writes", "refs", "file", "line", "note"});
        for (const Variable& v : index.variables) {
            std::uint32_t first = v.refs.front();
            // The references are in file order, so this finds the first write by place in the
            // scripts, not the one that runs first. A variable that is never written keeps its
            // first reference.
            for (std::uint32_t r : v.refs)
                if (Writes(index.refs[r].role)) {
                    first = r;
                    break;
                }
            const Notes::Entry* note = ix.notes.Find(Decoded(v.name));
            AppendCsvRow(b, {Decoded(v.name), v.family, std::to_string(v.reads), std::to_string(v.writes),
                             std::to_string(v.refs.size()), platform::DecodeFileName(index.files[index.FileOf(first)].relative),
                             std::to_string(index.refs[first].line), note ? note->text : std::string()});
            out.Maybe();
        }
        // Noted names without a variable in the index get a row too, with zero counts and no
        // place, so that reserved numbers show up in the table.
        for (const Notes::Entry& e : ix.notes.Entries()) {
            // A name starting with '[' is a trigger's note, not a variable's. It is never looked
            // up, so it gets its row here even when a script has that trigger.
            if (e.name.front() != '[' && index.Find(e.name)) continue;
            const auto parsed = ParseVariableName(e.name);
            AppendCsvRow(b, {e.name, parsed ? parsed->family : std::string("StdModeFunc"), "0", "0", "0", "", "", e.text});
        }
        out.Flush();
        FlushOutput();
        return Finish(index, 0);
    }
    if (o.json) {
        // Each file name is escaped once and then found by its place in index.files. The pieces
        // must be added in that same order, as references and triggers pick them by file number.
        Pieces files;
        for (const IndexedFile& f : index.files) {
            std::string s;
            AppendJsonString(s, platform::DecodeFileName(f.relative));
            files.Add(s);
        }
        std::string& b = out.buf();
        b += "{\"complete\":";
        b += index.complete ? "true" : "false";
        AppendEngine(b, *ix.profile);
        b += ",\"files\":" + std::to_string(index.files.size());
        // The "lua" object is left out when there is nothing to count, so a reader of the JSON
        // must accept its absence.
        if (const VarIndex::LuaFiles& lua = index.lua; lua.Any())
            b += ",\"lua\":{\"read\":" + std::to_string(lua.read) + ",\"dataRows\":" + std::to_string(lua.dataRows) +
                 ",\"unloadable\":" + std::to_string(lua.unloadable) + ",\"descriptions\":" + std::to_string(lua.descriptions) +
                 ",\"compiled\":" + std::to_string(lua.compiled) + ",\"lists\":" + std::to_string(lua.lists) + "}";
        b += ",\"variables\":[";
        Pieces commands;  // ",\"command\":...,\"text\":", once per word
        for (const std::string& c : index.commands) {
            std::string s = ",\"command\":";
            AppendJsonString(s, Decoded(c));
            // The piece ends with the key of the next value, because a reference's line of text is
            // written directly after its command.
            commands.Add(s + ",\"text\":");
        }
        // Each variable's note; noted names no script uses follow the used ones.
        std::vector<const std::string*> noteOf(index.variables.size(), nullptr);
        std::vector<const Notes::Entry*> unused;
        for (const Notes::Entry& e : ix.notes.Entries()) {
            const Variable* v = e.name.front() == '[' ? nullptr : index.Find(e.name);
            if (v) noteOf[static_cast<std::size_t>(v - index.variables.data())] = &e.text;
            else unused.push_back(&e);
        }
        // WriteVariablesJson prints directly and not through `out`. Without this flush the opening
        // of the object would come out after the variables.
        out.Flush();
        Pieces labels;
        for (const std::uint32_t name : index.labelNames) {
            std::string piece = ",\"label\":";
            AppendJsonString(piece, Decoded(index.Text(name)));
            labels.Add(piece);
        }
        // Must run before the labels are released below, since it is made from them. An entry is
        // the label name's place plus one, so 0 is left to mean that no label is open at the
        // reference.
        const std::vector<std::uint16_t> labelOf = LabelOfEachReference(index);
        // What the references' labels were found from makes room for the JSON, unless some are
        // still to be searched.
        if (index.labelNames.size() < kSearchLabel - 1) {
            // Swapping with an empty temporary gives the memory back at once, where clear would
            // keep the capacity. It goes through `ix` because `index` is a const reference to the
            // same object.
            decltype(ix.index.labels)().swap(ix.index.labels);
            ix.index.fileFirstLabel.clear();
        }
        // Writes the array's elements only: the bracket was opened above and stays open for the
        // noted names that follow.
        WriteVariablesJson(index, {files, commands, labels, labelOf, noteOf});
        for (const Notes::Entry* e : unused) {
            // The comma is left out only for the very first element of the array, which is a noted
            // name just when the index has no variables.
            b += index.variables.empty() && e == unused.front() ? "{\"name\":" : ",{\"name\":";
            AppendJsonString(b, e->name);
            const auto parsed = ParseVariableName(e->name);
            b += ",\"family\":";
            AppendJsonString(b, parsed ? parsed->family : std::string("StdModeFunc"));
            b += ",\"reads\":0,\"writes\":0,\"note\":";
            AppendJsonString(b, e->text);
            b += ",\"refs\":[]}";
        }
        b += "],\"triggers\":[";
        for (std::size_t i = 0; i < index.triggers.size(); ++i) {
            const Trigger& t = index.triggers[i];
            if (i) b += ',';
            b += "{\"number\":" + std::to_string(t.number) + ",\"file\":" + std::string(files[t.file]) +
                 ",\"line\":" + std::to_string(t.line) + ",\"text\":";
            // The stored line is cut to 200 characters, as in the references.
            AppendJsonText(b, index, t.text);
            b += '}';
            out.Maybe();
        }
        b += "],\"findings\":[";
        for (std::size_t i = 0; i < index.findings.size(); ++i) {
            const Finding& f = index.findings[i];
            if (i) b += ',';
            b += "{\"kind\":\"" + std::string(FindingName(f.kind)) + "\",\"file\":";
            AppendJsonString(b, platform::DecodeFileName(index.PathOf(f)));
            b += ",\"line\":" + std::to_string(f.line) + ",\"text\":";
            AppendJsonString(b, FindingSentence(f, index.engine));
            if (f.kind == FindingKind::OutOfRange) {
                b += ",\"count\":" + std::to_string(f.count);
                // Written only when true, so a missing "uncertain" means false.
                if (f.uncertain) b += ",\"uncertain\":true";
            }
            b += '}';
            out.Maybe();
        }
        b += "]}\n";
    } else {
        std::string& b = out.buf();
        std::string family;
        std::size_t count = 0;
        std::string names;
        // A family's heading needs its count, which is known only once the family has ended, so
        // the names wait in `names` until then. An empty `family` means no group has begun, as
        // before the first variable.
        auto flush = [&] {
            if (family.empty()) return;
            b += family + " (" + std::to_string(count) + ")\n" + names + "\n";
            out.Maybe();
        };
        for (const Variable& v : index.variables) {
            // Groups by change of family, which relies on the variables of a family standing next
            // to each other in the index; otherwise a family would get several headings.
            if (v.family != family) {
                flush();
                family = v.family;
                count = 0;
                names.clear();
            }
            ++count;
            names += "  " + ForTerminal(Decoded(v.name)) + "\n";
        }
        // No change of family follows the last group, so it is written here. With no variables at
        // all this does nothing.
        flush();
        if (!index.triggers.empty()) {
            b += "StdModeFunc (" + std::to_string(index.triggers.size()) + ")\n";
            for (const Trigger& t : index.triggers) b += "  " + std::to_string(t.number) + "\n";
            b += "\n";
        }
        b += std::to_string(index.variables.size()) + " variables, " +
             std::to_string(index.triggers.size()) + " item triggers, " +
             std::to_string(index.findings.size()) + " findings in " +
             std::to_string(index.files.size()) + " script files (" + EngineLine(*ix.profile) + ")\n";
        if (index.lua.Any()) b += LuaFilesLine(index.lua) + "\n";
    }
    // What is left in the buffer goes out before Finish reports unreadable files on stderr.
    // Findings alone leave the status at 0 here; only an incomplete index makes it 1.
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

}  // namespace tolvane::cli
