#include "index_commands.h"

#include <algorithm>
#include <charconv>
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
#include <string_view>
#include <unordered_map>

#include "core/fast_decode.h"
#include "core/messages.h"
#include "index/profiles.h"
#include "index/var_index.h"
#include "json.h"
#include "output.h"
#include "platform/platform.h"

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

// The JSON string of a stored script line, decoded, at most 200 characters.
void AppendJsonText(std::string& out, const VarIndex& index, std::uint32_t text) {
    const std::string_view bytes = index.Text(text);
    // Most command lines are plain ASCII that needs no escape: they go as they are.
    if (bytes.size() <= 200) {
        bool plain = true;
        for (char c : bytes) plain &= static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F && c != '"' && c != '\\';
        if (plain) {
            out += '"';
            out.append(bytes);
            out += '"';
            return;
        }
    }
    thread_local std::string decoded;
    decoded.clear();
    AppendDecodedText(decoded, bytes, 200);
    AppendJsonString(out, decoded);
}

std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "%s: %s\nUsage:\n%s", kCommandName, why.c_str(), kIndexUsage);
    return 2;
}

// A message that is UTF-8 already (findings, profile file); controls show as "?".
void Error(const std::string& utf8) {
    std::fprintf(stderr, "%s: %s\n", kCommandName, ForTerminal(WithFullStop(utf8)).c_str());
}

struct Options {
    bool json = false;
    std::string engine;
    std::optional<std::string> dir;
    std::vector<std::string> words;  // names (where), the family (free)
    std::optional<unsigned long> count;
    std::vector<FindingKind> only, skip;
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
        } else if (a == "--json" && command != "where") {
            o.json = true;
        } else if (a == "--engine") {
            auto v = value("engine");
            if (!v) return Usage("--engine needs a name");
            o.engine = *v;
        } else if (a == "--count" && command == "free") {
            auto v = value("count");
            char* end = nullptr;
            const unsigned long n = v ? std::strtoul(v->c_str(), &end, 10) : 0;
            if (!v || v->empty() || *end || (*v)[0] == '-' || n == 0) return Usage("--count needs a whole number of at least 1");
            o.count = n;
        } else if ((a == "--only" || a == "--skip") && command == "check") {
            auto v = value("kinds");
            if (!v) return Usage(a + " needs a list of kinds");
            std::string bad;
            auto kinds = Kinds(*v, bad);
            if (!kinds) {
                std::string known;
                for (int k = 0; k <= static_cast<int>(FindingKind::Unreadable); ++k)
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
    if (command == "index" || command == "check") {
        if (!o.words.empty()) return Usage("expected one server folder");
    } else if (command == "where") {
        if (o.words.empty()) return Usage("where needs at least one variable name");
    } else if (command == "free") {
        if (o.words.size() != 1) return Usage("free needs one family and the server folder");
    }
    return std::nullopt;
}

void PrintProfileErrors(const std::vector<std::string>& errors) {
    for (const std::string& e : errors)
        Error(e);
}

// What every verb shares: the profile, the server folder check and the index itself.
struct Indexed {
    Profiles profiles;
    const Profile* profile = nullptr;
    VarIndex index;
};

std::optional<int> ChooseProfile(const Options& o, Indexed& ix) {
    std::vector<std::string> errors;
    ix.profiles = Profiles::WithUserFile(errors);
    PrintProfileErrors(errors);
    ix.profile = o.engine.empty() ? &ix.profiles.Default() : ix.profiles.Find(o.engine);
    if (!ix.profile) {
        std::string names;
        for (const Profile& p : ix.profiles.All()) names += (names.empty() ? "" : ", ") + p.name;
        return Usage("unknown engine '" + o.engine + "' (engines: " + names + ")");
    }
    return std::nullopt;
}

// 1 when nothing could be indexed, with the reason on stderr.
std::optional<int> Build(const Options& o, Indexed& ix) {
    const std::string root = *o.dir + "\\";
    if (auto problem = ServerFolderProblem(root)) {
        ReportError(*problem);
        return 1;
    }
    IndexOptions options;
    options.profile = ix.profile;
    ix.index = BuildIndex(root, options);
    return std::nullopt;
}

// Exit status after the answers are printed: 1 with the reasons when the index is incomplete.
int Finish(const VarIndex& index, int otherwise) {
    if (index.complete) return otherwise;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::Unreadable) Error(f.text);
    std::fprintf(stderr, "%s: the index is incomplete: what could not be read is not in it.\n",
                 kCommandName);
    return 1;
}

std::string ShownPath(platform::FileSystem& fs, const VarIndex& index, std::uint32_t file) {
    return platform::DecodeFileName(fs.NativePath(index.FilePath(file)));
}

// ---- index ----

inline void Prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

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

// A stretch of the "variables" array: references [first, last) of variable `v`, with the
// variable's head before its first reference and its end after its last.
struct Span {
    std::size_t v, first, last;
};

