/*
 * Parses a text table of script commands into argument rules, builds a hash index over the command
 * words, and answers look-ups from both. The work happens once, on the first look-up; a malformed
 * row throws std::logic_error there. The text scanner first finds a command's rule by its padded
 * key, then asks RuleAt or UseOf about each argument position, and RoleOf turns the use into the
 * role of a reference. After building, the table is not changed, so rule pointers stay valid and a
 * rule's index can serve as its row number.
 */
#include "index/readers/text/commands.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "index/var_index.h"

namespace tolvane::index {

namespace {

// One row per group of commands: the command words, then "|", then the argument rules.
// A rule is POSITION[+]:USE, where "+" means that position and all later ones, and a "K" in
// front of the position means a kind word (HUMAN, GUILD, GLOBAL) there with the variable's
// name after it. USE is R (read), W (write), RW (both), D (declares), N (a name that is never
// a variable), V (a value the kind-and-name variable before takes, which writes it). After
// the use, "*" says the variable starts a run of them, and "#P=SM" that the position holds
// a number whose family the number at position P picks (0: S, 1: M). A row without rules
// names commands that take no variable by position; their arguments are still read for
// interpolations such as <$STR(S1)>, like every argument.
constexpr std::string_view kTable = R"(
MOV MOVR                          | 1:W 2+:R
INC DEC                           | 1:RW 2+:R
EQUAL LARGE SMALL                 | 1+:R
MUL DIV PERCENT                   | 1:W 2+:R
MULT MOD CEIL                     | 1:RW 2+:R
CALCVAR                           | K1:RW 4:R
CHECKVAR                          | K1:R 4:R
VAR                               | K2:D
LOADVAR                           | K1:W
SAVEVAR                           | K1:R 3:V
GETRANDOMNAME GETRANDOMTEXT READRANDOMLINE | 2:W
READRANDOMSTR                     | 2:W 3:R
CHECKUSERDATE                     | 4:W 5:W
GETHUMCUSTOMITEMVALUE             | 3:W 4:W
GETITEMADDVALUE                   | 2:R 3:W
GETDBITEMFIELDVALUE               | 1:R 3:W
POSINLIST GETVALIDSTR             | 1:R 3:W 4:W
SPLIT                             | 1:R 3:W* 4:W
QUERYVAL QUERYVALUE               | 1:W#2=SM
GETLISTSTRING                     | 2:R 3:W 4:W
EXTRACTSTRING                     | 2:R 3+:W
RANDOMVAR                         | 1:R 3:W
FORMATSTR                         | 1:W 3+:R
REPLACETEXT                       | 1:RW 2+:R
SETSTRINGBLANK FILLTEXT           | 1:RW
TAKEBAGITEM                       | 7:W
GETUPGRADECOUNT                   | 2:W
LOADEXVAR                         | 1:W 3:R
GETBIGSTORAGECOUNT                | 1:W
SETBIGSTORAGECOUNT                | 2:R
COMPARETEXT GIVE TAKE CHECKITEM SETEFFIGYSTATE | 1:R 2:R
CHECKMONEY MONEY                  | 1:R 3:R
CHANGEBBABIL CHANGEHUMABILITY     | 3:R
CHANGEGIVEITEM                    | 2+:R
CHANGECUSTOMITEMVALUE             | 4:R
CHANGEITEMADDVALUE SETNEWITEMVALUE | 2:R 4:R
GAMEGOLD CHECKGAMEGOLD GAMEGIRD CHECKGAMEGIRD GAMEDIAMOND CHECKGAMEDIAMOND BINDGAMEGOLD | 2:R
CHECKBINDGAMEGOLD GUILDGOLD CHANGEEXP CHECKEXP CHECKLEVELEX SETONTIMER INSERTVARLIST | 2:R
UPGRADEITEMEX                     | 2:R
CHECKDC CHECKMC CHECKSC GUILDTOWERRES | 4:R
CHECKGOLD UPGRADEUSERITEM         | 1+:R
HOOKITEMIDX TAKEIDX KILLSLAVE CHECKONLINE CHECKCONTAINSTEXT ADDVARLIST DELVARLIST | 1:R
TAKEM TAKETOWERITEM CHECKOFGUILD RANDOM | 1:R
CHECKVARLIST                      | 1:R 2+:W
CHECKITEMINLIST                   | 2:W
MOVEMAPMONTOPOS                   | 1:N 2:N 3:R 4:R 5:N
RECALLTOTEM                       | 3+:R
SENDMSG SENDCENTERMSG GUILDNOTICEMSG MESSAGEBOX SETRANKLEVELNAME ADDBUTTON GMEXECUTE |
ADDTEXTLIST DELTEXTLIST CHECKTEXTLIST |
MAPMOVE MAP CLEARMAPMON CHECKHUM CHECKRANGEMONCOUNT ISONMAP CHECKMONMAP MONCLEAR | 1:N
GROUPMOVE ADDBATCH EXCHANGEMAP RECALLMAP PARAM1 DUMMYLOGON | 1:N
MOVEMAPPLAY CREATENPC             | 2:N
MONGEN MOBPLACE                   | 1:N
MONGENEX                          | 1:N 4:N
SETTASKVALUE                      | 2:N
)";

// Matches the whole string, so ParseRule must first take off any "#" part and "*". An unknown use
// throws instead of becoming None, which would silently hide a variable position.
ArgUse ParseUse(std::string_view s) {
    if (s == "R") return ArgUse::Read;
    if (s == "W") return ArgUse::Write;
    if (s == "RW") return ArgUse::ReadWrite;
    if (s == "D") return ArgUse::Declare;
    if (s == "N") return ArgUse::Name;
    if (s == "V") return ArgUse::Value;
    throw std::logic_error("command table: bad use " + std::string(s));
}

// Splits at spaces only, not tabs. The results are views into `s`, so its bytes must outlive them;
// the table's text is static.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        // Trailing spaces leave i and j both at the end. Without this test they would give an
        // empty word, which ParseRule refuses for its missing colon.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Peels the markers off both sides of the colon until a bare number and a bare use remain. "K1:RW"
// gives position 1 with kindAndName and ReadWrite; "1:W#2=SM" gives position 1, Write, selector 2
// and families "SM".
ArgRule ParseRule(std::string_view s) {
    ArgRule r;
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) throw std::logic_error("command table: " + std::string(s));
    std::string_view pos = s.substr(0, colon);
    if (!pos.empty() && pos.front() == 'K') {
        r.kindAndName = true;
        pos.remove_prefix(1);
    }
    if (!pos.empty() && pos.back() == '+') {
        r.andLater = true;
        pos.remove_suffix(1);
    }
    int n = 0;
    for (char c : pos) n = n * 10 + (c - '0');
    r.position = static_cast<std::uint8_t>(n);
    std::string_view use = s.substr(colon + 1);
    // The "#" part goes first because "*" is looked for at the end of what is left; a rule with
    // both has to be written "W*#2=SM".
    if (const size_t hash = use.find('#'); hash != std::string_view::npos) {
        const std::string_view by = use.substr(hash + 1);
        const size_t eq = by.find('=');
        // The selector is one digit from 1 to 9, as 0 in ArgRule means that there is none, and at
        // least one family letter must follow the "=".
        if (eq != 1 || by.size() < 3 || by[0] < '1' || by[0] > '9') throw std::logic_error("command table: " + std::string(s));
        r.selector = static_cast<std::uint8_t>(by[0] - '0');
        r.families = std::string(by.substr(2));
        use = use.substr(0, hash);
    }
    if (!use.empty() && use.back() == '*') {
        r.run = true;
        use.remove_suffix(1);
    }
    r.use = ParseUse(use);
    return r;
}

