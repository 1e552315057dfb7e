#include "present/team_notes.h"

#include <atomic>
#include <exception>

#include "core/messages.h"
#include "platform/platform.h"
#include "present/index_text.h"
#include "present/said_text.h"

namespace tolvane::present {

namespace {

// How many of the file's bad lines the warning names; the rest are counted.
constexpr std::size_t kProblemsNamed = 3;

std::atomic<std::uint64_t> reads{0};

// A bad line's words without the closing full stop, as the list joins them with "；".
std::string Sentence(const Said& problem) {
    std::string text = SaidText(problem);
    if (text.ends_with("。")) text.resize(text.size() - std::string_view("。").size());
    return text;
}

}  // namespace

TeamNotes ReadTeamNotes(const std::string& serverRoot) {
    TeamNotes out;
    out.serverRoot = serverRoot;
    out.read = ++reads;
    Said error = Said::Plain("原因不明");
    try {
        if (!index::LoadNotes(serverRoot, out.notes, out.problems, &error)) {
            out.notes = index::Notes();
            out.error = DecodedSaid(error);
        }
    } catch (const std::exception&) {  // out of memory, say: the notes are not known either
        out.notes = index::Notes();
        out.problems.clear();
        out.error = Said(SaidId::OutOfMemory, SaidWhy::None, platform::DecodeFileName(platform::FullPath(index::NotesPath(serverRoot))));
    }
    return out;
}

std::string NotesWarningText(const TeamNotes& notes) {
    std::string text;
    if (notes.Unread())
        text = "备注文件无法读取，已预留的编号可能显示为未使用：" + SaidText(*notes.error);
    if (!notes.problems.empty()) {
        if (!text.empty()) text += "\n";
        text += "备注文件有 " + std::to_string(notes.problems.size()) + " 行不算数：";
        for (std::size_t i = 0; i < notes.problems.size() && i < kProblemsNamed; ++i)
            text += (i ? "；" : "") + Sentence(notes.problems[i]);
        if (notes.problems.size() > kProblemsNamed)
            text += "；另有 " + std::to_string(notes.problems.size() - kProblemsNamed) + " 行";
    }
    return text;
}

bool SetTeamNote(const std::string& serverRoot, const std::string& name, const std::string& text, std::string* error) {
    Said why;
    try {
        if (index::ChangeNotes(serverRoot, [&](index::Notes& notes, Said* w) { return notes.Set(name, text, w); }, &why))
            return true;
    } catch (const std::bad_alloc&) {
        why = Said(SaidId::OutOfMemory, SaidWhy::None, platform::FullPath(index::NotesPath(serverRoot)));
    }
    if (error) *error = SaidTextOfNative(why);
    return false;
}

std::optional<std::string> ReserveForTeam(const index::VarIndex& index, const index::Profile& engine, char letter,
                                          const std::string& purpose, std::string* error) {
    index::ReserveRefusal refusal;
    Said why;
    std::optional<std::string> name;
    try {
        name = letter ? index::ReserveNumber(index.serverRoot, index, engine, letter, purpose, &why, nullptr, {}, &refusal)
                      : index::ReserveTrigger(index.serverRoot, index, engine, purpose, &why, nullptr, {}, &refusal);
    } catch (const std::bad_alloc&) {
        why = Said(SaidId::OutOfMemory, SaidWhy::None, platform::FullPath(index::NotesPath(index.serverRoot)));
    }
    if (!name && error) *error = ReserveRefusalText(refusal, why);
    return name;
}

}  // namespace tolvane::present
