// Labels and the places that lead to them, worked out from an index: every label definition by
// its name and marks, and where each place that names a label leads.
//
// Names are case-blind. A place finds its label in its own `{ }` block first, then outside
// blocks and in the rest of its file, then in the files that #CALL its file (a called file runs
// inside its caller), the files its file calls, and the other files those callers call. A #CALL
// finds its label in the called file; #AUTORUN in Robot_def\RobotManage.txt, then
// MapQuest_def\QManage.txt; SETONTIMER's [@OnTimer n] in QManage.txt; both, and the labels
// GMEXECUTE and HCALL find in QManage.txt, else among the global Lua functions. "@@x" finds [@@x], else [@x]. A target made at run time
// (GOTO <$STR(S$x)>) leads nowhere the index can tell.
//
// A Lua file's global functions are its labels ([@fn]). A place in a Lua file finds its
// function in its own file, then among the global functions (IndexedFile::luaGlobal); CALLLUA
// file @fn (and Lua's callscriptex(actor, "CallLua", file, "@fn")) in Market_Def/<file>.lua,
// then among the global functions; Lua's callscript(actor, file, "@x") in Market_Def/<file>.txt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/var_index.h"

namespace tolvane::index {

class LabelMap {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // How a place found its label.
    enum class Reach : std::uint8_t {
        None,       // no label: a target the server handles itself, a typing slip, a computed one
        Block,      // in its own { } block, or outside blocks where it stands outside them
        File,       // elsewhere in its file
        Caller,     // in a file that #CALLs its file
        Called,     // in a file its file #CALLs
        Sibling,    // in another file a caller of its file #CALLs
        CallTarget, // #CALL: in the called file
        Server,     // #AUTORUN, SETONTIMER: in the file the server runs them from
        Shown,      // a link a command line keeps in a variable: where a dialog shows the variable
        Global,     // among the global Lua functions
    };
    // Where a place leads: a place of VarIndex::labelUses (`use`, in file `file`) and its label
    // (into VarIndex::labels), kNone when none is found.
    struct Place {
        std::uint32_t file = 0, use = 0;
        std::uint32_t label = kNone;
        Reach reach = Reach::None;
    };
    // "block", "file", "caller", "called", "sibling", "call", "server", "shown", "global", "none"
    static std::string_view ReachName(Reach reach);

    explicit LabelMap(const VarIndex& index);

    // Every place that leads to a label, in file and line order.
    const std::vector<Place>& Places() const { return places_; }
    const LabelUse& Use(const Place& place) const { return index_.labelUses[place.use]; }
    std::string_view Target(const Place& place) const { return index_.LabelNameOf(Use(place).target); }
    std::string_view Word(const Place& place) const { return index_.LabelWord(Use(place)); }

