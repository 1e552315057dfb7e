#include "core/messages.h"

namespace tolvane {

namespace {
std::string Compose(std::string_view head, std::string_view path, std::string_view text) {
    std::string msg;
    msg.reserve(head.size() + path.size() + text.size() + 4);
    msg.append(head).append("\"").append(path).append("\"");
    if (!text.empty()) msg.append(". ").append(text);
    return msg;
}
}  // namespace

NameTooLong::NameTooLong(std::size_t bytes)
    : std::length_error("a name of " + std::to_string(bytes) + " bytes is too long to sort"),
      bytes_(bytes) {}

std::string OpenErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot open file ", fullPath, systemText);
}

std::string CreateErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot create file ", fullPath, systemText);
}

std::string WriteErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot write file ", fullPath, systemText);
}

std::string FolderErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot open folder ", fullPath, systemText);
}

std::string OutOfMemoryMessage(std::string_view fullPath) {
    return Compose("Out of memory while reading ", fullPath, {}) + ".";
}

std::string OutputErrorMessage(std::string_view systemText) {
    return "Cannot write the output. " + std::string(systemText);
}

std::string NameTooLongMessage(std::size_t bytes, std::string_view fullPath) {
    return Compose("Cannot sort a name of " + std::to_string(bytes) + " bytes from ", fullPath, {}) +
           ".";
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
