#include "index/readers/text/file_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.h"
#include "index/readers/text/commands.h"
#include "index/readers/text/flags.h"
#include "index/readers/text/label_forms.h"
#include "scan/text_lines.h"

namespace tolvane::index {

namespace {

constexpr std::size_t kMaxTextBytes = 400;  // enough for 200 characters in any case

inline bool IsLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// a-z in capitals, in place; the second byte of a double-byte character stays as it is.
void UpperInPlace(char* bytes, std::size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 32);
        else if (IsLead(bytes[i])) ++i;
    }
}

// ASCII case-blind: does `s` start with `upperWord`?
bool StartsWithWord(std::string_view s, std::string_view upperWord) {
    if (s.size() < upperWord.size()) return false;
    for (size_t i = 0; i < upperWord.size(); ++i)
        if (AsciiUpper(s[i]) != upperWord[i]) return false;
    return true;
}

bool EqualsWord(std::string_view s, std::string_view upperWord) {
    return s.size() == upperWord.size() && StartsWithWord(s, upperWord);
}

// The first byte at or after `p` that is a blank or another byte up to the space, or `end`.
inline const char* WordEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // max(v, ' ') == ' ' exactly where v <= ' ', compared without sign
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && static_cast<unsigned char>(*p) > ' ') ++p;
    return p;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The first byte of `s` at or after `from` that is `c` and not the second half of a
// double-byte character.
size_t FindScriptByte(std::string_view s, char c, size_t from = 0) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (i >= from && s[i] == c) return i;
        if (IsLead(s[i])) ++i;
    }
    return std::string_view::npos;
}

bool IsKindWord(std::string_view token, std::string* kindOut) {
    for (std::string_view k : {"HUMAN", "GUILD", "GLOBAL"}) {
        if (EqualsWord(token, k)) {
            *kindOut = std::string(k);
            return true;
        }
    }
    return false;
}

FamilyKind KindOf(std::string_view upperKind) {
    if (upperKind == "HUMAN") return FamilyKind::Human;
    if (upperKind == "GUILD") return FamilyKind::Guild;
    return FamilyKind::Global;
}

bool IsVariableUse(ArgUse use) {
    return use == ArgUse::Read || use == ArgUse::Write || use == ArgUse::ReadWrite ||
           use == ArgUse::Declare;
}

void MakeNamed(std::string_view kind, std::string_view name, FoundRef& ref, std::string& full) {
    ref.kind = KindOf(kind);
    full.assign(kind).append(" ").append(name);
}

struct Token {
    std::string_view text;
    size_t offset;  // in the line
};

// What a scan works in, kept by each thread from file to file so that it keeps its room.
struct Scratch {
    std::vector<Token> tokens;
    std::vector<std::string_view> labelLines;
    std::string labelName;
    std::vector<std::uint32_t> labelSlots;
    std::string name;
    std::string upper;
    CommandKey key;
    std::vector<std::uint32_t> rowsUsed;
    std::vector<std::uint32_t> rowIds;  // kNoText (-1) for rows the file has not used
};
struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
thread_local Scratch scratch;

