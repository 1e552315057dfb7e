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
        Message,  // `body` holds the next message
        Skipped,  // a bad header or a message too large: `why` says which; the next call goes on
        End,      // the stream ended (`why` says so when it ended inside a message)
    };
    Result Next(std::string& body, std::string& why);

private:
    bool More();  // reads more into the buffer; false at the end of the stream
    // Drops what stands before the next "Content-Length" after a bad header.
    void Resync();

    Source source_;
    std::size_t largest_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread part of buffer_ begins
    bool ended_ = false;
    bool resync_ = false;
};

// A message body with its header, ready to write.
std::string Framed(std::string_view body);

}  // namespace tolvane::lsp
