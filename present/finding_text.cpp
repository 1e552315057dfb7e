// The findings in words, their counts, and their rows in the order the user sorts them.
#include "index_text.h"

#include <algorithm>
#include <map>

#include "present/said_text.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

namespace {

// "[@main] 中的 GOTO @领奖", "链接 @x".
std::string LabelPlaceText(const index::Finding& f) {
    const std::string command = f.command == "link" ? "链接" : f.command == "button" ? "按钮" : f.command;
    return (f.section.empty() ? std::string() : f.section + " 中的 ") + command + " " + f.subject;
}

// "[@领奖]"; "@@x" is looked for as "[@@x]" and "[@x]".
std::string BracketedTarget(const std::string& target) {
    if (target.rfind("@@", 0) == 0) return "[" + target + "] 或 [" + target.substr(1) + "]";
    return "[" + target + "]";
}

// What a family's numbers are called after its name: 标识 (the personal flags) or 变量.
std::string Things(std::string_view family) { return family == index::kFlagFamily ? " 标识" : " 变量"; }

}  // namespace

namespace {

std::string TextOf(const index::Finding& f, std::string_view engine) {
    using index::FindingKind;
    if (f.kind == FindingKind::Unreadable && (f.said.id != SaidId::Text || !f.said.text.empty())) return SaidText(f.said);
    if (f.subject.empty()) return f.text;
    switch (f.kind) {
        case FindingKind::NeverWritten: return f.subject + " 只被读取，从未写入";
        case FindingKind::NeverRead: return f.subject + " 只被写入，从未读取";
        case FindingKind::OutOfRange: {
            const std::string count = f.count == 0 ? std::string() : "，共 " + std::to_string(f.count) + " 处";
            if (f.trigger)
                return f.subject + (f.uncertain ? " 可能超出 " : " 超出 ") + std::string(engine) + " 引擎的物品触发范围（" +
                       f.range + "），其上共用了 " + std::to_string(f.count) + " 个编号；空闲的触发编号算到 " +
                       std::to_string(f.firstLine);
            if (f.range.empty())
                return f.subject + " 超出 " + std::string(engine) + " 引擎的范围（没有 " + index::NumberedFamilyOf(f.subject) +
                       Things(index::NumberedFamilyOf(f.subject)) + "）" + count;
            return f.subject + (f.uncertain ? " 可能超出 " : " 超出 ") + std::string(engine) + " 引擎的范围（" + f.range +
                   (f.uncertain ? "，此范围未经证实" : "") + "）" + count;
        }
        case FindingKind::ComputedName: {
            const std::vector<char> letters = index::ComputedFamilies(f);
            std::string list;
            for (std::size_t k = 0; k < letters.size(); ++k) list += (k == 0 ? "" : "、") + index::NumberedFamily(letters[k]);
            const std::string one = letters.empty() ? index::NumberedFamilyOf(f.subject) : index::NumberedFamily(letters[0]);
            if (f.noField)
                return f.subject + "：没有 Lua 表定义这个字段，运行时变量名为 nil，调用什么也不做；不知道它原本指的是哪个 " +
                       list + (letters.size() == 1 ? Things(one) : std::string(" 变量")) + "，空闲编号不确定";
            if (letters.size() <= 1) return f.subject + " 的编号在运行时才算出，" + one + Things(one) + "的空闲编号不确定";
            return f.subject + " 的变量名在运行时才算出，" + list + " 变量的空闲编号不确定";
        }
        case FindingKind::DuplicateLabel:
            if (f.sameAsFirst)
                return f.subject + " 重复定义，与第 " + std::to_string(f.firstLine) + " 行的相同，只有第一个会执行";
            return f.subject + " 重复定义，只有第 " + std::to_string(f.firstLine) + " 行的第一个会执行";
        case FindingKind::MissingInclude: return "“" + f.subject + "” 不存在";
        case FindingKind::MissingLabel: {
            if (!f.jumpFile.empty())
                return (f.section.empty() ? std::string() : f.section + " 中的 ") + f.command + "：它调用的 " + f.jumpFile + " 第 " + std::to_string(f.jumpLine) + " 行跳转到 " +
                       f.subject + "，本文件及 #CALL 相连的文件中都没有 " + BracketedTarget(f.subject);
            if (f.noSuchFile || f.luaFunction) {
                std::string text = LabelPlaceText(f) + " ";
                const std::string name(index::TargetName(f.subject));
                if (f.noSuchFile) text += "找不到文件：没有 " + f.lookedIn;
                else if (f.lookedIn.empty())
                    text += "找不到函数 " + name + "：本文件及全局 Lua 函数中都没有，也没有文件有这个名字的标签";
                else text += "找不到函数 " + name + "：" + f.lookedIn + " 及全局 Lua 函数中都没有";
                if (f.count > 1) text += "（本文件共 " + std::to_string(f.count) + " 处）";
                if (!f.definedIn.empty()) text += "；" + f.definedIn + " 中有，但这里到不了";
                return text;
            }
            std::string where;
            if (f.command == "#CALL" || f.command == "#CALLX" || f.command == "callscript") {
                where = f.lookedIn + " 中没有";
            } else if (f.command == "MOV") {
                where = "所有文件中都没有（跳转到这个变量的值时会到这里）";
            } else if (f.command == "SETONTIMER" || f.command == "#AUTORUN") {
                where = (f.lookedIn.empty() ? std::string(f.command == "SETONTIMER" ? "MapQuest_def/QManage.txt"
                                                                                   : "Robot_def/RobotManage.txt")
                                            : index::LookedInText(f)) + " 中都没有";
            } else if (f.lookedIn.empty()) {
                where = "本文件中没有";
            } else {
                where = "本文件及 #CALL 相连的文件（" + index::LookedInText(f) +
                        (f.moreLookedIn ? " 等 " + std::to_string(f.moreLookedIn + 2) + " 个" : std::string()) + "）中都没有";
            }
            std::string text = LabelPlaceText(f) + " 找不到 " + BracketedTarget(f.subject) + "：" + where;
            if (f.count > 1) text += "（本文件共 " + std::to_string(f.count) + " 处）";
            if (!f.definedIn.empty()) text += "；" + f.definedIn + " 中有，但这里到不了";
            if (f.writtenBare) text += "；[" + std::string(index::TargetName(f.subject)) + "] 写时没有 @ 等记号，因此不是标签";
            if (!f.nearest.empty()) text += "；与 " + f.nearest + " 只差一个字";
            return text;
        }
        case FindingKind::UnreachedLabel: return f.subject + " 无人到达：没有跳转、链接或 #CALL 指向它";
        case FindingKind::ComputedLabel: return LabelPlaceText(f) + " 跳转到运行时计算的标签：它可能到达的标签不报告为无人到达";
        case FindingKind::FamilyOverwritten: return f.subject + "：循环逐个写入其中每一个，新功能占用其中的编号都会被覆盖";
        case FindingKind::Unreadable: break;
    }
    return f.text;
}

}  // namespace

