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

}  // namespace tolvane::present