    // The labels (into VarIndex::labels) a typed name stands for ("@领奖", "[@领奖]", "@@x",
    // "~x"; script bytes), in file order; empty when no file defines it.
    std::vector<std::uint32_t> Definitions(std::string_view typedBytes) const;
    // The places (into Places()) that name a typed label but reach no definition of it.
    std::vector<std::uint32_t> Unreached(std::string_view typedBytes) const;
    // The places (into Places()) that lead to label `label`.
    std::span<const std::uint32_t> PlacesOf(std::uint32_t label) const;
    // The labels a place leads to besides Place::label: a jump in a file that several files
    // #CALL finds the label of its name in each of them (GOTO @返回 of a shared header).
    std::span<const std::uint32_t> AlsoLeadsTo(std::uint32_t place) const;
    // Whether a target made at run time may lead to a label named `nameBytes` (without marks or
    // brackets) in file `file`: one that can reach the labels of that file (as a written target
    // there would) and whose fixed start, the bytes before its first "<" or "$", the name begins
    // with (case-blind). GOTO <$STR(S1)> may reach every label its file can reach.
    bool ComputedMayReach(std::uint32_t file, std::string_view nameBytes) const;
    bool ComputedMayReach(std::uint32_t label) const;
    // A jump to a variable's value (GOTO <$STR(S$x)>) whose every write in the server is a MOV of
    // a written target (MOV S$x @沃玛装备): it may lead to those targets only, and the MOVs'
    // places (into Places()) are where its labels are named. Empty for any other place.
    std::span<const std::uint32_t> ValuesOf(std::uint32_t place) const;
    // The string variables (identity keys) whose values jumps go to, whatever writes them.
    const std::vector<std::string>& JumpValueNames() const { return jumpValueNames_; }
    // Whether a place (a MOV of a target) gives the value of such a jump.
    bool GivesJumpValue(std::uint32_t place) const { return place < givesValue_.size() && givesValue_[place]; }
    // The name of a label, and the target of a place (not computed), as a number that is the
    // same for names that find each other ("@@x" with only "[@x]" defined has that label's);
    // kNone for a target no label has.
    std::uint32_t KeyOfLabel(std::uint32_t label) const { return labelKey_[label]; }
    std::uint32_t KeyOfPlace(std::uint32_t place) const { return placeKey_[place]; }
    // The labels of a key in label order: the first, the one after a label, and how many.
    std::uint32_t FirstWithKey(std::uint32_t key) const { return keyFirst_[key]; }
    std::uint32_t NextWithKey(std::uint32_t label) const { return keyNext_[label]; }
    std::uint32_t CountWithKey(std::uint32_t key) const { return keyCount_[key]; }
    // Whether file `file` has a label of key `key`.
    bool FileHasKey(std::uint32_t file, std::uint32_t key) const;
    // The file of the index a #CALL's path as written names, or kNone.
    std::uint32_t FileOfCalledPath(std::string_view written) const { return FileByPath(written); }
    // The files that #CALL a file, and those it #CALLs, each once in the order of the lines.
    const std::vector<std::uint32_t>& Callers(std::uint32_t file) const { return callers_[file]; }
    const std::vector<std::uint32_t>& Called(std::uint32_t file) const { return called_[file]; }
    // The files the server runs #AUTORUN and SETONTIMER labels from.
    const std::vector<std::uint32_t>& RobotManageFiles() const { return robotManage_; }
    const std::vector<std::uint32_t>& QManageFiles() const { return qManage_; }
    // The item-trigger file and the files it #CALLs, directly or not: the main screen's
    // buttons (ADDBUTTON) and progress bars (SHOWPROGRESSBARDLG) run their labels there.
    const std::vector<std::uint32_t>& TriggerFiles() const { return triggerFiles_; }
    // The Lua files whose functions are global, in file order.
    const std::vector<std::uint32_t>& GlobalLuaFiles() const { return luaGlobal_; }
    // The file a run names (CALLLUA yaodian @show: Market_Def/yaodian.lua), or kNone.
    std::uint32_t FileOfRun(const LabelUse& use) const;
    // Whether a place in a Lua file names key `key`, whether it finds a label of it or not.
    bool NamedFromLua(std::uint32_t key) const { return key < luaNamed_.size() && luaNamed_[key]; }
    // The file of a label of VarIndex::labels.
    std::uint32_t FileOf(std::uint32_t label) const { return labelFile_[label]; }
    // Labels in file and line order.
    std::size_t LabelCount() const { return labelFile_.size(); }