// Every command line asks for its word: an open-addressing table over the words' padded
// bytes, so that a look-up is a few multiplications and compares.
std::size_t KeyHash(const CommandKey& key) {
    std::uint64_t h = key.size * 0x9E3779B97F4A7C15ull;
    h += key.words[0] * 0xFF51AFD7ED558CCDull;
    h += key.words[1] * 0xC4CEB9FE1A85EC53ull;
    h += key.words[2] * 0x2127599BF4325C37ull;
    h += key.words[3] * 0x880355F21E6D1965ull;
    // The slot comes from the low bits, and the low bits of a product depend only on the low bits
    // of its factors. The shifts bring the higher bits down so that they count too.
    return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
}

// Comparing whole 8-byte parts works only because the bytes after the word are zero in both keys.
bool SameKey(const CommandKey& a, const CommandKey& b) {
    return a.size == b.size && a.words[0] == b.words[0] && a.words[1] == b.words[1] &&
           a.words[2] == b.words[2] && a.words[3] == b.words[3];
}

// `rules` and `keys` run in parallel, and a slot holds an index into both, or -1 when it is free.
struct Table {
    std::vector<CommandRule> rules;
    std::vector<CommandKey> keys;  // of each rule
    static constexpr std::size_t kSlots = 1024;  // a power of two, well above the rule count
    std::vector<std::int32_t> slots = std::vector<std::int32_t>(kSlots, -1);