std::string FindingText(const index::Finding& f, std::string_view engine) {
    std::string text = TextOf(f, engine);
    if (f.notRun == 1) text += "；服务器从不运行此文件：Merchant.txt 没有列出它";
    else if (f.notRun == 2) text += "；服务器从不运行此文件：Merchant.txt 只在注释掉的行里列出它";
    return text;
}

std::string_view FindingWord(index::FindingKind kind) {
    switch (kind) {
        case index::FindingKind::NeverWritten: return "只读未写";
        case index::FindingKind::NeverRead: return "只写未读";
        case index::FindingKind::OutOfRange: return "超出范围";
        case index::FindingKind::ComputedName: return "计算的变量名";
        case index::FindingKind::DuplicateLabel: return "重复标签";
        case index::FindingKind::MissingInclude: return "缺少文件";
        case index::FindingKind::Unreadable: return "无法读取";
        case index::FindingKind::MissingLabel: return "缺少标签";
        case index::FindingKind::UnreachedLabel: return "无人到达";
        case index::FindingKind::ComputedLabel: return "计算的标签";
        case index::FindingKind::FamilyOverwritten: return "整族覆盖";
    }
    return "";
}

std::string FindingVariable(const index::Finding& finding) {
    using K = index::FindingKind;
    const bool variable = finding.kind == K::NeverWritten || finding.kind == K::NeverRead || finding.kind == K::OutOfRange;
    return variable && !finding.trigger ? finding.subject : std::string();
}

std::string FindingCountsText(const VarIndex& index) {
    std::map<index::FindingKind, std::size_t> counts;
    for (const index::Finding& f : index.findings) ++counts[f.kind];
    std::string text;
    for (const auto& [kind, n] : counts)
        text += (text.empty() ? "" : " · ") + std::string(FindingWord(kind)) + " " + std::to_string(n);
    return text;
}

std::vector<std::uint32_t> FindingRows(const VarIndex& index, std::string_view engine, const FindingFilter& filter,
                                       FindingColumn column, bool ascending) {
    const std::string wanted = Folded(filter.text);
    std::vector<std::uint32_t> rows;
    std::vector<std::string> paths(index.findings.size()), texts(index.findings.size());
    for (std::uint32_t i = 0; i < index.findings.size(); ++i) {
        const index::Finding& f = index.findings[i];
        if (!filter.kinds.empty() && std::find(filter.kinds.begin(), filter.kinds.end(), f.kind) == filter.kinds.end())
            continue;
        paths[i] = ShownPath(index.PathOf(f));
        if (column == FindingColumn::Text || !wanted.empty()) texts[i] = FindingText(f, engine);
        if (!wanted.empty() && Folded(paths[i]).find(wanted) == std::string::npos &&
            Folded(texts[i]).find(wanted) == std::string::npos)
            continue;
        rows.push_back(i);
    }
    // The findings are in file and line order already: a stable sort keeps it within equal keys.
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const index::Finding& x = index.findings[a];
        const index::Finding& y = index.findings[b];
        switch (column) {
            case FindingColumn::Kind: return x.kind < y.kind;
            case FindingColumn::File: return paths[a] < paths[b];
            case FindingColumn::Line: return x.line < y.line;
            case FindingColumn::Text: return texts[a] < texts[b];
        }
        return false;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ascending ? before(a, b) : before(b, a);
    });
    return rows;
}

}  // namespace tolvane::present