    // Marks and name of a typed label name, the name in capitals ("@@x" -> "@@", "X"); nothing
    // when it is none ("[@x]" brackets are taken off).
    static std::optional<std::pair<std::string, std::string>> Parse(std::string_view typedBytes);

private:
    // The id of a label name's marks and name in capitals (see Parse), or kNone when no label
    // has it; `buffer` is room for the key.
    std::uint32_t KeyId(std::string_view typed, std::string& buffer) const;
    // Where a place leads whose target has key `key`; a #CALL's, in the file it calls.
    // `place` leads to `label` (kNone: nowhere), reached so; whether it leads anywhere.
    static bool Found(Place& place, std::uint32_t label, Reach reach);
    // The first label of key `key` outside blocks in `files`, in their order, or kNone.
    std::uint32_t FirstIn(std::uint32_t key, const std::vector<std::uint32_t>& files) const;
    void Resolve(Place& place, std::uint32_t key, std::uint32_t calledFile) const;
    // Calls `add` with a file and the files whose labels a written target there can reach.
    void ForReachOf(std::uint32_t file, const std::function<void(std::uint32_t)>& add) const;
    // A dialog that shows a string variable whose text the scripts do not spell (a line of a
    // data file that GETRANDOMTEXT and the like read, or what a command this index does not
    // know writes) may show links to any label its file can reach: those count as reached, as
    // a computed jump's do.
    void ShownUnknownText();
    // Where a place whose target has key `key` leads from line `line` of file `file`: its block
    // there, the file, then the #CALL chain; false when nowhere.
    bool ResolveFrom(Place& place, std::uint32_t key, std::uint32_t file, std::uint32_t line) const;
    // A link kept in a variable by a command line (MOV S1 {领取/@x}) leads where a dialog that
    // shows the variable (<$STR(S1)>) finds the label.
    void ResolveShown(Place& place, std::uint32_t key) const;
    // A place in a Lua file, or a run: in its own file or the file it names, then among the
    // global functions (labels_lua.cpp).
    void ResolveLua(Place& place, std::uint32_t key, std::uint32_t namedFile) const;
    // Where the Lua files are, once the files are known.
    void FindLuaFiles();
    // The first label of key `key` in a file whose functions are global, or kNone.
    std::uint32_t FirstGlobal(std::uint32_t key) const;
    // `names`: the names (capitals) a jump to a variable's value may lead to; none: any with
    // the target's fixed start.
    void AddComputed(const Place& place, std::uint32_t calledFile, const std::vector<std::string>* names = nullptr);
    // The MOV places that give the value a computed place jumps to, or nothing (see ValuesOf).
    std::vector<std::uint32_t> ValuePlaces(const Place& place);
    std::uint32_t TargetKey(std::string_view target, std::string& buffer) const;
    std::uint32_t InFile(std::uint32_t key, std::uint32_t file, std::uint32_t block) const;
    std::uint32_t FileByPath(std::string_view written) const;

    const VarIndex& index_;
    std::vector<Place> places_;
    std::vector<std::uint32_t> labelFile_;   // per label
    std::vector<std::uint32_t> labelBlock_;  // per label
    std::unordered_map<std::string, std::uint32_t> keyIds_;  // marks "\n" name in capitals -> key id
    std::vector<std::uint32_t> keyFirst_;    // per key: its first label
    std::vector<std::uint32_t> keyNext_;     // per label: the next label of its key, in label order
    std::vector<std::uint32_t> labelKey_, placeKey_;
    std::vector<std::uint32_t> keyCount_;  // per key: how many labels have it
    std::vector<std::pair<std::string, std::uint32_t>> prefixKeys_;  // keys of names ending in "_"
    // Each file's labels as (key, label), sorted; those of file f from fileKeyStart_[f].
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fileKeys_;
    std::vector<std::uint32_t> fileKeyStart_;
    std::unordered_map<std::string, std::uint32_t> fileByKey_;  // PathKey of relative -> file
    std::vector<std::vector<std::uint32_t>> callers_, called_;  // per file, each other file once
    std::vector<std::uint32_t> robotManage_, qManage_;            // those files, if any
    std::vector<std::uint32_t> triggerFiles_;                     // see TriggerFiles
    std::vector<std::uint32_t> luaGlobal_;                        // Lua files whose functions are global
    std::vector<bool> globalFile_;                                // per file: one of those
    std::vector<bool> luaNamed_;                                  // per key: named by a Lua place
    // The places of label l: placeList_[placeStart_[l], placeStart_[l + 1]).
    std::vector<std::uint32_t> placeStart_, placeList_;
    // Per file, the fixed starts (in capitals) of the computed targets that can reach its labels.
    std::unordered_map<std::uint32_t, std::vector<std::string>> computedStarts_;
    // Per file, the whole names (in capitals) jumps to a variable's value may lead to.
    std::unordered_map<std::uint32_t, std::vector<std::string>> computedNames_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> values_;  // place -> its value places
    std::vector<bool> givesValue_;
    std::vector<std::string> jumpValueNames_;
    std::vector<std::uint32_t> alsoLabels_;  // the labels of AlsoLeadsTo, place after place
    std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> alsoOf_;  // place -> its range
};

}  // namespace tolvane::index
