#include "classic_commands.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/display_text.h"
#include "core/messages.h"
#include "triggers/item_triggers.h"

namespace tolvane::present {

const std::array<std::string_view, 22> kHelpLines = {
    "物品触发是：在游戏中使用一个物品的同时会触发一个特定的脚本段。",
    "具体设置是在：物品数据库 (StdItems.db)内，物品类型 (StdMode)  设置为31的",
    "物品就能触发事件。该",
    "物",
    "品的 Anicount 的值为触发序号。",
    "触发的脚本:Market_def\\Qfunction-0.txt内的:  [@StdModeFunc序号]  段。",
    "比如物品的Anicount设置为  35  那么使用该物品就会触发    ",
    "[@StdModeFunc35]   这个脚本段。",
    "",
    "使用帮助：",
    "在版本的编写过程中，需要实现更多的特色功能需要运用到大量的变量。",
    "",
    "当我们在修改别人的版本的时候：却不清楚哪些变量已经使用了。如果变量",
    "被重复。",
    "",
    "如果变量已经使用了，我们却在用这个变量去编写功能就很容易埋下隐患。",
    "",
    "物品触发也是如此，这个软件可以检测出哪些变量已经被使用。",
    "",
    "表格中列出来的变量就是已经使用了的，",
    "",
    "",
};

std::string HelpText(std::string_view lineBreak) {
    std::string text;
    for (std::size_t i = 0; i < kHelpLines.size(); ++i) {
        if (i > 0) text += lineBreak;
        text += kHelpLines[i];
    }
    return text;
}

std::string InitialRootText() {
    std::string_view root = kDefaultServerRoot;
    root.remove_suffix(1);
    return std::string(root);
}

namespace {

// Bytes in the UTF-8 sequence that starts with `lead`.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool IsFolderSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

}  // namespace

std::string ApplicationTitle(std::string_view programPath,
                             const std::function<std::string(std::string_view)>& lower) {
    std::size_t start = programPath.size();
    while (start > 0 && !IsFolderSeparator(programPath[start - 1])) --start;
    std::string_view name = programPath.substr(start);
    name = name.substr(0, name.find('.'));
    if (name.empty()) return {};
    const std::size_t first =
        std::min(SequenceLength(static_cast<unsigned char>(name.front())), name.size());
    return std::string(name.substr(0, first)) + lower(name.substr(first));
}

std::string UnusableFolderMessage(std::string_view folder, unsigned codePage) {
    return "Cannot use folder \"" + std::string(folder) +
           "\". Its path has characters that code page " + std::to_string(codePage) +
           " cannot hold";
}

GridFill VarTableFill(VarTable&& table) {
    GridFill fill;
    fill.rows = static_cast<int>(table.Rows()) + 1;
    fill.columns.reserve(table.columns.size());
    for (auto& column : table.columns) fill.columns.push_back(std::move(column));
    return fill;
}

ClassicSession::ClassicSession(std::string errorTitle,
                               std::shared_ptr<const platform::Collation> collation,
                               std::string dumpPath)
    : errorTitle_(std::move(errorTitle)),
      collation_(std::move(collation)),
      dumpPath_(std::move(dumpPath)),
      state_(collation_) {}

ErrorBox ClassicSession::Error(const std::string& message) const {
    // Messages carry paths as the file system spells them; a control character in a name
    // shows as the replacement character instead of as nothing.
    return {errorTitle_, MarkControls(platform::DecodeFileName(WithFullStop(message)), kReplacementCharacter)};
}

ClassicSession::VarScanOutcome ClassicSession::RunVarScan(
    const std::function<void()>& letEventsThrough) {
    VarScanOutcome outcome;
    VarScanResult result;
    try {
        result = RunVariableScan(state_, dumpPath_, letEventsThrough);
    } catch (const std::bad_alloc&) {
        outcome.errors.push_back(Error(std::string(kOutOfMemory)));
        return outcome;
    }
    if (result.filled) outcome.fill = VarTableFill(std::move(result.table));
    for (const std::string& message : result.messages) outcome.errors.push_back(Error(message));
    return outcome;
}

ClassicSession::TriggerOutcome ClassicSession::RunTriggerListing() {
    TriggerListing listing = ListItemTriggers(state_.ServerRoot, collation_);
    TriggerOutcome outcome;
    if (listing.ok) {
        const int rows = static_cast<int>(listing.lines.size()) + 1;
        outcome.fill = GridFill{rows, {std::move(listing.lines)}};
    }
    if (listing.message) outcome.error = Error(*listing.message);
    return outcome;
}

ClassicSession::PickerRequest ClassicSession::FolderPickerRequest() const {
    return {std::string(kPickerTitle), pickerFolder_};
}

ClassicSession::FolderOutcome ClassicSession::FolderPicked(const PickedFolder& picked) {
    FolderOutcome outcome;
    switch (picked.answer) {
        case PickedFolder::Answer::Cancel:
            break;
        case PickedFolder::Answer::Ok:
            pickerFolder_ = picked.folder;
            state_.ServerRoot = picked.fileSystemPath + "\\";
            outcome.rootText = platform::DecodeFileName(state_.ServerRoot);
            break;
        case PickedFolder::Answer::Unusable:
            // Reopen there, so that the user can pick a neighbour; the server stays as it was.
            pickerFolder_ = picked.folder;
            outcome.error = ErrorBox{
                errorTitle_, WithFullStop(UnusableFolderMessage(picked.folder, picked.codePage))};
            break;
    }
    return outcome;
}

bool ClassicSession::MayClose() {
    if (running_ == 0) return true;
    closeRequested_ = true;
    return false;
}

ClassicSession::Command::Command(ClassicSession& session, std::function<void()> closeWindow)
    : session_(session), closeWindow_(std::move(closeWindow)) {
    ++session_.running_;
}

ClassicSession::Command::~Command() {
    if (--session_.running_ == 0 && session_.closeRequested_) {
        session_.closeRequested_ = false;
        if (closeWindow_) closeWindow_();
    }
}

}  // namespace tolvane::present
