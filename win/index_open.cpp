// 打开脚本: the script opened in the user's editor at the line, its path and line passed as
// arguments of their own.
#include "index_tab.h"

#include <commctrl.h>
#include <commdlg.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <utility>

#include "control_ids.h"
#include "core/ascii.h"
#include "index/profiles/engine_choice.h"
#include "core/display_text.h"
#include "core/messages.h"
#include "platform/platform.h"
#include "present/editor_command.h"
#include "present/index_captions.h"
#include "present/said_text.h"
#include "win_text.h"

namespace tolvane::win {

namespace captions = present::captions;

namespace {

// The program's file as CreateProcess would find it, and as a user typing the name at a prompt
// would: `code` is code.cmd on PATH. Empty when it is not found.
std::wstring FindProgram(const std::wstring& name) {
    const std::size_t dot = name.find_last_of(L'.'), separator = name.find_last_of(L"\\/:");
    const bool hasExtension = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    const wchar_t* const extensions[] = {L".exe", L".com", L".cmd", L".bat"};
    for (const wchar_t* extension : extensions) {
        wchar_t found[MAX_PATH * 4];
        const DWORD length = SearchPathW(nullptr, name.c_str(), hasExtension ? nullptr : extension,
                                         static_cast<DWORD>(std::size(found)), found, nullptr);
        if (length > 0 && length < std::size(found)) return found;
        if (hasExtension) break;
    }
    return {};
}

std::wstring CmdExe() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(folder, length) + L"\\cmd.exe";
}

// Tests read what would be started from this file instead of starting it.
// Each line of `lines`, then a blank line.
bool LogLaunch(const std::vector<std::string>& lines) {
    const wchar_t* log = _wgetenv(L"TOLVANE_TEST_LAUNCH_LOG");
    if (!log || !*log) return false;
    if (FILE* out = _wfopen(log, L"ab")) {
        for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
        std::fprintf(out, "\n");
        std::fclose(out);
    }
    return true;
}

}  // namespace

void IndexTab::Open(std::uint32_t file, std::uint32_t line, std::uint32_t column) {
    if (!index_ || file >= index_->files.size()) return;
    platform::FileSystem fs;
    const std::string path = platform::DecodeFileName(fs.NativePath(index_->FilePath(file)));
    const present::EditorCommand command = present::MakeEditorCommand(settings_.editor, path, line, column);
    if (!command.useTemplate) {
        if (LogLaunch({"open", path})) return;
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(form_, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result <= 32) ShowError("无法用系统默认的程序打开“" + path + "”。");
        return;
    }
    if (!command.error.empty()) {
        ShowError(command.error + "。");
        return;
    }
    const std::wstring program = FindProgram(Widen(command.argv.front()));
    const present::WindowsLaunch launch =
        present::MakeWindowsLaunch(command.argv, program.empty() ? command.argv.front() : Utf8(program), Utf8(CmdExe()));
    if (!launch.error.empty()) {
        ShowError(launch.error + "。");
        return;
    }
    // The editor's arguments, then what Windows is given.
    std::vector<std::string> lines = command.argv;
    lines.push_back(program.empty() ? std::string() : launch.application);
    lines.push_back(launch.commandLine);
    if (LogLaunch(lines)) return;
    // Not found: CreateProcess looks for it by the name as written.
    const std::wstring application = program.empty() ? std::wstring() : Widen(launch.application);
    std::wstring line16 = Widen(launch.commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line16.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ShowError("无法启动编辑器“" + command.argv.front() + "”。请检查 settings.ini 中 [index] 的 editor。");
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace tolvane::win
