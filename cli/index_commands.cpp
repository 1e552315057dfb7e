#include "index_commands.h"

#include <exception>
#include <new>

#include "core/messages.h"
#include "verbs.h"

namespace tolvane::cli {

const char* const kIndexUsage =
    "       tolvane-cli index [--json | --csv] [--engine NAME] DIR\n"
    "       tolvane-cli where NAME... [--engine NAME] DIR    (NAME: a variable, or a label such as @main)\n"
    "       tolvane-cli labels [--json] [--engine NAME] DIR\n"
    "       tolvane-cli free FAMILY [--engine NAME] [--count N] [--json] DIR\n"
    "       tolvane-cli check [--json | --csv | --sarif] [--engine NAME] [--only KINDS] [--skip KINDS]\n"
    "                         [--baseline FILE | --write-baseline FILE] DIR\n"
    "       tolvane-cli note NAME [TEXT | --clear] DIR\n"
    "       tolvane-cli reserve FAMILY TEXT [--engine NAME] DIR\n"
    "       tolvane-cli engine [--json] [--engine NAME] DIR\n";

bool IsIndexCommand(const std::string& command) {
    return command == "index" || command == "where" || command == "free" || command == "check" ||
           command == "note" || command == "reserve" || command == "labels" || command == "engine";
}

int RunIndexCommand(const std::string& command, const std::vector<std::string>& args) {
    Options o;
    if (auto code = Parse(command, args, o)) return *code;
    // As for the other verbs: running out of memory is a message and status 1.
    try {
        if (command == "index") return RunIndex(o);
        if (command == "where") return RunWhere(o);
        if (command == "free") return RunFree(o);
        if (command == "note") return RunNote(o);
        if (command == "reserve") return RunReserve(o);
        if (command == "labels") return RunLabels(o);
        if (command == "engine") return RunEngine(o);
        return RunCheck(o);
    } catch (const std::bad_alloc&) {
        ReportError(kOutOfMemory);
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
    return 1;
}


}  // namespace tolvane::cli
