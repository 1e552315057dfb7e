#include "folder_picker.h"

#include <shlobj.h>

#include <vector>

#include "win_text.h"

namespace tolvane::win {

namespace {

struct PickerContext {
    std::wstring title;
    std::optional<std::wstring> start;
};

std::wstring FileSystemPath(PCIDLIST_ABSOLUTE item) {
    std::vector<wchar_t> path(32768, L'\0');
    if (!SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
        return {};
    return path.data();
}

// The name the picker can select the item by again: the path of a file-system folder, the
// shell's parsing name ("::{...}") of the others, such as the computer with its drives.
std::wstring ParsingName(PCIDLIST_ABSOLUTE item) {
    PWSTR name = nullptr;
    if (FAILED(SHGetNameFromIDList(item, SIGDN_DESKTOPABSOLUTEPARSING, &name)) || !name) return {};
    std::wstring out = name;
    CoTaskMemFree(name);
    return out;
}

void CentreOnScreen(HWND dialog) {
    RECT box, area;
    GetWindowRect(dialog, &box);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    area = monitor.rcWork;
    const int width = box.right - box.left, height = box.bottom - box.top;
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CALLBACK PickerEvent(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
    const auto* context = reinterpret_cast<const PickerContext*>(data);
    switch (message) {
        case BFFM_INITIALIZED:
            SetWindowTextW(dialog, context->title.c_str());
            CentreOnScreen(dialog);
            if (context->start)
                SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                             reinterpret_cast<LPARAM>(context->start->c_str()));
            break;
        case BFFM_SELCHANGED: {
            const std::wstring path = FileSystemPath(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam));
            SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path.c_str()));
            break;
        }
        default:
            break;
    }
    return 0;
}

}  // namespace

present::PickedFolder PickFolder(HWND owner, const std::string& title,
                                 const std::optional<std::string>& startFolder) {
    PickerContext context{Widen(title), std::nullopt};
    if (startFolder) context.start = Widen(*startFolder);

    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;  // the desktop
    info.pszDisplayName = displayName;
    info.lpszTitle = context.title.c_str();
    // Any entry may be confirmed: one without a file-system path gives the empty path.
    info.ulFlags = BIF_STATUSTEXT;
    info.lpfn = PickerEvent;
    info.lParam = reinterpret_cast<LPARAM>(&context);

    present::PickedFolder picked;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return picked;
    const std::wstring path = FileSystemPath(item);
    std::wstring name = ParsingName(item);
    CoTaskMemFree(item);
    if (name.empty()) name = path;

    picked.folder = Utf8(name);
    if (std::optional<std::string> ansi = ToAnsi(path)) {
        picked.answer = present::PickedFolder::Answer::Ok;
        picked.fileSystemPath = std::move(*ansi);
    } else {
        picked.answer = present::PickedFolder::Answer::Unusable;
        picked.codePage = GetACP();
    }
    return picked;
}

}  // namespace tolvane::win