void FormatSpan(std::string& b, const VarIndex& index, const Span& s, const Pieces& files,
                const Pieces& commands) {
    const Variable& v = index.variables[s.v];
    if (s.first == 0) {
        b += s.v ? ",{\"name\":" : "{\"name\":";
        AppendJsonString(b, Decoded(v.name));
        b += ",\"family\":";
        AppendJsonString(b, v.family);
        b += ",\"reads\":";
        AppendNumber(b, v.reads);
        b += ",\"writes\":";
        AppendNumber(b, v.writes);
        b += ",\"refs\":[";
    }
    // The references and their lines lie all over memory: each is asked for a few turns
    // before it is needed, so that the waits for them overlap.
    constexpr std::size_t kRefsAhead = 16, kTextsAhead = 8;
    const std::uint32_t* ids = v.refs.data();
    std::uint32_t file = 0, fileEnd = 0;  // the file of the reference before, where its references end
    if (s.first < s.last) file = index.FileOf(ids[s.first]);
    fileEnd = file + 1 < index.fileFirstRef.size() ? index.fileFirstRef[file + 1] : std::numeric_limits<std::uint32_t>::max();
    for (std::size_t r = s.first; r < s.first + kRefsAhead && r < s.last; ++r) Prefetch(&index.refs[ids[r]]);
    for (std::size_t r = s.first; r < s.first + kTextsAhead && r < s.last; ++r) index.texts.Prefetch(index.refs[ids[r]].text);
    for (std::size_t r = s.first; r < s.last; ++r) {
        if (r + kRefsAhead < s.last) Prefetch(&index.refs[ids[r + kRefsAhead]]);
        if (r + kTextsAhead < s.last) index.texts.Prefetch(index.refs[ids[r + kTextsAhead]].text);
        const Reference& ref = index.refs[ids[r]];
        // A variable's references come in file order: the file changes now and then.
        if (ids[r] >= fileEnd) {
            const auto& starts = index.fileFirstRef;
            file = static_cast<std::uint32_t>(std::upper_bound(starts.begin() + file + 1, starts.end(), ids[r]) - starts.begin() - 1);
            fileEnd = file + 1 < starts.size() ? starts[file + 1] : std::numeric_limits<std::uint32_t>::max();
        }
        b += r ? ",{\"file\":" : "{\"file\":";
        b += files[file];
        b += ",\"line\":";
        AppendNumber(b, ref.line);
        b += ",\"column\":";
        AppendNumber(b, ref.column);
        b += ",\"role\":\"";
        b += RoleName(ref.role);
        b += '"';
        b += commands[ref.command];
        AppendJsonText(b, index, ref.text);
        b += '}';
    }
    if (s.last == v.refs.size()) b += "]}";
}

