#include "index_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/ascii.h"
#include "core/csv.h"
#include "core/fast_decode.h"
#include "core/messages.h"
#include "core/prefetch.h"
#include "index/labels.h"
#include "index/notes.h"
#include "index/profiles.h"
#include "index/var_index.h"
#include "baseline.h"
#include "engine_command.h"
#include "finding_columns.h"
#include "finding_keys.h"
#include "index/engine_choice.h"
#include "json.h"
#include "label_commands.h"
#include "output.h"
#include "platform/platform.h"
#include "sarif_output.h"
#include "shown.h"

namespace tolvane::cli {

namespace {

using namespace tolvane::index;

const char* const kCommandName = "tolvane-cli";

// Output goes out in pieces, so that a large index never sits in memory twice.
class Out {
public:
    ~Out() { Flush(); }
    std::string& buf() { return buf_; }
    void Maybe() {
        if (buf_.size() >= (1 << 16)) Flush();
    }
    void Flush() {
        if (!buf_.empty()) Print(buf_);  // a failed write ends the program with a message
        buf_.clear();
    }

private:
    std::string buf_;
};

void AppendNumber(std::string& out, std::uint64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// Text written through a pointer: room is asked for first, then filled, with no checks in
// between. The index's JSON is hundreds of megabytes made a few bytes at a time.
class RawText {
public:
    char* Room(std::size_t n) {
        if (capacity_ - size_ < n) Grow(n);
        return data_.get() + size_;
    }
    void Done(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void Clear() { size_ = 0; }
    std::string_view View() const { return {data_.get(), size_}; }

private:
    void Grow(std::size_t n) {
        const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

inline char* Put(char* w, std::string_view s) {
    std::memcpy(w, s.data(), s.size());
    return w + s.size();
}

inline char* PutNumber(char* w, std::uint32_t n) { return std::to_chars(w, w + 10, n).ptr; }

constexpr std::size_t kTextChars = 200;  // a line shows at most this many characters
// The most a stored line's JSON string takes: every character escaped as \u00XX.
inline std::size_t JsonTextRoom(std::string_view bytes) { return 6 * std::min(bytes.size(), kTextChars) + 2; }

// The JSON string of a stored script line, decoded, at most 200 characters, written at `w`,
// which has JsonTextRoom(bytes). Returns its end, or nothing when the line holds bytes that
// only the platform's decoder can say: then nothing is written.
std::optional<char*> PutJsonText(char* w, std::string_view bytes) {
    static constexpr auto kPlain = [] {  // ASCII that goes as it is
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
        t['"'] = t['\\'] = false;
        return t;
    }();
    static constexpr char kHex[] = "0123456789abcdef";
    const DecodedPairs& pairs = DecodedPairs::Get();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    *w++ = '"';
    for (std::size_t chars = 0; p < end && chars < kTextChars;) {
        // Eight plain ASCII bytes at a time: none with its high bit, below space, '"', '\\'
        // or DEL.
        if (end - p >= 8 && kTextChars - chars >= 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
            auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
            const std::uint64_t odd = (x & kHigh) | ((x - 0x20 * kOnes) & ~x & kHigh) |
                                      hasZero(x ^ ('"' * kOnes)) | hasZero(x ^ ('\\' * kOnes)) |
                                      hasZero(x ^ (0x7F * kOnes));
            if (!odd) {
                std::memcpy(w, p, 8);
                w += 8;
                p += 8;
                chars += 8;
                continue;
            }
        }
        const unsigned c = *p;
        ++chars;
        if (c < 0x80) {
            ++p;
            if (kPlain[c]) {
                *w++ = static_cast<char>(c);
                continue;
            }
            *w++ = '\\';
            switch (c) {
                case '"': *w++ = '"'; break;
                case '\\': *w++ = '\\'; break;
                case '\n': *w++ = 'n'; break;
                case '\r': *w++ = 'r'; break;
                case '\t': *w++ = 't'; break;
                default:
                    w = Put(w, "u00");
                    *w++ = kHex[c >> 4];
                    *w++ = kHex[c & 15];
            }
            continue;
        }
        const std::uint32_t packed = end - p >= 2 ? pairs.At(static_cast<unsigned char>(c), p[1]) : 0;
        if (!packed) return std::nullopt;
        *w++ = static_cast<char>(packed >> 16);
        *w++ = static_cast<char>(packed >> 8);
        if ((packed >> 24) == 3) *w++ = static_cast<char>(packed);
        p += 2;
    }
    *w++ = '"';
    return w;
}

// The same for a line PutJsonText cannot write: decoded by the platform.
std::string SlowJsonText(std::string_view bytes) {
    std::string decoded, json;
    AppendDecodedText(decoded, bytes, kTextChars);
    AppendJsonString(json, decoded);
    return json;
}

void AppendJsonText(std::string& out, const VarIndex& index, std::uint32_t text) {
    const std::string_view bytes = index.Text(text);
    const std::size_t size = out.size();
    out.resize(size + JsonTextRoom(bytes));
    if (auto end = PutJsonText(out.data() + size, bytes)) {
        out.resize(static_cast<std::size_t>(*end - out.data()));
    } else {
        out.resize(size);
        out += SlowJsonText(bytes);
    }
}

// `why` may quote the user's words: controls in them show as "?".
int Usage(const std::string& why) {
    std::fprintf(stderr, "%s: %s\nUsage:\n%s", kCommandName, ForTerminal(why).c_str(), kIndexUsage);
    return 2;
}

// A message that is UTF-8 already (findings, profile file); controls show as "?".
void Error(const std::string& utf8) {
    std::fprintf(stderr, "%s: %s\n", kCommandName, ForTerminal(WithFullStop(utf8)).c_str());
}

void Error(const Said& said) { Error(English(DecodedSaid(said))); }

struct Options {
    bool json = false;
    bool csv = false;  // index and check: a table for spreadsheets
    std::string engine;
    std::optional<std::string> dir;
    std::vector<std::string> words;  // names (where), the family (free)
    std::optional<unsigned long> count;
    bool clear = false;  // note --clear
    std::vector<FindingKind> only, skip;
    // check: SARIF output; a baseline to check against, or one to write.
    bool sarif = false;
    std::optional<std::string> baseline, writeBaseline;
};

std::optional<std::vector<FindingKind>> Kinds(const std::string& list, std::string& bad) {
    std::vector<FindingKind> kinds;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty()) continue;
        auto kind = FindingFromName(word);
        if (!kind) {
            bad = word;
            return std::nullopt;
        }
        kinds.push_back(*kind);
    }
    return kinds;
}

// The server folder is the last word; everything else is options and the verb's words.
std::optional<int> Parse(const std::string& command, const std::vector<std::string>& args, Options& o) {
    std::vector<std::string> plain;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)what;
            return args[++i];
        };
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            plain.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "--csv" && (command == "index" || command == "check")) {
            o.csv = true;
        } else if (a == "--sarif" && command == "check") {
            o.sarif = true;
        } else if ((a == "--baseline" || a == "--write-baseline") && command == "check") {
            auto v = value("file");
            if (!v || v->empty()) return Usage(a + " needs a file");
            (a == "--baseline" ? o.baseline : o.writeBaseline) = *v;
        } else if (a == "--clear" && command == "note") {
            o.clear = true;
        } else if (a == "--json" && command != "where" && command != "note" && command != "reserve") {
            o.json = true;
        } else if (a == "--engine") {
            auto v = value("engine");
            if (!v) return Usage("--engine needs a name");
            o.engine = *v;
        } else if (a == "--count" && command == "free") {
            auto v = value("count");
            // Digits only: no sign, no blank, nothing past what a number holds.
            const bool digits = v && !v->empty() && v->size() <= 9 &&
                                v->find_first_not_of("0123456789") == std::string::npos;
            const unsigned long n = digits ? std::strtoul(v->c_str(), nullptr, 10) : 0;
            if (n == 0) return Usage("--count needs a whole number of at least 1");
            o.count = n;
        } else if ((a == "--only" || a == "--skip") && command == "check") {
            auto v = value("kinds");
            if (!v) return Usage(a + " needs a list of kinds");
            std::string bad;
            auto kinds = Kinds(*v, bad);
            if (!kinds) {
                std::string known;
                for (int k = 0; k <= static_cast<int>(FindingKind::ComputedLabel); ++k)
                    known += std::string(known.empty() ? "" : ", ") +
                             std::string(FindingName(static_cast<FindingKind>(k)));
                return Usage("unknown kind '" + bad + "' (kinds: " + known + ")");
            }
            (a == "--only" ? o.only : o.skip) = *kinds;
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    if (plain.empty() || plain.back().empty()) return Usage("no server folder given");
    o.dir = plain.back();
    plain.pop_back();
    o.words = std::move(plain);
    if (command == "index" || command == "check" || command == "labels" || command == "engine") {
        if (!o.words.empty()) return Usage("expected one server folder");
        if (o.csv && o.json) return Usage("--csv and --json exclude each other");
        if (o.sarif && (o.csv || o.json)) return Usage("--sarif excludes --json and --csv");
        if (o.writeBaseline && (o.baseline || o.json || o.csv || o.sarif))
            return Usage("--write-baseline prints no findings: it excludes --baseline, --json, --csv and --sarif");
    } else if (command == "where") {
        if (o.words.empty()) return Usage("where needs at least one variable name");
    } else if (command == "free") {
        if (o.words.size() != 1) return Usage("free needs one family and the server folder");
    } else if (command == "note") {
        if (o.words.empty() || o.words.size() > 2 || (o.clear && o.words.size() != 1))
            return Usage("note needs a name, then a text or --clear, or neither to print the note");
        const std::string name = platform::UserTextToUtf8(o.words[0]);
        if (name.find_first_of("\r\n=") != std::string::npos || Notes::KeyOf(name).empty())
            return Usage("'" + ForTerminal(name) + "' is not a variable name");
        if (o.words.size() == 2 && o.words[1].find_first_not_of(" \t") == std::string::npos)
            return Usage("a note needs its text; --clear removes the note");
    } else if (command == "reserve") {
        if (o.words.size() != 2) return Usage("reserve needs a family, the purpose and the server folder");
    }
    // Text that is stored must be what the user typed: bytes the system's encoding cannot read
    // would be stored as a guess.
    if (command == "note" || command == "reserve")
        for (const std::string& word : o.words)
            if (!platform::CheckedUserText(word))
                return Usage("'" + ForTerminal(platform::UserTextToUtf8(word)) +
                             "' is not valid text in the system's encoding");
    // Nor does the file keep a control character: refused before it is touched (a line break
    // is refused as a note of more than one line, as it was).
    if (command == "note" || command == "reserve")
        for (std::size_t i = command == "note" ? 0 : 1; i < o.words.size(); ++i)
            if (auto refusal = ControlCharacterRefusal(platform::UserTextToUtf8(o.words[i]), command == "note" && i == 0);
                refusal && refusal->id != SaidId::NoteOneLine)
                return Usage(English(*refusal));
    return std::nullopt;
}

void PrintProfileErrors(const std::vector<Said>& errors) {
    for (const Said& e : errors) Error(e);
}

// What every verb shares: the profile, the server folder check and the index itself.
struct Indexed {
    Profiles profiles;
    Profile chosen;
    const Profile* profile = nullptr;  // &chosen
    VarIndex index;
    Notes notes;  // the team's notes, tolvane-notes.txt beside Mir200
};

std::optional<int> ChooseProfile(const Options& o, Indexed& ix) {
    std::vector<Said> errors;
    bool unreadable = false;
    ix.profiles = Profiles::WithUserFile(errors, &unreadable);
    PrintProfileErrors(errors);
    if (unreadable) return 1;
    auto chosen = ProfileForServer(ix.profiles, o.engine, o.dir ? *o.dir + "\\" : std::string());
    if (!chosen) {
        std::string names(kAutoEngine);
        for (const Profile& p : ix.profiles.All()) names += ", " + p.name;
        return Usage("unknown engine '" + o.engine + "' (engines: " + names + ")");
    }
    ix.chosen = std::move(*chosen);
    ix.profile = &ix.chosen;
    return std::nullopt;
}

// 1 when nothing could be indexed, with the reason on stderr.
std::optional<int> Build(const Options& o, Indexed& ix) {
    const std::string root = *o.dir + "\\";
    if (auto problem = ServerFolderProblem(root)) {
        ReportError(*problem);
        return 1;
    }
    std::vector<Said> problems;
    Said error;
    if (!LoadNotes(root, ix.notes, problems, &error)) {
        Error(error);
        return 1;
    }
    for (const Said& p : problems) Error(p);
    IndexOptions options;
    options.profile = ix.profile;
    ix.index = BuildIndex(root, options);
    return std::nullopt;
}

// Exit status after the answers are printed: 1 with the reasons when the index is incomplete,
// unless every file or folder it could not read is accepted by check's baseline (`accepted`, by
// place in index.findings; none when it is shorter).
int Finish(const VarIndex& index, int otherwise, const std::vector<bool>& accepted = {}) {
    if (index.complete) return otherwise;
    bool unreadable = false, allAccepted = true;
    for (std::size_t i = 0; i < index.findings.size(); ++i) {
        const Finding& f = index.findings[i];
        if (f.kind != FindingKind::Unreadable) continue;
        unreadable = true;
        if (i < accepted.size() && accepted[i]) continue;
        allAccepted = false;
        Error(f.text);
    }
    if (unreadable && allAccepted) return otherwise;
    std::fprintf(stderr, "%s: the index is incomplete: what could not be read is not in it.\n", kCommandName);
    return 1;
}

// ---- index ----

// Pieces of JSON made once and used for many references, side by side in memory.
class Pieces {
public:
    void Add(std::string_view piece) {
        starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        bytes_.append(piece);
    }
    std::string_view operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[i], end - starts_[i]);
    }

private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_;
};

