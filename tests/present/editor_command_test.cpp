#include "present/editor_command.h"

#include <gtest/gtest.h>

namespace tolvane::present {
namespace {

using Args = std::vector<std::string>;

struct EditorCase {
    const char* name;
    const char* editorTemplate;
    std::string file;
    Args argv;
    friend void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }
};

class EditorCommandTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorCommandTest, SplitsAndFillsInThePlace) {
    const EditorCase& c = GetParam();
    const EditorCommand command = MakeEditorCommand(c.editorTemplate, c.file, 12, 5);
    EXPECT_TRUE(command.useTemplate);
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.argv, c.argv);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, EditorCommandTest,
    ::testing::Values(
        EditorCase{"VsCode", "code --goto {file}:{line}:{column}", "/srv/my server/a.txt",
                   Args{"code", "--goto", "/srv/my server/a.txt:12:5"}},
        EditorCase{"NotepadPlusPlus", R"("C:\Program Files\Notepad++\notepad++.exe" -n{line} {file})",
                   R"(D:\Mirserver\Mir200\Envir\QuestDiary\任务.txt)",
                   Args{R"(C:\Program Files\Notepad++\notepad++.exe)", "-n12",
                        R"(D:\Mirserver\Mir200\Envir\QuestDiary\任务.txt)"}},
        EditorCase{"Gedit", "gedit +{line} {file}", "/a.txt", Args{"gedit", "+12", "/a.txt"}},
        // The path is one argument and is taken literally: no shell sees it, and keys inside
        // it are not replaced.
        EditorCase{"PathWithShellCharacters", "edit {file}", "/tmp/$(rm -rf x); {line}.txt",
                   Args{"edit", "/tmp/$(rm -rf x); {line}.txt"}},
        EditorCase{"NoFileKeyAppendsTheFile", "  kate\t-l {line}  ", "/a b.txt",
                   Args{"kate", "-l", "12", "/a b.txt"}},
        EditorCase{"QuotesInsideAnArgumentAndAnEmptyOne", R"(ed "--place={file}" "" -c{column})",
                   "/x y", Args{"ed", "--place=/x y", "", "-c5"}},
        EditorCase{"KeysRepeated", "e {line}{line} {file}{file}", "/f", Args{"e", "1212", "/f/f"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorCommand, BlankTemplateMeansTheDefaultProgram) {
    for (const char* blank : {"", "   ", "\t"}) {
        const EditorCommand command = MakeEditorCommand(blank, "/a.txt", 1, 1);
        EXPECT_FALSE(command.useTemplate) << blank;
        EXPECT_TRUE(command.argv.empty());
        EXPECT_EQ(command.error, "");
    }
}

TEST(EditorCommand, BadTemplatesSayWhy) {
    const EditorCommand open = MakeEditorCommand(R"("C:\Program Files\x.exe {file})", "/a", 1, 1);
    EXPECT_TRUE(open.useTemplate);
    EXPECT_TRUE(open.argv.empty());
    EXPECT_EQ(open.error, "编辑器命令里的引号没有成对");

    const EditorCommand noProgram = MakeEditorCommand(R"("" {file})", "/a", 1, 1);
    EXPECT_TRUE(noProgram.argv.empty());
    EXPECT_EQ(noProgram.error, "编辑器命令没有程序名");
}

}  // namespace
}  // namespace tolvane::present
