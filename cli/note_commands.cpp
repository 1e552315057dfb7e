// note and reserve: the team's notes, written so that two writers never lose each other's.
#include "verbs.h"

#include "core/ascii.h"
#include "platform/platform.h"

namespace tolvane::cli {

using namespace tolvane::index;

int RunNote(const Options& o) {
    const std::string root = ServerRoot(o);
    if (root.empty()) return 1;
    const std::string name = platform::UserTextToUtf8(o.words[0]);
    if (o.words.size() == 1 && !o.clear) {
        Notes notes;
        std::vector<Said> problems;
        Said error;
        if (!LoadNotes(root, notes, problems, &error)) {
            Error(error);
            return 1;
        }
        for (const Said& p : problems) Error(p);
        const Notes::Entry* e = notes.Find(name);
        Out out;
        out.buf() += e ? ForTerminal(e->text) + "\n" : "";
        out.Flush();
        FlushOutput();
        if (!e) Error(ForTerminal(name) + " has no note");
        return e ? 0 : 1;
    }
    const std::string text = o.clear ? std::string() : *platform::CheckedUserText(o.words[1]);
    Said error, notice;
    std::vector<Said> problems;
    const bool done = ChangeNotes(root, [&](Notes& notes, Said* why) {
        problems.clear();  // the file's problems as it is changed (read again on a retry)
        Notes::Parse(notes.Bytes(), problems);
        return notes.Set(name, text, why);
    }, &error, &notice, WaitTold());
    if (notice.id != SaidId::Text) Error(notice);
    for (const Said& p : problems) Error(p);
    if (!done) {
        Error(error);
        return 1;
    }
    return 0;
}

// Notes the lowest free number of a family with the purpose and prints its name. Refused when
// the family has no free number, when its free numbers are uncertain, or when the index is
// incomplete: a number handed out must be free.
int RunReserve(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    const std::string typed = platform::UserTextToUtf8(o.words[0]);
    const std::string purpose = *platform::CheckedUserText(o.words[1]);
    const char letter = FamilyLetter(typed);
    const FamilyRange* range = letter ? ix.profile->RangeOf(letter) : nullptr;
    const bool trigger = EqualsIgnoringAsciiCase(typed, "StdModeFunc");
    if (!range && !trigger)
        return Usage("'" + typed + "' is not a numbered family of the " + ix.profile->name + " engine (or StdModeFunc)");
    if (purpose.find_first_not_of(" \t") == std::string::npos) return Usage("reserve needs the purpose of the number");
    if (auto code = Build(o, ix)) return *code;
    Said error, notice;
    const auto name = trigger ? ReserveTrigger(*o.dir + "\\", ix.index, *ix.profile, purpose, &error, &notice, WaitTold())
                              : ReserveNumber(*o.dir + "\\", ix.index, *ix.profile, letter, purpose, &error, &notice, WaitTold());
    if (notice.id != SaidId::Text) Error(notice);
    if (!name) {
        Error(error);
        return 1;
    }
    // A number nobody was told of is no reservation: taken back when it cannot be printed.
    if (std::string printError; !TryPrintNow(*name + "\n", &printError)) {
        ReportError(printError);
        Said undo;
        if (TakeBackReservation(*o.dir + "\\", *name, purpose, &undo)) Error(*name + " was not reserved");
        else Error(undo);
        return 1;
    }
    return 0;
}

}  // namespace tolvane::cli
