#include "editor_command.h"

namespace tolvane::present {

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line, std::string* error) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inArgument) args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) {
        if (error) *error = "编辑器命令里的引号没有成对";
        return std::nullopt;
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}

namespace {

void ReplaceAll(std::string& arg, std::string_view key, const std::string& value) {
    for (std::size_t at = arg.find(key); at != std::string::npos; at = arg.find(key, at + value.size()))
        arg.replace(at, key.size(), value);
}

}  // namespace

EditorCommand MakeEditorCommand(std::string_view editorTemplate, const std::string& file,
                                std::uint32_t line, std::uint32_t column) {
    EditorCommand command;
    auto args = SplitCommandLine(editorTemplate, &command.error);
    if (!args) {
        command.useTemplate = true;
        return command;
    }
    if (args->empty()) return command;
    command.useTemplate = true;
    if ((*args)[0].empty()) {
        command.error = "编辑器命令没有程序名";
        return command;
    }
    bool hasFile = false;
    for (std::string& arg : *args) {
        // Split at {file} first, so that a path holding "{line}" is taken as it is.
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = arg.find("{file}"); at != std::string::npos; at = arg.find("{file}", from)) {
            std::string before = arg.substr(from, at - from);
            ReplaceAll(before, "{line}", std::to_string(line));
            ReplaceAll(before, "{column}", std::to_string(column));
            out += before + file;
            from = at + 6;
            hasFile = true;
        }
        std::string rest = arg.substr(from);
        ReplaceAll(rest, "{line}", std::to_string(line));
        ReplaceAll(rest, "{column}", std::to_string(column));
        arg = out + rest;
    }
    if (!hasFile) args->push_back(file);
    command.argv = std::move(*args);
    return command;
}

namespace {

// One argument as the Windows C runtime splits a command line: quoted when it holds a blank
// or a quote or is empty, backslashes doubled only before a quote.
void AppendArgument(std::string& line, const std::string& argument) {
    if (!line.empty()) line += ' ';
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            line.append(backslashes * 2 + 1, '\\');
            line += '"';
            backslashes = 0;
        } else {
            line.append(backslashes, '\\');
            line += c;
            backslashes = 0;
        }
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// One argument for a batch file run by cmd.exe. Quoted whenever cmd.exe could read anything
// in it; a quote inside is doubled (cmd.exe stays in its quoted state, the C runtime of the
// program the batch file starts reads "" as one quote), backslashes before a quote doubled as
// for the C runtime. cmd.exe expands %NAME% even inside quotes and has no escape for % on its
// command line that every cmd.exe keeps, so an argument with a % is not taken, nor one with a
// line break (cmd.exe ends the command there).
bool AppendBatchArgument(std::string& line, const std::string& argument) {
    if (argument.find_first_of(std::string_view("\r\n\0%", 4)) != std::string::npos) return false;
    bool quote = argument.empty();
    for (unsigned char c : argument)
        if (c < 0x20 || c == 0x7F || std::string_view(" \"&()[]{}^=;!'+,`~%|<>").find(static_cast<char>(c)) != std::string_view::npos)
            quote = true;
    line += ' ';
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            line += c;
            continue;
        }
        if (c == '"') line.append(backslashes, '\\');
        backslashes = 0;
        if (c == '"')
            line += "\"\"";
        else
            line += c;
    }
    if (quote) {
        line.append(backslashes, '\\');
        line += '"';
    }
    return true;
}

bool IsBatchFile(const std::string& program) {
    if (program.size() < 4) return false;
    std::string extension = program.substr(program.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".bat" || extension == ".cmd";
}

}  // namespace

WindowsLaunch MakeWindowsLaunch(const std::vector<std::string>& argv, const std::string& program,
                                const std::string& cmdExe) {
    WindowsLaunch launch;
    if (argv.empty()) return launch;
    if (!IsBatchFile(program)) {
        launch.application = program;
        for (const std::string& argument : argv) AppendArgument(launch.commandLine, argument);
        return launch;
    }
    // cmd.exe /c takes the rest of its line, drops the outer pair of quotes, and runs it.
    if (program.find('"') != std::string::npos || program.back() == '\\') {
        launch.error = "编辑器的批处理文件名“" + program + "”不能安全地交给 cmd.exe";
        return launch;
    }
    std::string line = "cmd.exe /e:ON /v:OFF /d /c \"\"" + program + "\"";
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (!AppendBatchArgument(line, argv[i])) {
            launch.error = "编辑器“" + program + "”是批处理文件，要经 cmd.exe 启动；“" + argv[i] +
                           "”含有 % 或换行，不能安全地交给 cmd.exe。请在编辑器命令里写编辑器的 .exe 文件";
            return launch;
        }
    }
    line += '"';
    launch.application = cmdExe;
    launch.commandLine = std::move(line);
    return launch;
}

}  // namespace tolvane::present
