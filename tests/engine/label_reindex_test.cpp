// A re-index that leaves its label findings to be made after it (as the language server does,
// to tell a change's variable findings at once): at every step the variable findings are a
// full index's, and once made the label findings and the label map are too, whether each
// re-index was finished or others came on an unfinished one (one that changes no label then
// has none of its own to keep).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "index/labels/label_findings.h"
#include "index/labels/labels.h"
#include "index/var_index.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using namespace tolvane::index;
using namespace tolvane::testing;

std::vector<std::string> FindingsOf(const VarIndex& index, bool labelKinds) {
    std::vector<std::string> out;
    for (const Finding& f : index.findings)
        if (IsLabelFinding(f.kind) == labelKinds)
            out.push_back(FindingSentence(f, index.engine) + " @ " + index.PathOf(f) + ":" + std::to_string(f.line));
    return out;
}

// Where each place leads, as "file:line:column target -> file:line reach".
std::vector<std::string> PlacesOf(const VarIndex& index, const LabelMap& labels) {
    std::vector<std::string> out;
    for (const LabelMap::Place& p : labels.Places()) {
        const LabelUse& u = labels.Use(p);
        std::string line = index.files[p.file].relative + ":" + std::to_string(u.line) + ":" + std::to_string(u.column) + " " +
                           std::string(labels.Target(p)) + " -> ";
        if (p.label != LabelMap::kNone)
            line += index.files[labels.FileOf(p.label)].relative + ":" + std::to_string(index.labels[p.label].line);
        line += " " + std::string(LabelMap::ReachName(p.reach));
        for (const std::uint32_t also : labels.AlsoLeadsTo(static_cast<std::uint32_t>(&p - labels.Places().data())))
            line += " also " + index.files[labels.FileOf(also)].relative + ":" + std::to_string(index.labels[also].line);
        out.push_back(line);
    }
    return out;
}

TEST(LabelReindex, RandomEditsWithTheLabelFindingsMadeLaterEqualAFullIndex) {
    TempDir tmp;
    const std::string root = (tmp / "Mirserver").string() + "\\";
    const std::vector<std::string> files = {"Mir200/Envir/Market_def/a-0.txt", "Mir200/Envir/Market_def/b-0.txt",
                                            "Mir200/Envir/QuestDiary/q.txt", "Mir200/Envir/QuestDiary/r.txt"};
    // Labels that come and go, jumps that find them in their file, a caller or a called file,
    // #CALLs rewired, a jump to a variable's value and the MOVs that give it, a computed jump.
    const std::vector<std::string> pool = {
        "[@main]", "[@x]", "[@y]", "[@q]", "[@r]", "#IF", "#ACT", "#SAY", "GOTO @x", "GOTO @y", "GOTO @z", "<go/@x>",
        "<go/@main>", "#CALL [\\q.txt] @q", "#CALL [\\r.txt] @r", "MOV S$v @y", "GOTO <$STR(S$v)>", "GOTO @x<$STR(N1)>",
        "DELAYGOTO 5 @r", "{", "}", "MOV P1 1", "EQUAL P1 1", "MOV P2 1"};
    std::mt19937 random(11);
    const auto base = std::filesystem::file_time_type::clock::now();
    std::vector<std::string> texts(files.size());
    auto write = [&](std::size_t f, int step) {
        std::string& text = texts[f];
        if (step > 0 && random() % 3 == 0) {
            // A variable's line at the end: the labels and places stay as they were.
            text += "MOV P" + std::to_string(step) + " 1\r\n";
        } else {
            text.clear();
            const std::size_t count = random() % 10;
            for (std::size_t i = 0; i < count; ++i) text += pool[random() % pool.size()] + "\r\n";
        }
        WriteBytes(tmp / ("Mirserver/" + files[f]), text);
        std::filesystem::last_write_time(tmp / ("Mirserver/" + files[f]), base + std::chrono::seconds(step));
    };
    for (std::size_t f = 0; f < files.size(); ++f) write(f, 0);
    IndexOptions keep;
    keep.reindexable = true;
    keep.deferLabelFindings = true;
    auto previous = std::make_unique<VarIndex>(BuildIndex(root, keep));
    EXPECT_FALSE(previous->labelFindingsPending);  // a full index makes them
    int deferred = 0, chained = 0, keptFromPending = 0;
    for (int step = 1; step <= 80; ++step) {
        const std::size_t f = random() % files.size();
        write(f, step);
        std::string path = files[f];
        std::replace(path.begin(), path.end(), '/', '\\');
        const std::vector<std::string> told = {tolvane::platform::FileSystem().NativePath(root + path)};
        IndexOptions again = keep;
        again.previous = previous.get();
        again.changes = &told;
        const bool fromPending = previous->labelFindingsPending;
        auto reindexed = std::make_unique<VarIndex>(BuildIndex(root, again));
        const VarIndex full = BuildIndex(root);
        const LabelMap fullLabels(full);
        ASSERT_EQ(FindingsOf(*reindexed, false), FindingsOf(full, false)) << "step " << step << ", " << files[f];
        if (reindexed->labelFindingsPending) {
            ++deferred;
            chained += fromPending;
            // Finished at most steps; left for the next re-index to come on at the others.
            if (random() % 3 != 0) {
                const auto labels = CompleteLabelFindings(*reindexed);
                EXPECT_FALSE(reindexed->labelFindingsPending);
                ASSERT_EQ(PlacesOf(*reindexed, *labels), PlacesOf(full, fullLabels)) << "step " << step;
            }
        }
        if (!reindexed->labelFindingsPending) {
            keptFromPending += fromPending;
            ASSERT_EQ(FindingsOf(*reindexed, true), FindingsOf(full, true)) << "step " << step << ", " << files[f];
            ASSERT_EQ(reindexed->jumpValueNames, fullLabels.JumpValueNames()) << "step " << step;
        }
        previous = std::move(reindexed);
    }
    // The case this is about came, and came on an unfinished one too.
    EXPECT_GT(deferred, 10);
    EXPECT_GT(chained, 2);
    EXPECT_GT(keptFromPending, 2);
}

}  // namespace
