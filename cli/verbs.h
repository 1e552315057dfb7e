// What the command line's index verbs share: their options as parsed, the index they build,
// their messages on stderr and their exit status. Each verb is a file of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/said.h"
#include "index/notes/notes.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "output.h"

namespace tolvane::cli {

using index::FindingKind;
using index::Notes;
using index::Profile;
using index::Profiles;
using index::VarIndex;

extern const char* const kCommandName;

// Output goes out in pieces, so that a large index never sits in memory twice.
class Out {
public:
    ~Out() { Flush(); }
    std::string& buf() { return buf_; }
    void Maybe() {
        if (buf_.size() >= (1 << 16)) Flush();
    }
    void Flush() {
        if (!buf_.empty()) Print(buf_);  // a failed write ends the program with a message
        buf_.clear();
    }

private:
    std::string buf_;
};

struct Options {
    bool json = false;
    bool csv = false;  // index and check: a table for spreadsheets
    std::string engine;
    std::optional<std::string> dir;
    std::vector<std::string> words;  // names (where), the family (free)
    std::optional<unsigned long> count;
    bool clear = false;  // note --clear
    std::vector<FindingKind> only, skip;
    // check: SARIF output; a baseline to check against, or one to write.
    bool sarif = false;
    std::optional<std::string> baseline, writeBaseline;
};

// Parses the verb's words; an exit status when they are not right (the usage was printed).
std::optional<int> Parse(const std::string& command, const std::vector<std::string>& args, Options& o);

// Prints why the words are not right, and the usage; returns 2. `why` may quote the user's
// words: controls in them show as "?".
int Usage(const std::string& why);

// A message that is UTF-8 already (findings, profile file) on stderr; controls show as "?".
void Error(const std::string& utf8);
void Error(const Said& said);

// What every verb shares: the profile, the server folder check and the index itself.
struct Indexed {
    Profiles profiles;
    Profile chosen;
    const Profile* profile = nullptr;  // &chosen
    VarIndex index;
    Notes notes;  // the team's notes, tolvane-notes.txt beside Mir200
};

// The engine profile the options ask for; an exit status when there is none.
std::optional<int> ChooseProfile(const Options& o, Indexed& ix);

// The notes and the index; 1 when nothing could be indexed, with the reason on stderr.
std::optional<int> Build(const Options& o, Indexed& ix);

// Exit status after the answers are printed: 1 with the reasons when the index is incomplete,
// unless every file or folder it could not read is accepted by check's baseline (`accepted`, by
// place in index.findings; none when it is shorter).
int Finish(const VarIndex& index, int otherwise, const std::vector<bool>& accepted = {});

// The server folder as the verbs take it, checked; "" after an error was reported.
std::string ServerRoot(const Options& o);

// Waiting for another program's lock on the notes is said, once, on stderr.
index::NotesWait WaitTold();

// The verbs, each with its words parsed.
int RunIndex(const Options& o);
int RunWhere(const Options& o);
int RunLabels(const Options& o);
int RunFree(const Options& o);
int RunEngine(const Options& o);
int RunCheck(const Options& o);
int RunNote(const Options& o);
int RunReserve(const Options& o);

}  // namespace tolvane::cli
