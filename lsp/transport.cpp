#include "transport.h"

#include <algorithm>
#include <cctype>

namespace tolvane::lsp {

namespace {

bool SameCaseBlind(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool MessageReader::More() {
    if (ended_) return false;
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    char chunk[1 << 16];
    const std::size_t got = source_(chunk, sizeof chunk);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, got);
    return true;
}

void MessageReader::Resync() {
    static constexpr std::string_view kName = "content-length";
    for (;;) {
        const std::string_view rest = std::string_view(buffer_).substr(start_);
        for (std::size_t i = 0; i + kName.size() <= rest.size(); ++i) {
            if (SameCaseBlind(rest.substr(i, kName.size()), kName)) {
                start_ += i;
                resync_ = false;
                return;
            }
        }
        // Keep the last bytes: the name may be split across reads.
        if (rest.size() > kName.size()) start_ += rest.size() - kName.size();
        if (!More()) return;
    }
}

MessageReader::Result MessageReader::Next(std::string& body, std::string& why) {
    why.clear();
    if (resync_) Resync();
    // The header block, up to its empty line.
    std::size_t end;
    for (;;) {
        end = buffer_.find("\r\n\r\n", start_);
        if (end != std::string::npos) break;
        if (buffer_.size() - start_ > kLargestHeader) {
            why = "a header of more than 64 KiB without its end";
            start_ = buffer_.size();
            resync_ = true;
            return Result::Skipped;
        }
        if (!More()) {
            if (buffer_.size() > start_ && std::string_view(buffer_).substr(start_).find_first_not_of("\r\n") != std::string_view::npos)
                why = "the stream ended inside a message header";
            return Result::End;
        }
    }
    const std::string_view header = std::string_view(buffer_).substr(start_, end - start_);
    start_ = end + 4;
    std::size_t length = 0;
    bool haveLength = false;
    bool bad = false;
    for (std::size_t at = 0; at <= header.size();) {
        std::size_t eol = header.find("\r\n", at);
        if (eol == std::string_view::npos) eol = header.size();
        const std::string_view line = header.substr(at, eol - at);
        at = eol + 2;
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            bad = true;
            continue;
        }
        if (!SameCaseBlind(Trimmed(line.substr(0, colon)), "content-length")) continue;
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            bad = true;
            continue;
        }
        length = 0;
        for (char c : value) length = length * 10 + static_cast<std::size_t>(c - '0');
        haveLength = true;
    }
    if (!haveLength) {
        why = bad ? "a message header with a bad Content-Length" : "a message header without Content-Length";
        resync_ = true;
        return Result::Skipped;
    }
    if (length > largest_) {
        // Read past it without keeping it, but for its sketch.
        Sketch sketch;
        std::size_t left = length;
        while (left > 0) {
            const std::size_t have = std::min(left, buffer_.size() - start_);
            sketch.Add(std::string_view(buffer_).substr(start_, have));
            start_ += have;
            left -= have;
            if (left > 0 && !More()) break;
        }
        why = "a message of " + std::to_string(length) + " bytes, more than the " +
              std::to_string(largest_ >> 20) + " MiB a message may have";
        if (left > 0) return Result::End;
        body.clear();
        if (!sketch.overflow) body = std::move(sketch.json);
        return Result::TooLarge;
    }
    while (buffer_.size() - start_ < length) {
        if (!More()) {
            why = "the stream ended inside a message";
            return Result::End;
        }
    }
    body.assign(buffer_, start_, length);
    start_ += length;
    return Result::Message;
}

void MessageReader::Sketch::Add(std::string_view bytes) {
    for (const char c : bytes) {
        if (overflow) return;
        if (!inString) {
            json += c;
            if (c == '"') {
                inString = true;
                stringStart = json.size();
                dropping = false;
            }
        } else if (escaped) {
            escaped = false;
            if (!dropping) json += c;
        } else if (c == '"') {
            inString = false;
            json += c;
        } else {
            escaped = c == '\\';
            if (!dropping) json += c;
        }
        // A long string loses all it holds, so that no escape is cut in half.
        if (inString && !dropping && json.size() - stringStart > kLongestKept) {
            json.resize(stringStart);
            dropping = true;
        }
        overflow = json.size() > kLargestSketch;
    }
}

std::string Framed(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

MessageReader::Source SourceOf(std::string_view stream) {
    return [stream, at = std::size_t(0)](char* into, std::size_t most) mutable {
        const std::size_t n = std::min(most, stream.size() - at);
        std::copy_n(stream.data() + at, n, into);
        at += n;
        return n;
    };
}

}  // namespace tolvane::lsp
