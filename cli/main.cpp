// tolvane-cli: the variable scan and the item-trigger listing without the window.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "index/profiles/profiles.h"
#include "index_commands.h"
#include "json.h"
#include "lsp/server.h"
#include "output.h"
#include "platform/platform.h"
#include "scan/variable_scan.h"
#include "triggers/item_triggers.h"

namespace {

using namespace tolvane;
using cli::AppendJsonString;

constexpr std::string_view kUsage =
    "Usage: tolvane-cli vars [--json] [--dump FILE] DIR\n"
    "       tolvane-cli triggers [--json] DIR\n"
    "       tolvane-cli index [--json | --csv] [--engine NAME] DIR\n"
    "       tolvane-cli where NAME... [--engine NAME] DIR\n"
    "       tolvane-cli free FAMILY [--engine NAME] [--count N] [--json] DIR\n"
    "       tolvane-cli check [--json | --csv | --sarif] [--engine NAME] [--only KINDS] [--skip KINDS]\n"
    "                         [--baseline FILE | --write-baseline FILE] DIR\n"
    "       tolvane-cli note NAME [TEXT | --clear] DIR\n"
    "       tolvane-cli reserve FAMILY TEXT [--engine NAME] DIR\n"
    "       tolvane-cli engine [--json] [--engine NAME] DIR\n"
    "       tolvane-cli lsp [--engine NAME] [--locale zh|en]\n"
    "       tolvane-cli --help | --version\n"
    "\n"
    "  vars      list the variables the server's scripts use, by family\n"
    "  triggers  list the item-trigger labels ([@StdModeFunc...]) of Qfunction-0.txt\n"
    "  index     every variable the scripts use, where, read or written, and findings\n"
    "  where     every place that uses the named variables (\"P11\" \"HUMAN 积分\")\n"
    "  free      the numbers of a family (P, N, G ... or StdModeFunc) that nothing uses\n"
    "  check     what looks wrong: read but never written, out of range, duplicate labels ...\n"
    "  note      print, set or clear the note of a name in DIR\\tolvane-notes.txt; a noted\n"
    "            name counts as taken\n"
    "  reserve   note the lowest free number of a family (or StdModeFunc) with TEXT and print\n"
    "            its name\n"
    "  engine    the server's engine, found from its files, with the evidence and ranges\n"
    "  lsp       a language server for editors, on standard input and output\n"
    "\n"
    "  DIR          the server folder (the one holding Mir200); outside Windows, drive\n"
    "               paths such as D:\\Mirserver go through Wine's drive links\n"
    "               ($WINEPREFIX/dosdevices)\n"
    "  --json       print one JSON object instead of the text layout\n"
    "  --csv        print a table for spreadsheets (UTF-8 with BOM, CR LF, JSON field names)\n"
    "  --dump FILE  write the raw name list to FILE (CR LF, bytes as found)\n"
    "  --sarif      print the findings as SARIF 2.1.0, for code hosts\n"
    "  --baseline FILE  findings recorded in FILE are not printed and do not fail; new ones\n"
    "               do, and the fixed ones are counted\n"
    "  --write-baseline FILE  record the findings in FILE (JSON, sorted, to keep in git)\n"
    "\n"
    "  --engine NAME  the server engine whose families and ranges apply: auto (the default:\n"
    "               found from the server's files; the widest ranges when not known),\n"
    "               classic, blue, hero, gom, 996, lf, wide, or one of the user's profile file\n"
    "  --locale     the language of the language server's messages (else the editor's)\n"
    "  --count N    only the first N free numbers\n"
    "  --clear      remove the note\n"
    "  --only, --skip KINDS  comma-separated finding kinds: never-written, never-read,\n"
    "               out-of-range, computed-name, duplicate-label, missing-include, unreadable,\n"
    "               missing-label, unreached-label, computed-label\n"
    "\n"
    "Exit status: 0 on success, 1 when an error was reported (for the index verbs: nothing\n"
    "could be indexed, or the index is incomplete), 2 for a usage error (and for check a\n"
    "baseline file that cannot be read or is not one), and for check 3 when it prints\n"
    "findings (with --baseline: new ones).\n";

std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

template <typename Range>
void AppendJsonArray(std::string& out, const Range& items, bool decode) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, decode ? Decoded(item) : std::string(item));
    }
    out += ']';
}

// Display width of UTF-8 text: East Asian wide characters take two cells.
std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += (len >= 3) ? 2 : 1;
        i += static_cast<std::size_t>(len);
    }
    return width;
}

std::size_t TerminalWidth() {
    if (const unsigned cols = platform::TerminalWidth(); cols >= 20) return cols;
    if (const char* cols = std::getenv("COLUMNS")) {
        const long n = std::strtol(cols, nullptr, 10);
        if (n >= 20) return static_cast<std::size_t>(n);
    }
    return 80;
}

