#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

#include "core/ascii.h"
#include "core/messages.h"
#include "present/said_text.h"
#include "platform/platform.h"

namespace tolvane::present {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

constexpr std::string_view kSection = "index";
constexpr std::string_view kWindowSection = "index-window";
constexpr std::string_view kFolderSection = "engines-by-folder";

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end + 1;
    }
    return lines;
}

// "[name]" -> name; nothing for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return Trim(line.substr(1, line.size() - 2));
}

// "key = value" -> key and value; nothing for comments and other lines.
std::optional<std::pair<std::string_view, std::string_view>> KeyOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
}

// "-12", "700": a whole number of a size a window place can have.
std::optional<int> Integer(std::string_view s) {
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.size() > 6) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

// Sets `keys` in `section` of `lines`: a key there gets its new value in its place, a key
// missing joins the end of the section, and a section missing is added at the end.
void SetKeys(std::vector<std::string>& lines, std::string_view name,
             const std::vector<std::pair<std::string, std::string>>& keys) {
    std::vector<bool> written(keys.size(), false);
    std::optional<std::size_t> sectionEnd;  // where keys of the section not yet present go
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto section = SectionOf(lines[i])) {
            if (inSection && !sectionEnd) sectionEnd = i;
            inSection = EqualsIgnoringAsciiCase(*section, name);
            continue;
        }
        if (!inSection) continue;
        auto kv = KeyOf(lines[i]);
        if (!kv) continue;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (EqualsIgnoringAsciiCase(kv->first, keys[k].first)) {
                lines[i] = keys[k].first + " = " + keys[k].second;
                written[k] = true;
            }
        }
    }
    if (inSection && !sectionEnd) sectionEnd = lines.size();
    if (!sectionEnd) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(name) + "]");
        sectionEnd = lines.size();
    }
    // Before the blank lines that end the section.
    std::size_t at = *sectionEnd;
    while (at > 0 && Trim(lines[at - 1]).empty()) --at;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (written[k]) continue;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at++), keys[k].first + " = " + keys[k].second);
    }
}

// Writes the section's lines in place of those it has (a folder may hold any character, '='
// too, so each line is "engine = folder" and the section is written whole).
void SetSection(std::vector<std::string>& lines, std::string_view name, const std::vector<std::string>& body) {
    std::vector<std::string> out;
    bool inSection = false, written = false;
    auto write = [&] {
        out.push_back("[" + std::string(name) + "]");
        out.insert(out.end(), body.begin(), body.end());
        written = true;
    };
    for (const std::string& line : lines) {
        if (auto section = SectionOf(line)) {
            if (inSection) out.emplace_back();
            inSection = EqualsIgnoringAsciiCase(*section, name);
            if (inSection) {
                if (!written && !body.empty()) write();
                continue;
            }
        }
        if (!inSection) out.push_back(line);
    }
    if (!written && !body.empty()) {
        if (!out.empty() && !Trim(out.back()).empty()) out.emplace_back();
        write();
    }
    while (out.size() > 1 && Trim(out.back()).empty() && Trim(out[out.size() - 2]).empty()) out.pop_back();
    lines = std::move(out);
}

std::string FolderKey(std::string_view folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
    return platform::PathKey(folder);
}

bool Exists(const std::string& path) {
    std::size_t cut = path.find_last_of(kSeparator == '/' ? "/" : "\\/");
    if (cut == std::string::npos) return false;
    const std::string name = platform::PathKey(path.substr(cut + 1));
    bool found = false;
    platform::FileSystem fs;
    fs.Enumerate(path.substr(0, cut + 1), [&](const platform::DirEntry& e) {
        found = found || platform::PathKey(e.name) == name;
    }, platform::FileSystem::Detail::Kinds);
    return found;
}

// Creates the folders of `path` up to the file's own, those missing.
void MakeFolders(const std::string& path) {
    for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
         at = path.find_first_of("/\\", at + 1)) {
        const std::string folder = path.substr(0, at);
        if (folder.size() == 2 && folder[1] == ':') continue;  // a drive
#ifdef _WIN32
        _mkdir(folder.c_str());
#else
        mkdir(folder.c_str(), 0777);
#endif
    }
}

}  // namespace

std::string SettingsFile() { return platform::UserConfigFolder() + kSeparator + "settings.ini"; }

