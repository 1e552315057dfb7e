// Writes a synthetic server tree for the benchmarks: deterministic from a seed, GBK text with
// CR LF breaks, shaped like a real server.
//
// The folders the variable table reads keep their names and most of the files: Market_Def
// (with the item-trigger file QFunction-0.txt), QuestDiary, Robot_def and
// MapQuest_Def\QManage.txt. Around them are the other places trees keep scripts: Npc_def (and a
// second spelling of it, as a tree copied together from two sources has), more files in
// MapQuest_Def, and Function_def.
//
// The scripts have labels, #IF/#ACT/#ELSEACT command blocks and #SAY/#ELSESAY dialog text,
// comments of every form, input labels ([@InPutInteger12]) and duplicate labels. Their
// commands cover many rows of the command table: numbered variables in realistic ranges (some
// past 999), in any letter case and with leading zeros, N$/S$ names, HUMAN/GUILD/GLOBAL names,
// interpolations in arguments and in dialog text, computed names (A<$STR(S$x)>), NOT/!/H.
// prefixes, and name positions that look like variables (MAPMOVE D2082 10 10). #CALL lines
// point into library files of QuestDiary, one of them at a file that does not exist. Some
// variables are used only in Npc_def, some only in dialog text, some written only by input
// labels.
//
// Real trees' odd files are there too: byte-order marks, undecodable bytes, a huge line,
// upper-case .TXT names, decoy .bak files, a dot-folder and a folder link into a script folder
// (neither is entered). A NUL byte is left out: the index reports the file as read only in
// part, and an incomplete index fails the benchmark.
//
// The Lua scripts of a 996 server are a fifth of the bytes (gen_lua.h), written after the text
// ones so that --no-lua writes the same text scripts alone.
//
//   tolvane-gen-server OUT_DIR [--files N] [--seed S] [--no-lua]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gen_common.h"
#include "gen_lua.h"

namespace fs = std::filesystem;
using namespace tolvane::gen;

namespace {


// Fixed Chinese names: the GBK bytes scripts hold, and the UTF-8 name a Linux file system gives
// a file or folder of that name.
struct Cn {
    const char* gbk;
    const char* utf8;
};
constexpr Cn kCommon{"\xB9\xAB\xB9\xB2", "公共"};
constexpr Cn kCommonFuncs{"\xB9\xAB\xB9\xB2\xBA\xAF\xCA\xFD", "公共函数"};
constexpr Cn kDataFiles{"\xCA\xFD\xBE\xDD\xCE\xC4\xBC\xFE", "数据文件"};
constexpr Cn kItemTriggers{"\xCE\xEF\xC6\xB7\xB4\xA5\xB7\xA2", "物品触发"};
constexpr Cn kMoreTriggers{"\xC0\xA9\xD5\xB9\xB4\xA5\xB7\xA2", "扩展触发"};
constexpr Cn kMonthly{"\x41\xB0\xFC\xD4\xC2\xD6\xC6\xBB\xE1\xD4\xB1", "A包月制会员"};
constexpr Cn kSaved{"\xB1\xE4\xC1\xBF\xB4\xE6\xB5\xB5", "变量存档"};
constexpr Cn kHero{"\xD3\xA2\xD0\xDB\xBA\xCF\xBB\xF7", "英雄合击"};
constexpr Cn kAlchemy{"\xC1\xB6\xBD\xF0\xB6\xCD\xD4\xEC", "炼金锻造"};
constexpr Cn kFiftyGifts{"\xCE\xE5\xCA\xAE\xC0\xF1\xC6\xB7", "五十礼品"};
constexpr Cn kRanking{"\xC5\xC5\xD0\xD0\xB0\xF1", "排行榜"};
constexpr Cn kRemoved{"\xD2\xD1\xC9\xBE\xB3\xFD\xB5\xC4\xBD\xC5\xB1\xBE", "已删除的脚本"};
constexpr Cn kQuestNotes{"\xC8\xCE\xCE\xF1\xCB\xB5\xC3\xF7", "任务说明"};
constexpr Cn kOldSoldier{"\xB1\xC8\xC6\xE6\xC0\xCF\xB1\xF8", "比奇老兵"};
constexpr Cn kLink{"\xC1\xB4\xBD\xD3", "链接"};
constexpr const char* kPoints = "\xBB\xFD\xB7\xD6";                           // 积分
constexpr const char* kDonated = "\x41\x5F\xBE\xE8\xCF\xD7\xD4\xAA\xB1\xA6";  // A_捐献元宝
constexpr const char* kPaid = "\xCA\xC7\xB7\xF1\xD2\xD1\xB3\xE4\xD6\xB5";     // 是否已充值
constexpr const char* kFirstMage =
    "\xCC\xEC\xCF\xC2\xB5\xDA\xD2\xBB\xC4\xD0\xB7\xA8\xCA\xA6\xA3\xBA";  // 天下第一男法师：
constexpr const char* kLevel050 = "\xB5\xC8\xBC\xB6\x30\x35\x30";        // 等级050

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}


