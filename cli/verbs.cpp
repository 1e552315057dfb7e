// What the index verbs share: their words parsed, the profile, the index and the ending.
#include "verbs.h"

#include "index_commands.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/messages.h"
#include "index/profiles/engine_choice.h"
#include "platform/platform.h"

namespace tolvane::cli {

using namespace tolvane::index;

const char* const kCommandName = "tolvane-cli";

// `why` may quote the user's words: controls in them show as "?".
int Usage(const std::string& why) {
    std::fprintf(stderr, "%s: %s\nUsage:\n%s", kCommandName, ForTerminal(why).c_str(), kIndexUsage);
    return 2;
}

// A message that is UTF-8 already (findings, profile file); controls show as "?".
void Error(const std::string& utf8) {
    std::fprintf(stderr, "%s: %s\n", kCommandName, ForTerminal(WithFullStop(utf8)).c_str());
}

void Error(const Said& said) { Error(English(DecodedSaid(said))); }


std::optional<std::vector<FindingKind>> Kinds(const std::string& list, std::string& bad) {
    std::vector<FindingKind> kinds;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty()) continue;
        auto kind = FindingFromName(word);
        if (!kind) {
            bad = word;
            return std::nullopt;
        }
        kinds.push_back(*kind);
    }
    return kinds;
}

// The server folder is the last word; everything else is options and the verb's words.
std::optional<int> Parse(const std::string& command, const std::vector<std::string>& args, Options& o) {
    std::vector<std::string> plain;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)what;
            return args[++i];
        };
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            plain.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "--csv" && (command == "index" || command == "check")) {
            o.csv = true;
        } else if (a == "--sarif" && command == "check") {
            o.sarif = true;
        } else if ((a == "--baseline" || a == "--write-baseline") && command == "check") {
            auto v = value("file");
            if (!v || v->empty()) return Usage(a + " needs a file");
            (a == "--baseline" ? o.baseline : o.writeBaseline) = *v;
        } else if (a == "--clear" && command == "note") {
            o.clear = true;
        } else if (a == "--json" && command != "where" && command != "note" && command != "reserve") {
            o.json = true;
        } else if (a == "--engine") {
            auto v = value("engine");
            if (!v) return Usage("--engine needs a name");
            o.engine = *v;
        } else if (a == "--count" && command == "free") {
            auto v = value("count");
            // Digits only: no sign, no blank, nothing past what a number holds.
            const bool digits = v && !v->empty() && v->size() <= 9 &&
                                v->find_first_not_of("0123456789") == std::string::npos;
            const unsigned long n = digits ? std::strtoul(v->c_str(), nullptr, 10) : 0;
            if (n == 0) return Usage("--count needs a whole number of at least 1");
            o.count = n;
        } else if ((a == "--only" || a == "--skip") && command == "check") {
            auto v = value("kinds");
            if (!v) return Usage(a + " needs a list of kinds");
            std::string bad;
            auto kinds = Kinds(*v, bad);
            if (!kinds) {
                std::string known;
                for (int k = 0; k <= static_cast<int>(FindingKind::FamilyOverwritten); ++k)
                    known += std::string(known.empty() ? "" : ", ") +
                             std::string(FindingName(static_cast<FindingKind>(k)));
                return Usage("unknown kind '" + bad + "' (kinds: " + known + ")");
            }
            (a == "--only" ? o.only : o.skip) = *kinds;
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    if (plain.empty() || plain.back().empty()) return Usage("no server folder given");
    o.dir = plain.back();
    plain.pop_back();
    o.words = std::move(plain);
    if (command == "index" || command == "check" || command == "labels" || command == "engine") {
        if (!o.words.empty()) return Usage("expected one server folder");
        if (o.csv && o.json) return Usage("--csv and --json exclude each other");
        if (o.sarif && (o.csv || o.json)) return Usage("--sarif excludes --json and --csv");
        if (o.writeBaseline && (o.baseline || o.json || o.csv || o.sarif))
            return Usage("--write-baseline prints no findings: it excludes --baseline, --json, --csv and --sarif");
    } else if (command == "where") {
        if (o.words.empty()) return Usage("where needs at least one variable name");
    } else if (command == "free") {
        if (o.words.size() != 1) return Usage("free needs one family and the server folder");
    } else if (command == "note") {
        if (o.words.empty() || o.words.size() > 2 || (o.clear && o.words.size() != 1))
            return Usage("note needs a name, then a text or --clear, or neither to print the note");
        const std::string name = platform::UserTextToUtf8(o.words[0]);
        if (name.find_first_of("\r\n=") != std::string::npos || Notes::KeyOf(name).empty())
            return Usage("'" + ForTerminal(name) + "' is not a variable name");
        if (o.words.size() == 2 && o.words[1].find_first_not_of(" \t") == std::string::npos)
            return Usage("a note needs its text; --clear removes the note");
    } else if (command == "reserve") {
        if (o.words.size() != 2) return Usage("reserve needs a family, the purpose and the server folder");
    }
    // Text that is stored must be what the user typed: bytes the system's encoding cannot read
    // would be stored as a guess.
    if (command == "note" || command == "reserve")
        for (const std::string& word : o.words)
            if (!platform::CheckedUserText(word))
                return Usage("'" + ForTerminal(platform::UserTextToUtf8(word)) +
                             "' is not valid text in the system's encoding");
    // Nor does the file keep a control character: refused before it is touched (a line break
    // is refused as a note of more than one line, as it was).
    if (command == "note" || command == "reserve")
        for (std::size_t i = command == "note" ? 0 : 1; i < o.words.size(); ++i)
            if (auto refusal = ControlCharacterRefusal(platform::UserTextToUtf8(o.words[i]), command == "note" && i == 0);
                refusal && refusal->id != SaidId::NoteOneLine)
                return Usage(English(*refusal));
    return std::nullopt;
}