// Which file a reference is in, for references asked for in no order: the file at every
// 256th reference narrows the search to the few files between two of them.
class FileFinder {
public:
    explicit FileFinder(const VarIndex& index) : starts_(index.fileFirstRef) {
        for (std::size_t r = 0; r <= (index.refs.size() >> kShift) + 1; ++r)
            at_.push_back(index.FileOf(static_cast<std::uint32_t>(std::min<std::size_t>(r << kShift, UINT32_MAX))));
    }
    // The last file whose references start at or before `ref`, as VarIndex::FileOf.
    std::uint32_t operator()(std::uint32_t ref) const {
        const std::size_t bucket = ref >> kShift;
        const std::uint32_t* base = starts_.data() + at_[bucket];
        for (std::size_t n = at_[bucket + 1] - at_[bucket] + 1; n > 1;) {
            const std::size_t half = n / 2;
            base = base[half] <= ref ? base + half : base;
            n -= half;
        }
        return static_cast<std::uint32_t>(base - starts_.data());
    }

private:
    static constexpr unsigned kShift = 8;
    const std::vector<std::uint32_t>& starts_;
    std::vector<std::uint32_t> at_;
};

// A stretch of the "variables" array: references [first, last) of variable `v`, with the
// variable's head before its first reference and its end after its last.
struct Span {
    std::size_t v, first, last;
};

