// Cancelling: a cancel reaches the request being answered as well as one still waiting, and
// the long answers stop when it comes.
#include <atomic>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lsp/features.h"
#include "lsp/inbox.h"
#include "lsp/rename.h"
#include "lsp/workspace.h"

using nlohmann::json;
using namespace tolvane;

namespace {

json CancelRequest(json id) { return {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}}; }
json CancelProgress(json token) {
    return {{"jsonrpc", "2.0"}, {"method", "window/workDoneProgress/cancel"}, {"params", {{"token", token}}}};
}

}  // namespace

TEST(Cancel, ReachesTheRunningRequestOrTheWaitingOne) {
    struct Case {
        const char* what;
        json running, token, cancel;
        bool stops;
    };
    const Case cases[] = {
        {"its id", 7, nullptr, CancelRequest(7), true},
        {"its string id", "seven", nullptr, CancelRequest("seven"), true},
        {"its progress token", 7, "t-1", CancelProgress("t-1"), true},
        {"a number token", 7, 3, CancelProgress(3), true},
        {"another id", 7, nullptr, CancelRequest(8), false},
        {"a number for a string id", "7", nullptr, CancelRequest(7), false},
        {"another token", 7, "t-1", CancelProgress("t-2"), false},
    };
    for (const Case& c : cases) {
        lsp::Inbox inbox;
        ASSERT_TRUE(inbox.Begin(c.running, c.token)) << c.what;
        inbox.Put(c.cancel);
        EXPECT_EQ(inbox.Stopped(), c.stops) << c.what;
        inbox.Finish();
        EXPECT_FALSE(inbox.Stopped()) << c.what;
    }
    // A request cancelled before its turn is dropped, once; the next one runs.
    lsp::Inbox inbox;
    inbox.Put(CancelRequest(8));
    EXPECT_FALSE(inbox.Begin(8));
    EXPECT_TRUE(inbox.Begin(9));
    EXPECT_FALSE(inbox.Stopped());
    // Cancels of requests answered long ago are not kept for ever.
    for (int id = 100; id < 5000; ++id) inbox.Put(CancelRequest(id));
    EXPECT_TRUE(inbox.Begin(100));
    EXPECT_FALSE(inbox.Begin(4999));
}

TEST(Cancel, LongAnswersStopWhenAsked) {
    lsp::Workspace workspace{index::Profiles()};
    workspace.AddFolder(TOLVANE_LSP_FIXTURE);
    ASSERT_EQ(workspace.Trees().size(), 1u);
    lsp::Tree& tree = *workspace.Trees()[0];
    workspace.Refresh(tree);
    ASSERT_TRUE(tree.index);
    const auto p10 = tree.index->Find("P10");
    ASSERT_TRUE(p10);
    lsp::Subject subject;
    subject.kind = lsp::Subject::Kind::Variable;
    subject.variable = static_cast<std::uint32_t>(p10 - tree.index->variables.data());

    std::atomic<bool> stop{false};
    EXPECT_NE(lsp::References(tree, subject, true, lsp::Encoding::Utf16, &stop), "null");
    EXPECT_TRUE(lsp::Rename(tree, subject, "P20", lsp::Encoding::Utf16, false, &stop).refusal.empty());
    stop = true;
    EXPECT_THROW(lsp::References(tree, subject, true, lsp::Encoding::Utf16, &stop), lsp::Cancelled);
    EXPECT_THROW(lsp::Definition(tree, subject, lsp::Encoding::Utf16, &stop), lsp::Cancelled);
    EXPECT_THROW(lsp::Rename(tree, subject, "P20", lsp::Encoding::Utf16, false, &stop), lsp::Cancelled);
}