void PrintProfileErrors(const std::vector<Said>& errors) {
    for (const Said& e : errors) Error(e);
}


std::optional<int> ChooseProfile(const Options& o, Indexed& ix) {
    std::vector<Said> errors;
    bool unreadable = false;
    ix.profiles = Profiles::WithUserFile(errors, &unreadable);
    PrintProfileErrors(errors);
    if (unreadable) return 1;
    auto chosen = ProfileForServer(ix.profiles, o.engine, o.dir ? *o.dir + "\\" : std::string());
    if (!chosen) {
        std::string names(kAutoEngine);
        for (const Profile& p : ix.profiles.All()) names += ", " + p.name;
        return Usage("unknown engine '" + o.engine + "' (engines: " + names + ")");
    }
    ix.chosen = std::move(*chosen);
    ix.profile = &ix.chosen;
    return std::nullopt;
}

// 1 when nothing could be indexed, with the reason on stderr.
std::optional<int> Build(const Options& o, Indexed& ix) {
    const std::string root = *o.dir + "\\";
    if (auto problem = ServerFolderProblem(root)) {
        ReportError(*problem);
        return 1;
    }
    std::vector<Said> problems;
    Said error;
    if (!LoadNotes(root, ix.notes, problems, &error)) {
        Error(error);
        return 1;
    }
    for (const Said& p : problems) Error(p);
    IndexOptions options;
    options.profile = ix.profile;
    ix.index = BuildIndex(root, options);
    return std::nullopt;
}

// Exit status after the answers are printed: 1 with the reasons when the index is incomplete,
// unless every file or folder it could not read is accepted by check's baseline (`accepted`, by
// place in index.findings; none when it is shorter).
int Finish(const VarIndex& index, int otherwise, const std::vector<bool>& accepted) {
    if (index.complete) return otherwise;
    bool unreadable = false, allAccepted = true;
    for (std::size_t i = 0; i < index.findings.size(); ++i) {
        const Finding& f = index.findings[i];
        if (f.kind != FindingKind::Unreadable) continue;
        unreadable = true;
        if (i < accepted.size() && accepted[i]) continue;
        allAccepted = false;
        Error(f.text);
    }
    if (unreadable && allAccepted) return otherwise;
    std::fprintf(stderr, "%s: the index is incomplete: what could not be read is not in it.\n", kCommandName);
    return 1;
}

// The server folder as the verbs take it, checked; "" after an error was reported.
std::string ServerRoot(const Options& o) {
    const std::string root = *o.dir + "\\";
    if (auto problem = ServerFolderProblem(root)) {
        ReportError(*problem);
        return {};
    }
    return root;
}

// Waiting for another program's lock on the notes is said, once, on stderr.
NotesWait WaitTold() {
    NotesWait wait;
    wait.waiting = [] { Error("waiting for another program that is changing the notes (up to 10 s)"); };
    return wait;
}

}  // namespace tolvane::cli
