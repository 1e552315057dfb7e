#include "baseline.h"

#include <algorithm>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/messages.h"
#include "json.h"
#include "platform/platform.h"

namespace tolvane::cli {

namespace {

using nlohmann::json;

// nlohmann's messages start with "[json.exception.parse_error.101] ": the reader needs the rest.
std::string WithoutExceptionId(std::string what) {
    if (!what.empty() && what[0] == '[') {
        const std::size_t close = what.find("] ");
        if (close != std::string::npos) what.erase(0, close + 2);
    }
    while (!what.empty() && (what.back() == '.' || what.back() == ' ')) what.pop_back();
    return what;
}

std::size_t HashOf(const FindingKey& key) {
    std::size_t h = std::hash<std::string>()(key.kind);
    for (const std::string* part : {&key.file, &key.name}) h = h * 1000003u ^ std::hash<std::string>()(*part);
    return h;
}

// Entries of a list found by their key, as places in the list: no key is copied.
class Places {
public:
    explicit Places(const std::vector<BaselineEntry>& entries) : set_(16, Hash{&entries}, Equal{&entries}) {}
    const std::uint32_t* Find(const FindingKey& key) const {
        const auto it = set_.find(key);
        return it == set_.end() ? nullptr : &*it;
    }
    // False, with the place of the one there, when an entry of the same key is in already.
    bool Add(std::uint32_t place, std::uint32_t* there) {
        const auto [it, added] = set_.insert(place);
        if (!added) *there = *it;
        return added;
    }

private:
    struct Hash {
        using is_transparent = void;
        const std::vector<BaselineEntry>* entries;
        std::size_t operator()(std::uint32_t place) const { return HashOf((*entries)[place].key); }
        std::size_t operator()(const FindingKey& key) const { return HashOf(key); }
    };
    struct Equal {
        using is_transparent = void;
        const std::vector<BaselineEntry>* entries;
        const FindingKey& Of(std::uint32_t place) const { return (*entries)[place].key; }
        static const FindingKey& Of(const FindingKey& key) { return key; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const { return Of(a) == Of(b); }
    };
    std::unordered_set<std::uint32_t, Hash, Equal> set_;
};

// Reads a baseline as the JSON parser goes through it, keeping its entries and nothing of the
// JSON: the file's layout (the order of its fields, keys given twice, of which the last
// counts) says no more than it would as a whole document, and a problem is told as a whole
// document's checks would tell it, the first that they would meet.
class Reader : public nlohmann::json_sax<json> {
public:
    explicit Reader(const std::string& lead) : lead_(lead) {}

    // The entries, or nothing with the message in *error.
    std::optional<Baseline> Result(std::string* error) {
        std::string why;
        if (syntax_) why = "is not valid JSON: " + *syntax_;
        else if (!object_) why = "is not a baseline: expected a JSON object with \"version\" and \"findings\"";
        else if (version_ != Type::Integer) why = "is not a baseline: it has no \"version\" number";
        else if (versionText_ != std::to_string(kBaselineVersion))
            why = "has version " + versionText_ + "; this tolvane-cli reads version " + std::to_string(kBaselineVersion);
        else if (!findings_) why = "has no \"findings\" list";
        else if (entryError_) why = *entryError_;
        if (why.empty()) return std::move(baseline_);
        if (error) *error = lead_ + why;
        return std::nullopt;
    }

