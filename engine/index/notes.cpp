#include "index/notes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/ascii.h"
#include "core/display_text.h"
#include "core/messages.h"
#include "index/profiles.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}



std::string Quoted(const std::string& fileName, std::uint32_t line, const std::string& what) {
    return fileName + ":" + std::to_string(line) + ": " + what;
}

}  // namespace

std::string Notes::KeyOf(std::string_view nameUtf8, std::string* shown) {
    const std::string_view typed = Trim(nameUtf8);
    if (typed.empty()) return {};
    if (auto n = ParseTriggerName(typed)) {
        const std::string name = "[@StdModeFunc" + std::to_string(*n) + "]";
        if (shown) *shown = name;
        return AsciiUpper(name);
    }
    const auto parsed = ParseVariableName(typed);
    if (!parsed) return {};
    if (shown) *shown = parsed->name;
    return AsciiUpper(parsed->name);
}

Notes Notes::Parse(std::string_view bytes, std::vector<std::string>& errors) {
    Notes notes;
    const std::string fileName(kNotesFileName);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        notes.bom_ = true;
        bytes.remove_prefix(3);
    }
    notes.gbk_ = !IsValidUtf8(bytes);
    const std::size_t firstBreak = bytes.find('\n');
    notes.lineEnd_ = firstBreak != std::string_view::npos && firstBreak > 0 && bytes[firstBreak - 1] != '\r' ? "\n" : "\r\n";
    notes.finalBreak_ = bytes.empty() || bytes.back() == '\n';
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view raw = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        Line line{std::string(raw), notes.gbk_ ? platform::DecodeScriptText(raw, platform::Undecodable::Replacement)
                                              : std::string(raw)};
        const auto number = static_cast<std::uint32_t>(notes.lines_.size() + 1);
        notes.lines_.push_back(std::move(line));
        const std::string_view text = Trim(notes.lines_.back().text);
        if (text.empty() || text[0] == ';') continue;
        const std::size_t eq = text.find('=');
        std::string shown;
        const std::string key = eq == std::string_view::npos ? std::string() : KeyOf(text.substr(0, eq), &shown);
        if (eq == std::string_view::npos || key.empty()) {
            errors.push_back(Quoted(fileName, number, "expected NAME = text"));
            continue;
        }
        if (const Entry* first = notes.Find(shown)) {
            errors.push_back(Quoted(fileName, number, shown + " is noted again; the note at line " +
                                                          std::to_string(first->line) + " counts"));
            continue;
        }
        notes.entries_.push_back({shown, key, std::string(Trim(text.substr(eq + 1))), number});
    }
    return notes;
}

std::string Notes::Bytes() const {
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].bytes;
        if (i + 1 < lines_.size() || finalBreak_) out += lineEnd_;
    }
    return out;
}

const Notes::Entry* Notes::Find(std::string_view nameUtf8) const {
    const std::string key = KeyOf(nameUtf8);
    if (key.empty()) return nullptr;
    for (const Entry& e : entries_)
        if (e.key == key) return &e;
    return nullptr;
}

bool Notes::Set(std::string_view nameUtf8, std::string_view textUtf8, std::string* error) {
    std::string shown;
    const std::string key = KeyOf(nameUtf8, &shown);
    if (key.empty()) {
        if (error) *error = "'" + std::string(Trim(nameUtf8)) + "' is not a variable name";
        return false;
    }
    const std::string text(Trim(textUtf8));
    if (text.find_first_of("\r\n") != std::string::npos) {
        if (error) *error = "a note is one line";
        return false;
    }
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (text.empty()) {
        if (it == entries_.end()) return true;
        const std::uint32_t line = it->line;
        lines_.erase(lines_.begin() + (line - 1));
        entries_.erase(it);
        for (Entry& e : entries_)
            if (e.line > line) --e.line;
        return true;
    }
    Line line;
    line.text = (it != entries_.end() ? std::string(Trim(lines_[it->line - 1].text.substr(
                                            0, lines_[it->line - 1].text.find('='))))
                                      : shown) +
                " = " + text;
    if (gbk_) {
        auto bytes = platform::EncodeScriptText(line.text);
        if (!bytes) {
            if (error) *error = "the note has a character that " + std::string(kNotesFileName) + ", a GBK file, cannot hold";
            return false;
        }
        line.bytes = std::move(*bytes);
    } else {
        line.bytes = line.text;
    }
    if (it != entries_.end()) {
        lines_[it->line - 1] = std::move(line);
        it->text = text;
    } else {
        if (!lines_.empty() && !finalBreak_) finalBreak_ = true;
        lines_.push_back(std::move(line));
        entries_.push_back({shown, key, text, static_cast<std::uint32_t>(lines_.size())});
    }
    return true;
}