// The "variables" array can run to hundreds of megabytes: it is formatted in pieces on a few
// threads and written in order, with only a few pieces in memory at a time.
void WriteVariablesJson(const VarIndex& index, const Pieces& files, const Pieces& commands) {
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
    auto format = [&](std::size_t p, std::string& text) {
        text.clear();
        for (const Span& s : pieces[p]) FormatSpan(text, index, s, files, commands);
    };
    // Piece p is made by helper p % (helpers + 1) - 1, or here when that is -1; each helper
    // has two buffers, so that it makes its next piece while this thread writes the last. A
    // helper that fails leaves its failure in the buffer's place, to be thrown here.
    struct Helper {
        std::mutex mutex;
        std::condition_variable changed;
        std::string buffer[2];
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
    std::string own;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (p % stride == 0) {
            format(p, own);
            Print(own);
            continue;
        }
        Helper& h = *state[p % stride - 1];
        const std::size_t slot = (p / stride) % 2;
        {
            std::unique_lock lock(h.mutex);
            h.changed.wait(lock, [&] { return h.full[slot]; });
        }
        if (h.failure[slot]) std::rethrow_exception(h.failure[slot]);
        Print(h.buffer[slot]);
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
        b += ",\"engine\":";
        AppendJsonString(b, index.engine);
        b += ",\"files\":" + std::to_string(index.files.size()) + ",\"variables\":[";
        Pieces commands;  // ",\"command\":...,\"text\":", once per word
        for (const std::string& c : index.commands) {
            std::string s = ",\"command\":";
            AppendJsonString(s, Decoded(c));
            commands.Add(s + ",\"text\":");
        }
        out.Flush();
        WriteVariablesJson(index, files, commands);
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
             std::to_string(index.files.size()) + " script files (engine " + index.engine + ")\n";
    }
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

// ---- where ----

int RunWhere(const Options& o) {
    std::vector<std::pair<std::string, ParsedName>> names;
    for (const std::string& word : o.words) {
        const std::string typed = platform::UserTextToUtf8(word);
        auto parsed = ParseVariableName(typed);
        if (!parsed) return Usage("'" + typed + "' is not a variable name");
        names.emplace_back(typed, *parsed);
    }
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    platform::FileSystem fs;
    std::unordered_map<std::uint32_t, std::string> paths;
    Out out;
    for (const auto& [typed, parsed] : names) {
        const Variable* v = index.Find(typed);
        if (!v) {
            out.buf() += ForTerminal(typed) + ": not used\n";
            continue;
        }
        for (std::uint32_t r : v->refs) {
            const Reference& ref = index.refs[r];
            const std::uint32_t file = index.FileOf(r);
            auto it = paths.find(file);
            if (it == paths.end()) it = paths.emplace(file, ShownPath(fs, index, file)).first;
            out.buf() += ForTerminal(it->second + ":" + std::to_string(ref.line) + ":" + std::to_string(ref.column) +
                                     ": " + std::string(RoleName(ref.role)) + " " +
                                     Decoded(index.commands[ref.command]) + ": " + index.DecodedText(ref.text)) +
                         "\n";
            out.Maybe();
        }
    }
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

// ---- free ----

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
        range = ix.profile->triggers;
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
    std::vector<NumberRange> free =
        triggers ? FreeTriggerNumbers(index, range) : FreeNumbers(index, family, range);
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
    const bool uncertain = !triggers && HasComputedNames(index, family);
    Out out;
    std::string& b = out.buf();
    if (o.json) {
        b += "{\"family\":";
        AppendJsonString(b, family);
        b += ",\"engine\":";
        AppendJsonString(b, index.engine);
        b += ",\"low\":" + std::to_string(range.low) + ",\"high\":" + std::to_string(range.high) +
             ",\"free\":[";
        for (std::size_t i = 0; i < free.size(); ++i)
            b += std::string(i ? "," : "") + "[" + std::to_string(free[i].first) + "," +
                 std::to_string(free[i].last) + "]";
        b += std::string("],\"uncertain\":") + (uncertain ? "true" : "false") + "}\n";
    } else {
        const std::string span = family + std::to_string(range.low) + "-" + family + std::to_string(range.high);
        if (free.empty()) b += "none free in " + span + "\n";
        else b += FormatRanges(free) + "\n";
        if (uncertain)
            b += "uncertain: a script computes " + family +
                 " names at run time, so a number shown as free may be in use\n";
    }
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

// ---- check ----

int RunCheck(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    auto wanted = [&](FindingKind k) {
        if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), k) == o.only.end()) return false;
        return std::find(o.skip.begin(), o.skip.end(), k) == o.skip.end();
    };
    platform::FileSystem fs;
    std::unordered_map<std::uint32_t, std::string> paths;
    Out out;
    std::string& b = out.buf();
    std::size_t shown = 0;
    if (o.json) b += "{\"complete\":" + std::string(index.complete ? "true" : "false") + ",\"findings\":[";
    for (const Finding& f : index.findings) {
        if (!wanted(f.kind)) continue;
        std::string path;
        if (f.file) {
            auto it = paths.find(*f.file);
            if (it == paths.end()) it = paths.emplace(*f.file, ShownPath(fs, index, *f.file)).first;
            path = it->second;
        } else {
            std::string native = index.serverRoot;
            for (char c : index.PathOf(f)) native += c == '/' ? '\\' : c;
            path = platform::DecodeFileName(fs.NativePath(native));
        }
        if (o.json) {
            if (shown) b += ',';
            b += "{\"kind\":\"" + std::string(FindingName(f.kind)) + "\",\"file\":";
            AppendJsonString(b, platform::DecodeFileName(index.PathOf(f)));
            b += ",\"path\":";
            AppendJsonString(b, path);
            b += ",\"line\":" + std::to_string(f.line) + ",\"text\":";
            AppendJsonString(b, FindingSentence(f, index.engine));
            b += '}';
        } else {
            b += ForTerminal(path + (f.line ? ":" + std::to_string(f.line) : std::string()) + ": " +
                             std::string(FindingName(f.kind)) + ": " + FindingSentence(f, index.engine)) +
                 "\n";
        }
        ++shown;
        out.Maybe();
    }
    if (o.json) b += "]}\n";
    out.Flush();
    FlushOutput();
    return Finish(index, shown ? 3 : 0);
}

}  // namespace

const char* const kIndexUsage =
    "       tolvane-cli index [--json] [--engine NAME] DIR\n"
    "       tolvane-cli where NAME... [--engine NAME] DIR\n"
    "       tolvane-cli free FAMILY [--engine NAME] [--count N] [--json] DIR\n"
    "       tolvane-cli check [--json] [--engine NAME] [--only KINDS] [--skip KINDS] DIR\n";

bool IsIndexCommand(const std::string& command) {
    return command == "index" || command == "where" || command == "free" || command == "check";
}

int RunIndexCommand(const std::string& command, const std::vector<std::string>& args) {
    Options o;
    if (auto code = Parse(command, args, o)) return *code;
    // As for the other verbs: running out of memory is a message and status 1.
    try {
        if (command == "index") return RunIndex(o);
        if (command == "where") return RunWhere(o);
        if (command == "free") return RunFree(o);
        return RunCheck(o);
    } catch (const std::bad_alloc&) {
        ReportError(kOutOfMemory);
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
    return 1;
}

}  // namespace tolvane::cli
