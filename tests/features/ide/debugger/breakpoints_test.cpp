// Breakpoints as the editor's gutter sets them: toggles and their order, paths kept inside the
// repository (backslashes, "..", absolute, a link out), the trust gate, disabled ones never
// sent, every change sent to the repository's sessions, and adapters' verdicts landing only on
// the breakpoints they answered for.
#include <gtest/gtest.h>

#include <future>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "debugger_fixture.hpp"
#include "features/ide/debugger/breakpoints.hpp"
#include "features/ide/debugger/launch.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

class DebugBreakpointsTest : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        trust();
        write("src/app.js", "a\nb\nc\n");
    }
    void toggle(const std::string& rel, std::uint32_t line, std::optional<bool> enabled = std::nullopt) {
        dbg::toggle_breakpoint(path_, rel, line, std::nullopt, enabled);
    }
    std::vector<std::uint32_t> lines() {
        std::vector<std::uint32_t> out;
        for (const auto& bp : dbg::list_breakpoints(path_)) out.push_back(bp.line);
        return out;
    }
    // The breakpoint lists of the setBreakpoints requests the scripted adapter got, in order.
    std::vector<Json> sent_lists() {
        std::vector<Json> out;
        for (const auto& m : adapter_log())
            if (m["command"] == "setBreakpoints") out.push_back(m["arguments"]["breakpoints"]);
        return out;
    }
};

TEST_F(DebugBreakpointsTest, TogglesAddRemoveAndReorderOneFilesList) {
    toggle("src/app.js", 12);
    auto bps = dbg::list_breakpoints(path_);
    ASSERT_EQ(bps.size(), 1u);
    EXPECT_EQ(bps[0].id, path_ + ":src/app.js:12");
    EXPECT_EQ(bps[0].repo_path, path_);
    EXPECT_EQ(bps[0].abs_path, path_ + "/src/app.js");
    EXPECT_TRUE(bps[0].enabled);
    EXPECT_FALSE(bps[0].verified);
    EXPECT_EQ(records::to_json(bps[0]),
              "{\"id\":\"" + path_ + ":src/app.js:12\",\"repo_path\":\"" + path_ +
                  "\",\"rel_path\":\"src/app.js\",\"abs_path\":\"" + path_ +
                  "/src/app.js\",\"line\":12,\"column\":null,\"condition\":null,\"hit_condition\":null,"
                  "\"log_message\":null,\"enabled\":true,\"verified\":null,\"message\":null}");
    toggle("src/app.js", 12);
    EXPECT_TRUE(lines().empty());

    for (std::uint32_t line : {5u, 9u, 20u}) toggle("src/app.js", line);
    toggle("src/app.js", 9, true);  // always leaves an enabled one, at the end
    EXPECT_EQ(lines(), (std::vector<std::uint32_t>{5, 20, 9}));
    toggle("src/app.js", 30, false);  // a disabled one is added
    EXPECT_FALSE(dbg::list_breakpoints(path_).back().enabled);
    toggle("src/app.js", 30, false);  // and removed again
    EXPECT_EQ(lines(), (std::vector<std::uint32_t>{5, 20, 9}));
    dbg::toggle_breakpoint(path_, "src/app.js", 40, 7, std::nullopt);
    EXPECT_EQ(dbg::list_breakpoints(path_).back().column, 7u);

    // Files come in key order; another repository's are not listed.
    write("a.js", "");
    toggle("a.js", 1);
    EXPECT_EQ(dbg::list_breakpoints(path_).front().rel_path, "a.js");
    EXPECT_EQ(lines().size(), 5u);
}