// Numbered families: the highest number the scripts use (as counted on public trees), how
// often a reference picks the family, and whether it holds text.
struct Family {
    char letter;
    int high;
    int weight;
    bool text;
};
constexpr Family kFamilies[] = {
    {'P', 80, 16, false}, {'D', 56, 5, false},  {'M', 99, 10, false},  {'N', 900, 20, false},
    {'S', 888, 15, true}, {'I', 989, 6, false}, {'G', 955, 12, false}, {'A', 950, 10, true},
    {'U', 52, 2, false},  {'T', 63, 1, true},   {'J', 30, 1, false},   {'Z', 30, 1, true},
};
constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];
constexpr int kFamilyN = 3, kFamilyS = 4, kFamilyA = 7;

struct Library {             // a file of QuestDiary that scripts #CALL
    std::string scriptPath;  // as a #CALL writes it, below QuestDiary (GBK)
    fs::path diskPath;       // below QuestDiary (UTF-8)
    std::vector<std::string> labels;
};

struct NamedVar {
    const char* kind;  // HUMAN, GUILD or GLOBAL
    std::string name;
};

const std::string kStems[] = {"VIP", "Level", "Count", "Flag", "Name", "Time", "Rank", "Kill"};

struct Vocabulary {
    std::vector<NamedVar> named;      // HUMAN/GUILD/GLOBAL variables
    std::vector<std::string> dollar;  // N$/S$ names, without the prefix
    std::vector<std::string> labels;
    std::vector<std::string> maps;      // map names, many shaped like variables
    std::vector<std::string> monsters;  // monster names, some shaped like variables
    std::vector<std::string> items;
    std::vector<std::vector<int>> used;        // per family: the numbers commands use
    std::vector<std::pair<int, int>> npcOnly;  // (family, number) used only in Npc_def
    std::vector<int> inputInts, inputStrs;     // N and S numbers filled by input labels
    std::vector<Library> libraries;
    std::vector<std::string> dataFiles;  // as commands name them (GBK)

    explicit Vocabulary(Rng& rng) {
        for (int i = 0; i < 3000; ++i) {
            const int r = rng.Below(20);
            named.push_back({r < 14 ? "HUMAN" : r < 19 ? "GLOBAL" : "GUILD", HanWord(rng, 2, 4)});
        }
        for (int i = 0; i < 470; ++i)
            dollar.push_back(rng.Chance(70) ? HanWord(rng, 2, 4) : kStems[rng.Below(8)] + Num(i));
        for (int i = 0; i < 400; ++i) labels.push_back("@" + std::string(1, 'a' + i % 26) + Num(i));
        for (int i = 0; i < 60; ++i) labels.push_back("@" + HanWord(rng, 2, 4));
        for (int i = 0; i < 80; ++i) {
            switch (rng.Below(4)) {
                case 0:
                    maps.push_back(Num(rng.Below(12)));
                    break;
                case 1:
                    maps.push_back(HanWord(rng, 2, 4));
                    break;
                default:  // D2082, M001, a3, T1342: the shapes that fool a naive reader
                    maps.push_back(std::string(1, "DMTAGNPSIdma"[rng.Below(12)]) +
                                   (rng.Chance(50) ? Num(rng.Below(10)) : Num(rng.Below(3000))));
            }
        }
        maps.push_back("D2082");
        maps.push_back("M001");
        maps.push_back(kLevel050);
        for (int i = 0; i < 60; ++i)
            monsters.push_back(rng.Chance(80) ? HanWord(rng, 2, 4) : "K00" + Num(rng.Below(10)));
        for (int i = 0; i < 200; ++i) items.push_back(HanWord(rng, 2, 5));

        // Each family uses a subset of its range, thicker at the low end, so that a family has
        // free numbers as real trees do.
        used.resize(kFamilyCount);
        for (int f = 0; f < kFamilyCount; ++f) {
            const int high = kFamilies[f].high;
            for (int n = 0; n <= high; ++n) {
                const int chance = n < high / 4 ? 90 : n < high / 2 ? 70 : 45;
                if (!rng.Chance(chance)) continue;
                if (f == kFamilyA && n >= 10 && n <= 29) continue;  // only in ranking text
                if (rng.Chance(4) && npcOnly.size() < 60) {
                    npcOnly.emplace_back(f, n);
                    continue;
                }
                used[f].push_back(n);
            }
        }
        // Input labels fill these; no command writes them.
        for (int& n : used[kFamilyN])
            if (n >= 10 && n < 100 && rng.Chance(15) && inputInts.size() < 8) {
                inputInts.push_back(n);
                n = -1;
            }
        for (int& n : used[kFamilyS])
            if (n >= 100 && n < 200 && rng.Chance(15) && inputStrs.size() < 5) {
                inputStrs.push_back(n);
                n = -1;
            }
        for (auto* list : {&used[kFamilyN], &used[kFamilyS]}) std::erase(*list, -1);

        auto library = [&](const std::string& gbk, const fs::path& disk) {
            Library lib{
                std::string("\\") + kCommon.gbk + "\\" + gbk, fs::path(kCommon.utf8) / disk, {}};
            for (int k = 0; k < 8; ++k)
                lib.labels.push_back(rng.Chance(70)
                                         ? "@func" + Num(static_cast<int>(libraries.size())) + "_" +
                                               Num(k)
                                         : "@" + HanWord(rng, 2, 4));
            libraries.push_back(std::move(lib));
        };
        library(std::string(kCommonFuncs.gbk) + ".txt", std::string(kCommonFuncs.utf8) + ".txt");
        for (int i = 1; i <= 15; ++i) {
            const std::string name = "Func" + std::string(i < 10 ? "0" : "") + Num(i) + ".txt";
            library(name, name);
        }

        const std::string data = std::string("..\\QuestDiary\\") + kDataFiles.gbk + "\\";
        dataFiles = {data + kMonthly.gbk + ".txt", data + kSaved.gbk + ".txt",
                     data + kRanking.gbk + ".txt",
                     std::string("..\\QuestDiary\\") + kHero.gbk + "\\" + kAlchemy.gbk + "\\" +
                         kFiftyGifts.gbk + ".txt"};
    }
};