// What the "variables" array is made of besides the index: pieces for files, commands and
// labels, and each variable's note.
struct JsonParts {
    const Pieces& files;
    const Pieces& commands;
    const Pieces& labels;  // ",\"label\":...", one for each of VarIndex::labelNames
    // Each reference's label name plus one (0: none), or kSearchLabel: see VarIndex::LabelAt.
    const std::vector<std::uint16_t>& labelOf;
    const std::vector<const std::string*>& notes;
};

constexpr std::uint16_t kSearchLabel = 0xFFFF;

// The label of every reference, found in one pass over the references in file and line order:
// far cheaper than a search for each as the variables list them. Kept in 16 bits, for an index
// with fewer label names than that; the others say kSearchLabel.
std::vector<std::uint16_t> LabelOfEachReference(const VarIndex& index) {
    std::vector<std::uint16_t> labelOf(index.refs.size(), 0);
    const bool small = index.labelNames.size() < kSearchLabel - 1;
    for (std::uint32_t f = 0; f < index.fileFirstRef.size() && f < index.fileFirstLabel.size(); ++f) {
        const std::size_t refsEnd = f + 1 < index.fileFirstRef.size() ? index.fileFirstRef[f + 1] : index.refs.size();
        const std::size_t labelsEnd = f + 1 < index.fileFirstLabel.size() ? index.fileFirstLabel[f + 1] : index.labels.size();
        std::size_t label = index.fileFirstLabel[f];
        bool in = false;  // a label of the file is open
        for (std::size_t r = index.fileFirstRef[f]; r < refsEnd; ++r) {
            const std::uint32_t line = index.refs[r].line;
            while (label < labelsEnd && index.labels[label].line <= line) {
                ++label;
                in = true;
            }
            if (in) labelOf[r] = small ? static_cast<std::uint16_t>(index.labels[label - 1].name + 1) : kSearchLabel;
        }
    }
    return labelOf;
}

void FormatSpan(RawText& out, const VarIndex& index, const Span& s, const JsonParts& parts, const FileFinder& fileOf) {
    const Pieces& files = parts.files;
    const Pieces& commands = parts.commands;
    const auto& notes = parts.notes;
    const Variable& v = index.variables[s.v];
    if (s.first == 0) {
        std::string b = s.v ? ",{\"name\":" : "{\"name\":";
        AppendJsonString(b, Decoded(v.name));
        b += ",\"family\":";
        AppendJsonString(b, v.family);
        b += ",\"reads\":";
        AppendNumber(b, v.reads);
        b += ",\"writes\":";
        AppendNumber(b, v.writes);
        if (notes[s.v]) {
            b += ",\"note\":";
            AppendJsonString(b, *notes[s.v]);
        }
        b += ",\"refs\":[";
        out.Done(Put(out.Room(b.size()), b));
    }
    // The references and their lines lie all over memory. They are fetched a batch at a time,
    // in loops that do nothing else, so that the processor waits for many of them at once.
    constexpr std::size_t kBatch = 128;
    Reference batches[2][kBatch];
    std::uint16_t labelBatches[2][kBatch];
    std::string_view texts[kBatch];
    const std::uint32_t* ids = v.refs.data();
    // A batch's references, with the starts of their lines asked for: the next batch is
    // gathered before this one is written, so that its lines arrive meanwhile.
    auto gather = [&](std::size_t first, Reference* into, std::uint16_t* labels) {
        const std::size_t n = std::min(kBatch, s.last - first);
        for (std::size_t i = 0; i < n; ++i) into[i] = index.refs[ids[first + i]];
        for (std::size_t i = 0; i < n; ++i) labels[i] = parts.labelOf[ids[first + i]];
        for (std::size_t i = 0; i < n; ++i) Prefetch(index.texts.Where(into[i].text));
    };
    // The file of the reference before, and where its references end: the first reference
    // finds its own.
    std::uint32_t file = 0, fileEnd = 0;
    if (s.first < s.last) gather(s.first, batches[0], labelBatches[0]);
    for (std::size_t first = s.first, k = 0; first < s.last; first += kBatch, ++k) {
        const std::size_t n = std::min(kBatch, s.last - first);
        const Reference* batch = batches[k % 2];
        const std::uint16_t* labels = labelBatches[k % 2];
        if (first + kBatch < s.last) gather(first + kBatch, batches[(k + 1) % 2], labelBatches[(k + 1) % 2]);
        for (std::size_t i = 0; i < n; ++i) {
            texts[i] = index.texts.Get(batch[i].text);
            // A line often runs on into the next cache line: that one is asked for too.
            if (!texts[i].empty()) Prefetch(texts[i].data() + texts[i].size() - 1);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t r = first + i;
            const Reference& ref = batch[i];
            // A variable's references come in file order: the file changes now and then.
            if (ids[r] >= fileEnd) {
                const auto& starts = index.fileFirstRef;
                file = fileOf(ids[r]);
                fileEnd = file + 1 < starts.size() ? starts[file + 1] : std::numeric_limits<std::uint32_t>::max();
            }
            std::string_view labelPiece;
            if (labels[i] == kSearchLabel) {
                if (const auto label = index.LabelAt(file, ref.line)) labelPiece = parts.labels[index.labels[*label].name];
            } else if (labels[i]) {
                labelPiece = parts.labels[labels[i] - 1u];
            }
            static constexpr std::string_view kRole[] = {
                ",\"role\":\"read\"", ",\"role\":\"write\"", ",\"role\":\"readwrite\"",
                ",\"role\":\"declare\"", ",\"role\":\"unknown\""};
            const std::string_view filePiece = files[file], commandPiece = commands[ref.command];
            const std::string_view text = texts[i];
            char* w = out.Room(96 + filePiece.size() + labelPiece.size() + commandPiece.size() + JsonTextRoom(text));
            w = Put(w, r ? ",{\"file\":" : "{\"file\":");
            w = Put(w, filePiece);
            w = Put(w, ",\"line\":");
            w = PutNumber(w, ref.line);
            w = Put(w, ",\"column\":");
            w = PutNumber(w, ref.column);
            w = Put(w, kRole[static_cast<int>(ref.role)]);
            w = Put(w, labelPiece);
            if (ref.startsRun) w = Put(w, ",\"run\":true");
            w = Put(w, commandPiece);
            if (auto end = PutJsonText(w, text)) {
                w = *end;
            } else {
                const std::string slow = SlowJsonText(text);
                out.Done(w);
                w = Put(out.Room(slow.size() + 1), slow);
            }
            *w++ = '}';
            out.Done(w);
        }
    }
    if (s.last == v.refs.size()) out.Done(Put(out.Room(2), "]}"));
}

