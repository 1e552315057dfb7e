#include "core/messages.h"

namespace tolvane {

NameTooLong::NameTooLong(std::size_t bytes)
    : std::length_error("a name of " + std::to_string(bytes) + " bytes is too long to sort"),
      bytes_(bytes) {}

std::string OpenErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return English(FileFailure(SaidId::OpenFile, std::string(fullPath), systemText));
}

std::string CreateErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return English(FileFailure(SaidId::CreateFile, std::string(fullPath), systemText));
}

std::string OutputErrorMessage(std::string_view systemText) {
    return "Cannot write the output. " + std::string(systemText);
}

std::string NameTooLongMessage(std::size_t bytes, std::string_view fullPath) {
    return English(Said(SaidId::NameTooLong, SaidWhy::None, std::string(fullPath), {}, {}, bytes));
}

std::string WithFullStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

std::string TrimSystemText(std::string text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        if (c > ' ' && c != '.' && c != 0x7F) break;
        text.pop_back();
    }
    return text;
}

}  // namespace tolvane
