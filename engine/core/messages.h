// The user-visible failure messages, shared by the window and the command line.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/said.h"

namespace tolvane {

enum class FileErrorKind { Open, Create, Write };

// A failed file operation. what() is the message in English without the closing full stop;
// WithFullStop() adds it when the message is shown. said() is the same for a window to word.
class FileError : public std::runtime_error {
public:
    explicit FileError(Said said)
        : std::runtime_error(English(said)),
          kind_(said.id == SaidId::CreateFile ? FileErrorKind::Create
                : said.id == SaidId::WriteFile ? FileErrorKind::Write
                                               : FileErrorKind::Open),
          said_(std::move(said)) {}
    FileErrorKind kind() const { return kind_; }
    const Said& said() const { return said_; }

private:
    FileErrorKind kind_;
    Said said_;
};

// A name longer than the collation can give a key for (a limit of the system's sort call).
// Refused rather than sorted wrongly.
class NameTooLong : public std::length_error {
public:
    explicit NameTooLong(std::size_t bytes);
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_;
};

// The English of a FileError's Said, for messages made without one:
// "Cannot open file "<path>". <system text>"
std::string OpenErrorMessage(std::string_view fullPath, std::string_view systemText);
// "Cannot create file "<path>". <system text>"
std::string CreateErrorMessage(std::string_view fullPath, std::string_view systemText);
// "Cannot write the output. <system text>"
std::string OutputErrorMessage(std::string_view systemText);
// "Cannot sort a name of <n> bytes from "<path>"." It ends in a quote, which WithFullStop
// leaves alone, so it carries its full stop.
std::string NameTooLongMessage(std::size_t bytes, std::string_view fullPath);

// Our own reasons, where the system has no error code to give a text for.
inline constexpr std::string_view kNotARegularFile = "Not a regular file";
inline constexpr std::string_view kFileTooLarge = "File too large";
inline constexpr std::string_view kOutOfMemory = "Out of memory";

// Script files are a few MB; one past this size is refused unread, which also keeps a
// runaway file from taking the memory.
inline constexpr std::size_t kLargestScriptFile = std::size_t{1} << 30;

// Appends "." when the last byte sorts after "." (letters, digits, and every byte of a
// multi-byte character); a message ending in ".", a blank, ")" or "!" stays as it is.
std::string WithFullStop(std::string message);

// Strips trailing blanks, control characters and full stops from a system error text.
std::string TrimSystemText(std::string text);

}  // namespace tolvane
