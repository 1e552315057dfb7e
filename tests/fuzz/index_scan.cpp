// The variable index's reading of one script (and of the NPC list), on any input: every
// reference points into the text it came from, its name reads back as the same variable, and the table decoder gives
// what the platform's decoder gives, byte for byte.
#include <string>
#include <string_view>
#include <vector>

#include "core/fast_decode.h"
#include "fuzz_support.h"
#include "index/readers/text/file_scan.h"
#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "platform/platform.h"
#include "scan/text_lines.h"

using namespace tolvane::index;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const Profiles profiles;
    static const Letters letters = Letters::For(profiles.Default(), profiles.All());

    std::vector<std::string_view> lines;
    tolvane::ForEachLine(input, [&](std::string_view line) { lines.push_back(line); });

    FileScan scan;
    ScanScript(input, letters, scan);
    for (const FoundRef& ref : scan.refs) {
        FUZZ_CHECK(ref.line >= 1 && ref.line <= lines.size(), "a reference on a line of the input");
        FUZZ_CHECK(ref.column >= 1 && ref.column <= lines[ref.line - 1].size(), "a column inside its line");
        FUZZ_CHECK(ref.command < scan.commands.size(), "a known command word");
        FUZZ_CHECK(scan.Text(ref.text).size() <= lines[ref.line - 1].size(), "the line's own text");
        const std::string name = scan.NameOf(ref);
        FUZZ_CHECK(!name.empty(), "a name");
        if (ref.kind == FamilyKind::Numbered && !ref.computed) {
            auto parsed = ParseVariableName(name);
            FUZZ_CHECK(parsed && parsed->name == name && parsed->number == ref.number, "a numbered name reads back");
        }
    }

    for (std::size_t i = 0; i < scan.labels.size(); ++i) {
        const FoundLabel& label = scan.labels[i];
        FUZZ_CHECK(label.line >= 1 && label.line <= lines.size(), "a label on a line of the input");
        FUZZ_CHECK(i == 0 || label.line > scan.labels[i - 1].line, "labels in line order");
        FUZZ_CHECK(label.firstLine < label.line, "a label is defined again after its first definition");
        FUZZ_CHECK(!label.sameAsFirst || label.firstLine > 0, "only a label defined again can repeat the first");
    }

    // Every place that leads to a label lies in its line, names a target that starts where it
    // says, and a target read as a label name is one.
    for (std::size_t i = 0; i < scan.labelUses.size(); ++i) {
        const FoundLabelUse& use = scan.labelUses[i];
        FUZZ_CHECK(use.line >= 1 && use.line <= lines.size(), "a label place on a line of the input");
        const std::string_view line = lines[use.line - 1];
        FUZZ_CHECK(use.column >= 1 && use.column <= line.size(), "a label place's column inside its line");
        FUZZ_CHECK(use.command < scan.commands.size(), "a known command word for a label place");
        const std::string_view target = scan.Name(use.target);
        FUZZ_CHECK(!target.empty(), "a target");
        if (use.form != LabelForm::Timer)
            FUZZ_CHECK(line.substr(use.column - 1, target.size()) == target || target.size() >= 400,
                       "the target stands at its column");
        FUZZ_CHECK(use.computed || use.form == LabelForm::Timer || LabelMap::Parse(target), "a target is a label name");
        FUZZ_CHECK(i == 0 || use.line >= scan.labelUses[i - 1].line, "label places in line order");
    }

    // The same input as the NPC list: a read of the name column at most, on each line.
    FileScan npcs;
    ScanNpcList(input, letters, npcs);
    for (std::size_t i = 0; i < npcs.refs.size(); ++i) {
        const FoundRef& ref = npcs.refs[i];
        FUZZ_CHECK(ref.line >= 1 && ref.line <= lines.size(), "an NPC reference on a line of the input");
        FUZZ_CHECK(ref.column >= 1 && ref.column <= lines[ref.line - 1].size(), "an NPC column inside its line");
        FUZZ_CHECK(ref.role == Role::Read, "the NPC list only reads");
        FUZZ_CHECK(i == 0 || ref.line >= npcs.refs[i - 1].line, "NPC references in line order");
    }
    FUZZ_CHECK(npcs.labels.empty() && npcs.includes.empty(), "the NPC list has no labels or includes");

    std::string fast;
    tolvane::AppendDecodedText(fast, input, std::string::npos);
    const std::string slow = tolvane::platform::DecodeScriptText(input, tolvane::platform::Undecodable::Replacement);
    FUZZ_CHECK(fast == slow, "the table decoder agrees with the platform's");
    return 0;
}
