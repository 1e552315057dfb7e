#include "index_json.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/fast_decode.h"
#include "core/prefetch.h"
#include "json.h"
#include "output.h"
#include "platform/platform.h"
#include "shown.h"

namespace tolvane::cli {

using namespace tolvane::index;

namespace {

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
    if (s.empty()) return w;  // an empty view may hold no pointer, which memcpy must not get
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

}  // namespace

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

// The label of every reference, found in one pass over the references in file and line order:
// far cheaper than a search for each as the variables list them. Kept in 16 bits, for an index
// with fewer label names than that; the others say kSearchLabel.
std::vector<std::uint16_t> LabelOfEachReference(const VarIndex& index) {
    std::vector<std::uint16_t> labelOf(index.refs.size(), 0);
    const bool small = index.labelNames.size() < kSearchLabel - 1;
    for (std::uint32_t f = 0; f < index.fileFirstRef.size() && f < index.fileFirstLabel.size(); ++f) {
        if (f < index.files.size() && index.files[f].kind == FileKind::Lua) continue;  // as VarIndex::LabelAt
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

}  // namespace tolvane::cli