// The "variables" array can run to hundreds of megabytes: it is formatted in pieces on a few
// threads and written in order, with only a few pieces in memory at a time.
void WriteVariablesJson(const VarIndex& index, const JsonParts& parts) {
    constexpr std::size_t kRefsPerPiece = 2048;
    std::vector<std::vector<Span>> pieces(1);
    std::size_t inPiece = 0;
    for (std::size_t v = 0; v < index.variables.size(); ++v) {
        const std::size_t n = index.variables[v].refs.size();
        std::size_t first = 0;
        do {
            const std::size_t last = std::min(n, first + (kRefsPerPiece - inPiece));
            pieces.back().push_back({v, first, last});
            inPiece += last - first + 1;
            first = last;
            if (inPiece >= kRefsPerPiece) {
                pieces.emplace_back();
                inPiece = 0;
            }
        } while (first < n);
    }
    const FileFinder fileOf(index);
    auto format = [&](std::size_t p, RawText& text) {
        text.Clear();
        for (const Span& s : pieces[p]) FormatSpan(text, index, s, parts, fileOf);
    };
    // Piece p is made by helper p % (helpers + 1) - 1, or here when that is -1; each helper
    // has two buffers, so that it makes its next piece while this thread writes the last. A
    // helper that fails leaves its failure in the buffer's place, to be thrown here.
    struct Helper {
        std::mutex mutex;
        std::condition_variable changed;
        RawText buffer[2];
        std::exception_ptr failure[2];
        bool full[2] = {false, false};
        bool stop = false;  // this thread leaves early
    };
    const std::size_t helpers =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1, pieces.size() / 2);
    const std::size_t stride = helpers + 1;
    std::vector<std::unique_ptr<Helper>> state;
    for (std::size_t k = 0; k < helpers; ++k) state.push_back(std::make_unique<Helper>());
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < helpers; ++k)
        threads.emplace_back([&, k] {
            Helper& h = *state[k];
            for (std::size_t j = 0, p = k + 1; p < pieces.size(); ++j, p += stride) {
                const std::size_t slot = j % 2;
                {
                    std::unique_lock lock(h.mutex);
                    h.changed.wait(lock, [&] { return !h.full[slot] || h.stop; });
                    if (h.stop) return;
                }
                try {
                    format(p, h.buffer[slot]);
                } catch (...) {
                    h.failure[slot] = std::current_exception();
                }
                {
                    std::lock_guard lock(h.mutex);
                    h.full[slot] = true;
                }
                h.changed.notify_all();
            }
        });
    // Leaving early (a failure) sends the helpers home before they are joined.
    struct Release {
        std::vector<std::unique_ptr<Helper>>& state;
        ~Release() {
            for (auto& h : state) {
                {
                    std::lock_guard lock(h->mutex);
                    h->stop = true;
                }
                h->changed.notify_all();
            }
        }
    } release{state};
    RawText own;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (p % stride == 0) {
            format(p, own);
            Print(own.View());
            continue;
        }
        Helper& h = *state[p % stride - 1];
        const std::size_t slot = (p / stride) % 2;
        {
            std::unique_lock lock(h.mutex);
            h.changed.wait(lock, [&] { return h.full[slot]; });
        }
        if (h.failure[slot]) std::rethrow_exception(h.failure[slot]);
        Print(h.buffer[slot].View());
        {
            std::lock_guard lock(h.mutex);
            h.full[slot] = false;
        }
        h.changed.notify_all();
    }
}

