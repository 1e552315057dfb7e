// A file below the server folder as the user reads it, and a path shortened to fit.
#include "index_text.h"

#include <functional>

#include "core/ascii.h"
#include "platform/platform.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

std::string ElidePath(std::string_view path, const std::function<bool(std::string_view)>& fits) {
    if (fits(path)) return std::string(path);
    static constexpr std::string_view kEllipsis = "…";
    // Character starts: a byte that is not a UTF-8 continuation byte.
    auto start = [&](std::size_t at) { return at >= path.size() || (static_cast<unsigned char>(path[at]) & 0xC0) != 0x80; };
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (slash != std::string_view::npos) {
        // The longest start of the folders that fits before "…/" and the name.
        const std::string tail = std::string(kEllipsis) + "/" + std::string(name);
        if (fits(tail)) {
            std::size_t best = 0;
            for (std::size_t cut = 1; cut <= slash; ++cut) {
                if (!start(cut)) continue;
                if (!fits(std::string(path.substr(0, cut)) + tail)) break;
                best = cut;
            }
            return std::string(path.substr(0, best)) + tail;
        }
    }
    // Not even the name fits: its end, after "…".
    std::size_t from = path.size();
    for (std::size_t at = path.size(); at-- > 0;) {
        if (!start(at)) continue;
        if (!fits(std::string(kEllipsis) + std::string(path.substr(at)))) break;
        from = at;
    }
    return std::string(kEllipsis) + std::string(path.substr(from));
}

std::string ShownPath(std::string_view relative) {
    constexpr std::string_view kEnvir = "MIR200/ENVIR/";
    if (relative.size() > kEnvir.size() && AsciiUpper(relative.substr(0, kEnvir.size())) == kEnvir)
        relative.remove_prefix(kEnvir.size());
    return platform::DecodeFileName(relative);
}

}  // namespace tolvane::present
