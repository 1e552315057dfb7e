// Opening a script at a line in the user's editor: a command template split into arguments the
// way a command line is, with the place filled in. The program runs without a shell, so a path
// with blanks or shell characters stays one argument and means nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::present {

// Splits at blanks and tabs; double quotes group (they are removed, and "" is an empty
// argument); backslashes are plain characters, so Windows paths need no escaping. Nothing and
// an `error` (Chinese, for the user) when a quote is left open.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line, std::string* error);

struct EditorCommand {
    // false: the template is blank, open the file with the system's default program.
    bool useTemplate = false;
    std::vector<std::string> argv;  // program first; empty when `error` says why
    std::string error;
};

// The command that opens `file` (absolute, as the system names it) at `line` and `column`:
// {file}, {line} and {column} are replaced inside every argument; a template without {file}
// gets the file as its last argument.
//   code --goto {file}:{line}:{column}  ->  code, --goto, /srv/a b.txt:12:5
EditorCommand MakeEditorCommand(std::string_view editorTemplate, const std::string& file,
                                std::uint32_t line, std::uint32_t column);

// How Windows is asked to start `argv`: the program's file and the whole command line, both
// UTF-8. `program` is argv[0] as found on the disk (with its extension). A program is started
// directly, its arguments quoted the way the C runtime splits them. A batch file (.bat, .cmd,
// as VS Code's `code` is) runs in cmd.exe, which reads & | ^ % ( ) < > in the whole line; it is
// started through `cmdExe` with every argument quoted for cmd.exe, so a file named
// `a&calc (1).txt` arrives as one literal argument. Where that cannot be made safe (a % or a
// line break in an argument, a quote in the batch file's name) `error` says why and nothing is
// to be started.
struct WindowsLaunch {
    std::string application;
    std::string commandLine;
    std::string error;
};
WindowsLaunch MakeWindowsLaunch(const std::vector<std::string>& argv, const std::string& program,
                                const std::string& cmdExe);

}  // namespace tolvane::present