    Table() {
        size_t pos = 0;
        while (pos < kTable.size()) {
            size_t end = kTable.find('\n', pos);
            if (end == std::string_view::npos) end = kTable.size();
            const std::string_view line = kTable.substr(pos, end - pos);
            pos = end + 1;
            const size_t bar = line.find('|');
            // Skips lines without a bar, such as the empty one the raw string opens with.
            if (bar == std::string_view::npos) continue;
            std::vector<ArgRule> args;
            for (std::string_view r : Words(line.substr(bar + 1))) args.push_back(ParseRule(r));
            // Name and Value do not count here. A row with only "1:N", such as MAPMOVE, stays
            // false, which lets the scanner leave a line early when it has no label, interpolation
            // or object prefix to read.
            bool variables = false;
            for (const ArgRule& a : args)
                variables = variables || a.kindAndName || a.use == ArgUse::Read || a.use == ArgUse::Write ||
                            a.use == ArgUse::ReadWrite || a.use == ArgUse::Declare;
            // Each word of a row gets its own rule with a copy of the arguments: "INC DEC" becomes
            // two rules.
            for (std::string_view w : Words(line.substr(0, bar)))
                rules.push_back(CommandRule{std::string(w), args, variables});
        }
        for (std::size_t i = 0; i < rules.size(); ++i) {
            // Find turns away keys longer than kBytes, so such a row could never be reached.
            if (rules[i].word.size() > CommandKey::kBytes) throw std::logic_error("command table: " + rules[i].word + " is too long");
            keys.push_back(CommandKey::Of(rules[i].word));
            std::size_t h = KeyHash(keys[i]) & (kSlots - 1);
            while (slots[h] >= 0) {
                // Equal words start at the same slot, so the walk meets the earlier one before a
                // free slot. Left in, the second row would never be found.
                if (rules[slots[h]].word == rules[i].word) throw std::logic_error("command table: " + rules[i].word + " twice");
                h = (h + 1) & (kSlots - 1);
            }
            slots[h] = static_cast<std::int32_t>(i);
        }
    }

    const CommandRule* Find(const CommandKey& key) const {
        if (key.size > CommandKey::kBytes) return nullptr;
        // Takes the same steps as the insertion. Nothing is ever removed, so the first free slot
        // proves the word absent; the loop relies on at least one slot staying free.
        for (std::size_t h = KeyHash(key) & (kSlots - 1);; h = (h + 1) & (kSlots - 1)) {
            const std::int32_t i = slots[h];
            if (i < 0) return nullptr;
            if (SameKey(keys[i], key)) return &rules[i];
        }
    }
};

// A local static is built on first use, and the language makes other threads wait until it is
// complete.
const Table& TheTable() {
    static const Table table;
    return table;
}

}  // namespace

CommandKey CommandKey::Of(std::string_view upperWord) {
    CommandKey key;
    key.size = upperWord.size();
    // A word of exactly 32 bytes fits, as no terminator is stored. A longer one leaves the bytes
    // zero and keeps its true size.
    if (key.size <= kBytes) std::memcpy(key.words, upperWord.data(), key.size);
    return key;
}

const CommandRule* FindCommand(std::string_view upperWord) {
    return TheTable().Find(CommandKey::Of(upperWord));
}

const CommandRule* FindCommand(const CommandKey& key) { return TheTable().Find(key); }

// The first matching rule in row order wins, so a "+" rule hides whatever later rules say of the
// positions after it. For MOV, "1:W 2+:R", position 1 is written and position 5 falls to the
// second rule; for CHECKVAR, "K1:R 4:R", position 3 has no rule.
const ArgRule* RuleAt(const CommandRule& rule, std::size_t position) {
    for (const ArgRule& a : rule.args)
        if (a.position == position || (a.andLater && position > a.position)) return &a;
    return nullptr;
}

// `kindAndName` is set to false when no rule applies, so the caller need not clear it. For
// SAVEVAR, position 3 gives Value, by which the scanner knows that the argument may be stored into
// the variable.
ArgUse UseOf(const CommandRule& rule, std::size_t position, bool* kindAndName) {
    const ArgRule* a = RuleAt(rule, position);
    if (kindAndName) *kindAndName = a && a->kindAndName;
    return a ? a->use : ArgUse::None;
}

// The scanner subtracts the start of this vector from a rule pointer to get its row, so both must
// come from this one table.
const std::vector<CommandRule>& AllCommands() { return TheTable().rules; }

// None, Name and Value describe no access to a variable at their own position, so they fall to
// Unknown.
Role RoleOf(ArgUse use) {
    switch (use) {
        case ArgUse::Read: return Role::Read;
        case ArgUse::Write: return Role::Write;
        case ArgUse::ReadWrite: return Role::ReadWrite;
        case ArgUse::Declare: return Role::Declare;
        default: return Role::Unknown;
    }
}

}  // namespace tolvane::index
