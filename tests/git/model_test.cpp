/*
 * Pins the exact JSON text that records::to_json writes for the git model records, using values
 * built by hand and no repository. Each check compares a whole string, so a key that is renamed,
 * moved, added or dropped fails it, as does a changed enum spelling or a null that is left out.
 * The first two tests cover the two key orders, the records' own and the sorted one, and the last
 * runs a table of smaller records. Most records are filled by position, so the order of their
 * members matters here as well as in the output.
 */
#include "git/model/commit.hpp"
#include "git/model/diff.hpp"
#include "git/model/history.hpp"
#include "git/model/lfs.hpp"
#include "git/model/merge.hpp"
#include "git/model/refs.hpp"
#include "git/model/status.hpp"
#include "git/model/submodule.hpp"

#include <gtest/gtest.h>

#include "core/records/record.hpp"

namespace qm::git {
namespace {

// Shared by all three tests. The first two spell its values out in their expected strings, so a
// change here must be repeated there. The quotes in the summary exercise escaping, and -5 holds
// the timestamp to a signed type.
CommitInfo sample_commit() {
    return {"0123456789abcdef0123456789abcdef01234567", "01234567", "Fix \"quotes\"", "Ann", "ann@example.com",
            -5, {"89abcdef0123456789abcdef0123456789abcdef"}};
}

TEST(Model, RepoStatusKeepsKeyOrderAndWritesEveryKey) {
    // Only path and name are set, so the expected text also pins the defaults of the other
    // members: unset optionals appear as null, counters as 0 and the list as [].
    RepoStatus empty{.path = "/w/fresh", .name = "fresh"};
    EXPECT_EQ(records::to_json(empty),
              R"({"path":"/w/fresh","name":"fresh","branch":null,"detached":false,"ahead":0,"behind":0,)"
              R"("upstream":null,"dirty":{"staged":0,"unstaged":0,"untracked":0,"conflicted":0},)"
              R"("last_commit":null,"remotes":[],"stashes":0,"last_fetched":null})");

    // Designated initializers must follow declaration order, so reordering the members stops this
    // compiling. The value of behind is 2^32 - 1, which would print as -1 if it passed through a
    // signed 32-bit integer. The four dirty counts differ so that two swapped counters show up.
    RepoStatus full{.path = "/w/app",
                    .name = "app",
                    .branch = "main",
                    .detached = false,
                    .ahead = 2,
                    .behind = 4294967295u,
                    .upstream = "origin/main",
                    .dirty = {1, 2, 3, 4},
                    .last_commit = sample_commit(),
                    .remotes = {{"origin", "https://example.com/r.git", "example.com"}},
                    .stashes = 7,
                    .last_fetched = 1700000000};
    // The adjacent raw literals join into one string without whitespace. Inside them \" is a
    // backslash and a quote, the escaped form of the plain quote in the summary.
    EXPECT_EQ(records::to_json(full),
              R"({"path":"/w/app","name":"app","branch":"main","detached":false,"ahead":2,"behind":4294967295,)"
              R"("upstream":"origin/main","dirty":{"staged":1,"unstaged":2,"untracked":3,"conflicted":4},)"
              R"("last_commit":{"oid":"0123456789abcdef0123456789abcdef01234567","short_oid":"01234567",)"
              R"("summary":"Fix \"quotes\"","author_name":"Ann","author_email":"ann@example.com","timestamp":-5,)"
              R"("parents":["89abcdef0123456789abcdef0123456789abcdef"]},)"
              R"("remotes":[{"name":"origin","url":"https://example.com/r.git","host":"example.com"}],)"
              R"("stashes":7,"last_fetched":1700000000})");
}

TEST(Model, BridgeValueRoutesSortTheKeys) {
    CommitInfo root = sample_commit();
    // With no parents, as in a root commit, the list must still be written, as [] and not null.
    root.parents.clear();
    // The same record otherwise starts with oid; sorted, it starts with author_email and oid comes
    // third.
    EXPECT_EQ(records::to_json(root, {.sorted_keys = true}),
              R"({"author_email":"ann@example.com","author_name":"Ann",)"
              R"("oid":"0123456789abcdef0123456789abcdef01234567","parents":[],"short_oid":"01234567",)"
              R"("summary":"Fix \"quotes\"","timestamp":-5})");
}