// One file's generation: where it goes decides some of what it uses.
struct Gen {
    Rng& rng;
    const Vocabulary& v;
    bool npc = false;  // an Npc_def file: uses the variables found nowhere else

    // A command word as authors type it: mostly upper case, sometimes lower or capitalised.
    std::string Word(const std::string& w) {
        const int r = rng.Below(100);
        if (r < 78) return w;
        if (r < 92) return Lower(w);
        return w.substr(0, 1) + Lower(w.substr(1));
    }

    int PickFamily(bool wantText, bool any) {
        int total = 0;
        for (const Family& f : kFamilies)
            if (any || f.text == wantText) total += f.weight;
        int r = rng.Below(total);
        for (int i = 0; i < kFamilyCount; ++i) {
            if (!any && kFamilies[i].text != wantText) continue;
            if ((r -= kFamilies[i].weight) < 0) return i;
        }
        return 0;
    }

    std::string Numbered(int family, int number) {
        std::string digits = Num(number);
        std::string letter(1, kFamilies[family].letter);
        if (rng.Chance(12)) letter = Lower(letter);
        if (rng.Chance(6)) digits = std::string(number < 10 ? 1 : 2, '0') + digits;  // p01, N0012
        return letter + digits;
    }

    // A numbered variable: from the family's used numbers, the Npc_def-only ones in Npc_def
    // files, and now and then past the documented ranges.
    std::string Var(bool wantText, bool any = false) {
        if (npc && rng.Chance(8)) {
            const auto& [f, n] = rng.Pick(v.npcOnly);
            return Numbered(f, n);
        }
        const int f = PickFamily(wantText, any);
        if (rng.PerMille(3)) return Numbered(f, 1000 + rng.Below(300));
        const auto& used = v.used[f];
        const int n = rng.Chance(50) ? used[rng.Below(rng.Below(static_cast<int>(used.size())) + 1)]
                                     : rng.Pick(used);
        return Numbered(f, n);
    }
    std::string AnyVar() { return Var(false, true); }
    std::string NumVar() { return Var(false); }
    std::string TextVar() { return Var(true); }

    std::string Dollar() { return (rng.Chance(50) ? "N$" : "S$") + rng.Pick(v.dollar); }

    // A HUMAN/GUILD/GLOBAL variable as commands name it: kind, one blank, name.
    std::string Named() {
        static const NamedVar fixed[] = {
            {"HUMAN", kPoints}, {"HUMAN", kDonated}, {"GLOBAL", kPaid}};
        const NamedVar& n = rng.Chance(15) ? fixed[rng.Below(3)] : rng.Pick(v.named);
        return std::string(n.kind) + " " + n.name;
    }

    // An interpolation or a system value, as command arguments and dialog text hold them.
    std::string Interp() {
        const int r = rng.Below(100);
        if (r < 55) return "<$STR(" + AnyVar() + ")>";
        if (r < 63) return "<$STR(" + Dollar() + ")>";
        if (r < 72) return "$STR(" + AnyVar() + ")";
        if (r < 85) {  // <$HUMAN(积分)>
            const std::string named = Named();
            const size_t blank = named.find(' ');
            return "<$" + named.substr(0, blank) + "(" + named.substr(blank + 1) + ")>";
        }
        if (r < 88) return "<$ItemInfo[$STR(" + NumVar() + ")].Name>";
        static const std::vector<std::string> system = {
            "<$USERNAME>",         "<$LEVEL>",    "<$SERVERNAME>", "<$CLIENTFLAG>",
            "<$HUMANINFO(LEVEL)>", "<$GAMEGOLD>", "[$VIPLEVEL]",   "<$MAP>"};
        return rng.Pick(system);
    }