    bool null() override { return Value(Type::Other); }
    bool boolean(bool) override { return Value(Type::Other); }
    bool number_integer(number_integer_t n) override { return Value(Type::Integer, std::to_string(n)); }
    bool number_unsigned(number_unsigned_t n) override { return Value(Type::Integer, std::to_string(n), n); }
    bool number_float(number_float_t, const string_t&) override { return Value(Type::Other); }
    bool string(string_t& s) override { return Value(Type::String, std::move(s)); }
    bool binary(binary_t&) override { return Value(Type::Other); }
    bool start_object(std::size_t) override {
        Value(Type::Object);
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        Value(Type::Array);
        ++depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1) topKey_ = std::move(k);
        else if (depth_ == 3 && inEntry_) field_ = std::move(k);
        return true;
    }
    bool end_object() override {
        --depth_;
        if (depth_ == 2 && inEntry_) EndEntry();
        return true;
    }
    bool end_array() override {
        --depth_;
        if (depth_ == 1) inFindings_ = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        syntax_ = WithoutExceptionId(e.what());
        return false;
    }

private:
    enum class Type { Integer, String, Object, Array, Other };

    // A value, at depth_ (a container's before it opens).
    bool Value(Type type, std::string text = {}, std::uint64_t count = 0) {
        if (depth_ == 0) {
            object_ = type == Type::Object;
        } else if (depth_ == 1 && object_) {
            if (topKey_ == "version") {
                version_ = type;
                versionText_ = std::move(text);
            } else if (topKey_ == "findings") {
                // A list given again takes the place of the one before.
                findings_ = inFindings_ = type == Type::Array;
                baseline_.entries.clear();
                places_ = std::make_unique<Places>(baseline_.entries);
                entryError_.reset();
                entries_ = 0;
            }
        } else if (depth_ == 2 && inFindings_) {
            const std::string which = "entry " + std::to_string(++entries_);
            inEntry_ = !entryError_ && type == Type::Object;
            if (!entryError_ && !inEntry_) entryError_ = "has " + which + " that is not an object";
            fields_ = {};
        } else if (depth_ == 3 && inEntry_) {
            for (auto [name, into] : {std::pair{"kind", &fields_.kind}, {"file", &fields_.file}, {"name", &fields_.name}})
                if (field_ == name) *into = type == Type::String ? std::optional<std::string>(std::move(text)) : std::nullopt;
            if (field_ == "count") fields_.count = type == Type::Integer ? count : 0;  // 0 for one below 0, too
        }
        return true;
    }

    void EndEntry() {
        inEntry_ = false;
        const std::string which = "entry " + std::to_string(entries_);
        for (auto [name, field] : {std::pair{"kind", &fields_.kind}, {"file", &fields_.file}, {"name", &fields_.name}})
            if (!*field) {
                entryError_ = "has " + which + " without a \"" + name + "\" text";
                return;
            }
        if (!index::FindingFromName(*fields_.kind)) {
            entryError_ = "has " + which + " of an unknown kind \"" + *fields_.kind + "\"";
            return;
        }
        if (fields_.count < 1 || fields_.count > 0xFFFFFFFFu) {
            entryError_ = "has " + which + " without a \"count\" of at least 1";
            return;
        }
        baseline_.entries.push_back({{std::move(*fields_.kind), std::move(*fields_.file), std::move(*fields_.name)},
                                     static_cast<std::uint32_t>(fields_.count)});
        std::uint32_t there = 0;
        if (!places_->Add(static_cast<std::uint32_t>(baseline_.entries.size() - 1), &there)) {
            baseline_.entries.pop_back();
            entryError_ = "lists " + which + " again as entry " + std::to_string(there + 1) + " (the same kind, file and name)";
        }
    }

    const std::string& lead_;
    std::optional<std::string> syntax_;
    int depth_ = 0;
    bool object_ = false, findings_ = false, inFindings_ = false, inEntry_ = false;
    std::optional<Type> version_;
    std::string versionText_, topKey_, field_;
    struct {
        std::optional<std::string> kind, file, name;
        std::uint64_t count = 0;
    } fields_;
    std::size_t entries_ = 0;  // of the findings list, those read so far
    std::optional<std::string> entryError_;
    Baseline baseline_;
    std::unique_ptr<Places> places_;
};

// A file read a piece at a time, for a parser that reads a stream, without its byte order mark.
class Pieces : public std::streambuf {
public:
    Pieces(platform::FileSystem& fs, const std::string& path) : fs_(fs), path_(path) {}

private:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        fs_.ReadPart(path_, offset_, kPiece, piece_);
        std::size_t skip = 0;
        if (offset_ == 0 && piece_.compare(0, 3, "\xEF\xBB\xBF") == 0) skip = 3;
        offset_ += piece_.size();
        if (piece_.size() == skip) return traits_type::eof();
        setg(piece_.data() + skip, piece_.data() + skip, piece_.data() + piece_.size());
        return traits_type::to_int_type(*gptr());
    }

