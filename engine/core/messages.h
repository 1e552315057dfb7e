// The user-visible failure messages, shared by the window and the command line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane {

enum class FileErrorKind { Open, Create, Write };

// A failed file operation. what() is the message without the closing full stop;
// WithFullStop() adds it when the message is shown.
class FileError : public std::runtime_error {
public:
    FileError(FileErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    FileErrorKind kind() const { return kind_; }

private:
    FileErrorKind kind_;
};

// "Cannot open file "<path>". <system text>"
std::string OpenErrorMessage(std::string_view fullPath, std::string_view systemText);
// "Cannot create file "<path>". <system text>"
std::string CreateErrorMessage(std::string_view fullPath, std::string_view systemText);
// "Cannot open folder "<path>". <system text>"
std::string FolderErrorMessage(std::string_view fullPath, std::string_view systemText);
inline constexpr std::string_view kStreamWriteError = "Stream write error";

// Appends "." when the last byte sorts after "." (letters, digits, and every byte of a
// multi-byte character); a message ending in ".", a blank, ")" or "!" stays as it is.
std::string WithFullStop(std::string message);

// Strips trailing blanks, control characters and full stops from a system error text.
std::string TrimSystemText(std::string text);

}  // namespace tolvane
