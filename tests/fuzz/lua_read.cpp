// The Lua reader on any input: the lexer stays inside the bytes it is given, every token and
// place points into them, a string's value written again with decimal escapes lexes back to
// the same value, and a file the lexer does not stop in has nothing after its last token. The
// reader reads it with the name tables and wrappers the input itself gives, so that their
// fields and calls resolve too. Its functions' labels and the places that name one lie in the
// input too.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "index/profiles/profiles.h"
#include "index/readers/lua/lexer.h"
#include "index/readers/lua/lua_reader.h"

using namespace tolvane::index;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of its own size, so that the sanitizer sees a read past its end.
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const Profiles profiles;
    static const Letters letters = Letters::For(profiles.Default(), profiles.All());

    std::uint32_t lines = 1;
    for (std::size_t i = 0; i < input.size(); ++i)
        if (input[i] == '\n' || input[i] == '\r') {
            if (i + 1 < input.size() && (input[i + 1] == '\n' || input[i + 1] == '\r') && input[i + 1] != input[i]) ++i;
            ++lines;
        }

    const lua::LuaLex lex = lua::Lex(input);
    std::uint32_t last = 0;
    for (const lua::Token& t : lex.tokens) {
        FUZZ_CHECK(t.begin < t.end && t.end <= input.size() && t.begin >= last, "a token inside the input, in order");
        FUZZ_CHECK(t.line >= 1 && t.line <= lines && t.column >= 1, "a token's place");
        FUZZ_CHECK(t.value + t.size <= lex.values.size(), "a string's value inside the values");
        last = t.end;
        if (t.kind != lua::TokenKind::String) continue;
        std::string again = "\"";
        for (unsigned char c : lex.Value(t)) again += "\\" + std::to_string(c);
        again += "\"";
        const lua::LuaLex back = lua::Lex(again);
        FUZZ_CHECK(!back.error && back.tokens.size() == 1 && back.Value(back.tokens[0]) == lex.Value(t),
                   "a value written with decimal escapes reads back");
    }
    if (lex.error) FUZZ_CHECK(lex.errorLine >= 1 && lex.errorLine <= lines, "where the lexer stops");

    lua::NameTables tables;
    GatherLuaNames(input, letters, tables);
    GatherLuaNames(input, letters, tables, GatherStep::Wrappers);
    tables.wrappers.Merge(std::move(tables.deeper));
    GatherLuaNames(input, letters, tables, GatherStep::DeepUses);
    tables.Finish();
    Letters withTables = letters;
    withTables.nameTables = &tables;
    FileScan scan;
    ReadLua(input, withTables, scan);
    for (const FoundRef& ref : scan.refs) {
        FUZZ_CHECK(ref.line >= 1 && ref.line <= lines, "a reference on a line of the input");
        FUZZ_CHECK(ref.command < scan.commands.size(), "a reference's function");
        FUZZ_CHECK(ref.text < scan.textStarts.size(), "a reference's line");
        if (ref.computed || ref.kind != FamilyKind::Numbered) FUZZ_CHECK(ref.number < scan.nameStarts.size(), "its name");
    }
    for (const FoundTrigger& t : scan.triggers) FUZZ_CHECK(t.line >= 1 && t.line <= lines, "a trigger on a line");
    std::uint32_t labelLine = 0;
    for (const FoundLabel& l : scan.labels) {
        FUZZ_CHECK(l.line >= labelLine && l.line <= lines, "a function's label on a line, in line order");
        FUZZ_CHECK(l.name < scan.nameStarts.size() && l.firstLine == 0 && !l.trigger, "a function's label");
        labelLine = l.line;
    }
    for (const FoundLabelUse& u : scan.labelUses) {
        FUZZ_CHECK(u.line >= 1 && u.line <= lines && u.column >= 1, "a label place on a line of the input");
        FUZZ_CHECK(u.command < scan.commands.size() && u.target < scan.nameStarts.size() && u.lua, "a label place's names");
        FUZZ_CHECK((u.form == LabelForm::Run) == (u.path != FoundLabelUse::kNoPath), "a run names its file");
    }
    return 0;
}
