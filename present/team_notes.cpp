#include "present/team_notes.h"

#include <atomic>
#include <exception>

#include "core/messages.h"

namespace tolvane::present {

namespace {

// How many of the file's bad lines the warning names; the rest are counted.
constexpr std::size_t kProblemsNamed = 3;

std::atomic<std::uint64_t> reads{0};

}  // namespace

TeamNotes ReadTeamNotes(const std::string& serverRoot) {
    TeamNotes out;
    out.serverRoot = serverRoot;
    out.read = ++reads;
    std::string error;
    try {
        if (!index::LoadNotes(serverRoot, out.notes, out.problems, &error)) {
            out.notes = index::Notes();
            out.error = error.empty() ? std::string("原因不明") : error;
        }
    } catch (const std::exception& e) {  // out of memory, say: the notes are not known either
        out.notes = index::Notes();
        out.problems.clear();
        out.error = e.what();
    }
    return out;
}

std::string NotesWarningText(const TeamNotes& notes) {
    std::string text;
    if (notes.Unread())
        text = "备注文件无法读取，已预留的编号可能显示为未使用：" + WithFullStop(notes.error);
    if (!notes.problems.empty()) {
        if (!text.empty()) text += "\n";
        text += "备注文件有 " + std::to_string(notes.problems.size()) + " 行不算数：";
        for (std::size_t i = 0; i < notes.problems.size() && i < kProblemsNamed; ++i)
            text += (i ? "；" : "") + notes.problems[i];
        if (notes.problems.size() > kProblemsNamed)
            text += "；另有 " + std::to_string(notes.problems.size() - kProblemsNamed) + " 行";
    }
    return text;
}

}  // namespace tolvane::present