int RunIndex(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    Out out;
    if (o.csv) {
        // One row a variable: its counts, where it is first written (else first used), its note.
        platform::FileSystem fs;
        std::string& b = out.buf();
        b += kCsvStart;
        AppendCsvRow(b, {"name", "family", "reads", "writes", "refs", "file", "line", "note"});
        for (const Variable& v : index.variables) {
            std::uint32_t first = v.refs.front();
            for (std::uint32_t r : v.refs)
                if (Writes(index.refs[r].role)) {
                    first = r;
                    break;
                }
            const Notes::Entry* note = ix.notes.Find(Decoded(v.name));
            AppendCsvRow(b, {Decoded(v.name), v.family, std::to_string(v.reads), std::to_string(v.writes),
                             std::to_string(v.refs.size()), platform::DecodeFileName(index.files[index.FileOf(first)].relative),
                             std::to_string(index.refs[first].line), note ? note->text : std::string()});
            out.Maybe();
        }
        for (const Notes::Entry& e : ix.notes.Entries()) {
            if (e.name.front() != '[' && index.Find(e.name)) continue;
            const auto parsed = ParseVariableName(e.name);
            AppendCsvRow(b, {e.name, parsed ? parsed->family : std::string("StdModeFunc"), "0", "0", "0", "", "", e.text});
        }
        out.Flush();
        FlushOutput();
        return Finish(index, 0);
    }
    if (o.json) {
        Pieces files;
        for (const IndexedFile& f : index.files) {
            std::string s;
            AppendJsonString(s, platform::DecodeFileName(f.relative));
            files.Add(s);
        }
        std::string& b = out.buf();
        b += "{\"complete\":";
        b += index.complete ? "true" : "false";
        AppendEngine(b, *ix.profile);
        b += ",\"files\":" + std::to_string(index.files.size()) + ",\"variables\":[";
        Pieces commands;  // ",\"command\":...,\"text\":", once per word
        for (const std::string& c : index.commands) {
            std::string s = ",\"command\":";
            AppendJsonString(s, Decoded(c));
            commands.Add(s + ",\"text\":");
        }
        // Each variable's note; noted names no script uses follow the used ones.
        std::vector<const std::string*> noteOf(index.variables.size(), nullptr);
        std::vector<const Notes::Entry*> unused;
        for (const Notes::Entry& e : ix.notes.Entries()) {
            const Variable* v = e.name.front() == '[' ? nullptr : index.Find(e.name);
            if (v) noteOf[static_cast<std::size_t>(v - index.variables.data())] = &e.text;
            else unused.push_back(&e);
        }
        out.Flush();
        Pieces labels;
        for (const std::uint32_t name : index.labelNames) {
            std::string piece = ",\"label\":";
            AppendJsonString(piece, Decoded(index.Text(name)));
            labels.Add(piece);
        }
        const std::vector<std::uint16_t> labelOf = LabelOfEachReference(index);
        // What the references' labels were found from makes room for the JSON, unless some are
        // still to be searched.
        if (index.labelNames.size() < kSearchLabel - 1) {
            decltype(ix.index.labels)().swap(ix.index.labels);
            ix.index.fileFirstLabel.clear();
        }
        WriteVariablesJson(index, {files, commands, labels, labelOf, noteOf});
        for (const Notes::Entry* e : unused) {
            b += index.variables.empty() && e == unused.front() ? "{\"name\":" : ",{\"name\":";
            AppendJsonString(b, e->name);
            const auto parsed = ParseVariableName(e->name);
            b += ",\"family\":";
            AppendJsonString(b, parsed ? parsed->family : std::string("StdModeFunc"));
            b += ",\"reads\":0,\"writes\":0,\"note\":";
            AppendJsonString(b, e->text);
            b += ",\"refs\":[]}";
        }
        b += "],\"triggers\":[";
        for (std::size_t i = 0; i < index.triggers.size(); ++i) {
            const Trigger& t = index.triggers[i];
            if (i) b += ',';
            b += "{\"number\":" + std::to_string(t.number) + ",\"file\":" + std::string(files[t.file]) +
                 ",\"line\":" + std::to_string(t.line) + ",\"text\":";
            AppendJsonText(b, index, t.text);
            b += '}';
            out.Maybe();
        }
        b += "],\"findings\":[";
        for (std::size_t i = 0; i < index.findings.size(); ++i) {
            const Finding& f = index.findings[i];
            if (i) b += ',';
            b += "{\"kind\":\"" + std::string(FindingName(f.kind)) + "\",\"file\":";
            AppendJsonString(b, platform::DecodeFileName(index.PathOf(f)));
            b += ",\"line\":" + std::to_string(f.line) + ",\"text\":";
            AppendJsonString(b, FindingSentence(f, index.engine));
            if (f.kind == FindingKind::OutOfRange) {
                b += ",\"count\":" + std::to_string(f.count);
                if (f.uncertain) b += ",\"uncertain\":true";
            }
            b += '}';
            out.Maybe();
        }
        b += "]}\n";
    } else {
        std::string& b = out.buf();
        std::string family;
        std::size_t count = 0;
        std::string names;
        auto flush = [&] {
            if (family.empty()) return;
            b += family + " (" + std::to_string(count) + ")\n" + names + "\n";
            out.Maybe();
        };
        for (const Variable& v : index.variables) {
            if (v.family != family) {
                flush();
                family = v.family;
                count = 0;
                names.clear();
            }
            ++count;
            names += "  " + ForTerminal(Decoded(v.name)) + "\n";
        }
        flush();
        if (!index.triggers.empty()) {
            b += "StdModeFunc (" + std::to_string(index.triggers.size()) + ")\n";
            for (const Trigger& t : index.triggers) b += "  " + std::to_string(t.number) + "\n";
            b += "\n";
        }
        b += std::to_string(index.variables.size()) + " variables, " +
             std::to_string(index.triggers.size()) + " item triggers, " +
             std::to_string(index.findings.size()) + " findings in " +
             std::to_string(index.files.size()) + " script files (" + EngineLine(*ix.profile) + ")\n";
    }
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

// ---- where ----

int RunWhere(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    // Each word is answered on its own: a bad one is told, and the others still answered.
    struct Word {
        std::string typed;
        std::optional<ParsedName> variable;  // else a label
    };
    std::vector<Word> names;
    bool bad = false;
    auto refuse = [&](const std::string& why) {
        Error(why);
        bad = true;
    };
    for (const std::string& word : o.words) {
        // A name copied with what the script wrote around it: "<$STR(P0)>".
        const std::string typed(NameAsPasted(platform::UserTextToUtf8(word)));
        if (IsLabelWord(typed)) {
            if (LabelMap::Parse(platform::EncodeScriptText(typed).value_or(typed))) names.push_back({typed, std::nullopt});
            else refuse("'" + typed + "' is not a label name");
            continue;
        }
        auto parsed = ParseVariableName(typed);
        if (!parsed) {
            refuse("'" + typed + "' is not a variable or label name");
            continue;
        }
        // A letter no engine numbers is a typing slip, not a free variable.
        bool any = parsed->kind != FamilyKind::Numbered;
        for (const Profile& p : ix.profiles.All()) any = any || p.RangeOf(parsed->family[0]) != nullptr;
        if (!any) refuse("'" + typed + "' is not a variable of any engine: none has " + parsed->family + " variables");
        else names.push_back({typed, *parsed});
    }
    if (names.empty()) return bad ? 2 : Usage("where needs at least one name");
    auto numbers = [](const Profile& p, const ParsedName& n) { return p.RangeOf(n.family[0]) != nullptr; };
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    platform::FileSystem fs;
    std::unordered_map<std::uint32_t, std::string> paths;
    Out out;
    std::optional<LabelMap> labels;
    for (const auto& [typed, variable] : names) {
        if (!variable) {
            if (!labels) labels.emplace(index);
            AppendLabelAnswer(out.buf(), index, *labels, typed, fs);
            out.Maybe();
            continue;
        }
        const ParsedName& parsed = *variable;
        const Variable* v = index.Find(typed);
        const Notes::Entry* note = ix.notes.Find(typed);
        if (!v) {
            const bool ofEngine = parsed.kind != FamilyKind::Numbered || numbers(*ix.profile, parsed);
            out.buf() += ForTerminal(typed) + ": not used" +
                         (ofEngine ? "" : " (the " + ix.profile->name + " engine has no " + parsed.family + " variables)") +
                         (note ? "; reserved: " + ForTerminal(note->text) : std::string()) + "\n";
            continue;
        }
        if (note) out.buf() += ForTerminal(typed) + ": note: " + ForTerminal(note->text) + "\n";
        for (std::uint32_t r : v->refs) {
            const Reference& ref = index.refs[r];
            const std::uint32_t file = index.FileOf(r);
            auto it = paths.find(file);
            if (it == paths.end()) it = paths.emplace(file, ShownPath(fs, index, file)).first;
            const std::string_view label = index.LabelNameAt(file, ref.line);
            out.buf() += ForTerminal(it->second + ":" + std::to_string(ref.line) + ":" + std::to_string(ref.column) +
                                     ": " + std::string(RoleName(ref.role)) + (ref.startsRun ? " (starts a run)" : "") + " " +
                                     Decoded(index.commands[ref.command]) +
                                     (label.empty() ? "" : " in " + Decoded(label)) + ": " + index.DecodedText(ref.text)) +
                         "\n";
            out.Maybe();
        }
    }
    out.Flush();
    FlushOutput();
    return Finish(index, bad ? 2 : 0);
}

// ---- labels ----

int RunLabels(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    PrintLabels(ix.index, o.json);
    FlushOutput();
    return Finish(ix.index, 0);
}

// ---- free ----

std::string Joined(const std::vector<std::string>& items, std::string_view between) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : std::string(between)) + s;
    return out;
}