    // A value a command reads: a number, a variable or an interpolation.
    std::string Value(int maxNumber = 100) {
        const int r = rng.Below(100);
        if (r < 45) return Num(rng.Below(maxNumber));
        if (r < 70) return Interp();
        if (r < 90) return AnyVar();
        return Dollar();
    }

    std::string DataFile() { return rng.Pick(v.dataFiles); }

    std::string Call() {
        const Library& lib = rng.Pick(v.libraries);
        std::string path = lib.scriptPath;
        if (rng.Chance(5)) {  // Windows finds the file whatever the case
            std::string upper;
            for (char c : path) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            path = upper;
        }
        return std::string(rng.Chance(8) ? "#INCLUDE [" : "#CALL [") + path + "] " +
               rng.Pick(lib.labels);
    }

    std::string Check() {
        std::string prefix;
        if (rng.Chance(10))
            prefix = Word("NOT") + " ";
        else if (rng.Chance(5))
            prefix = "!";
        else if (rng.Chance(3))
            prefix = "H.";
        std::string line;
        switch (rng.Below(24)) {
            case 0:
            case 1:
            case 2:
                line = Word("EQUAL") + " " + AnyVar() + " " + Value(10);
                break;
            case 3:
            case 4:
                line = Word("LARGE") + " " + NumVar() + " " + Value();
                break;
            case 5:
            case 6:
                line = Word("SMALL") + " " + NumVar() + " " + Value();
                break;
            case 7:
            case 8:
                line =
                    Word("CHECKVAR") + " " + Named() + " " + "=><"[rng.Below(3)] + " " + Value(50);
                break;
            case 9:
                line = Word("CHECKLEVEL") + " " + Num(rng.Below(60));
                break;
            case 10:
                line = Word("CHECKITEM") + " " + (rng.Chance(30) ? Interp() : rng.Pick(v.items)) +
                       " " + Value(5);
                break;
            case 11:
                line = Word("CHECKGOLD") + " " + Value(100000);
                break;
            case 12:
                line = Word("CHECKUSERDATE") + " " + DataFile() + " " + "<>"[rng.Below(2)] + " " +
                       Num(rng.Below(5000)) + " " + Var(false) + " " + Var(false);
                break;
            case 13:
                line = Word("ISONMAP") + " " + rng.Pick(v.maps);
                break;
            case 14:
                line = Word("CHECKHUM") + " " + rng.Pick(v.maps) + " " + Num(rng.Below(50));
                break;
            case 15:
                line = Word("CHECKRANGEMONCOUNT") + " " + rng.Pick(v.maps) + " " +
                       Num(rng.Below(400)) + " " + Num(rng.Below(400)) + " 10 " +
                       Num(rng.Below(20));
                break;
            case 16:
                line = Word("COMPARETEXT") + " " + TextVar() + " " + HanWord(rng, 1, 3);
                break;
            case 17:
                line = Word("CHECKGAMEGOLD") + " > " + Value(1000);
                break;
            case 18:
                line = Word("RANDOM") + " " + Value(10);
                break;
            case 19:
                line = Word("CHECKMONMAP") + " " + rng.Pick(v.maps) + " " + Num(rng.Below(5));
                break;
            case 20:
                line = Word("CHECKONLINE") + " " + Interp();
                break;
            case 21:
                line = Word("CHECKEXP") + " > " + Value(100000);
                break;
            case 22:  // a command the table does not know
                line = Word("CHECKSLAVECOUNT") + " " + NumVar();
                break;
            default:
                line = Word("EQUAL") + " " + Dollar() + " " + Value(10);
                break;
        }
        return prefix + line;
    }