    static constexpr std::size_t kPiece = std::size_t(1) << 20;
    platform::FileSystem& fs_;
    const std::string& path_;
    std::uint64_t offset_ = 0;
    std::string piece_;
};

std::string Lead(const std::string& shownPath) { return "the baseline \"" + shownPath + "\" "; }

}  // namespace

std::optional<Baseline> ParseBaseline(std::string_view bytes, const std::string& shownPath, std::string* error) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::string lead = Lead(shownPath);
    Reader reader(lead);
    json::sax_parse(bytes.begin(), bytes.end(), &reader);
    return reader.Result(error);
}

std::optional<Baseline> ReadBaseline(const std::string& path, std::string* error) {
    platform::FileSystem fs;
    const std::string lead = Lead(platform::UserTextToUtf8(path));
    Reader reader(lead);
    try {
        Pieces pieces(fs, path);
        std::istream stream(&pieces);
        json::sax_parse(stream, &reader);
    } catch (const FileError& e) {
        if (error) *error = platform::DecodeFileName(e.what());
        return std::nullopt;
    }
    return reader.Result(error);
}

std::string BaselineText(const std::vector<FindingKey>& keys) {
    std::map<FindingKey, std::uint32_t, decltype([](const FindingKey& a, const FindingKey& b) {
                 return std::tie(a.file, a.kind, a.name) < std::tie(b.file, b.kind, b.name);
             })>
        counts;
    for (const FindingKey& key : keys) ++counts[key];
    std::string out = "{\n  \"findings\": [";
    bool first = true;
    for (const auto& [key, count] : counts) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\"count\": " + std::to_string(count) + ", \"file\": ";
        AppendJsonString(out, key.file);
        out += ", \"kind\": ";
        AppendJsonString(out, key.kind);
        out += ", \"name\": ";
        AppendJsonString(out, key.name);
        out += '}';
    }
    out += first ? "],\n" : "\n  ],\n";
    out += "  \"version\": " + std::to_string(kBaselineVersion) + "\n}\n";
    return out;
}

bool WriteBaseline(const std::string& path, const std::string& text, std::string* error) {
    platform::FileSystem fs;
    try {
        fs.WriteWholeFile(path, text);
        return true;
    } catch (const FileError& e) {
        if (error) *error = platform::DecodeFileName(e.what());
        return false;
    }
}

BaselineMatch MatchBaseline(const Baseline& baseline, const std::vector<FindingKey>& current,
                            const std::function<bool(const std::string& kind)>& counted) {
    // What each key has left to accept, kept at its first entry (a key listed twice adds up).
    const std::vector<BaselineEntry>& entries = baseline.entries;
    Places first(entries);
    std::vector<std::uint32_t> left(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        std::uint32_t there = i;
        first.Add(i, &there);
        left[there] += entries[i].count;
    }
    BaselineMatch match;
    match.accepted.reserve(current.size());
    for (const FindingKey& key : current) {
        const std::uint32_t* place = first.Find(key);
        const bool accepted = place && left[*place] > 0;
        if (accepted) --left[*place];
        match.accepted.push_back(accepted);
        ++(accepted ? match.acceptedCount : match.newCount);
    }
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (left[i] == 0 || !counted(entries[i].key.kind)) continue;
        match.fixed.push_back({i, left[i]});
        match.fixedCount += left[i];
    }
    return match;
}

}  // namespace tolvane::cli