int RunFree(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    const std::string typed = platform::UserTextToUtf8(o.words[0]);
    std::string family;
    FamilyRange range;
    const bool triggers = typed.size() == 11 && [&] {
        std::string up = typed;
        for (char& c : up) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return up == "STDMODEFUNC";
    }();
    if (triggers) {
        family = "StdModeFunc";
    } else {
        const char letter = typed.size() == 1 ? static_cast<char>(typed[0] >= 'a' && typed[0] <= 'z' ? typed[0] - 32 : typed[0]) : 0;
        const FamilyRange* r = letter ? ix.profile->RangeOf(letter) : nullptr;
        if (!r) {
            std::string letters;
            for (const auto& [l, fr] : ix.profile->numbered) letters += (letters.empty() ? "" : " ") + std::string(1, l);
            return Usage("'" + typed + "' is not a numbered family of the " + ix.profile->name +
                         " engine (families: " + letters + "; or StdModeFunc for item triggers)");
        }
        family = std::string(1, letter);
        range = *r;
    }
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    if (triggers) range = TriggerRangeOf(index, *ix.profile);
    // A noted number is taken, used by a script or not.
    std::vector<std::uint32_t> reserved;
    for (std::uint32_t n : ix.notes.NumbersOf(triggers ? "[@StdModeFunc]" : family))
        if (n >= range.low && (n <= range.high || range.extends)) reserved.push_back(n);
    std::vector<NumberRange> free = WithoutNumbers(
        triggers ? FreeTriggerNumbers(index, range) : FreeNumbers(index, family, range), reserved);
    if (o.count) {
        unsigned long left = *o.count;
        std::vector<NumberRange> first;
        for (const NumberRange& r : free) {
            if (left == 0) break;
            const unsigned long n = r.last - r.first + 1ul;
            first.push_back({r.first, n <= left ? r.last : static_cast<std::uint32_t>(r.first + left - 1)});
            left -= std::min(n, left);
        }
        free = std::move(first);
    }
    const bool computed = !triggers && HasComputedNames(index, family);
    const bool runs = !triggers && HasRuns(index, family);
    const bool uncertain = computed || runs;
    Out out;
    std::string& b = out.buf();
    if (o.json) {
        b += "{\"family\":";
        AppendJsonString(b, family);
        AppendEngine(b, *ix.profile);
        b += ",\"low\":" + std::to_string(range.low) + ",\"high\":" + std::to_string(range.high) + ",\"source\":";
        AppendJsonString(b, std::string(RangeSourceName(range.source)));
        // The numbers beyond the narrowest range of the engines the server may run.
        b += ",\"sureHigh\":" + (range.AllSure() ? std::string("null")
                                                  : range.noneSure ? std::string("-1") : std::to_string(range.sureHigh));
        b += ",\"free\":[";
        for (std::size_t i = 0; i < free.size(); ++i)
            b += std::string(i ? "," : "") + "[" + std::to_string(free[i].first) + "," +
                 std::to_string(free[i].last) + "]";
        b += std::string("],\"uncertain\":") + (uncertain ? "true" : "false") + ",\"reserved\":[";
        for (std::size_t i = 0; i < reserved.size(); ++i) b += (i ? "," : "") + std::to_string(reserved[i]);
        b += "]}\n";
    } else {
        const std::string span = family + std::to_string(range.low) + "-" + family + std::to_string(range.high);
        if (free.empty()) b += "none free in " + span + "\n";
        else b += FormatRanges(free) + "\n";
        if (computed)
            b += "uncertain: a script computes " + family +
                 " names at run time, so a number shown as free may be in use\n";
        if (runs)
            b += "uncertain: a command fills a run of " + family + " variables (SPLIT text | " + family +
                 "31 fills " + family + "31, " + family + "32, …), so a number shown as free may be in use\n";
        const bool beyondSure = !free.empty() && !range.Sure(free.back().last);
        if (beyondSure)
            b += "uncertain: the engine is not known (it may be " + Joined(ix.profile->candidates, ", ") + "); " +
                 (range.noneSure ? "one of them has no " + family + " numbers"
                                 : "numbers above " + family + std::to_string(range.sureHigh) + " may not exist on it") +
                 ": choose the engine with --engine\n";
        else if (range.source == RangeSource::Unconfirmed && ix.profile->origin != Profile::Origin::Unknown &&
                 ix.profile->name != kDefaultEngine)
            b += "note: " + span + " of the " + ix.profile->name +
                 " engine is not confirmed by its documentation: the numbers near its top may not exist\n";
    }
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

// ---- engine ----

int RunEngine(const Options& o) {
    if (auto problem = ServerFolderProblem(*o.dir + "\\")) {
        ReportError(*problem);
        return 1;
    }
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    PrintEngine(*ix.profile, o.json);
    FlushOutput();
    return 0;
}

// ---- check ----


// check --write-baseline: the findings' keys into the file, nothing printed but a summary.
int WriteCheckBaseline(const Options& o, const VarIndex& index, const std::vector<std::size_t>& wanted) {
    std::vector<FindingKey> keys;
    keys.reserve(wanted.size());
    for (std::size_t i : wanted) keys.push_back(KeyOf(index, index.findings[i]));
    const std::string text = BaselineText(keys);
    std::string error;
    if (!WriteBaseline(*o.writeBaseline, text, &error)) {
        Error(error);
        return 1;
    }
    const std::size_t entries = std::set<FindingKey>(keys.begin(), keys.end()).size();
    Print("baseline: " + std::to_string(keys.size()) + (keys.size() == 1 ? " finding" : " findings") + " in " +
          std::to_string(entries) + (entries == 1 ? " entry" : " entries") + " written to " +
          ForTerminal(platform::UserTextToUtf8(*o.writeBaseline)) + "\n");
    FlushOutput();
    return Finish(index, 0);
}

// check --sarif: the findings `shown` (places in index.findings) as one SARIF log. `keyed`
// holds the key of every finding --only and --skip leave, by place, with which of its key's
// findings it is.
void PrintSarif(const VarIndex& index, const std::vector<std::size_t>& shown,
                const std::unordered_map<std::size_t, std::pair<FindingKey, std::uint32_t>>& keyed,
                const std::optional<SarifBaseline>& baseline) {
    std::vector<const Finding*> findings;
    findings.reserve(shown.size());
    for (std::size_t i : shown) findings.push_back(&index.findings[i]);
    const std::vector<std::optional<std::uint32_t>> columns = FindingColumns(index, findings);
    std::vector<SarifFinding> results;
    results.reserve(shown.size());
    for (std::size_t j = 0; j < shown.size(); ++j) {
        const auto& [key, occurrence] = keyed.at(shown[j]);
        results.push_back({findings[j], key, occurrence, columns[j]});
    }
    platform::FileSystem fs;
    Print(SarifLog(index, fs.NativePath(index.serverRoot), results, baseline));
    FlushOutput();
}

int RunCheck(const Options& o) {
    // A baseline that cannot be used is said before the server is indexed.
    std::optional<Baseline> baseline;
    if (o.baseline) {
        std::string error;
        baseline = ReadBaseline(*o.baseline, &error);
        if (!baseline) {
            Error(error);
            return 2;
        }
    }
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    auto wanted = [&](FindingKind k) {
        if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), k) == o.only.end()) return false;
        return std::find(o.skip.begin(), o.skip.end(), k) == o.skip.end();
    };
    std::vector<std::size_t> kept;  // the findings --only and --skip leave, by place
    for (std::size_t i = 0; i < index.findings.size(); ++i)
        if (wanted(index.findings[i].kind)) kept.push_back(i);
    if (o.writeBaseline) return WriteCheckBaseline(o, index, kept);

    // Each kept finding's key and which of its key's findings it is, where they are needed.
    std::unordered_map<std::size_t, std::pair<FindingKey, std::uint32_t>> keyed;
    std::vector<bool> accepted(index.findings.size(), false);
    std::optional<BaselineMatch> match;
    if (baseline || o.sarif) {
        std::vector<FindingKey> keys;
        keys.reserve(kept.size());
        for (std::size_t i : kept) keys.push_back(KeyOf(index, index.findings[i]));
        const std::vector<std::uint32_t> occurrences = Occurrences(keys);
        if (baseline) {
            match = MatchBaseline(*baseline, keys, [&](const std::string& kind) { return wanted(*FindingFromName(kind)); });
            for (std::size_t j = 0; j < kept.size(); ++j) accepted[kept[j]] = match->accepted[j];
        }
        for (std::size_t j = 0; j < kept.size(); ++j) keyed.emplace(kept[j], std::pair{std::move(keys[j]), occurrences[j]});
    }
    if (o.sarif) {
        std::vector<std::size_t> shown;
        for (std::size_t i : kept)
            if (!accepted[i]) shown.push_back(i);
        std::optional<SarifBaseline> counts;
        if (match) counts = SarifBaseline{match->acceptedCount, match->newCount, match->fixedCount};
        PrintSarif(index, shown, keyed, counts);
        return Finish(index, shown.empty() ? 0 : 3, accepted);
    }

    platform::FileSystem fs;
    std::unordered_map<std::uint32_t, std::string> paths;
    Out out;
    std::string& b = out.buf();
    std::size_t shown = 0;
    if (o.json) {
        b += "{\"complete\":" + std::string(index.complete ? "true" : "false");
        AppendEngine(b, *ix.profile);
        b += ",\"findings\":[";
    }
    if (o.csv) {
        b += kCsvStart;
        AppendCsvRow(b, {"kind", "file", "path", "line", "text", "count"});
    }
    for (std::size_t i : kept) {
        if (accepted[i]) continue;
        const Finding& f = index.findings[i];
        std::string path;
        if (f.file) {
            auto it = paths.find(*f.file);
            if (it == paths.end()) it = paths.emplace(*f.file, fs.NativePath(index.FilePath(*f.file))).first;
            path = it->second;
        } else {
            std::string native = index.serverRoot;
            for (char c : index.PathOf(f)) native += c == '/' ? '\\' : c;
            path = fs.NativePath(native);
        }
        if (o.csv) {
            AppendCsvRow(b, {std::string(FindingName(f.kind)), platform::DecodeFileName(index.PathOf(f)),
                             platform::DecodeFileName(path), std::to_string(f.line), FindingSentence(f, index.engine),
                             f.kind == FindingKind::OutOfRange ? std::to_string(f.count) : std::string()});
        } else if (o.json) {
            if (shown) b += ',';
            b += "{\"kind\":\"" + std::string(FindingName(f.kind)) + "\",\"file\":";
            AppendJsonString(b, platform::DecodeFileName(index.PathOf(f)));
            b += ",\"path\":";
            AppendJsonString(b, platform::DecodeFileName(path));
            b += ",\"line\":" + std::to_string(f.line) + ",\"text\":";
            AppendJsonString(b, FindingSentence(f, index.engine));
            if (f.kind == FindingKind::OutOfRange) b += ",\"count\":" + std::to_string(f.count);
            b += '}';
        } else {
            b += ForTerminal(TerminalPath(path) + (f.line ? ":" + std::to_string(f.line) : std::string()) + ": " +
                             std::string(FindingName(f.kind)) + ": " + FindingSentence(f, index.engine)) +
                 "\n";
        }
        ++shown;
        out.Maybe();
    }
    if (o.json) {
        b += ']';
        if (match) {
            b += ",\"baseline\":{\"accepted\":" + std::to_string(match->acceptedCount) +
                 ",\"new\":" + std::to_string(match->newCount) + ",\"fixed\":" + std::to_string(match->fixedCount) +
                 ",\"fixedFindings\":[";
            for (std::size_t k = 0; k < match->fixed.size(); ++k) {
                const FindingKey& key = baseline->entries[match->fixed[k].entry].key;
                b += k ? ",{\"kind\":" : "{\"kind\":";
                AppendJsonString(b, key.kind);
                b += ",\"file\":";
                AppendJsonString(b, key.file);
                b += ",\"name\":";
                AppendJsonString(b, key.name);
                b += ",\"count\":" + std::to_string(match->fixed[k].fewer) + "}";
                out.Maybe();
            }
            b += "]}";
        }
        b += "}\n";
    } else if (match && !o.csv) {
        b += "baseline: " + std::to_string(match->newCount) + " new, " + std::to_string(match->acceptedCount) +
             " accepted, " + std::to_string(match->fixedCount) + " fixed\n";
    }
    out.Flush();
    FlushOutput();
    return Finish(index, shown ? 3 : 0, accepted);
}

}  // namespace

