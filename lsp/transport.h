// The base protocol of the language server: each message a Content-Length header block, an
// empty line and that many bytes of UTF-8 JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tolvane::lsp {

// Reads framed messages from a byte stream, given as a function that reads at most `most`
// bytes into `into` and returns how many (0: the stream has ended).
class MessageReader {
public:
    using Source = std::function<std::size_t(char* into, std::size_t most)>;
    static constexpr std::size_t kLargestMessage = std::size_t(64) << 20;
    static constexpr std::size_t kLargestHeader = 64 << 10;

    explicit MessageReader(Source source, std::size_t largest = kLargestMessage)
        : source_(std::move(source)), largest_(largest) {}

    enum class Result {
        Message,   // `body` holds the next message
        Skipped,   // a bad header: `why` says which; the next call goes on
        // A message too large, read past without keeping it: `why` says so, and `body` holds a
        // sketch of it, so that the server can say what it did not take: its JSON with every
        // string longer than kLongestKept made empty (`"text":""`), or nothing when even that
        // is larger than kLargestSketch. The next call goes on.
        TooLarge,
        End,  // the stream ended (`why` says so when it ended inside a message)
    };
    Result Next(std::string& body, std::string& why);

    static constexpr std::size_t kLongestKept = 4096;
    static constexpr std::size_t kLargestSketch = 64 << 10;

private:
    bool More();  // reads more into the buffer; false at the end of the stream
    // Drops what stands before the next "Content-Length" after a bad header.
    void Resync();
    // Adds bytes of a message too large to its sketch.
    struct Sketch {
        std::string json;
        std::size_t stringStart = 0;  // where the content of the string being read begins
        bool inString = false, escaped = false, dropping = false, overflow = false;
        void Add(std::string_view bytes);
    };

    Source source_;
    std::size_t largest_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread part of buffer_ begins
    bool ended_ = false;
    bool resync_ = false;
};

// A message body with its header, ready to write.
std::string Framed(std::string_view body);

// A source of the bytes of `stream`, from its start (the bytes must outlive the reader): a
// stream read back, or one made up.
MessageReader::Source SourceOf(std::string_view stream);

}  // namespace tolvane::lsp