// Builds the references of one file. Texts and command words are kept once per file.
class Scanner {
public:
    Scanner(const Letters& letters, FileScan& out, TextStore::Writer* texts, std::string_view content)
        : letters_(letters), out_(out), texts_(texts), contentEnd_(content.data() + content.size()) {
        tokens_.clear();
        labelLines_.clear();
        rowsUsed_.clear();
        NewCommand("text", -1);
    }
    ~Scanner() {
        for (std::uint32_t row : rowsUsed_) rowIds_[row] = kNoText;
        rowsUsed_.clear();
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    void Line(std::string_view raw, std::uint32_t lineNo) {
        line_ = raw;
        // Most lines hold no interpolation; one look for "$" saves looking in every word.
        // The next "$" of the content is looked for once, not on every line up to it.
        if (dollar_ < raw.data()) {
            const void* hit = std::memchr(raw.data(), '$', static_cast<size_t>(contentEnd_ - raw.data()));
            dollar_ = hit ? static_cast<const char*>(hit) : contentEnd_;
        }
        hasDollar_ = dollar_ < raw.data() + raw.size();
        // The same for "@": only a line that holds one can lead to a label by name.
        if (at_ < raw.data()) {
            const void* hit = std::memchr(raw.data(), '@', static_cast<size_t>(contentEnd_ - raw.data()));
            at_ = hit ? static_cast<const char*>(hit) : contentEnd_;
        }
        hasAt_ = at_ < raw.data() + raw.size();

        lineNo_ = lineNo;
        textId_ = kNoText;
        std::string_view s = raw;
        size_t lead = 0;
        while (lead < s.size() && static_cast<unsigned char>(s[lead]) <= ' ') ++lead;
        s.remove_prefix(lead);
        // A dialog link may go on over lines that start with "^" (<文字|提示, then ^… lines, then
        // /@x>): what a "^" line continues is the "<" left open by the lines before it, back to
        // the last line that is no "^" line. Any other line ends such a run.
        const bool caret = !s.empty() && s[0] == '^';
        if (!caret) {
            runStart_ = s.empty() || s[0] == '#' || s[0] == '[' ? std::string_view() : raw;
            runOpenKnown_ = false;
        } else if (!runOpenKnown_) {
            runOpen_ = OpenAfter(runStart_, 0);
            runOpenKnown_ = true;
        }
        const int carried = caret ? runOpen_ : 0;
        if (caret) runOpen_ = OpenAfter(raw, runOpen_);
        if (s.empty()) return;
        if (s[0] == ';' || (s.size() >= 2 && s[0] == '/' && s[1] == '/')) {  // comment
            runStart_ = {};
            return;
        }

        if ((s[0] == '{' || s[0] == '}') && TrimBlanks(s).size() == 1) {
            Brace(s[0], raw.data());
            return;
        }
        if (s[0] == '[') {
            const size_t close = FindScriptByte(s, ']');
            if (close != std::string_view::npos && s.size() > 1 && (s[1] == '@' || s[1] == '~')) {
                // A label; what follows its "]" (a clickable area, an effect) is not part of it.
                EndLabelBody(raw.data());
                Label(s.substr(1, close - 1));
                return;
            }
            const std::string_view after = TrimBlanks(s.substr(close == std::string_view::npos ? s.size() : close + 1));
            if (close != std::string_view::npos &&
                (after.empty() || after[0] == ';' || after.substr(0, 2) == "//")) {
                // A data section such as [goods]: no label, but its lines are still read.
                if (const std::string_view name = TrimBlanks(s.substr(1, close - 1)); !name.empty() && name.size() <= 64)
                    out_.bareSections.push_back(UpperScript(name));
                EndLabelBody(raw.data());
                inLabel_ = false;
                commandBlock_ = false;
                return;
            }
        }
        listLine_ = s[0] == '(';
        if (hasAt_) Links(raw, listLine_, carried);
        if (s[0] == '#') {
            Directive(s, lead);
            return;
        }
        // Outside any label (before the first, or in a data section) a line may be anything:
        // it is read as a command line, so that no variable it names looks free.
        if (!inLabel_ || commandBlock_) {
            CommandLine(s, lead);
        } else {
            Interpolations(raw, 0, Role::Read, 0);
        }
    }

    // The script file an NPC list's line names: its first two columns, the script and the map.
    void NpcFile(std::string_view line, bool comment) {
        std::string_view columns[2];
        for (std::string_view& c : columns) {
            std::size_t p = 0;
            while (p < line.size() && static_cast<unsigned char>(line[p]) <= ' ') ++p;
            std::size_t q = p;
            while (q < line.size() && static_cast<unsigned char>(line[q]) > ' ') ++q;
            if (q == p) return;
            c = line.substr(p, q - p);
            line.remove_prefix(q);
        }
        out_.npcFiles.emplace_back(std::string(columns[0]) + "-" + std::string(columns[1]), comment);
    }

    // A line of the NPC list; see ScanNpcList.
    void NpcListLine(std::string_view raw, std::uint32_t lineNo) {
        line_ = raw;
        lineNo_ = lineNo;
        textId_ = kNoText;
        lineCommand_ = kNoText;
        const std::string_view s = TrimBlanks(raw);
        if (s.empty()) return;
        const bool comment = s[0] == ';' || s.substr(0, 2) == "//";
        NpcFile(comment ? s.substr(s[0] == ';' ? 1 : 2) : s, comment);
        if (comment) return;
        constexpr std::size_t kNameColumn = 5;
        std::size_t p = 0, column = 0;
        while (p < raw.size()) {
            while (p < raw.size() && static_cast<unsigned char>(raw[p]) <= ' ') ++p;
            std::size_t q = p;
            while (q < raw.size() && static_cast<unsigned char>(raw[q]) > ' ') ++q;
            if (q == p) return;
            if (++column == kNameColumn) {
                const std::string_view name = raw.substr(p, q - p);
                const std::size_t dollar = name.find('$');
                FoundRef ref;
                if (ParseToken(name, letters_.any, true, ref, name_)) {
                    Named(ref);
                    ref.role = Role::Read;
                    Add(std::move(ref), static_cast<std::uint32_t>(p) + 1, Command("NPC"));
                } else if (dollar != std::string_view::npos) {
                    hasDollar_ = true;
                    dollar_ = name.data() + dollar;
                    Interpolations(name, p, Role::Read, Command("NPC"));
                }
                return;
            }
            p = q;
        }
    }

    // After the last line: the lines of the labels that something shows.
    void Finish() {
        EndLabelBody(contentEnd_);
        constexpr std::string_view kTrigger = "STDMODEFUNC";
        // Each name's first definition in its block, found through an open-addressing table of
        // label indexes plus one (0: empty).
        std::vector<std::uint32_t>& slots = labelSlots_;
        std::size_t size = 16;
        while (size < out_.labels.size() * 2) size *= 2;
        slots.assign(size, 0);
        for (std::uint32_t i = 0; i < out_.labels.size(); ++i) {
            FoundLabel& label = out_.labels[i];
            std::size_t h = (std::hash<std::string_view>()(label.key) + label.block * 0x9E3779B9u + label.marks.size()) & (size - 1);
            while (slots[h] != 0) {
                const FoundLabel& other = out_.labels[slots[h] - 1];
                if (other.key == label.key && other.block == label.block && other.marks == label.marks) break;
                h = (h + 1) & (size - 1);
            }
            const bool again = slots[h] != 0;
            if (again) {
                const std::uint32_t first = slots[h] - 1;
                label.firstLine = out_.labels[first].line;
                label.sameAsFirst = SameLines(labelBodies_[first], labelBodies_[i]);
            } else {
                slots[h] = i + 1;
            }
            if (!again && !(label.trigger && label.key.compare(0, kTrigger.size(), kTrigger) == 0)) continue;
            line_ = labelLines_[i];
            textId_ = kNoText;
            label.text = TextId();
        }
    }

private:
    static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
    static constexpr std::uint32_t kLineCommand = 0xFFFFFFFEu;  // the command word of this line

    // `inner`: what stands between "[" and the first "]".
    void Label(std::string_view inner) {
        inLabel_ = true;
        commandBlock_ = false;  // a section opens with dialog text until a block says otherwise
        size_t marks = 0;
        while (marks < inner.size() && (inner[marks] == '@' || inner[marks] == '~')) ++marks;
        // A "~" label is a jump target, never an item trigger or input.
        const bool jump = inner[0] == '~';
        std::string_view name = TrimBlanks(inner.substr(marks));
        FoundLabel label;
        label.marks = inner.substr(0, marks);
        label.key = UpperScript(name);
        label.line = lineNo_;
        labelName_.assign("[").append(inner.substr(0, marks)).append(name).append("]");
        label.name = out_.AddName(Cut(labelName_));
        label.block = blockOpen_ ? block_ : 0;
        label.trigger = !jump;
        out_.labels.push_back(std::move(label));
        labelLines_.push_back(line_);
        labelBodies_.push_back({line_.data() + line_.size(), nullptr});
        if (jump) return;
        const std::string& key = out_.labels.back().key;
        // A label that receives what the player types writes the variable its number names.
        auto inputNumber = [&](std::string_view prefix) -> long {
            if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return -1;
            std::string_view digits = std::string_view(key).substr(prefix.size());
            if (digits.size() > 9) return -1;
            long n = 0;
            for (char c : digits) {
                if (!IsDigit(c)) return -1;
                n = n * 10 + (c - '0');
            }
            return n;
        };
        auto write = [&](char letter, std::uint32_t number, Role role = Role::Write) {
            FoundRef ref;
            ref.kind = FamilyKind::Numbered;
            ref.letter = letter;
            ref.number = number;
            ref.role = role;
            Add(std::move(ref), static_cast<std::uint32_t>(name.data() - line_.data()) + 1, Command("LABEL"));
        };
        long n = inputNumber("INPUTINTEGER");
        const std::string* families = &letters_.inputInteger;
        if (n < 0 && (n = inputNumber("INPUTSTRING")) >= 0) families = &letters_.inputString;
        // The engine's family is written; where trees of the engine differ, the others may be,
        // which counts them as used without saying more.
        if (n >= 0)
            for (std::size_t f = 0; f < families->size(); ++f)
                write((*families)[f], static_cast<std::uint32_t>(n), f == 0 ? Role::Write : Role::Unknown);
        // The server fills some variables before it runs a label of its own.
        for (const LabelFill& fill : letters_.fills)
            if (fill.label == key)
                for (const auto& [letter, number] : fill.variables) write(letter, number);
    }

    // A line holding only "{" or "}". Blocks do not nest: an inner "{" is text, and a "}"
    // with no block open is nothing.
    void Brace(char brace, const char* lineStart) {
        EndLabelBody(lineStart);
        if (brace == '{' && !blockOpen_) {
            blockOpen_ = true;
            ++block_;
        } else if (brace == '}') {
            blockOpen_ = false;
        }
    }

    // The lines of the last label end where the next label, brace or section starts.
    void EndLabelBody(const char* at) {
        if (!labelBodies_.empty() && !labelBodies_.back().second) labelBodies_.back().second = at;
    }

    // Do two label bodies hold the same lines, leaving out blank ones and the blanks around
    // each?
    static bool SameLines(std::pair<const char*, const char*> a, std::pair<const char*, const char*> b) {
        std::vector<std::string_view> x, y;
        auto lines = [](std::pair<const char*, const char*> body, std::vector<std::string_view>& out) {
            if (body.second <= body.first) return;
            ForEachLine(std::string_view(body.first, static_cast<size_t>(body.second - body.first)), [&](std::string_view l) {
                l = TrimBlanks(l);
                if (!l.empty()) out.push_back(l);
            });
        };
        lines(a, x);
        lines(b, y);
        return x == y;
    }

    void Directive(std::string_view s, size_t at) {
        if (StartsWithWord(s, "#IF") || StartsWithWord(s, "#OR") || StartsWithWord(s, "#ACT") ||
            StartsWithWord(s, "#ELSEACT")) {
            commandBlock_ = true;
            return;
        }
        if (StartsWithWord(s, "#SAY") || StartsWithWord(s, "#ELSESAY")) {
            commandBlock_ = false;
            return;
        }
        if (StartsWithWord(s, "#CALL") || StartsWithWord(s, "#INCLUDE")) {
            const size_t open = s.find('[');
            const size_t close = open == std::string_view::npos ? open : FindScriptByte(s, ']', open);
            if (close != std::string_view::npos) {
                std::string_view path = TrimBlanks(s.substr(open + 1, close - open - 1));
                if (!path.empty()) out_.includes.push_back({std::string(path), lineNo_});
                // The label of the called file: the first word after the path.
                std::size_t p = close + 1;
                while (p < s.size() && static_cast<unsigned char>(s[p]) <= ' ') ++p;
                const std::string_view label = s.substr(p, static_cast<size_t>(WordEnd(s.data() + p, s.data() + s.size()) - (s.data() + p)));
                if (!path.empty() && !label.empty() && (label[0] == '@' || label[0] == '~') &&
                    (!IsBlankTarget(label) || IsComputedTarget(label)))
                    AddLabelUse(label, at + p, LabelForm::Call, Command(Upper(s.substr(0, s.find_first_of(" \t["))) ),
                                IsComputedTarget(label), out_.AddName(path));
            }
        } else if (hasAt_ && StartsWithWord(s, "#AUTORUN")) {
            // #AUTORUN NPC mode value @label
            const char* p = s.data();
            const char* const end = p + s.size();
            for (int word = 0; p < end && word <= 4; ++word) {
                while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
                const char* q = WordEnd(p, end);
                if (word == 4 && q > p && (*p == '@' || *p == '~') && !IsBlankTarget(std::string_view(p, static_cast<size_t>(q - p))))
                    AddLabelUse(std::string_view(p, static_cast<size_t>(q - p)), at + static_cast<size_t>(p - s.data()),
                                LabelForm::Jump, Command("#AUTORUN"), false);
                p = q;
            }
        }
        Interpolations(s, at, Role::Read, 0);
    }

    void CommandLine(std::string_view s, size_t at) {
        // Words are separated by blanks (and any other byte up to the space, none of which is
        // ever part of a double-byte character); a word starting with ";" begins a comment.
        // The first two words say which command it is; the rest are read only when they may
        // hold a reference.
        tokens_.clear();
        const char* const base = s.data();
        const char* const end = base + s.size();
        const char* p = base;
        auto words = [&](std::size_t upTo) {
            while (p < end && tokens_.size() < upTo) {
                while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
                if (p == end || *p == ';') {
                    p = end;
                    break;
                }
                const char* q = WordEnd(p, end);
                tokens_.push_back({std::string_view(p, static_cast<size_t>(q - p)), at + static_cast<size_t>(p - base)});
                p = q;
            }
        };
        words(2);
        if (tokens_.empty()) return;

        size_t first = 0;
        if (tokens_[0].text.size() == 3 && EqualsWord(tokens_[0].text, "NOT") && tokens_.size() > 1) first = 1;
        std::string_view word = tokens_[first].text;
        const std::string_view wholeWord = word;
        Token prefix{};
        if (!word.empty() && word[0] == '!') word.remove_prefix(1);
        // An object prefix ("H." or "<$...>.") says whose variable or item the command acts on.
        if (!word.empty() && word[0] == '<') {
            const size_t gt = word.find('>');
            if (gt != std::string_view::npos && gt + 1 < word.size() && word[gt + 1] == '.')
                word.remove_prefix(gt + 2);
        } else if (const size_t dot = word.find('.'); dot != std::string_view::npos && dot + 1 < word.size()) {
            // A variable as the object (S99.CheckOnline, N$目标.CheckLevel) is read by it.
            FoundRef ref;
            if (ParseToken(word.substr(0, dot), letters_.any, true, ref, name_)) {
                prefix = {word.substr(0, dot), tokens_[first].offset + static_cast<size_t>(word.data() - wholeWord.data())};
                word.remove_prefix(dot + 1);
            } else if (dot <= 3) {
                word.remove_prefix(dot + 1);
            }
        }
        const CommandRule* rule = FindCommand(KeyOf(word));
        rule_ = rule;
        word_ = word;
        // A known command with no variable position refers to nothing, but by interpolation
        // and its object.
        // A line without "@" or "$" may still lead to a label: a command that takes one may name
        // a "~" label (DELAYGOTO 10 ~x).
        const bool labels = hasAt_ || hasDollar_ || (rule && TakesLabel(rule));
        if (rule && !rule->variables && !labels && prefix.text.empty()) return;
        words(SIZE_MAX);
        // The word goes into the file's list only when a reference on the line needs it.
        const std::uint32_t command = kLineCommand;
        lineCommand_ = kNoText;
        if (!prefix.text.empty()) Argument(prefix, Role::Read, false, command);
        Interpolations(wholeWord, tokens_[first].offset, Role::Read, command);

        std::optional<LabelArgs> labelArgs;  // looked up when an argument may be a label
        const bool timer = rule && rule->word.size() == 10 && rule->word == "SETONTIMER";
        for (size_t i = first + 1; i < tokens_.size(); ++i) {
            const size_t position = i - first;
            const Token& tok = tokens_[i];
            const char c0 = tok.text[0];
            if (c0 == '@' || c0 == '~' || (timer && i == first + 1) ||
                (hasDollar_ && std::memchr(tok.text.data(), '$', tok.text.size())))
                LabelArgument(tok, position, labelArgs, word, timer && i == first + 1);
            if (!rule) {
                Argument(tok, Role::Unknown, true, command);
                continue;
            }
            const ArgRule* at = RuleAt(*rule, position);
            const ArgUse use = at ? at->use : ArgUse::None;
            std::string kind;
            if (at && at->kindAndName && i + 1 < tokens_.size() && IsKindWord(tok.text, &kind)) {
                FoundRef ref;
                MakeNamed(kind, tokens_[i + 1].text, ref, name_);
                Named(ref);
                ref.role = RoleOf(use);
                // A value after the name is stored into it (SAVEVAR HUMAN x <$MONEY(金币)>).
                if (i + 2 < tokens_.size() && UseOf(*rule, position + 2) == ArgUse::Value &&
                    !IsFilePath(tokens_[i + 2].text))
                    ref.role = Reads(ref.role) ? Role::ReadWrite : Role::Write;
                Add(std::move(ref), static_cast<std::uint32_t>(tok.offset) + 1, command);
                Interpolations(tokens_[i + 1].text, tokens_[i + 1].offset, Role::Read, command);
                ++i;
                continue;
            }
            if (at && at->selector) {
                ByNumber(tok, *at, first, command);
            } else if (IsVariableUse(use)) {
                const std::size_t before = out_.refs.size();
                Argument(tok, RoleOf(use), false, command);
                if (at->run)
                    for (std::size_t r = before; r < out_.refs.size(); ++r) out_.refs[r].startsRun = true;
            } else {
                Interpolations(tok.text, tok.offset, Role::Read, command);  // a name or a literal
            }
        }
        if (!rule && letters_.flags) Flags(first, command);
    }

    // SET [12] 1, CHECK [12] 1, RESET [200] 20: the personal flags (flags.h).
    void Flags(size_t first, std::uint32_t command) {
        if (first + 1 >= tokens_.size()) return;
        const Token& at = tokens_[first + 1];
        const auto f = FlagCommand(word_, at.text, first + 2 < tokens_.size() ? tokens_[first + 2].text : std::string_view());
        if (!f) return;
        for (std::uint32_t n = f->first; n < f->first + f->count; ++n) {
            FoundRef ref;
            ref.kind = FamilyKind::Numbered;
            ref.letter = kFlagLetter;
            ref.computed = f->computed;
            ref.number = f->computed ? out_.AddName(at.text) : n;
            ref.role = f->role;
            ref.startsRun = f->run;
            Add(std::move(ref), static_cast<std::uint32_t>(at.offset) + 1, command);
        }
    }

    // Which arguments of a command of the table are labels, worked out once per row.
    const LabelArgs& RowLabelArgs(const CommandRule* rule) {
        const auto row = static_cast<std::size_t>(rule - rules_.data());
        static const std::vector<LabelArgs> args = [] {
            const std::vector<CommandRule>& rules = AllCommands();
            std::vector<LabelArgs> a(rules.size());
            for (std::size_t r = 0; r < rules.size(); ++r) a[r] = LabelArgsOf(rules[r].word);
            return a;
        }();
        return args[row];
    }
    bool TakesLabel(const CommandRule* rule) { return RowLabelArgs(rule).position != 0; }

    // The links of a line and, for a line that starts with "(", the merchant functions it lists.
    [[gnu::noinline]] void Links(std::string_view raw, bool list, int carried) {
        found_.clear();
        FindLinks(raw, found_, carried);
        if (list) FindListTargets(raw, found_);
        const bool commandLine = !inLabel_ || commandBlock_;
        for (const LineTarget& t : found_) {
            AddLabelUse(t.target, t.at, t.form, 0, IsComputedTarget(t.target));
            out_.labelUses.back().onCommandLine = commandLine && t.form != LabelForm::List;
            if (letters_.named && t.form != LabelForm::List) LinkParameters(t.target, t.at);
        }
    }

    // 996's link parameters, link=@改变#改变KEY=245#系列=4: the server writes S$改变KEY and
    // S$系列 before it runs the label.
    void LinkParameters(std::string_view target, std::size_t at) {
        for (std::size_t hash = target.find('#'); hash != std::string_view::npos;) {
            const std::size_t next = target.find('#', hash + 1);
            const std::string_view part = target.substr(hash + 1, (next == std::string_view::npos ? target.size() : next) - hash - 1);
            const std::size_t eq = part.find('=');
            const std::string_view key = part.substr(0, eq);
            FoundRef ref;
            if (eq != std::string_view::npos && !key.empty() && ParseToken("S$" + std::string(key), letters_.any, true, ref, name_)) {
                ref.role = Role::Write;
                Named(ref);
                Add(std::move(ref), static_cast<std::uint32_t>(at + hash + 2), Command("text"));
            }
            hash = next;
        }
    }

    // An argument of a command line that may lead to a label: one that starts with "@" (a "~"
    // too at the command's label position), or a computed one at that position.
    [[gnu::noinline]] void LabelArgument(const Token& tok, std::size_t position, std::optional<LabelArgs>& argsOf,
                                         std::string_view word, bool timer) {
        const std::string_view t = tok.text;
        if (timer) {  // SETONTIMER n starts [@OnTimer n]
            std::uint32_t n = 0;
            if (Digits(t, n)) {
                timerName_ = "@OnTimer" + std::to_string(n);
                AddLabelUse(timerName_, tok.offset, LabelForm::Timer, kLineCommand, false);
            }
            return;
        }
        if (t.empty() || listLine_) return;  // a merchant list's targets are taken as such
        const bool marked = t[0] == '@' || t[0] == '~';
        // Unmarked, only a command's label argument can name a label (computed).
        if (!marked && rule_ && !TakesLabel(rule_)) return;
        const bool computed = hasDollar_ && IsComputedTarget(t);
        if (!marked && !computed) return;
        if (!computed && IsBlankTarget(t)) return;  // a bare "@" names nothing
        if (!argsOf) argsOf = rule_ ? RowLabelArgs(rule_) : LabelArgsOf(KeyOf(word));
        const LabelArgs& args = *argsOf;
        if (args.never) {
            // CALLLUA file @fn[,args] runs the Lua function fn of Market_Def/<file>.lua.
            if (position == 2 && t[0] == '@' && EqualsWord(word_, "CALLLUA")) {
                const std::string_view file = (&tok - 1)->text;
                AddLabelUse(t.substr(0, t.find(',')), tok.offset, LabelForm::Run, kLineCommand, computed,
                            out_.AddName(file));
            }
            return;
        }
        const bool labelPlace = args.position && (position == args.position || (args.last && position > args.position));
        if (t[0] == '@' || (t[0] == '~' && labelPlace)) {
            // Elsewhere than a label place, MOV and EQUAL keep a label in a variable or compare one.
            const bool value = !labelPlace && (EqualsWord(word_, "MOV") || EqualsWord(word_, "EQUAL"));
            AddLabelUse(t, tok.offset, value ? LabelForm::Value : LabelForm::Jump, kLineCommand, computed);
        } else if (labelPlace && computed && !args.marked) {
            AddLabelUse(t, tok.offset, LabelForm::Jump, kLineCommand, true);
        }
    }

    void AddLabelUse(std::string_view target, std::size_t at, LabelForm form, std::uint32_t command, bool computed,
                     std::uint32_t path = FoundLabelUse::kNoPath) {
        if (command == kLineCommand) {
            if (lineCommand_ == kNoText) lineCommand_ = rule_ ? RuleCommand(rule_) : Command(Upper(word_));
            command = lineCommand_;
        }
        FoundLabelUse use;
        use.line = lineNo_;
        use.column = static_cast<std::uint32_t>(at) + 1;
        use.target = out_.AddName(Cut(target));
        use.path = path;
        use.command = command;
        use.form = form;
        use.computed = computed;
        out_.labelUses.push_back(use);
    }

    // A variable given by its number, its family picked by the number at another position
    // (QUERYVAL 4 1: M4). Numbers given through interpolations are read, and name no target.
    void ByNumber(const Token& tok, const ArgRule& at, std::size_t first, std::uint32_t command) {
        const std::size_t select = first + at.selector;
        std::uint32_t number = 0, family = 0;
        if (select < tokens_.size() && Digits(tok.text, number) && Digits(tokens_[select].text, family) &&
            family < at.families.size()) {
            FoundRef ref;
            ref.kind = FamilyKind::Numbered;
            ref.letter = at.families[family];
            ref.number = number;
            ref.role = RoleOf(at.use);
            Add(std::move(ref), static_cast<std::uint32_t>(tok.offset) + 1, command);
            return;
        }
        Interpolations(tok.text, tok.offset, Role::Read, command);
    }

    static bool Digits(std::string_view t, std::uint32_t& n) {
        if (t.empty() || t.size() > 9) return false;
        n = 0;
        for (char c : t) {
            if (!IsDigit(c)) return false;
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        return true;
    }

    // "..\QuestDiary\x.txt", "data/a.txt": a file, where a value could stand.
    static bool IsFilePath(std::string_view t) {
        if (t.find('\\') != std::string_view::npos || t.find('/') != std::string_view::npos) return true;
        return t.size() > 4 && EqualsIgnoringAsciiCase(t.substr(t.size() - 4), ".txt");
    }

    // An argument at a variable position (or any argument of a command the table does not
    // know, with role Unknown).
    void Argument(const Token& tok, Role role, bool unknownCommand, std::uint32_t command) {
        std::string_view t = tok.text;
        FoundRef ref;
        const bool* numbered = unknownCommand ? letters_.engine : letters_.any;
        // N$name and S$name are plain to see at a known variable position whatever the engine;
        // for a command nothing here knows, only where the engine has them.
        if (ParseToken(t, numbered, unknownCommand ? letters_.named : true, ref, name_)) {
            Named(ref);
            ref.role = role;
            Add(std::move(ref), static_cast<std::uint32_t>(tok.offset) + 1, command);
            return;
        }
        // The whole argument is an interpolation: the variable it names takes the position's
        // role, since commands that fill a variable accept it written that way.
        std::string_view inner;
        size_t innerAt = 0;
        if (WholeStr(t, &inner, &innerAt) && ParseToken(inner, letters_.any, true, ref, name_)) {
            Named(ref);
            ref.role = role;
            Add(std::move(ref), static_cast<std::uint32_t>(tok.offset + innerAt) + 1, command);
            return;
        }
        // A family letter followed by an interpolation: the number comes from data at run time.
        if (t.size() > 2 && (StartsWithWord(t.substr(1), "<$") || StartsWithWord(t.substr(1), "$STR("))) {
            const char letter = AsciiUpper(t[0]);
            if (letter >= 'A' && letter <= 'Z' && numbered[letter - 'A']) {
                FoundRef c;
                c.kind = FamilyKind::Numbered;
                c.letter = letter;
                c.computed = true;
                c.number = out_.AddName(t);
                c.role = role;
                Add(std::move(c), static_cast<std::uint32_t>(tok.offset) + 1, command);
            }
        }
        Interpolations(t, tok.offset, Role::Read, command);
    }

    // `<$STR(X)>` or `$STR(X)` as the whole token.
    static bool WholeStr(std::string_view t, std::string_view* inner, size_t* innerAt) {
        size_t start = 0;
        if (!t.empty() && t[0] == '<') {
            if (t.back() != '>') return false;
            start = 1;
            t.remove_suffix(1);
        }
        if (t.size() < start + 6 || !StartsWithWord(t.substr(start), "$STR(") || t.back() != ')')
            return false;
        *innerAt = start + 5;
        *inner = t.substr(start + 5, t.size() - start - 6);
        return true;
    }

    // Every <$STR(X)>, $STR(X), <$HUMAN(n)>, <$GUILD(n)>, <$GLOBAL(n)> in `s` (at `at` in the
    // line): reads.
    void Interpolations(std::string_view s, size_t at, Role role, std::uint32_t command) {
        // Every "$" of the line lies at or after dollar_.
        const char* const end = s.data() + s.size();
        if (!hasDollar_ || end <= dollar_) return;
        const char* p = std::max(s.data(), dollar_);
        while (p < end) {
            const void* hit = std::memchr(p, '$', static_cast<size_t>(end - p));
            if (!hit) return;
            const char* d = static_cast<const char*>(hit);
            p = d + 1;
            const std::string_view rest(p, static_cast<size_t>(end - p));
            std::string kind;
            size_t skip = 0;
            if (StartsWithWord(rest, "STR(")) skip = 4;
            else if (StartsWithWord(rest, "HUMAN(")) skip = 6, kind = "HUMAN";
            else if (StartsWithWord(rest, "GUILD(")) skip = 6, kind = "GUILD";
            else if (StartsWithWord(rest, "GLOBAL(")) skip = 7, kind = "GLOBAL";
            else continue;
            const size_t close = rest.find(')', skip);
            if (close == std::string_view::npos) continue;
            const std::string_view inner = rest.substr(skip, close - skip);
            const size_t column = static_cast<size_t>(p - s.data()) + skip + at + 1;
            FoundRef ref;
            if (!kind.empty()) {
                const std::string_view name = TrimBlanks(inner);
                if (name.empty()) continue;
                MakeNamed(kind, name, ref, name_);
            } else if (!ParseToken(inner, letters_.any, true, ref, name_)) {
                continue;
            }
            Named(ref);
            ref.role = role;
            Add(std::move(ref), static_cast<std::uint32_t>(column), command);
        }
    }

    // The command word in capitals as the table looks it up (a-z upper-cased, the second
    // byte of a double-byte character kept).
    const CommandKey& KeyOf(std::string_view word) {
        key_ = CommandKey{};
        key_.size = word.size();
        if (key_.size > CommandKey::kBytes) return key_;
        auto* bytes = reinterpret_cast<char*>(key_.words);
        // Copied a byte at a time: a library copy of varying length cost more on every line.
        for (size_t k = 0; k < word.size(); ++k) bytes[k] = word[k];
        UpperInPlace(bytes, word.size());
        return key_;
    }

    const std::string& Upper(std::string_view word) {
        upper_.assign(word);
        UpperInPlace(upper_.data(), upper_.size());
        return upper_;
    }

    // A word the table does not know, found through a hash table however many the file has.
    std::uint32_t Command(std::string_view upperWord) {
        auto it = wordIds_.find(upperWord);
        if (it != wordIds_.end()) return it->second;
        const std::uint32_t id = NewCommand(upperWord, -1);
        wordIds_.emplace(std::string(upperWord), id);
        return id;
    }

    std::uint32_t NewCommand(std::string_view upperWord, std::int32_t row) {
        out_.commands.emplace_back(upperWord);
        out_.commandRows.push_back(row);
        return static_cast<std::uint32_t>(out_.commands.size() - 1);
    }

    // A word of the command table: found by its row rather than by comparing words.
    std::uint32_t RuleCommand(const CommandRule* rule) {
        const auto row = static_cast<std::size_t>(rule - rules_.data());
        if (rowIds_.size() <= row) rowIds_.resize(rules_.size(), kNoText);
        if (rowIds_[row] == kNoText) {
            rowIds_[row] = NewCommand(rule->word, static_cast<std::int32_t>(row));
            rowsUsed_.push_back(static_cast<std::uint32_t>(row));
        }
        return rowIds_[row];
    }

    // The current line's trimmed text, kept once however many references it has.
    std::uint32_t TextId() {
        if (textId_ == kNoText) textId_ = AddText(TrimBlanks(line_));
        return textId_;
    }

    // At most kMaxTextBytes of `t`, cut on a whole character.
    static std::string_view Cut(std::string_view t) {
        if (t.size() <= kMaxTextBytes) return t;
        size_t cut = 0;
        while (cut < kMaxTextBytes) cut += IsLead(t[cut]) ? 2 : 1;
        return t.substr(0, std::min(cut, t.size()));
    }

    std::uint32_t AddText(std::string_view t) {
        t = Cut(t);
        if (texts_) return texts_->Add(t);
        const auto id = static_cast<std::uint32_t>(out_.textStarts.size());
        out_.textStarts.push_back(static_cast<std::uint32_t>(out_.textBytes.size()));
        out_.textBytes.append(t);
        return id;
    }

    // A named reference keeps its name in the file's list; a numbered one needs none.
    void Named(FoundRef& ref) {
        if (ref.kind == FamilyKind::Numbered) return;
        ref.number = out_.AddName(name_);
    }

    void Add(FoundRef&& ref, std::uint32_t column, std::uint32_t command) {
        if (command == kLineCommand) {
            if (lineCommand_ == kNoText) lineCommand_ = rule_ ? RuleCommand(rule_) : Command(Upper(word_));
            command = lineCommand_;
        }
        ref.line = lineNo_;
        ref.column = column;
        ref.command = command;
        ref.text = TextId();
        std::size_t lead = 0;
        while (lead < line_.size() && lead < Reference::kMaxLead && static_cast<unsigned char>(line_[lead]) <= ' ') ++lead;
        ref.lead = static_cast<std::uint8_t>(lead);
        out_.refs.push_back(std::move(ref));
    }

    const Letters& letters_;
    FileScan& out_;
    TextStore::Writer* texts_;
    std::string_view line_;
    std::uint32_t lineNo_ = 0;
    std::uint32_t textId_ = kNoText;
    std::uint32_t lineCommand_ = kNoText;
    bool hasDollar_ = false;
    const char* dollar_ = nullptr;      // the next "$" at or after the line, or contentEnd_
    bool hasAt_ = false;
    const char* at_ = nullptr;          // the next "@" at or after the line, or contentEnd_

    std::vector<LineTarget> found_;
    std::string timerName_;
    bool listLine_ = false;  // the line is a merchant function list
    // The run of lines a "^" line continues: its first line, and the "<" open after the lines
    // so far (worked out only once a "^" line comes).
    std::string_view runStart_;
    int runOpen_ = 0;
    bool runOpenKnown_ = false;
    const char* contentEnd_ = nullptr;
    bool inLabel_ = false;       // below a label (else before any, or in a data section)
    bool commandBlock_ = false;  // in an #IF, #ACT or #ELSEACT block of a label
    bool blockOpen_ = false;     // inside { }
    std::uint32_t block_ = 0;    // the number of the last { } block opened
    std::vector<Token>& tokens_ = scratch.tokens;
    std::vector<std::string_view>& labelLines_ = scratch.labelLines;  // the line of each label
    std::string& labelName_ = scratch.labelName;
    // Where the lines of each label start and end (null until the end is known).
    std::vector<std::pair<const char*, const char*>> labelBodies_;
    std::vector<std::uint32_t>& labelSlots_ = scratch.labelSlots;
    std::string& name_ = scratch.name;    // the name ParseToken or MakeNamed gave last
    std::string& upper_ = scratch.upper;  // the command word in capitals, when a reference needs it
    CommandKey& key_ = scratch.key;
    std::string_view word_;              // the command word as written, without prefixes
    const CommandRule* rule_ = nullptr;  // its row in the table, if it has one
    const std::vector<CommandRule>& rules_ = AllCommands();
    // The file's id of each table row it used (kNoText for the others), kept by the thread
    // from file to file and emptied again through rowsUsed_.
    std::vector<std::uint32_t>& rowIds_ = scratch.rowIds;
    std::vector<std::uint32_t>& rowsUsed_ = scratch.rowsUsed;
    // Unknown words -> out_.commands; empty, and so without memory, for most files.
    std::unordered_map<std::string, std::uint32_t, WordHash, std::equal_to<>> wordIds_;
};

}  // namespace

std::string UpperScript(std::string_view bytes) {
    std::string out(bytes);
    UpperInPlace(out.data(), out.size());
    return out;
}

namespace {

// Every line of `content` through `line` of one scanner (known when compiled, so that it is
// inlined into the loop). A file of a few hundred thousand lines takes a while: a cancel is
// looked at as it goes.
template <void (Scanner::*line)(std::string_view, std::uint32_t)>
bool ScanLines(std::string_view content, const Letters& letters, FileScan& out, TextStore::Writer* texts,
               const std::atomic<bool>* cancel) {
    Scanner scanner(letters, out, texts, content);
    std::uint32_t lineNo = 0;
    bool cancelled = false;
    ForEachLine(content, [&](std::string_view text) {
        if (cancelled) return;
        if (cancel && (lineNo & 4095) == 4095 && cancel->load(std::memory_order_relaxed)) {
            cancelled = true;
            return;
        }
        (scanner.*line)(text, ++lineNo);
    });
    scanner.Finish();
    return !cancelled;
}

}  // namespace

bool ScanScript(std::string_view content, const Letters& letters, FileScan& out,
                TextStore::Writer* texts, const std::atomic<bool>* cancel) {
    return ScanLines<&Scanner::Line>(content, letters, out, texts, cancel);
}

bool ScanNpcList(std::string_view content, const Letters& letters, FileScan& out, TextStore::Writer* texts,
                 const std::atomic<bool>* cancel) {
    return ScanLines<&Scanner::NpcListLine>(content, letters, out, texts, cancel);
}

}  // namespace tolvane::index