const char* const kIndexUsage =
    "       tolvane-cli index [--json | --csv] [--engine NAME] DIR\n"
    "       tolvane-cli where NAME... [--engine NAME] DIR    (NAME: a variable, or a label such as @main)\n"
    "       tolvane-cli labels [--json] [--engine NAME] DIR\n"
    "       tolvane-cli free FAMILY [--engine NAME] [--count N] [--json] DIR\n"
    "       tolvane-cli check [--json | --csv | --sarif] [--engine NAME] [--only KINDS] [--skip KINDS]\n"
    "                         [--baseline FILE | --write-baseline FILE] DIR\n"
    "       tolvane-cli note NAME [TEXT | --clear] DIR\n"
    "       tolvane-cli reserve FAMILY TEXT [--engine NAME] DIR\n"
    "       tolvane-cli engine [--json] [--engine NAME] DIR\n";

// ---- note and reserve ----

// The server folder as the verbs take it, checked; "" after an error was reported.
std::string ServerRoot(const Options& o) {
    const std::string root = *o.dir + "\\";
    if (auto problem = ServerFolderProblem(root)) {
        ReportError(*problem);
        return {};
    }
    return root;
}

// Waiting for another program's lock on the notes is said, once, on stderr.
NotesWait WaitTold() {
    NotesWait wait;
    wait.waiting = [] { Error("waiting for another program that is changing the notes (up to 10 s)"); };
    return wait;
}