Settings LoadSettings(const std::string& path, std::string* error) {
    Settings settings;
    if (!Exists(path)) return settings;
    std::string text;
    try {
        platform::FileSystem fs;
        fs.ReadWholeFile(path, text);
    } catch (const std::exception& e) {
        if (error) *error = ErrorText(e);
        return settings;
    }
    enum { Other, Index, Window, Folders } in = Other;
    WindowPlace& place = settings.indexWindow;
    int seen = 0;  // of x, y, width, height
    for (const std::string& line : Lines(text)) {
        if (auto section = SectionOf(line)) {
            in = EqualsIgnoringAsciiCase(*section, kSection)         ? Index
                 : EqualsIgnoringAsciiCase(*section, kWindowSection) ? Window
                 : EqualsIgnoringAsciiCase(*section, kFolderSection) ? Folders
                                                                     : Other;
            continue;
        }
        auto kv = KeyOf(line);
        if (!kv) continue;
        const auto& [key, value] = *kv;
        if (in == Folders) {
            if (!key.empty() && !value.empty()) SetEngineFor(settings, std::string(value), std::string(key));
        } else if (in == Index) {
            if (EqualsIgnoringAsciiCase(key, "engine")) settings.engine = std::string(value);
            else if (EqualsIgnoringAsciiCase(key, "editor")) settings.editor = std::string(value);
        } else if (in == Window) {
            const std::pair<std::string_view, int*> numbers[] = {
                {"x", &place.x}, {"y", &place.y}, {"width", &place.width}, {"height", &place.height}};
            for (const auto& [name, target] : numbers)
                if (EqualsIgnoringAsciiCase(key, name))
                    if (auto n = Integer(value)) {
                        *target = *n;
                        ++seen;
                    }
            if (EqualsIgnoringAsciiCase(key, "maximized")) place.maximized = EqualsIgnoringAsciiCase(value, "yes");
            if (EqualsIgnoringAsciiCase(key, "open")) place.open = EqualsIgnoringAsciiCase(value, "yes");
            if (EqualsIgnoringAsciiCase(key, "splitters")) {
                place.splitters.clear();
                std::size_t pos = 0;
                while (pos <= value.size()) {
                    std::size_t end = value.find(',', pos);
                    if (end == std::string_view::npos) end = value.size();
                    auto n = Integer(Trim(value.substr(pos, end - pos)));
                    if (!n || *n < 0) {
                        place.splitters.clear();
                        break;
                    }
                    place.splitters.push_back(*n);
                    pos = end + 1;
                }
            }
        }
    }
    // A place is one only with all four numbers and a size a window can have.
    place.known = seen >= 4 && place.width > 0 && place.height > 0;
    return settings;
}

bool SaveSettings(const std::string& path, const Settings& settings, std::string* error) {
    std::vector<std::string> lines;
    if (Exists(path)) {
        std::string text;
        try {
            platform::FileSystem fs;
            fs.ReadWholeFile(path, text);
            lines = Lines(text);
        } catch (const std::exception& e) {
            // Written afresh it would lose the lines kept for others: left as it is.
            if (error) *error = "无法读取，没有改写：" + ErrorText(e);
            return false;
        }
    }
    SetKeys(lines, kSection, {{"engine", settings.engine}, {"editor", settings.editor}});
    std::vector<std::string> folders;
    for (const auto& [folder, engine] : settings.folderEngines) folders.push_back(engine + " = " + folder);
    SetSection(lines, kFolderSection, folders);
    const WindowPlace& place = settings.indexWindow;
    if (place.known) {
        std::string splitters;
        for (int n : place.splitters) splitters += (splitters.empty() ? "" : ",") + std::to_string(n);
        SetKeys(lines, kWindowSection,
                {{"x", std::to_string(place.x)},
                 {"y", std::to_string(place.y)},
                 {"width", std::to_string(place.width)},
                 {"height", std::to_string(place.height)},
                 {"maximized", place.maximized ? "yes" : "no"},
                 {"splitters", splitters},
                 {"open", place.open ? "yes" : "no"}});
    }

    std::string text;
    for (const std::string& line : lines) text += line + (kSeparator == '\\' ? "\r\n" : "\n");
    try {
        MakeFolders(path);
        platform::FileSystem fs;
        fs.WriteWholeFile(path, text);
    } catch (const std::exception& e) {
        if (error) *error = ErrorText(e);
        return false;
    }
    return true;
}

std::string EngineFor(const Settings& settings, std::string_view folder) {
    const std::string key = FolderKey(folder);
    for (const auto& [f, engine] : settings.folderEngines)
        if (FolderKey(f) == key) return engine;
    return settings.engine.empty() ? std::string(kAutoEngineChoice) : settings.engine;
}

void SetEngineFor(Settings& settings, const std::string& folder, const std::string& engine) {
    const std::string key = FolderKey(folder);
    for (auto& [f, e] : settings.folderEngines)
        if (FolderKey(f) == key) {
            e = engine;
            return;
        }
    settings.folderEngines.emplace_back(folder, engine);
}

Rect FitIntoWorkArea(Rect w, Rect work) {
    if (work.width <= 0 || work.height <= 0) return w;
    w.width = std::clamp(w.width, 1, work.width);
    w.height = std::clamp(w.height, 1, work.height);
    w.x = std::clamp(w.x, work.x, work.x + work.width - w.width);
    w.y = std::clamp(w.y, work.y, work.y + work.height - w.height);
    return w;
}

std::pair<int, int> FirstIndexWindowSize(int dpi, int workWidth, int workHeight) {
    if (dpi <= 0) dpi = 96;
    const int width = 1100 * dpi / 96, height = 700 * dpi / 96;
    return {workWidth > 0 ? std::min(width, workWidth) : width, workHeight > 0 ? std::min(height, workHeight) : height};
}

}  // namespace tolvane::present
