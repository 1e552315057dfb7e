#include "core/messages.h"

namespace tolvane {

namespace {
std::string Compose(std::string_view head, std::string_view path, std::string_view text) {
    std::string msg;
    msg.reserve(head.size() + path.size() + text.size() + 4);
    msg.append(head).append("\"").append(path).append("\". ").append(text);
    return msg;
}
}  // namespace

std::string OpenErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot open file ", fullPath, systemText);
}

std::string CreateErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot create file ", fullPath, systemText);
}

std::string FolderErrorMessage(std::string_view fullPath, std::string_view systemText) {
    return Compose("Cannot open folder ", fullPath, systemText);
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