    std::string Action() {
        switch (rng.Below(60)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4: {
                if (rng.Chance(50)) return Word("MOV") + " " + NumVar() + " " + Value();
                return Word("MOV") + " " + TextVar() + " " +
                       (rng.Chance(50) ? Interp() : HanWord(rng, 1, 4));
            }
            case 5:
                return Word("MOV") + " " + Dollar() + " " + Value();
            case 6:
                return Word("MOVR") + " " + NumVar() + " " + Num(1 + rng.Below(100));
            case 7:
            case 8:
            case 9:
                return Word("INC") + " " + NumVar() + " " + Value(10);
            case 10:
            case 11:
                return Word("DEC") + " " + NumVar() + " " + Value(10);
            case 12:
                return Word("INC") + " " + Dollar() + " 1";
            case 13:
            case 14: {
                static const char* const ops[] = {"MUL", "DIV", "PERCENT"};
                return Word(ops[rng.Below(3)]) + " " + NumVar() + " " + Value() + " " + Value(10);
            }
            case 15:
                return Word(rng.Chance(50) ? "MULT" : "MOD") + " " + NumVar() + " " + Value(10);
            case 16:
            case 17:
            case 18:
                return Word("CALCVAR") + " " + Named() + " " + "+-="[rng.Below(3)] + " " +
                       Value(20);
            case 19: {
                const bool text = rng.Chance(40);
                return Word("VAR") + " " + (text ? "String" : "Integer") + " " + Named();
            }
            case 20:
            case 21:
                return Word(rng.Chance(40) ? "LOADVAR" : "SAVEVAR") + " " + Named() + " " +
                       DataFile();
            case 22:
                return Word("GETRANDOMTEXT") + " " + DataFile() + " " + TextVar();
            case 23:
                return Word("READRANDOMSTR") + " " + DataFile() + " " + TextVar() + " " + NumVar();
            case 24:
                return Word(rng.Chance(50) ? "GETRANDOMNAME" : "READRANDOMLINE") + " " +
                       DataFile() + " " + TextVar();
            case 25:
                return Word("FORMATSTR") + " " + TextVar() + " %s:%d " +
                       (rng.Chance(50) ? Interp() : TextVar()) + " " + AnyVar();
            case 26:
                return Word("GETLISTSTRING") + " " + DataFile() + " " + NumVar() + " " + TextVar();
            case 27:
                return Word("POSINLIST") + " " + TextVar() + " " + DataFile() + " " + NumVar();
            case 28:
                return Word("GIVE") + " " + (rng.Chance(30) ? Interp() : rng.Pick(v.items)) + " " +
                       Value(5);
            case 29:
                return Word("TAKE") + " " + rng.Pick(v.items) + " " + Value(5);
            case 30:
                return Word(rng.Chance(50) ? "GAMEGOLD" : "CHANGEEXP") + " " + "+-"[rng.Below(2)] +
                       " " + Value(1000);
            case 31:
            case 32:
                return Word("SENDMSG") + " " + Num(rng.Below(7)) + " " + HanWord(rng, 3, 12) +
                       Interp() + HanWord(rng, 2, 8);
            case 33:
                return Word("MESSAGEBOX") + " " + HanWord(rng, 3, 10) + Interp();
            case 34:
            case 35:
                return Word("MAPMOVE") + " " + rng.Pick(v.maps) + " " + Num(rng.Below(400)) + " " +
                       Num(rng.Below(400));
            case 36:
                return Word("MAP") + " " + rng.Pick(v.maps);
            case 37:
                return Word("CLEARMAPMON") + " " + rng.Pick(v.maps);
            case 38:
                return Word("MOVEMAPPLAY") + " " + rng.Pick(v.maps) + " " + rng.Pick(v.maps) + " " +
                       Num(rng.Below(400)) + " " + Num(rng.Below(400));
            case 39:
                return Word("MONGENEX") + " " + rng.Pick(v.maps) + " " + Num(rng.Below(400)) + " " +
                       Num(rng.Below(400)) + " " + rng.Pick(v.monsters) + " 5 " +
                       Num(1 + rng.Below(20));
            case 40:
                return Word("MONGEN") + " " + rng.Pick(v.monsters) + " " + Num(1 + rng.Below(10)) +
                       " 3";
            case 41:
                return "SetTaskValue " + Num(rng.Below(50)) + " I" + Num(rng.Below(5)) + " = " +
                       Num(rng.Below(20));
            case 42:
            case 43:
            case 44:
                return Word("GOTO") + " " + Target();
            case 45:
                return Word("BREAK");
            case 46:
                return Word("CLOSE");
            case 47:
            case 48:
                return Call();
            case 49: {  // commands the table does not know, now and then with a variable
                static const char* const cmds[] = {"SETSUPERVIP", "CHANGEDRESS", "OPENBIGDIALOGBOX",
                                                   "SETRANKLEVEL", "GIVEMEDAL"};
                return Word(cmds[rng.Below(5)]) + " " +
                       (rng.Chance(50) ? AnyVar() : Num(rng.Below(10))) + " 1";
            }
            case 50:
                if (rng.PerMille(3)) {  // a name computed at run time
                    return Word("MOV") + " " +
                           (rng.Chance(75) ? "A<$STR(" + Dollar() + ")>"
                                           : "G<$STR(" + NumVar() + ")>") +
                           " " + (rng.Chance(50) ? "<$USERNAME>" : "1");
                }
                return Word("MOV") + " " + NumVar() + " " + Value();
            case 51:
                return "H." + Word("MOV") + " " + NumVar() + " " + Value();
            case 52:
                return Word("DELAYGOTO") + " " + Num(1 + rng.Below(60)) + " " + Target();
            case 53:
                return Word("GUILDNOTICEMSG") + " 1 2 " + HanWord(rng, 3, 8) + Interp();
            case 54:
                return Word("ADDTEXTLIST") + " " + DataFile() + " " + Interp();
            case 55:
                return Word("RANDOMVAR") + " " + Value(10) + " 1 " + NumVar();
            case 56:
                return Word("TAKEBAGITEM") + " 1 2 3 4 5 6 " + NumVar();
            default:
                return Word("MOV") + " " + AnyVar() + " " + Value();
        }
    }