TEST(Model, EveryRecordsWrittenForm) {
    // Parentheses matter: braces would pick the initializer list constructor and give the two
    // characters "(a", since 40 is the code of '('.
    const std::string oid(40, 'a');
    // Each pair holds the written text, then the expected one. Enum spellings need care:
    // cherry_pick is written with a hyphen, while type_changed and needs_update keep the
    // underscore. The size 18446744073709551615 is 2^64 - 1, which neither a signed 64-bit integer
    // nor a double could carry exactly. The FileHistoryEntry row takes its commit text from
    // to_json itself, so it checks only the nesting and leaves the commit's own form to the tests
    // above.
    const std::pair<std::string, std::string> cases[] = {
        {records::to_json(FileEntry{"new.txt", " ?", false, false, true, false, false, false, std::nullopt}),
         R"({"path":"new.txt","status_code":" ?","staged":false,"unstaged":false,"is_new":true,"is_deleted":false,)"
         R"("is_renamed":false,"is_conflicted":false,"old_path":null})"},
        {records::to_json(FileEntry{"b", "RM", true, true, false, false, true, false, "a"}),
         R"({"path":"b","status_code":"RM","staged":true,"unstaged":true,"is_new":false,"is_deleted":false,)"
         R"("is_renamed":true,"is_conflicted":false,"old_path":"a"})"},
        {records::to_json(BranchList{}), R"({"local":[],"remote":[]})"},
        {records::to_json(RepoBranches{"/w/x", "x", {{BranchInfo{"main", true, false, std::nullopt, 0, 0, "s", 9}}, {}},
                                       std::nullopt}),
         R"({"path":"/w/x","name":"x","branches":{"local":[{"name":"main","is_head":true,"is_remote":false,)"
         R"("upstream":null,"ahead":0,"behind":0,"last_commit_summary":"s","last_commit_timestamp":9}],"remote":[]},)"
         R"("error":null})"},
        {records::to_json(StashEntry{0, "On main: x", oid, "main", true, 1, 2, 3, 4, oid, false}),
         R"({"index":0,"message":"On main: x","oid":")" + oid + R"(","branch":"main","branch_exists":true,)"
         R"("timestamp":1,"files":2,"additions":3,"deletions":4,"parent_oid":")" + oid + R"(","stale":false})"},
        {records::to_json(CommitFileChange{"b", std::nullopt, ChangeStatus::type_changed, 1, 0, true}),
         R"({"path":"b","old_path":null,"status":"type_changed","additions":1,"deletions":0,"binary":true})"},
        {records::to_json(BlameLine{3, oid, "aaaaaaaa", "", "e", 7, "s", "  code"}),
         R"({"line_number":3,"commit_oid":")" + oid +
             R"(","commit_short_oid":"aaaaaaaa","author_name":"","author_email":"e","timestamp":7,"summary":"s",)"
             R"("content":"  code"})"},
        {records::to_json(FileHistoryEntry{sample_commit(), ChangeKind::renamed, "old.txt"}),
         R"({"commit":)" + records::to_json(sample_commit()) + R"(,"change_kind":"renamed","old_path":"old.txt"})"},
        {records::to_json(std::vector<RefInfo>{{"HEAD", RefKind::head, true}, {"v1", RefKind::tag, false}}),
         R"([{"name":"HEAD","kind":"head","is_head":true},{"name":"v1","kind":"tag","is_head":false}])"},
        {records::to_json(TagInfo{"v1", oid, oid, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt}),
         R"({"name":"v1","oid":")" + oid + R"(","target_oid":")" + oid +
             R"(","is_annotated":false,"message":null,"tagger_name":null,"tagger_email":null,)"
             R"("tagger_timestamp":null,"last_commit_summary":null})"},
        {records::to_json(SubmoduleInfo{"lib", "libs/lib", "u", std::nullopt, oid, std::nullopt, std::nullopt, true,
                                        false, SubmoduleStatus::needs_update}),
         R"({"name":"lib","path":"libs/lib","url":"u","branch":null,"head_oid":")" + oid +
             R"(","index_oid":null,"working_oid":null,"initialized":true,"has_workdir":false,"status":"needs_update"})"},
        {records::to_json(LfsExtStat{"psd", 2, 18446744073709551615ull}),
         R"({"ext":"psd","count":2,"size_bytes":18446744073709551615})"},
        {records::to_json(ConflictFile{"f", {std::nullopt, oid, std::nullopt}, MergeKind::cherry_pick}),
         R"({"path":"f","stages":{"base_oid":null,"ours_oid":")" + oid +
             R"(","theirs_oid":null},"merge_kind":"cherry-pick"})"},
        {records::to_json(RebaseStep{oid, "aaaaaaaa", "pick", "s", "s\n\nbody\n"}),
         R"({"oid":")" + oid + R"(","short_oid":"aaaaaaaa","action":"pick","summary":"s","body":"s\n\nbody\n"})"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every differing row. Rows
    // have no label; the printed strings tell them apart.
    for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace qm::git