std::vector<std::uint32_t> Notes::NumbersOf(std::string_view family) const {
    std::vector<std::uint32_t> out;
    const bool triggers = family == "[@StdModeFunc]";
    for (const Entry& e : entries_) {
        if (triggers) {
            if (auto n = ParseTriggerName(e.name)) out.push_back(*n);
            continue;
        }
        if (family.size() != 1) continue;
        const auto parsed = ParseVariableName(e.name);
        if (parsed && parsed->kind == FamilyKind::Numbered && parsed->family == family) out.push_back(parsed->number);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string NotesPath(const std::string& serverRoot) { return serverRoot + std::string(kNotesFileName); }

namespace {

// Whether the notes file is there (a missing file is no notes, not an error).
bool NotesExist(platform::FileSystem& fs, const std::string& serverRoot) {
    bool found = false;
    fs.Enumerate(serverRoot, [&](const platform::DirEntry& e) {
        found = found || platform::PathKey(e.name) == platform::PathKey(kNotesFileName);
    }, platform::FileSystem::Detail::Kinds);
    return found;
}

bool Read(const std::string& serverRoot, Notes& notes, std::vector<std::string>& problems, std::string* error) {
    platform::FileSystem fs;
    notes = Notes();
    if (!NotesExist(fs, serverRoot)) return true;
    std::string bytes;
    try {
        fs.ReadWholeFile(NotesPath(serverRoot), bytes);
    } catch (const std::exception& e) {
        if (error) *error = platform::DecodeFileName(e.what());
        return false;
    }
    notes = Notes::Parse(bytes, problems);
    return true;
}

}  // namespace

bool LoadNotes(const std::string& serverRoot, Notes& notes, std::vector<std::string>& problems, std::string* error) {
    return Read(serverRoot, notes, problems, error);
}

bool ChangeNotes(const std::string& serverRoot, const std::function<bool(Notes&, std::string*)>& change,
                 std::string* error) {
    try {
        const platform::FileLock lock(NotesPath(serverRoot) + ".lock");
        Notes notes;
        std::vector<std::string> problems;
        if (!Read(serverRoot, notes, problems, error)) return false;
        // Tests make two changes overlap here.
        if (const char* pause = std::getenv("TOLVANE_TEST_NOTES_PAUSE_MS"); pause && *pause)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause)));
        if (!change(notes, error)) return false;
        platform::FileSystem().WriteWholeFile(NotesPath(serverRoot), notes.Bytes());
    } catch (const std::exception& e) {
        if (error) *error = platform::DecodeFileName(e.what());
        return false;
    }
    return true;
}

std::optional<std::string> ReserveNumber(const std::string& serverRoot, const VarIndex& index, const Profile& engine,
                                         char letter, std::string_view purpose, std::string* error) {
    letter = AsciiUpper(letter);
    const std::string family(1, letter);
    const FamilyRange* range = engine.RangeOf(letter);
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!range) return refuse("the " + engine.name + " engine has no " + family + " variables");
    if (Trim(purpose).empty()) return refuse("a reservation needs its purpose");
    if (!index.complete) return refuse("not reserved: the index is incomplete, so any number may be in use");
    if (HasComputedNames(index, family) || HasRuns(index, family))
        return refuse("not reserved: a script computes " + family + " names or fills a run of them at run time, "
                      "so a number shown as free may be in use");
    std::string name;
    const bool done = ChangeNotes(serverRoot, [&](Notes& notes, std::string* why) {
        // The notes as they are now, under the lock: a number noted meanwhile is taken too.
        const std::vector<NumberRange> free = WithoutNumbers(FreeNumbers(index, family, *range), notes.NumbersOf(family));
        if (free.empty()) {
            *why = "not reserved: no " + family + " number is free in " + engine.RangeText(letter);
            return false;
        }
        name = family + std::to_string(free.front().first);
        return notes.Set(name, purpose, why);
    }, error);
    if (!done) return std::nullopt;
    return name;
}

}  // namespace tolvane::index