    // A line of dialog text, most ending in the continuation backslash.
    std::string Text() {
        const int r = rng.Below(100);
        std::string line;
        if (r < 45)
            line = HanWord(rng, 4, 20);
        else if (r < 75)
            line = HanWord(rng, 2, 10) + Interp() + HanWord(rng, 0, 8);
        else if (r < 80)
            line = HanWord(rng, 2, 6) + Interp() + " " + Interp();
        else if (r < 92)
            line = "<" + HanWord(rng, 2, 4) + "/" + Target() + ">";
        else if (r < 96 && !fileInputs.empty())
            line = "<" + HanWord(rng, 2, 4) + "/@" + rng.Pick(fileInputs) + ">";
        else
            line = "<" + HanWord(rng, 2, 4) + "/@exit> " + "<" + HanWord(rng, 2, 4) + "/" +
                   Target() + ">";
        return line + (rng.Chance(80) ? "\\" : "");
    }

    std::string Comment() {
        switch (rng.Below(5)) {
            case 0:
                return ";" + HanWord(rng, 4, 20);
            case 1:
                return "//" + HanWord(rng, 4, 20);
            case 2:
                return ";" + Action();  // a command switched off: nothing it names is used
            case 3:
                return "// " + Check();
            default:
                return ";==========" + HanWord(rng, 2, 6) + "==========";
        }
    }

    // A command line as written: indented now and then, a trailing comment now and then.
    void Command(std::string& out, const std::string& line) {
        if (rng.Chance(20)) out += rng.Chance(50) ? "\t" : "  ";
        out += line;
        if (rng.Chance(3)) out += " ;" + HanWord(rng, 2, 8);
        out += "\r\n";
    }

    // One section: a label, #IF/#ACT/#ELSEACT command blocks, #SAY/#ELSESAY dialog text.
    int Section(std::string& out, std::vector<std::string>& fileLabels,
                const std::string& forced = {}, bool last = false) {
        int lines = 0;
        auto put = [&](const std::string& line) {
            out += line;
            out += "\r\n";
            ++lines;
        };
        if (rng.Chance(15)) put(Comment());

        std::string label;
        int inputN = -1, inputS = -1;
        if (!forced.empty()) {
            label = forced;
        } else if (!fileLabels.empty() && rng.Chance(3)) {
            label = rng.Pick(fileLabels);  // defined twice: the second never runs
        } else if (rng.Chance(3) && !v.inputInts.empty()) {
            inputN = rng.Pick(v.inputInts);
            label = "@InPutInteger" + Num(inputN);
        } else if (rng.Chance(2) && !v.inputStrs.empty()) {
            inputS = rng.Pick(v.inputStrs);
            label = "@InPutString" + Num(inputS);
        } else if (nextTarget < fileTargets.size()) {
            label = fileTargets[nextTarget++];
        } else {
            label = rng.Pick(v.labels);
        }
        fileLabels.push_back(label);
        if (inputN >= 0) fileInputs.push_back(label);
        put("[" + label + "]");

        const bool hasIf = rng.Chance(70);
        if (hasIf) {
            put("#IF");
            if (inputN >= 0) {
                Command(out, Word("LARGE") + " N" + Num(inputN) + " 0");
                ++lines;
            }
            if (inputS >= 0) {
                Command(out, Word("COMPARETEXT") + " S" + Num(inputS) + " " + HanWord(rng, 1, 3));
                ++lines;
            }
            for (int n = rng.Below(4); n > 0; --n) {
                Command(out, Check());
                ++lines;
            }
        }
        put("#ACT");
        if (inputN >= 0) {
            Command(out, Word("MOV") + " " + NumVar() + " <$STR(N" + Num(inputN) + ")>");
            ++lines;
        }
        if (inputS >= 0) {
            Command(out, Word("MOV") + " " + TextVar() + " <$STR(S" + Num(inputS) + ")>");
            ++lines;
        }
        for (int n = 1 + rng.Below(6); n > 0; --n) {
            if (rng.Chance(4)) put(Comment());
            Command(out, Action());
            ++lines;
        }
        if (hasIf && rng.Chance(40)) {
            put("#ELSEACT");
            for (int n = 1 + rng.Below(3); n > 0; --n) {
                Command(out, Action());
                ++lines;
            }
        }
        // Each dialog leads on to the file's next section, as NPC dialogs do.
        // (The file's last section leads back to an earlier one.)
        const std::string onward = !last && nextTarget < fileTargets.size() ? fileTargets[nextTarget]
                                   : fileLabels.size() > 1                         ? fileLabels[rng.Below(static_cast<int>(fileLabels.size()) - 1)]
                                                                                   : std::string("@exit");
        if (rng.Chance(60)) {
            put("#SAY");
            for (int n = 1 + rng.Below(6); n > 0; --n) put(Text());
            put("<" + HanWord(rng, 2, 4) + "/" + onward + ">");
            if (hasIf && rng.Chance(30)) {
                put("#ELSESAY");
                for (int n = 1 + rng.Below(3); n > 0; --n) put(Text());
            }
        } else {
            Command(out, Word("GOTO") + " " + onward);
            ++lines;
        }
        if (rng.Chance(50)) put("");
        return lines;
    }