int RunNote(const Options& o) {
    const std::string root = ServerRoot(o);
    if (root.empty()) return 1;
    const std::string name = platform::UserTextToUtf8(o.words[0]);
    if (o.words.size() == 1 && !o.clear) {
        Notes notes;
        std::vector<Said> problems;
        Said error;
        if (!LoadNotes(root, notes, problems, &error)) {
            Error(error);
            return 1;
        }
        for (const Said& p : problems) Error(p);
        const Notes::Entry* e = notes.Find(name);
        Out out;
        out.buf() += e ? ForTerminal(e->text) + "\n" : "";
        out.Flush();
        FlushOutput();
        if (!e) Error(ForTerminal(name) + " has no note");
        return e ? 0 : 1;
    }
    const std::string text = o.clear ? std::string() : *platform::CheckedUserText(o.words[1]);
    Said error, notice;
    std::vector<Said> problems;
    const bool done = ChangeNotes(root, [&](Notes& notes, Said* why) {
        problems.clear();  // the file's problems as it is changed (read again on a retry)
        Notes::Parse(notes.Bytes(), problems);
        return notes.Set(name, text, why);
    }, &error, &notice, WaitTold());
    if (notice.id != SaidId::Text) Error(notice);
    for (const Said& p : problems) Error(p);
    if (!done) {
        Error(error);
        return 1;
    }
    return 0;
}

// Notes the lowest free number of a family with the purpose and prints its name. Refused when
// the family has no free number, when its free numbers are uncertain, or when the index is
// incomplete: a number handed out must be free.
int RunReserve(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    const std::string typed = platform::UserTextToUtf8(o.words[0]);
    const std::string purpose = *platform::CheckedUserText(o.words[1]);
    const char letter = typed.size() == 1 ? AsciiUpper(typed[0]) : 0;
    const FamilyRange* range = letter ? ix.profile->RangeOf(letter) : nullptr;
    const bool trigger = EqualsIgnoringAsciiCase(typed, "StdModeFunc");
    if (!range && !trigger)
        return Usage("'" + typed + "' is not a numbered family of the " + ix.profile->name + " engine (or StdModeFunc)");
    if (purpose.find_first_not_of(" \t") == std::string::npos) return Usage("reserve needs the purpose of the number");
    if (auto code = Build(o, ix)) return *code;
    Said error, notice;
    const auto name = trigger ? ReserveTrigger(*o.dir + "\\", ix.index, *ix.profile, purpose, &error, &notice, WaitTold())
                              : ReserveNumber(*o.dir + "\\", ix.index, *ix.profile, letter, purpose, &error, &notice, WaitTold());
    if (notice.id != SaidId::Text) Error(notice);
    if (!name) {
        Error(error);
        return 1;
    }
    // A number nobody was told of is no reservation: taken back when it cannot be printed.
    if (std::string printError; !TryPrintNow(*name + "\n", &printError)) {
        ReportError(printError);
        Said undo;
        if (TakeBackReservation(*o.dir + "\\", *name, purpose, &undo)) Error(*name + " was not reserved");
        else Error(undo);
        return 1;
    }
    return 0;
}

bool IsIndexCommand(const std::string& command) {
    return command == "index" || command == "where" || command == "free" || command == "check" ||
           command == "note" || command == "reserve" || command == "labels" || command == "engine";
}

int RunIndexCommand(const std::string& command, const std::vector<std::string>& args) {
    Options o;
    if (auto code = Parse(command, args, o)) return *code;
    // As for the other verbs: running out of memory is a message and status 1.
    try {
        if (command == "index") return RunIndex(o);
        if (command == "where") return RunWhere(o);
        if (command == "free") return RunFree(o);
        if (command == "note") return RunNote(o);
        if (command == "reserve") return RunReserve(o);
        if (command == "labels") return RunLabels(o);
        if (command == "engine") return RunEngine(o);
        return RunCheck(o);
    } catch (const std::bad_alloc&) {
        ReportError(kOutOfMemory);
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
    return 1;
}

}  // namespace tolvane::cli