void PrintColumnsAsText(const VarTable& table, std::size_t nameCount, std::size_t fileCount) {
    const std::size_t width = TerminalWidth();
    std::string out;
    for (int c = 0; c < kVarColumns; ++c) {
        const auto& names = table.columns[c];
        std::string_view header = kVarHeaders[c];
        while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
        out.append(header).append(" (").append(std::to_string(names.size())).append(")\n");
        std::size_t used = 0;
        for (const std::string& raw : names) {
            const std::string name = cli::ForTerminal(Decoded(raw));
            const std::size_t w = DisplayWidth(name);
            if (used > 0 && used + 2 + w > width) {
                out += '\n';
                used = 0;
            }
            out.append("  ").append(name);
            used += 2 + w;
        }
        if (used > 0) out += '\n';
        out += '\n';
    }
    out.append(std::to_string(nameCount)).append(" names in ")
        .append(std::to_string(fileCount)).append(" script files\n");
    cli::Print(out);
}

void Report(const std::vector<std::string>& messages) {
    for (const std::string& m : messages) cli::ReportError(m);
}

std::string ServerRootFrom(std::string dir) { return dir + "\\"; }

int RunVars(const std::string& dir, bool json, const std::optional<std::string>& dump) {
    ScanState state(platform::UserCollation());
    state.ServerRoot = ServerRootFrom(dir);
    const VarScanResult result = RunVariableScan(state, dump);
    if (json) {
        std::string out = "{\"names\":";
        AppendJsonArray(out, state.FoundNames, true);
        out += ",\"columns\":[";
        for (int c = 0; c < kVarColumns; ++c) {
            if (c) out += ',';
            out += "{\"header\":";
            AppendJsonString(out, kVarHeaders[c]);
            out += ",\"names\":";
            AppendJsonArray(out, result.table.columns[c], true);
            out += '}';
        }
        out += "]}\n";
        cli::Print(out);
    } else if (result.filled) {
        PrintColumnsAsText(result.table, state.FoundNames.size(), state.ScriptFiles.size());
    }
    cli::FlushOutput();
    Report(result.messages);
    return result.messages.empty() ? 0 : 1;
}

int RunTriggers(const std::string& dir, bool json) {
    const TriggerListing listing = ListItemTriggers(ServerRootFrom(dir), platform::UserCollation());
    if (json) {
        std::string out = "{\"lines\":";
        AppendJsonArray(out, listing.lines, true);
        out += "}\n";
        cli::Print(out);
    } else {
        for (const std::string& line : listing.lines) cli::Print(cli::ForTerminal(Decoded(line)) + "\n");
    }
    cli::FlushOutput();
    if (listing.message) Report({*listing.message});
    return listing.ok ? 0 : 1;
}

int UsageError(const std::string& why) {
    std::fprintf(stderr, "tolvane-cli: %s\n%s", cli::ForTerminal(why).c_str(), std::string(kUsage).c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseBinaryStdout();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("no command given");
    for (const std::string& a : args) {
        if (a == "--") break;  // what follows is a folder or a name, whatever it looks like
        if (a == "--help" || a == "-h") {
            cli::Print(kUsage);
            cli::FlushOutput();
            return 0;
        }
        if (a == "--version") {
            cli::Print("tolvane-cli " TOLVANE_VERSION "\n");
            cli::FlushOutput();
            return 0;
        }
    }
    const std::string command = args[0];
    if (command == "lsp") {
        lsp::ServerOptions options;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const bool engine = args[i] == "--engine", locale = args[i] == "--locale";
            if (!engine && !locale) return UsageError("lsp: unknown argument '" + args[i] + "'");
            if (i + 1 >= args.size()) return UsageError(args[i] + " needs a value");
            const std::string& value = args[++i];
            if (locale && value != "zh" && value != "en") return UsageError("--locale is zh or en");
            (engine ? options.engine : options.locale) = value;
        }
        if (options.engine == "auto") options.engine.clear();  // found from each server's files
        if (!options.engine.empty()) {
            std::vector<Said> errors;
            const index::Profiles profiles = index::Profiles::WithUserFile(errors);
            if (!profiles.Find(options.engine)) {
                std::string names;
                for (const index::Profile& p : profiles.All()) names += (names.empty() ? "" : ", ") + p.name;
                return UsageError("unknown engine '" + options.engine + "' (engines: " + names + ")");
            }
        }
        return lsp::RunLanguageServer(options);
    }
    if (cli::IsIndexCommand(command))
        return cli::RunIndexCommand(command, std::vector<std::string>(args.begin() + 1, args.end()));
    if (command != "vars" && command != "triggers") return UsageError("unknown command '" + command + "'");

    bool json = false;
    std::optional<std::string> dump;
    std::optional<std::string> dir;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--dump" && command == "vars") {
            if (i + 1 >= args.size()) return UsageError("--dump needs a file");
            dump = args[++i];
        } else if (a == "--") {
            if (i + 2 != args.size() || dir) return UsageError("expected one server folder");
            dir = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '" + a + "'");
        } else if (dir) {
            return UsageError("expected one server folder");
        } else {
            dir = a;
        }
    }
    if (!dir || dir->empty()) return UsageError("no server folder given");
    try {
        return command == "vars" ? RunVars(*dir, json, dump) : RunTriggers(*dir, json);
    } catch (const std::bad_alloc&) {
        cli::ReportError(kOutOfMemory);
    } catch (const std::exception& e) {
        cli::ReportError(e.what());
    }
    return 1;
}