    // The label names of the file being written, in the order its sections take them: its
    // jumps and links lead to sections written or about to be, so that nearly all lead
    // somewhere, as in real scripts; one in a hundred goes anywhere.
    std::vector<std::string> fileTargets, fileInputs;  // fileInputs: its [@InPutIntegerN] labels
    std::size_t nextTarget = 0;  // the first of fileTargets no section has taken yet
    const std::string& Target() {
        const std::size_t known = std::min(fileTargets.size(), nextTarget + 1);
        if (known == 0 || rng.Chance(1)) return rng.Pick(v.labels);
        return fileTargets[rng.Below(static_cast<int>(known))];
    }

    std::string Script(int minLines, int maxLines) {
        std::string text;
        std::vector<std::string> fileLabels;
        fileTargets.clear();
        fileInputs.clear();
        nextTarget = 0;
        while (fileTargets.size() < 64) {
            const std::string& name = rng.Pick(v.labels);
            if (std::find(fileTargets.begin(), fileTargets.end(), name) == fileTargets.end()) fileTargets.push_back(name);
        }
        const int target = minLines + rng.Below(maxLines - minLines + 1);
        int lines = 0;
        if (rng.Chance(60)) lines += Section(text, fileLabels, "@main");
        while (lines < target) lines += Section(text, fileLabels);
        // The label the last section leads on to, leading back.
        if (nextTarget < fileTargets.size()) Section(text, fileLabels, fileTargets[nextTarget++], true);
        return text;
    }
};

// The item-trigger file, and the files it pulls in with #CALL.
void WriteTriggers(Gen& g, const fs::path& envir) {
    Rng& rng = g.rng;
    const std::string itemDir = std::string("\\") + kItemTriggers.gbk + "\\";
    std::string text = "[@StdModeFunc0]\r\n#ACT\r\n#CALL [" + itemDir + kItemTriggers.gbk +
                       ".txt] @StdModeFunc300\r\n";
    for (int i = 0; i < 200; ++i) {
        text +=
            (rng.Chance(10) ? "[@STDMODEFUNC" : "[@StdModeFunc") + Num(rng.Below(300)) + "]\r\n";
        text += "#ACT\r\n" + g.Action() + "\r\n";
        if (i % 10 == 5) {  // other trigger families live in the same file
            text +=
                (rng.Chance(50) ? "[@MagSelfFunc" : "[@GroupItemOn") + Num(rng.Below(40)) + "]\r\n";
            text += "#ACT\r\n" + g.Action() + "\r\n";
        }
    }
    Write(envir / "Market_Def" / "QFunction-0.txt", text);

    const fs::path questDiary = envir / "QuestDiary" / kItemTriggers.utf8;
    text.clear();
    for (int n = 300; n < 356; ++n) {
        text += "[@StdModeFunc" + Num(n) + "]\r\n#IF\r\n" + g.Check() + "\r\n#ACT\r\n" +
                g.Action() + "\r\n" + g.Action() + "\r\n";
        if (n == 310) text += "#CALL [" + itemDir + kMoreTriggers.gbk + ".txt] @StdModeFunc400\r\n";
        if (n == 320)
            text += "[@StdModeFunc252]\r\n#ACT\r\n" + g.Action() +
                    "\r\n[@StdModeFunc252]\r\n#ACT\r\nBREAK\r\n";
    }
    Write(questDiary / (std::string(kItemTriggers.utf8) + ".txt"), text);
    text.clear();
    for (int n = 400; n < 410; ++n)
        text += "[@StdModeFunc" + Num(n) + "]\r\n#ACT\r\n" + g.Action() + "\r\n";
    Write(questDiary / (std::string(kMoreTriggers.utf8) + ".txt"), text);
}

}  // namespace

