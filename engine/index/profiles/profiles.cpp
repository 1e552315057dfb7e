#include "index/profiles/profiles.h"

#include "core/messages.h"

#include <cstdlib>

#include "core/ascii.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace {

std::string_view Trim(std::string_view s) { return TrimBlanks(s); }

std::optional<std::uint32_t> Number(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

// "0-999", "0-99+" (the engine extends the family on demand)
std::optional<FamilyRange> ParseRange(std::string_view text) {
    FamilyRange r;
    text = Trim(text);
    if (!text.empty() && text.back() == '?') {
        r.source = RangeSource::Unconfirmed;
        text = Trim(text.substr(0, text.size() - 1));
    }
    if (!text.empty() && text.back() == '+') {
        r.extends = true;
        text.remove_suffix(1);
    }
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto low = Number(Trim(text.substr(0, dash)));
    auto high = Number(Trim(text.substr(dash + 1)));
    if (!low || !high || *low > *high) return std::nullopt;
    r.low = *low;
    r.high = *high;
    return r;
}

Profile Make(std::string name, std::string description,
             std::initializer_list<std::pair<char, FamilyRange>> families, bool named) {
    Profile p;
    p.name = std::move(name);
    p.description = std::move(description);
    p.numbered.assign(families.begin(), families.end());
    p.namedVariables = named;
    return p;
}

void SetFamily(Profile& p, char letter, FamilyRange range) {
    for (auto& [l, r] : p.numbered)
        if (l == letter) {
            r = range;
            return;
        }
    p.numbered.emplace_back(letter, range);
}

// "N", "N,M", "n, m": upper-case letters, each once.
std::optional<std::string> ParseLetters(std::string_view text) {
    std::string letters;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (word.size() != 1 || !((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z')))
            return std::nullopt;
        const char letter = AsciiUpper(word[0]);
        if (letters.find(letter) == std::string::npos) letters += letter;
    }
    return letters;
}

// "@BUYSHOPITEM N0 N1" (marks before the label as scripts write them; blanks or commas
// between the variables)
std::optional<LabelFill> ParseFill(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    if (words.size() < 2) return std::nullopt;
    std::string_view label = words[0];
    if (label.size() > 2 && label.front() == '[' && label.back() == ']') label = label.substr(1, label.size() - 2);
    while (!label.empty() && (label.front() == '@' || label.front() == '~')) label.remove_prefix(1);
    if (label.empty()) return std::nullopt;
    LabelFill fill;
    fill.label = AsciiUpper(label);
    for (std::size_t w = 1; w < words.size(); ++w) {
        const std::string_view v = words[w];
        const char letter = v.empty() ? 0 : AsciiUpper(v[0]);
        const auto number = v.size() > 1 ? Number(v.substr(1)) : std::nullopt;
        if (letter < 'A' || letter > 'Z' || !number) return std::nullopt;
        fill.variables.emplace_back(letter, *number);
    }
    return fill;
}

void RemoveFamily(Profile& p, char letter) {
    std::erase_if(p.numbered, [&](const auto& f) { return f.first == letter; });
}

}  // namespace

std::string_view RangeSourceName(RangeSource source) {
    switch (source) {
        case RangeSource::Documented: return "documented";
        case RangeSource::ServerConfiguration: return "server configuration";
        case RangeSource::Unconfirmed: return "unconfirmed";
    }
    return "";
}

const FamilyRange* Profile::RangeOf(char letter) const {
    letter = AsciiUpper(letter);
    for (const auto& [l, r] : numbered)
        if (l == letter) return &r;
    return nullptr;
}

const ServerLabels& Profile::ServerLabelsOf() const { return serverLabels ? *serverLabels : BuiltInServerLabels(); }

const std::vector<LabelFill>& Profile::Fills() const {
    static const std::vector<LabelFill> kNone;
    return fills ? *fills : kNone;
}

std::string Profile::RangeText(char letter) const {
    const FamilyRange* r = RangeOf(letter);
    if (!r) return {};
    letter = AsciiUpper(letter);
    return NumberedName(letter, r->low) + "–" + NumberedName(letter, r->high);
}

// The ranges the engines' documentation or sources give, marked as such; where none could be
// trusted (GOM, GEE, LF: public trees only; BLUE's documentation disagrees with itself on P),
// the ranges trees were seen to use, marked unconfirmed. "wide" takes the widest range of each
// family so that nothing a server may use looks out of range.
//
// Every engine's input labels write N (a number) and S (text), as engine sources and public
// trees agree; "wide" counts M for numbers too, since some trees are said to use it. The labels
// the server runs with variables filled are those public trees read without writing first;
// every profile has them, since a label no tree defines writes nothing.
Profiles::Profiles() {
    auto doc = [](std::uint32_t high) { return FamilyRange{0, high, false, RangeSource::Documented}; };
    auto seen = [](std::uint32_t high) { return FamilyRange{0, high, false, RangeSource::Unconfirmed}; };
    Add(Make("classic", "1.76 and its direct descendants",
             {{'P', doc(9)}, {'D', doc(9)}, {'M', doc(99)}, {'N', doc(99)}, {'S', doc(99)}, {'I', doc(99)},
              {'G', doc(99)}, {'A', doc(99)}},
             false));
    Add(Make("blue", "BLUE engines",
             {{'P', seen(9)}, {'D', doc(99)}, {'M', doc(99)}, {'N', seen(99)}, {'S', doc(99)}, {'I', seen(99)},
              {'G', {0, 99, true, RangeSource::Documented}}, {'A', {0, 99, true, RangeSource::Documented}}},
             false));
    Add(Make("hero", "Hero and IGE engines",
             {{'P', doc(99)}, {'D', doc(99)}, {'M', doc(99)}, {'N', doc(99)}, {'S', doc(99)}, {'I', doc(99)},
              {'G', doc(499)}, {'A', doc(499)}},
             false));
    Add(Make("gom", "GOM and GEE engines",
             {{'P', seen(999)}, {'D', seen(999)}, {'M', seen(999)}, {'N', seen(999)}, {'S', seen(999)},
              {'I', seen(99)}, {'G', seen(999)}, {'A', seen(999)}, {'U', seen(499)}, {'T', seen(499)}},
             true));
    // 996's manual numbers the personal flags from 1 to 800 (its editor's description says 0-800;
    // no script seen uses 0).
    Add(Make("996", "996 engines",
             {{'P', doc(99)}, {'D', doc(99)}, {'M', doc(99)}, {'N', doc(99)}, {'S', doc(99)}, {'I', doc(99)},
              {'G', doc(499)}, {'A', doc(499)}, {'U', doc(254)}, {'T', doc(254)}, {'J', doc(499)},
              {'Z', doc(499)}, {'B', doc(99)}, {kFlagLetter, FamilyRange{1, 800, false, RangeSource::Documented}}},
             true));
    Add(Make("lf", "LF engines",
             {{'P', seen(999)}, {'D', seen(999)}, {'M', seen(999)}, {'N', seen(999)}, {'S', seen(999)},
              {'I', seen(999)}, {'G', seen(999)}, {'A', seen(999)}, {'U', seen(499)}, {'T', seen(499)},
              {'J', seen(499)}, {'Z', seen(499)}},
             true));
    // B and C are undocumented but for 996's B; one public tree uses them heavily, so the
    // widest profile counts them with the widest range any family has. The flags of engines
    // other than 996 are not documented; trees of 996 set ones up to 1001, so the widest profile
    // takes them up to 1024 (a classic quest-flag store of 128 bytes).
    Add(Make("wide", "the widest range of every family, for an engine not known",
             {{'P', seen(999)}, {'D', seen(999)}, {'M', seen(999)}, {'N', seen(999)}, {'S', seen(999)},
              {'I', seen(999)}, {'G', seen(999)}, {'A', seen(999)}, {'U', seen(499)}, {'T', seen(499)},
              {'J', seen(499)}, {'Z', seen(499)}, {'B', seen(999)}, {'C', seen(999)},
              {kFlagLetter, FamilyRange{1, 1024, false, RangeSource::Unconfirmed}}},
             true));
    profiles_.back().inputInteger = "NM";
    const auto fills = std::make_shared<const std::vector<LabelFill>>(std::vector<LabelFill>{
        {"BUYSHOPITEM", {{'N', 0}, {'N', 1}}},  // amount and currency of a shop purchase
        {"KILLPLAY", {{'S', 0}}},               // the other player's name
        {"PLAYDIE", {{'S', 0}}},
        {"PKMAN", {{'S', 0}}},
        {"PKMON", {{'S', 0}}},
        {"KILLMONSTER", {{'S', 0}}},            // the target's name
        {"ATTACK", {{'S', 0}}},
        {"TAKEONITEM", {{'S', 0}, {'N', 0}}},   // the item's name and place
        {"TAKEOFFITEM", {{'S', 0}, {'N', 0}}},
        {"PICKUPITEMS", {{'S', 0}, {'N', 0}}},
    });
    for (Profile& p : profiles_) p.fills = fills;
}

const Profile* Profiles::Find(std::string_view name) const {
    auto it = byName_.find(AsciiUpper(name));
    return it == byName_.end() ? nullptr : &profiles_[it->second];
}

Profile& Profiles::Add(Profile profile) {
    byName_[AsciiUpper(profile.name)] = profiles_.size();
    profiles_.push_back(std::move(profile));
    return profiles_.back();
}

const Profile& Profiles::Default() const { return *Find(kDefaultEngine); }

// The profile file is INI-like:
//   [name]            a profile; a built-in name changes that profile
//   base = gom        start from another profile (before any other line of the section)
//   description = …
//   P = 0-999         a numbered family and its range; "0-99+" extends on demand; "0-999?"
//                     is a range not confirmed (the user's ranges count as documented)
//   X = none          the engine has no X family
//   FLAG = 1-800      the personal flags, likewise
//   named = yes|no    N$name and S$name variables
//   triggers = 1-999  item-trigger numbers
//   input-integer = N,M   the families [@InPutIntegerN] writes into; input-string likewise
//   fill = @BUYSHOPITEM N0 N1   variables the server fills before it runs the label; "none"
//                     forgets those of the base
//   handled = @x @y#  targets the server handles itself, with no label ("#": digits, "*":
//                     anything); entered = [@x] labels the server enters itself, with no
//                     place leading there; both add to the built-in lists
// Lines starting with ';' or '#' are comments.
void Profiles::Load(std::string_view text, std::string_view fileName,
                    std::vector<Said>& errors) {
    Profile* current = nullptr;
    int lineNo = 0;
    auto error = [&](EnginesProblem problem, std::string value = {}) {
        errors.push_back(Said(SaidId::EnginesLine, SaidWhy::None, std::string(fileName), {}, std::move(value),
                              static_cast<std::uint64_t>(lineNo), static_cast<std::uint64_t>(problem)));
    };
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        for (size_t i = 1; i < line.size(); ++i)  // " ;" starts a comment after a setting
            if (line[i] == ';' && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line = Trim(line.substr(0, i));
                break;
            }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) {
                error(EnginesProblem::ExpectedSection);
                current = nullptr;
                continue;
            }
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            bool valid = !name.empty();
            for (char c : name)
                valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_');
            if (!valid) {
                error(EnginesProblem::BadProfileName);
                current = nullptr;
                continue;
            }
            current = const_cast<Profile*>(Find(name));
            if (!current) {
                Profile fresh;
                fresh.name = std::string(name);
                fresh.description = "from " + std::string(fileName);
                current = &Add(std::move(fresh));
            }
            continue;
        }
        if (!current) {
            error(EnginesProblem::OutsideSection);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error(EnginesProblem::ExpectedKeyValue);
            continue;
        }
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (EqualsIgnoringAsciiCase(key, "base")) {
            const Profile* base = Find(value);
            if (!base || base == current) {
                error(EnginesProblem::UnknownBase, std::string(value));
                continue;
            }
            const std::string name = current->name, description = current->description;
            *current = *base;
            current->name = name;
            current->description = description;
        } else if (EqualsIgnoringAsciiCase(key, "description")) {
            current->description = std::string(value);
        } else if (EqualsIgnoringAsciiCase(key, "named")) {
            if (EqualsIgnoringAsciiCase(value, "yes")) current->namedVariables = true;
            else if (EqualsIgnoringAsciiCase(value, "no")) current->namedVariables = false;
            else error(EnginesProblem::NamedYesNo);
        } else if (EqualsIgnoringAsciiCase(key, "triggers")) {
            if (auto r = ParseRange(value)) current->triggers = *r;
            else error(EnginesProblem::ExpectedRange);
        } else if (EqualsIgnoringAsciiCase(key, "input-integer") || EqualsIgnoringAsciiCase(key, "input-string")) {
            auto letters = ParseLetters(value);
            if (!letters) error(EnginesProblem::ExpectedLetters);
            else (EqualsIgnoringAsciiCase(key, "input-integer") ? current->inputInteger : current->inputString) = *letters;
        } else if (EqualsIgnoringAsciiCase(key, "fill")) {
            if (EqualsIgnoringAsciiCase(value, "none")) {
                current->fills.reset();
            } else if (auto fill = ParseFill(value)) {
                auto fills = std::make_shared<std::vector<LabelFill>>(current->Fills());
                std::erase_if(*fills, [&](const LabelFill& f) { return f.label == fill->label; });
                fills->push_back(std::move(*fill));
                current->fills = std::move(fills);
            } else {
                error(EnginesProblem::ExpectedLabelVariables);
            }
        } else if (EqualsIgnoringAsciiCase(key, "handled") || EqualsIgnoringAsciiCase(key, "entered")) {
            auto labels = std::make_shared<ServerLabels>(current->ServerLabelsOf());
            std::vector<LabelPattern>& to = EqualsIgnoringAsciiCase(key, "handled") ? labels->handled : labels->entered;
            bool good = true;
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t end = std::min(value.find_first_of(" \t,", at), value.size());
                if (end > at) {
                    LabelPattern pattern;
                    if (ParseLabelPattern(value.substr(at, end - at), pattern)) to.push_back(std::move(pattern));
                    else good = false;
                }
                at = end + 1;
            }
            if (!good) error(EnginesProblem::ExpectedLabelNames);
            current->serverLabels = std::move(labels);
        } else if (const char letter = FamilyLetter(key)) {
            if (EqualsIgnoringAsciiCase(value, "none")) {
                RemoveFamily(*current, letter);
            } else if (auto r = ParseRange(value)) {
                SetFamily(*current, letter, *r);
            } else {
                error(EnginesProblem::ExpectedRangeOrNone);
            }
        } else {
            error(EnginesProblem::UnknownKey, std::string(key));
        }
    }
}

std::string UserProfileFile() {
    std::string folder = platform::UserConfigFolder();
#ifdef _WIN32
    return folder + "\\engines.ini";
#else
    return folder + "/engines.ini";
#endif
}

Profiles Profiles::WithUserFile(std::vector<Said>& errors, bool* unreadable) {
    Profiles profiles;
    const std::string path = UserProfileFile();
    platform::FileSystem fs;
    // No profile file: the built-in profiles alone. One that is there but cannot be read is
    // an error to report.
    bool present = false;
    const std::string folder = platform::UserConfigFolder();
    fs.Enumerate(folder, [&](const platform::DirEntry& e) {
        present = present || (e.name.size() == 11 && platform::PathKey(e.name) == "ENGINES.INI");
    });
    if (!present) return profiles;
    std::string text;
    try {
        fs.ReadWholeFile(path, text);
    } catch (const FileError& e) {
        errors.push_back(e.said());
        if (unreadable) *unreadable = true;
        return profiles;
    } catch (const std::exception& e) {
        errors.push_back(Said::Plain(e.what()));
        if (unreadable) *unreadable = true;
        return profiles;
    }
    profiles.Load(text, path, errors);
    return profiles;
}

}  // namespace tolvane::index
