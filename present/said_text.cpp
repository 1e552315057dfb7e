#include "present/said_text.h"

#include "core/messages.h"

namespace tolvane::present {

namespace {

std::string Quoted(const std::string& s) { return "“" + s + "”"; }

// Why a file or folder could not be used, or "" when nothing is said.
std::string Reason(const Said& s) {
    switch (s.why) {
        case SaidWhy::None: return {};
        case SaidWhy::System: return TrimSystemText(s.text);
        case SaidWhy::NotARegularFile: return "不是普通文件";
        case SaidWhy::FileTooLarge: return "文件太大";
        case SaidWhy::TooDeep: return "文件夹超过 " + std::to_string(s.number) + " 层";
        case SaidWhy::LinkOutOfFolder: return "这是一个通向服务端文件夹之外的链接";
        case SaidWhy::LinkNowhere: return "这是一个指向不存在位置的链接";
        case SaidWhy::NotText: return "不是 UTF-8、GBK 或带字节顺序标记的 UTF-16 文本";
        case SaidWhy::HalfCharacter: return "是以半个字符结尾的 UTF-16 文本";
        case SaidWhy::LuaCompiled: return "是编译过的 Lua，不是源代码";
        case SaidWhy::LuaUnfinishedString: return "字符串没有结束";
        case SaidWhy::LuaUnfinishedLongString: return "长字符串没有结束";
        case SaidWhy::LuaUnfinishedLongComment: return "长注释没有结束";
        case SaidWhy::LuaNestedLongBracket: return "[[...]] 不能嵌套";
        case SaidWhy::LuaInvalidLongDelimiter: return "长字符串的分隔符无效";
        case SaidWhy::LuaEscapeTooLarge: return "转义序列的值太大";
        case SaidWhy::LuaMalformedNumber: return "数字写法有误";
    }
    return {};
}

std::string Failure(std::string_view head, const Said& s) {
    std::string text = std::string(head) + Quoted(s.path);
    if (const std::string reason = Reason(s); !reason.empty()) text += "：" + reason;
    return text;
}

std::string NotesLine(std::uint64_t line, const std::string& what) {
    return "tolvane-notes.txt 第 " + std::to_string(line) + " 行：" + what;
}

// The engines file's keys and values stand as they are written there.
std::string EnginesProblemText(const Said& s) {
    switch (static_cast<EnginesProblem>(s.number2)) {
        case EnginesProblem::ExpectedSection: return "应为 [名称]";
        case EnginesProblem::BadProfileName: return "引擎名只能有字母、数字、“-”和“_”";
        case EnginesProblem::OutsideSection: return "设置不在任何 [引擎] 节中";
        case EnginesProblem::ExpectedKeyValue: return "应为“键 = 值”";
        case EnginesProblem::UnknownBase: return "没有叫" + Quoted(s.text) + "的基础引擎";
        case EnginesProblem::NamedYesNo: return "named 只能是 yes 或 no";
        case EnginesProblem::ExpectedRange: return "应为一个范围，如 1-999";
        case EnginesProblem::ExpectedLetters: return "应为变量类别的字母，如 N 或 N,M";
        case EnginesProblem::ExpectedLabelVariables: return "应为一个标签和它填入的变量，如 @BUYSHOPITEM N0 N1";
        case EnginesProblem::ExpectedLabelNames: return "应为标签名，如 @x 或 [@x#]";
        case EnginesProblem::ExpectedRangeOrNone: return "应为一个范围，如 0-999，或 none";
        case EnginesProblem::UnknownKey: return "不认识的键" + Quoted(s.text);
    }
    return {};
}

std::string Sentence(const Said& s) {
    switch (s.id) {
        case SaidId::Text: return s.text;
        case SaidId::OpenFile: return Failure("无法打开文件", s);
        case SaidId::CreateFile: return Failure("无法创建文件", s);
        case SaidId::WriteFile: return Failure("无法写入文件", s);
        case SaidId::OpenFolder: return Failure("无法打开文件夹", s);
        case SaidId::OutOfMemory: return "读取" + Quoted(s.path) + "时内存不足";
        case SaidId::TooManyLines: return Quoted(s.path) + "的脚本行数太多，无法建立索引";
        case SaidId::NameTooLong: return Quoted(s.path) + "中有一个 " + std::to_string(s.number) + " 字节的名称，太长，无法排序";
        case SaidId::Utf16Script: return "未完整读取：" + Quoted(s.path) + "是 UTF-16 文本，而脚本按 GBK 读取";
        case SaidId::NulByte:
            return "未完整读取：" + Quoted(s.path) + "第 " + std::to_string(s.number) + " 行有 NUL 字节，其后的内容没有读取";
        case SaidId::LuaNotLoaded:
            if (s.why == SaidWhy::LuaCompiled) return "未完整读取：" + Quoted(s.path) + Reason(s) + "，其后的内容没有读取";
            return "未完整读取：引擎无法加载 Lua 文件" + Quoted(s.path) + "（第 " + std::to_string(s.number) + " 行" +
                   Reason(s) + "），其后的内容没有读取";
        case SaidId::LinkToFolder: return "未完整读取：" + Quoted(s.path) + "是指向文件夹的链接，索引不进入其中";
        case SaidId::LeadsOutside:
            return "未读取：" + Quoted(s.path) + (s.other.empty() ? std::string() : "指向" + Quoted(s.other) + "，") +
                   "在服务端文件夹之外";
        case SaidId::IncludesFolder: return "未读取：" + Quoted(s.path) + "是文件夹，不是文件";
        case SaidId::NotesBadLine: return NotesLine(s.number, "应为“名称 = 备注”");
        case SaidId::NotesControlLine: return NotesLine(s.number, "有控制字符（" + CodePoint(s.number2) + "）");
        case SaidId::NotesNotedAgain:
            return NotesLine(s.number, s.text + " 重复备注，以第 " + std::to_string(s.number2) + " 行为准");
        case SaidId::NotesLocked:
            return "无法修改" + Quoted(s.path) + "：另一个程序正在修改备注（" + Quoted(s.other) + "写于 " +
                   std::to_string(s.number) + " 秒前）。请再试一次；如果没有人在修改备注，请删除这个文件";
        case SaidId::NotesLockLost: return "无法修改" + Quoted(s.path) + "：其间另一个程序接管了备注的锁，什么也没有改";
        case SaidId::NotesKeepChanging: return "无法修改" + Quoted(s.path) + "：修改时它一直在变";
        case SaidId::NotesNotReadable:
            return "tolvane-notes.txt " +
                   (s.why == SaidWhy::HalfCharacter ? std::string("是以半个字符结尾的 UTF-16 文本")
                                                     : std::string("不是 UTF-8、GBK 或带字节顺序标记的 UTF-16 文本"));
        case SaidId::NotAVariableName: return Quoted(s.text) + "不是变量名";
        case SaidId::NoteNotUtf8: return "备注不是 UTF-8 文本";
        case SaidId::NoteOneLine: return "备注只能有一行";
        case SaidId::NoteControlCharacter:
            return std::string(s.number2 ? "名称" : "备注") + "中有控制字符（" + CodePoint(s.number) + "），tolvane-notes.txt 不保存控制字符";
        case SaidId::NoteCannotHold:
            return std::string("备注中有 tolvane-notes.txt（") + (s.number ? "GBK 编码" : "它的编码") + "）无法保存的字符";
        case SaidId::StaleLockRemoved: return "已删除" + Quoted(s.path) + "，它是一个在修改备注时停止的程序留下的";
        case SaidId::EnginesLine: return s.path + " 第 " + std::to_string(s.number) + " 行不算数：" + EnginesProblemText(s);
    }
    return s.text;
}

}  // namespace

std::string SaidText(const Said& said) {
    std::string text = Sentence(said);
    if (said.includeLine)
        text += "（" + Quoted(said.includeFile) + "第 " + std::to_string(said.includeLine) + " 行的 #INCLUDE）";
    if (said.id == SaidId::Text) return WithFullStop(text);
    while (!text.empty() && text.back() == '.') text.pop_back();  // the system's own full stop
    return text.ends_with("。") ? text : text + "。";
}

std::string SaidTextOfNative(const Said& said) { return SaidText(DecodedSaid(said)); }

std::string ErrorText(const std::exception& error) {
    if (const auto* file = dynamic_cast<const FileError*>(&error)) return SaidTextOfNative(file->said());
    return "内存不足。";
}

}  // namespace tolvane::present