TEST_F(DebugBreakpointsTest, PathsStayInsideTheRepositoryAndNameFiles) {
    toggle(" .\\src\\./app.js ", 2);
    EXPECT_EQ(dbg::list_breakpoints(path_)[0].rel_path, "src/app.js");
    fs::create_directories(base_ / "outside");
    write_file(base_ / "outside/x.js", "");
    fs::create_directory_symlink(base_ / "outside", root_ / "out");
    struct Case {
        std::string rel;
        std::string error;
    } cases[] = {
        {"../repo/src/app.js", "invalid argument: path '../repo/src/app.js' escapes the repo root"},
        {"src/../src/app.js", "invalid argument: path 'src/../src/app.js' escapes the repo root"},
        {path_ + "/src/app.js", "invalid argument: path '" + path_ + "/src/app.js' escapes the repo root"},
        {"out/x.js", "invalid argument: path 'out/x.js' escapes the repo root"},
        {"  ", "invalid argument: rel_path is required"},
        {".", "invalid argument: rel_path is required"},
        {"src/missing.js", "invalid argument: breakpoints require an existing file: src/missing.js"},
        {"src", "invalid argument: breakpoints require an existing file: src"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { toggle(c.rel, 4); }), c.error) << c.rel;
    // Line 0 is judged only once the path and the trust have passed.
    EXPECT_EQ(error_of([&] { toggle("src/missing.js", 0); }),
              "invalid argument: breakpoints require an existing file: src/missing.js");
    EXPECT_EQ(error_of([&] { toggle("src/app.js", 0); }), "invalid argument: breakpoint line must be at least 1");
    EXPECT_EQ(lines(), (std::vector<std::uint32_t>{2}));

    trust(false);
    EXPECT_EQ(error_of([&] { toggle("src/app.js", 3); }),
              "invalid argument: IDE project trust is required for debugger breakpoint update");
    EXPECT_EQ(lines(), (std::vector<std::uint32_t>{2}));  // still listed
    EXPECT_EQ(error_of([&] { dbg::list_breakpoints(path_ + "/nope"); }), "repo not found at " + path_ + "/nope");
}

TEST_F(DebugBreakpointsTest, SessionsGetEveryChangeWithoutTheDisabledOnes) {
    fake_node_adapter();
    toggle("src/app.js", 3, false);
    toggle("src/app.js", 7);
    toggle("src/app.js", 8);
    dbg::DebugSession s = dbg::debug_launch({path_, "node:launch-file", std::nullopt, std::nullopt});
    auto sent = sent_lists();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Json::array({{{"line", 7}}, {{"line", 8}}})));
    auto bps = dbg::list_breakpoints(path_);
    EXPECT_FALSE(bps[0].verified);  // disabled: never sent, never marked
    EXPECT_EQ(bps[1].verified, true);
    EXPECT_EQ(bps[2].verified, true);

    toggle("src/app.js", 13);  // the adapter refuses line 13 with a message
    bps = dbg::list_breakpoints(path_);
    EXPECT_EQ(bps[3].verified, false);
    EXPECT_EQ(bps[3].message, "no code at line 13");
    EXPECT_EQ(bps[1].verified, true);  // marked again by the answer to this change

    for (std::uint32_t line : {7u, 8u, 13u}) toggle("src/app.js", line);
    toggle("src/app.js", 3);  // the last one: the file is cleared in the adapter
    sent = sent_lists();
    EXPECT_EQ(sent.back(), Json::array());
    EXPECT_TRUE(lines().empty());
    (void)s;
}

TEST_F(DebugBreakpointsTest, AVerdictLandsOnlyOnTheBreakpointItWasSentFor) {
    fake_node_adapter("slow-first-breakpoints");
    dbg::debug_launch({path_, "node:launch-file", std::nullopt, std::nullopt});
    // The first answer comes a second late; meanwhile line 2 is set again and answered at once.
    auto first = std::async(std::launch::async, [&] { toggle("src/app.js", 2); });
    ASSERT_TRUE(eventually([&] { return sent_lists().size() == 1; }));
    toggle("src/app.js", 2, true);
    first.get();
    ASSERT_EQ(sent_lists().size(), 2u);
    auto bps = dbg::list_breakpoints(path_);
    ASSERT_EQ(bps.size(), 1u);
    EXPECT_EQ(bps[0].verified, false);
    EXPECT_EQ(bps[0].message, "later answer");
}

}  // namespace
}  // namespace qm::test
