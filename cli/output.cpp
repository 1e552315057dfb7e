#include "output.h"

#include <cstdio>
#include <cstdlib>

#include "core/display_text.h"
#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane::cli {

namespace {

std::string& Pending() {
    static std::string pending;
    return pending;
}

constexpr std::size_t kFlushAt = 1 << 16;

}  // namespace

namespace {

void Write(std::string_view bytes) {
    const int code = platform::WriteStandardStream(platform::StandardStream::Output, bytes);
    if (code != 0) {
        ReportError(OutputErrorMessage(platform::SystemErrorText(code)));
        std::exit(1);
    }
}

}  // namespace

void FlushOutput() {
    std::string& pending = Pending();
    Write(pending);
    pending.clear();
}

bool TryPrintNow(std::string_view bytes, std::string* error) {
    std::string& pending = Pending();
    pending.append(bytes);
    const int code = platform::WriteStandardStream(platform::StandardStream::Output, pending);
    pending.clear();
    if (code == 0) return true;
    if (error) *error = OutputErrorMessage(platform::SystemErrorText(code));
    return false;
}

void Print(std::string_view bytes) {
    std::string& pending = Pending();
    if (bytes.size() >= kFlushAt) {  // large pieces (the index's JSON) go out without a copy
        if (!pending.empty()) FlushOutput();
        Write(bytes);
        return;
    }
    pending.append(bytes);
    if (pending.size() >= kFlushAt) FlushOutput();
}

std::string ForTerminal(std::string_view utf8) { return MarkControls(utf8, kTerminalMark); }

void ReportError(std::string_view message) {
    const std::string text = ForTerminal(platform::DecodeFileName(WithFullStop(std::string(message))));
    // Through the C library's stream, which ends lines as the system does (CR LF on Windows).
    // Nothing is left to tell when standard error fails too; the exit status still does.
    std::fprintf(stderr, "tolvane-cli: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace tolvane::cli
