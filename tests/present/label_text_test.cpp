#include "present/label_text.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tolvane::present {
namespace {

using tolvane::testing::TempDir;
using tolvane::testing::WriteBytes;

// Lines typed as UTF-8, written as the server keeps them (GBK, CR LF).
std::string Script(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += *platform::EncodeScriptText(l) + "\r\n";
    return out;
}

// a.txt links to [@领奖] and jumps to it; b.txt, which nothing calls, jumps to a.txt's [@next]
// and to a label no file has.
class LabelText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const auto envir = dir_->path() / "Mir200" / "Envir";
        WriteBytes(envir / "QuestDiary" / "a.txt",
                   Script({"[@main]", "#SAY", "<领取/@领奖>\\", "<输入/@@InPutString8>", "[@领奖]", "#ACT",
                           "GOTO @next", "[@next]", "#ACT", "DELAYGOTO 10 @领奖", "[@@InPutString8]", "[~x]"}));
        WriteBytes(envir / "QuestDiary" / "b.txt", Script({"[@b]", "#ACT", "GOTO @NEXT", "GOTO @无处"}));
        WriteBytes(envir / "Market_def" / "QFunction-0.txt", Script({"[@StdModeFunc35]", "#ACT", "MOV G5 1"}));
        index_ = std::make_shared<const index::VarIndex>(index::BuildIndex(dir_->path().string()));
        labels_ = new IndexLabels(index_);
    }
    static void TearDownTestSuite() {
        delete labels_;
        index_.reset();
        delete dir_;
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::shared_ptr<const index::VarIndex> index_;
    static inline IndexLabels* labels_ = nullptr;
    static inline const index::Profiles profiles_;
};

// A row of the references list as both windows show it: "file:line 作用 label | text".
std::string Row(const index::VarIndex& index, const Place& p) {
    return ShownPath(index.files[p.file].relative) + ":" + std::to_string(p.line) + " " +
           std::string(PlaceRoleWord(p)) + " " + PlaceLabel(index, p) + " | " + PlaceText(index, p);
}

TEST_F(LabelText, TypedLabelsAnswered) {
    REQUIRE_GBK();
    using Kind = SearchAnswer::Kind;
    const std::vector<std::string> lingJiang = {
        "QuestDiary/a.txt:5 定义 [@领奖] | [@领奖]",
        "QuestDiary/a.txt:3 链接 [@main] | <领取/@领奖>\\",
        "QuestDiary/a.txt:10 跳转 [@next] | DELAYGOTO 10 @领奖",
    };
    struct Case {
        const char* typed;
        Kind kind;
        std::string text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"@领奖", Kind::Label, "[@领奖] 已定义 1 处 · 2 处跳转到这里", lingJiang},
        {"  [@领奖] ", Kind::Label, "[@领奖] 已定义 1 处 · 2 处跳转到这里", lingJiang},
        // Case-blind; b.txt names it but cannot reach a.txt.
        {"@NEXT", Kind::Label, "[@next] 已定义 1 处 · 1 处跳转到这里 · 另有 1 处指向它但找不到",
         {"QuestDiary/a.txt:8 定义 [@next] | [@next]", "QuestDiary/a.txt:7 跳转 [@领奖] | GOTO @next",
          "QuestDiary/b.txt:3 跳转（找不到） [@b] | GOTO @NEXT"}},
        {"@@inputstring8", Kind::Label, "[@@InPutString8] 已定义 1 处 · 1 处跳转到这里",
         {"QuestDiary/a.txt:11 定义 [@@InPutString8] | [@@InPutString8]",
          "QuestDiary/a.txt:4 链接 [@main] | <输入/@@InPutString8>"}},
        {"~x", Kind::Label, "[~x] 已定义 1 处 · 0 处跳转到这里", {"QuestDiary/a.txt:12 定义 [~x] | [~x]"}},
        // The marks count: [@x] is not [~x].
        {"@x", Kind::NoLabel, "@x 未定义", {}},
        {"@无处", Kind::NoLabel, "@无处 未定义 · 1 处指向它", {"QuestDiary/b.txt:4 跳转（找不到） [@b] | GOTO @无处"}},
        {"@😀", Kind::NoLabel, "@😀 未定义", {}},
        // An item trigger's label is answered as the item trigger.
        {"[@StdModeFunc35]", Kind::Used, "[@StdModeFunc35] 已使用 · 1 处", {}},
        {"@", Kind::NotAName, "“@” 不是变量名", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const SearchAnswer a = Search(index_.get(), profiles_, profiles_.Default(), c.typed, "P", nullptr, &labels_->map);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.text, c.text);
        std::vector<std::string> rows;
        for (const Place& p : a.places) rows.push_back(Row(*index_, p));
        EXPECT_EQ(rows, c.rows);
    }
    // Before the index, or before its labels, a label says so.
    EXPECT_EQ(Search(nullptr, profiles_, profiles_.Default(), "@领奖").text, "@领奖：还没有索引，请点“刷新”");
    EXPECT_EQ(Search(index_.get(), profiles_, profiles_.Default(), "@领奖").kind, SearchAnswer::Kind::NoIndex);
}

}  // namespace
}  // namespace tolvane::present
