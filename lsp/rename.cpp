/*
 * Decides whether a variable or a label may be renamed and works out the edit that does it. Rename
 * starts with RenameRefusal, which can also be asked alone before a new name is typed, then judges
 * the new name, gathers the spots to replace and hands them with one replacement text to the
 * Locator. Names in the index are script bytes: they are decoded for messages, and a new label
 * name is encoded before it is looked up.
 */
#include "lsp/rename.h"

#include <algorithm>

#include "index/labels/targets.h"
#include "index/labels/labels.h"
#include "platform/platform.h"

namespace tolvane::lsp {

using index::VarIndex;

namespace {

std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

// A label name without brackets and marks ("[@领奖]", "@领奖", "领奖" -> "领奖").
std::string BareLabel(std::string name) {
    while (!name.empty() && (name.front() == '[' || name.front() == '@' || name.front() == '~' || name.front() == ' ')) name.erase(0, 1);
    while (!name.empty() && (name.back() == ']' || name.back() == ' ')) name.pop_back();
    // Trimming works on the two ends alone: "[@a b]" leaves "a b", whose inner space Rename then
    // refuses, and a name of nothing but marks leaves an empty string, refused too.
    return name;
}

}  // namespace

// The checks run in order and the first that applies is the one told. Needs tree.index to be set
// and the subject's number to belong to that index.
std::optional<std::string> RenameRefusal(const Tree& tree, const Subject& subject, bool english) {
    const VarIndex& ix = *tree.index;
    if (subject.kind == Subject::Kind::Variable) {
        const index::Variable& v = ix.variables[subject.variable];
        // One computed name puts the whole family in doubt, since what it comes to is not known
        // before the script runs.
        if (index::HasComputedNames(ix, v.family))
            return english ? "A script computes " + v.family + " names at run time: a rename could miss places that reach " + Decoded(v.name)
                           : "有脚本在运行时计算 " + v.family + " 变量名：重命名可能漏掉指向 " + Decoded(v.name) + " 的地方";
        // A run reaches numbers that no script spells out, so a numbered variable may be used
        // without its name being written; a named one has no number to cover.
        if (v.kind == index::FamilyKind::Numbered && index::HasRuns(ix, v.family))
            return english ? "A command fills a run of " + v.family + " numbers: a rename could miss places"
                           : "有命令连续写入多个 " + v.family + " 变量：重命名可能漏掉地方";
        if (!ix.complete) return english ? "Some files could not be read: a rename could miss places" : "有文件未能读取：重命名可能漏掉地方";
        // A Lua place's name stands inside a string or behind a local: an edit of the text
        // scripts' kind would break the file.
        for (const std::uint32_t r : v.refs)
            if (ix.files[ix.FileOf(r)].kind == index::FileKind::Lua)
                return english ? Decoded(v.name) + " is also named in the server's Lua scripts, which a rename does not edit"
                               : Decoded(v.name) + " 也出现在服务端的 Lua 脚本中，重命名不修改 Lua 脚本";
        return std::nullopt;
    }
    if (subject.kind == Subject::Kind::Label) {
        if (tree.Labels().ComputedMayReach(subject.label))
            return english ? "A script jumps to a label made at run time that may be this one: a rename could miss places that lead here"
                           : "有脚本跳转到运行时计算的标签，可能就是这个标签：重命名可能漏掉跳转到这里的地方";
        if (!ix.complete) return english ? "Some files could not be read: a rename could miss places" : "有文件未能读取：重命名可能漏掉地方";
        // A Lua place's name stands inside a string, often with arguments joined to it: an edit
        // of the text scripts' kind would break the file.
        const index::LabelMap& lua = tree.Labels();
        const std::string name = Decoded(ix.LabelName(subject.label));
        if (ix.files[lua.FileOf(subject.label)].kind == index::FileKind::Lua)
            return english ? name + " is a function of the server's Lua scripts, which a rename does not edit"
                           : name + " 是服务端 Lua 脚本中的函数，重命名不修改 Lua 脚本";
        // The label's key is asked about as well as the places that lead to it: one Lua hit in
        // either is enough to refuse.
        bool fromLua = lua.NamedFromLua(lua.KeyOfLabel(subject.label));
        for (const std::uint32_t p : lua.PlacesOf(subject.label)) fromLua = fromLua || lua.Use(lua.Places()[p]).lua;
        if (fromLua)
            return english ? name + " is also named in the server's Lua scripts, which a rename does not edit"
                           : name + " 也出现在服务端的 Lua 脚本中，重命名不修改 Lua 脚本";
        // A jump of a file that several files #CALL leads to the label of its name in each: a
        // rename of one would take the others' jump away.
        const index::LabelMap& labels = tree.Labels();
        // A place is shared in two cases: it leads to further labels besides its own, or its own
        // label is another one and this label is among the further ones.
        for (const std::uint32_t p : labels.PlacesOf(subject.label))
            if (!labels.AlsoLeadsTo(p).empty() || labels.Places()[p].label != subject.label)
                return english ? "A jump to this label also leads to the labels of this name in the other files that #CALL its file: "
                                 "rename those together"
                               : "跳转到这个标签的地方也跳转到调用它所在文件的其他文件中的同名标签：请一起重命名";
        return std::nullopt;
    }
    return english ? "Only a variable or a label can be renamed" : "只能重命名变量或标签";
}

// Everything that can refuse comes before the first spot is gathered, so a result holds either a
// refusal or an edit.
RenameResult Rename(const Tree& tree, const Subject& subject, const std::string& newName, Encoding encoding, bool english,
                    const std::atomic<bool>* stop) {
    RenameResult result;
    if (auto refusal = RenameRefusal(tree, subject, english)) {
        result.refusal = *refusal;
        return result;
    }
    const VarIndex& ix = *tree.index;
    Locator at(tree, encoding, stop);
    std::vector<Spot> spots;
    std::string newText;
    if (subject.kind == Subject::Kind::Variable) {
        const index::Variable& v = ix.variables[subject.variable];
        const auto parsed = index::ParseVariableName(newName);
        if (!parsed || parsed->family != v.family) {
            result.refusal = english ? "\"" + newName + "\" is not a " + v.family + " name" : "“" + newName + "”不是 " + v.family + " 变量名";
            return result;
        }
        // With a range of 0 to 99, number 100 is refused unless the range extends, and a number
        // below the low end is refused either way. An engine without the family has no range and
        // refuses too.
        if (parsed->kind == index::FamilyKind::Numbered) {
            const index::FamilyRange* range = tree.profile->RangeOf(index::FamilyLetter(parsed->family));
            if (!range || parsed->number < range->low || (parsed->number > range->high && !range->extends)) {
                result.refusal = english ? parsed->name + " is outside the range of engine " + tree.profile->name + " (" +
                                               tree.profile->RangeText(index::FamilyLetter(parsed->family)) + ")"
                                         : parsed->name + " 超出引擎 " + tree.profile->name + " 的范围（" +
                                               tree.profile->RangeText(index::FamilyLetter(parsed->family)) + "）";
                return result;
            }
        }
        if (ix.Find(newName)) {
            result.refusal = english ? parsed->name + " is used by the scripts" : parsed->name + " 已被脚本使用";
            return result;
        }
        // Notes that could not be read count as a reservation, since the name may stand in them.
        if (tree.notes.Unread() || tree.notes.notes.Find(parsed->name)) {
            result.refusal = english ? parsed->name + " is reserved in tolvane-notes.txt (or the notes cannot be read)"
                                     : parsed->name + " 已在 tolvane-notes.txt 中预留（或备注文件无法读取）";
            return result;
        }
        // A named variable keeps the spelling its kind word has: "HUMAN 积分" -> "HUMAN 新名".
        spots = VariableSpots(tree, at, subject.variable);
        newText = parsed->name;
    } else {
        const std::string bare = BareLabel(newName);
        const std::string written = Decoded(ix.LabelName(subject.label));  // "[@领奖]"
        // For "[@领奖]" the first character that is no mark stands at byte 2, so one byte from byte
        // 1 is taken: "@". For "[领奖]" it stands at byte 1 and the marks are empty.
        const std::string marks = written.substr(1, written.find_first_not_of("@~", 1) - 1);
        // These characters set a label off from the text around it, as in "[@x]" or "<去/@x>", so
        // inside a name they would cut it short.
        if (bare.empty() || bare.find_first_of(" \t[]<>/") != std::string::npos) {
            result.refusal = english ? "\"" + newName + "\" is not a label name" : "“" + newName + "”不是标签名";
            return result;
        }
        const auto bytes = platform::EncodeScriptText(bare);
        if (!bytes) {
            result.refusal = english ? "\"" + newName + "\" has characters GBK cannot hold" : "“" + newName + "”含有 GBK 无法表示的字符";
            return result;
        }
        // Looked up by the full name in script bytes, under the old label's marks; those are "@"
        // and "~" alone, so encoding them cannot fail.
        if (!tree.Labels().Definitions("[" + *platform::EncodeScriptText(marks) + *bytes + "]").empty()) {
            result.refusal = english ? "[" + marks + bare + "] is defined already" : "[" + marks + bare + "] 已有定义";
            return result;
        }
        const std::uint32_t file = tree.Labels().FileOf(subject.label);
        if (tree.Labels().ComputedMayReach(file, *bytes)) {
            result.refusal = english ? "A script jumps to a label made at run time that may be [" + marks + bare + "]: the rename could change where it leads"
                                     : "有脚本跳转到运行时计算的标签，可能就是 [" + marks + bare + "]：重命名可能改变它跳转到的地方";
            return result;
        }
        // The definition comes first, so a label that nothing leads to still has a spot to rename.
        spots.push_back(LabelNameSpot(at, tree, subject.label));
        // Every place that leads to it: the label's name after the target's marks (a link's
        // arguments after it stay, <去/@x(2,C13)>).
        const auto parsed = index::LabelMap::Parse(ix.LabelName(subject.label));
        const std::size_t nameLength = parsed ? parsed->second.size() : 0;
        for (std::uint32_t p : tree.Labels().PlacesOf(subject.label)) {
            const index::LabelMap::Place& place = tree.Labels().Places()[p];
            const index::LabelUse& use = tree.Labels().Use(place);
            const std::string_view target = ix.LabelNameOf(use.target);
            const std::size_t marks = index::TargetMarks(target).size();
            // For the label "[@x]" and a target "@x(2,C13)", marks is 1 and 8 bytes follow, so
            // min(1, 8) replaces the "x" alone. The minimum also keeps the length inside a target
            // shorter than the name.
            const std::size_t length = std::min(nameLength, target.size() - marks);
            spots.push_back(at.At(place.file, use.line, static_cast<std::uint32_t>(use.column + marks), length));
        }
        newText = bare;
    }
    result.edit = at.Edit(std::move(spots), newText);
    return result;
}

}  // namespace tolvane::lsp