namespace {

std::string MissingCall() {
    return std::string("#CALL [\\") + kCommon.gbk + "\\" + kRemoved.gbk + ".txt] @main\r\n";
}

// Files of QuestDiary that others name: the #CALL libraries and the data files commands read.
void WriteSharedFiles(Gen& g, const fs::path& envir) {
    const fs::path questDiary = envir / "QuestDiary";
    for (const Library& lib : g.v.libraries) {
        std::string text;
        std::vector<std::string> labels;
        g.fileTargets = lib.labels;
        g.fileInputs.clear();
        g.nextTarget = lib.labels.size();
        for (const std::string& label : lib.labels) g.Section(text, labels, label);
        Write(questDiary / lib.diskPath, text);
    }
    auto data = [&](const fs::path& path, bool dates) {
        std::string text;
        for (int i = 0, n = 20 + g.rng.Below(200); i < n; ++i)
            text += HanWord(g.rng, 2, 5) +
                    (dates ? " 2026-" + Num(1 + g.rng.Below(12)) + "-" + Num(1 + g.rng.Below(28))
                           : "") +
                    "\r\n";
        Write(path, text);
    };
    const fs::path dataDir = questDiary / kDataFiles.utf8;
    data(dataDir / (std::string(kMonthly.utf8) + ".txt"), true);
    data(dataDir / (std::string(kSaved.utf8) + ".txt"), false);
    data(dataDir / (std::string(kRanking.utf8) + ".txt"), false);
    data(questDiary / kHero.utf8 / kAlchemy.utf8 / (std::string(kFiftyGifts.utf8) + ".txt"), false);
}

// The ranking board: A10 to A29 are read only here, in dialog text.
std::string RankingText(Gen& g) {
    std::string text = "[@main]\r\n#IF\r\n#ACT\r\n" + g.Call() + "\r\n#SAY\r\n";
    for (int n = 10; n < 30; ++n)
        text += (n == 10 ? std::string(kFirstMage) : HanWord(g.rng, 3, 6) + "\xA3\xBA") +
                "<$STR(A" + Num(n) + ")>\\\r\n";
    text += "<" + HanWord(g.rng, 2, 2) + "/@exit>\r\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [--files N] [--seed S] [--no-lua]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    int files = 20000;
    std::uint64_t seed = 1;
    bool lua = true;
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--no-lua")
            lua = false;
        else if (opt == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (opt == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
    }
    Rng rng(seed);
    const Vocabulary vocab(rng);
    Gen gen{rng, vocab};
    const fs::path envir = out / "Mir200" / "Envir";
    constexpr int kMinLines = 110, kMaxLines = 330;

    WriteTriggers(gen, envir);
    WriteSharedFiles(gen, envir);
    Write(envir / "MapQuest_Def" / "QManage.txt",
          "[@Startup]\r\n#ACT\r\n" + MissingCall() + gen.Script(kMinLines, kMaxLines));
    for (int i = 0, n = std::max(3, files / 1000); i < n; ++i)
        Write(envir / "MapQuest_Def" / ("Map" + Num(i) + (i % 4 == 3 ? ".TXT" : ".txt")),
              gen.Script(20, 120));

    gen.npc = true;
    Write(envir / "Npc_def" / (std::string(kRanking.utf8) + ".txt"), RankingText(gen));
    Write(envir / "Npc_def" / (std::string(kQuestNotes.utf8) + ".TXT"),
          "[@main]\r\n#ACT\r\n" + MissingCall() + gen.Script(20, 60));
    for (int i = 0; i < 3; ++i)  // a second spelling of the folder: both are script folders
        Write(envir / "NPC_DEF" / ("npc_extra" + Num(i) + ".txt"),
              gen.Script(kMinLines, kMaxLines));
    gen.npc = false;

    for (int i = 0; i < files; ++i) {
        fs::path dir;
        std::string name = "script" + Num(i);
        const int where = rng.Below(100);
        if (where < 22) {
            dir = envir / "Market_Def";
            if (rng.Chance(30)) dir /= "Map" + Num(rng.Below(20));
        } else if (where < 85) {
            dir = envir / "QuestDiary" / ("Quest" + Num(rng.Below(40)));
            for (int depth = rng.Below(3); depth > 0; --depth) dir /= "Part" + Num(rng.Below(5));
        } else if (where < 89) {
            dir = envir / "Robot_def";
        } else if (where < 98) {
            dir = envir / "Npc_def";
            if (rng.Chance(20)) dir /= "Town" + Num(rng.Below(6));
            name = rng.Chance(10) ? kOldSoldier.utf8 + Num(i) : "npc" + Num(i);
            gen.npc = true;
        } else {
            dir = envir / "Function_def";
        }
        std::string text = gen.Script(kMinLines, kMaxLines);
        gen.npc = false;
        if (i % 997 == 1) text = "\xEF\xBB\xBF" + text;                 // byte-order mark
        if (i % 1499 == 2) text.insert(text.size() / 2, 1, '\xFF');     // a byte no code page decodes
        if (i % 9973 == 3) text += std::string(1 << 20, 'x') + "\r\n";  // one huge line
        // Upper-case extensions: the variable table passes them by, the index reads them.
        Write(dir / (name + (i % 211 == 7 ? ".TXT" : ".txt")), text);
        if (i % 50 == 0) Write(dir / (Num(i) + ".bak"), "MOV P999 1\r\n");  // decoys
    }

    if (lua) {
        std::uintmax_t text = 0;
        for (const auto& e : fs::recursive_directory_iterator(envir))
            if (e.is_regular_file()) text += e.file_size();
        WriteLuaScripts(rng, envir, text / 4);
    }

    // Neither a dot-folder nor a link to a folder is entered.
    Write(envir / "QuestDiary" / ".svn" / "entries.txt", "MOV P999 1\r\n");
    std::error_code ec;
    fs::create_directory_symlink("../Robot_def", envir / "Market_Def" / kLink.utf8, ec);
    if (ec) {
        std::fprintf(stderr, "cannot make a folder link: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
