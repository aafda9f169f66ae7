#include "git/branches.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "git/branch_switch.hpp"
#include "git/staging.hpp"
#include "git/status.hpp"
#include "git/tags.hpp"
#include "git/tree_move.hpp"
#include "fifo_guard.hpp"
#include "git_env.hpp"
#include "link_swap.hpp"
#include "merge_watch.hpp"
#include "work_tree_shape.hpp"
#include "git_repo.hpp"
#include "refs_test_support.hpp"

namespace qm::git {

// Readable failure messages: one line a branch.
void PrintTo(const BranchList& list, std::ostream* os) {
    for (const auto* side : {&list.local, &list.remote})
        for (const BranchInfo& b : *side)
            *os << "\n  " << b.name << (b.is_head ? " (head)" : "") << " upstream " << b.upstream.value_or("-") << " +"
                << b.ahead << " -" << b.behind << " " << b.last_commit_summary.value_or("-");
}

namespace {
namespace fs = std::filesystem;
using test::app_error_of;
using test::GitRepo;
using test::rev;
using test::split;
using test::stash_subjects;
using test::TempDir;
using test::trimmed;

// The branch list as git's for-each-ref describes it, in the list's terms.
BranchList git_branch_view(const GitRepo& repo) {
    BranchList view;
    std::string head = trimmed(repo.git_result({"symbolic-ref", "-q", "HEAD"}).out);
    const std::string format =
        "%(refname)%1f%(symref)%1f%(upstream:short)%1f%(upstream:track,nobracket)%1f%(contents:subject)%1f"
        "%(committerdate:unix)";
    for (const auto& line : split(repo.git({"for-each-ref", "--format=" + format, "refs/heads", "refs/remotes"}), '\n')) {
        auto c = split(line, '\x1f');
        c.resize(6);
        BranchInfo b;
        b.is_remote = c[0].starts_with("refs/remotes/");
        b.name = c[0].substr(b.is_remote ? 13 : 11);
        b.is_head = c[0] == head;
        if (c[1].empty()) {
            b.last_commit_summary = c[4];
            b.last_commit_timestamp = std::stoll(c[5]);
        }
        if (!b.is_remote && !c[2].empty() && c[3] != "gone") {
            b.upstream = c[2];
            std::sscanf(c[3].c_str(), "ahead %u, behind %u", &b.ahead, &b.behind);
            if (c[3].starts_with("behind")) std::sscanf(c[3].c_str(), "behind %u", &b.behind);
        }
        (b.is_remote ? view.remote : view.local).push_back(b);
    }
    std::stable_sort(view.local.begin(), view.local.end(), [](const BranchInfo& a, const BranchInfo& b) {
        if (a.is_head != b.is_head) return a.is_head;
        return a.name < b.name;
    });
    return view;
}

// The upstream `git status --porcelain=v2 --branch` names for HEAD, with its distance: none when
// it names none, or one that is gone (no distance to tell).
struct StatusUpstream {
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0, behind = 0;
    bool operator==(const StatusUpstream&) const = default;
};

void PrintTo(const StatusUpstream& u, std::ostream* os) {
    *os << u.upstream.value_or("-") << " +" << u.ahead << " -" << u.behind;
}

StatusUpstream git_status_upstream(const GitRepo& repo) {
    StatusUpstream u;
    std::optional<std::string> named;
    bool counted = false;
    for (const std::string& line : split(repo.git({"status", "--porcelain=v2", "--branch", "--untracked-files=no"}), '\n')) {
        if (line.starts_with("# branch.upstream ")) named = line.substr(18);
        if (line.starts_with("# branch.ab ")) counted = std::sscanf(line.c_str(), "# branch.ab +%u -%u", &u.ahead, &u.behind) == 2;
    }
    if (counted) u.upstream = named;
    return u;
}

StatusUpstream summary_upstream(const std::string& path) {
    const RepoStatus s = repo_status_summary(path);
    return {s.upstream, s.ahead, s.behind};
}

// A repository following a bare "origin" whose branches have moved on both sides:
//   main       tracks origin/main, 1 ahead and 2 behind
//   topic      tracks origin/topic, even
//   local-only has no upstream
//   orphaned   tracks origin/dropped, which was deleted
class Branches : public ::testing::Test {
protected:
    void SetUp() override {
        GitRepo seed(dir_.path() / "seed");
        seed.commit_file("a.txt", "1\n", "base");
        seed.git({"branch", "topic"});
        seed.git({"branch", "dropped"});
        seed.git({"push", "-q", origin_.path().string(), "main", "topic", "dropped"});

        work_.git({"remote", "add", "origin", origin_.path().string()});
        work_.git({"fetch", "-q", "origin"});
        work_.git({"reset", "-q", "--hard", "origin/main"});
        work_.git({"branch", "-q", "-u", "origin/main"});
        work_.git({"remote", "set-head", "origin", "main"});
        work_.git({"branch", "-q", "--track", "topic", "origin/topic"});
        work_.git({"branch", "-q", "--track", "orphaned", "origin/dropped"});
        work_.git({"branch", "-q", "--no-track", "local-only"});

        seed.commit_file("b.txt", "2\n", "theirs 1\n\nwith a body");
        seed.commit_file("c.txt", "3\n", "theirs 2");
        seed.git({"push", "-q", origin_.path().string(), "main"});
        work_.git({"fetch", "-q", "origin"});
        work_.git({"push", "-q", "origin", "--delete", "dropped"});
        work_.commit_file("mine.txt", "m\n", "mine");
    }
    fs::path work_path() const { return dir_.path() / "work"; }
    std::string path() const { return work_path().string(); }

    TempDir dir_{"qm-branches"};
    GitRepo origin_{dir_.path() / "origin.git", true};
    GitRepo work_{work_path()};
};

TEST_F(Branches, ListAgreesWithForEachRef) {
    const BranchList list = repo_branch_list(path());
    EXPECT_EQ(list, git_branch_view(work_));

    ASSERT_EQ(list.local.size(), 4u);
    EXPECT_EQ(list.local[0].name, "main");
    EXPECT_TRUE(list.local[0].is_head);
    EXPECT_EQ(list.local[0].upstream, "origin/main");
    EXPECT_EQ(list.local[0].ahead, 1u);
    EXPECT_EQ(list.local[0].behind, 2u);
    const BranchInfo& orphaned = list.local[2];
    EXPECT_EQ(orphaned.name, "orphaned");
    EXPECT_EQ(orphaned.upstream, std::nullopt);
    EXPECT_EQ(orphaned.ahead + orphaned.behind, 0u);

    // The remote's symbolic HEAD is listed by name, without commit data.
    ASSERT_EQ(list.remote.at(0).name, "origin/HEAD");
    EXPECT_EQ(list.remote[0].last_commit_summary, std::nullopt);
    EXPECT_EQ(list.remote[0].last_commit_timestamp, std::nullopt);
    EXPECT_EQ(list.remote[1].last_commit_summary, "theirs 2");
}

// Tips in a pack are read from it, a loose one through the library: both as git describes them,
// a subject of two lines joined into one.
TEST_F(Branches, PackedAndLooseTipsAgreeWithForEachRef) {
    work_.git({"switch", "-q", "topic"});
    work_.commit_file("t.txt", "t\n", "packed tip\nwith its subject's second line\n\nand a body");
    work_.git({"switch", "-q", "main"});
    work_.git({"repack", "-adq"});
    work_.git({"switch", "-q", "local-only"});
    work_.commit_file("l.txt", "l\n", "loose tip");
    work_.git({"switch", "-q", "main"});

    const BranchList list = repo_branch_list(path());
    EXPECT_EQ(list, git_branch_view(work_));
    ASSERT_EQ(list.local.size(), 4u);
    EXPECT_EQ(list.local[3].name, "topic");
    EXPECT_EQ(list.local[3].last_commit_summary, "packed tip with its subject's second line");
    EXPECT_EQ(list.local[1].last_commit_summary, "loose tip");
}

TEST_F(Branches, DetachedUnbornAndUnreadableNames) {
    work_.git({"checkout", "-q", "--detach"});
    work_.git({"update-ref", std::string("refs/heads/bad-\xff-name"), "HEAD"});
    const BranchList list = repo_branch_list(path());
    std::vector<std::string> names;
    for (const auto& b : list.local) {
        EXPECT_FALSE(b.is_head) << b.name;
        names.push_back(b.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"local-only", "main", "orphaned", "topic"}));

    GitRepo empty(dir_.path() / "empty");
    EXPECT_EQ(repo_branch_list(empty.path().string()), BranchList{});
}

// The list reads the branches from the reference files and each upstream from the settings: in
// every arrangement it gives what git's for-each-ref gives, the arrangements it leaves to the
// library included. The status summary reads HEAD's upstream with the same reader: with HEAD as
// each arrangement leaves it, then on each branch in turn, it names what `git status` names.
TEST_F(Branches, ReadFromTheFilesAsGitReadsThem) {
    struct Case {
        const char* name;
        std::function<void(const GitRepo&)> change;
    };
    const std::vector<Case> cases = {
        {"as set up", [](const GitRepo&) {}},
        {"every reference packed, tags and peeled lines among them",
         [](const GitRepo& r) {
             r.git({"tag", "-a", "-m", "release", "v1"});
             r.git({"tag", "light"});
             r.git({"pack-refs", "--all"});
         }},
        {"packed, with a loose one over a packed one",
         [](const GitRepo& r) {
             r.git({"pack-refs", "--all"});
             r.git({"update-ref", "refs/remotes/origin/topic", "HEAD"});
         }},
        {"an upstream of this repository's own",
         [](const GitRepo& r) {
             r.git({"config", "branch.local-only.remote", "."});
             r.git({"config", "branch.local-only.merge", "refs/heads/topic"});
         }},
        {"an upstream that is a tag", [](const GitRepo& r) {
             r.git({"tag", "base", "HEAD~1"});
             r.git({"config", "branch.local-only.remote", "."});
             r.git({"config", "branch.local-only.merge", "refs/tags/base"});
         }},
        {"fetch refspecs exact, starred in the middle and negative",
         [](const GitRepo& r) {
             r.git({"config", "--replace-all", "remote.origin.fetch", "+refs/heads/main:refs/remotes/origin/main"});
             r.git({"config", "--add", "remote.origin.fetch", "refs/heads/t*c:refs/remotes/origin/t*c"});
         }},
        {"a negative refspec", [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "^refs/heads/x"}); }},
        {"a remote without a URL",
         [](const GitRepo& r) {
             r.git({"config", "branch.local-only.remote", "nowhere"});
             r.git({"config", "branch.local-only.merge", "refs/heads/main"});
             r.git({"config", "remote.nowhere.fetch", "+refs/heads/*:refs/remotes/origin/*"});
         }},
        {"a remote of a name the library judges",
         [](const GitRepo& r) {
             r.git({"config", "remote.a/b.url", "/nowhere"});
             r.git({"config", "remote.a/b.fetch", "+refs/heads/*:refs/remotes/origin/*"});
             r.git({"config", "branch.local-only.remote", "a/b"});
             r.git({"config", "branch.local-only.merge", "refs/heads/main"});
         }},
        {"a second remote mapping its branches elsewhere, beside origin's",
         [](const GitRepo& r) {
             r.git({"config", "remote.mirror.url", "/nowhere"});
             r.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/copies/*"});
             r.git({"update-ref", "refs/remotes/copies/main", "HEAD~1"});
             r.git({"config", "branch.local-only.remote", "mirror"});
             r.git({"config", "branch.local-only.merge", "refs/heads/main"});
         }},
        {"a branch of dotted name with an upstream",
         [](const GitRepo& r) { r.git({"branch", "-q", "--track", "fix.v2", "origin/topic"}); }},
        {"HEAD on a symbolic branch",
         [](const GitRepo& r) {
             r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/topic"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/alias"});
         }},
        {"HEAD on a remote-tracking branch", [](const GitRepo& r) { r.git({"symbolic-ref", "HEAD", "refs/remotes/origin/main"}); }},
        {"HEAD unborn", [](const GitRepo& r) { r.git({"symbolic-ref", "HEAD", "refs/heads/not-yet"}); }},
        {"HEAD detached", [](const GitRepo& r) { r.git({"checkout", "-q", "--detach"}); }},
        {"HEAD detached beside a branch named HEAD",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/heads/HEAD", "HEAD"});
             r.git({"checkout", "-q", "--detach"});
         }},
        {"HEAD on a branch named HEAD",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/heads/HEAD", "HEAD"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/HEAD"});
         }},
        {"loose and packed references of names git refuses",
         [](const GitRepo& r) {
             const std::string id = trimmed(r.git({"rev-parse", "HEAD"}));
             r.git({"pack-refs", "--all"});
             {
                 std::ofstream packed(r.path() / ".git/packed-refs", std::ios::app);
                 packed << id << " refs/heads/packed..bad\n" << id << " refs/remotes/origin/sp ace\n";
             }
             fs::create_directories(r.path() / ".git/refs/heads/dir");
             for (const char* bad : {"bad..name", "with space", "trail.", "a@{b", "ok~1", ".hidden", "dir/.x", "dir/y.lock",
                                     "q?", "st*r", "co:lon", "br[ack"})
                 std::ofstream(r.path() / ".git/refs/heads" / bad) << id << "\n";
             std::ofstream(r.path() / ".git/refs/heads/dir/fine") << id << "\n";
         }},
        {"an upstream of a name git refuses, its file there",
         [](const GitRepo& r) {
             const std::string id = trimmed(r.git({"rev-parse", "HEAD"}));
             std::ofstream(r.path() / ".git/refs/remotes/origin/bad..name") << id << "\n";
             r.git({"config", "branch.local-only.remote", "origin"});
             r.git({"config", "branch.local-only.merge", "refs/heads/bad..name"});
         }},
        {"two merge settings: the first counts",
         [](const GitRepo& r) { r.git({"config", "--add", "branch.topic.merge", "refs/heads/main"}); }},
        {"a negative refspec naming the merge ref",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "^refs/heads/top*"}); }},
        {"a fetch refspec without a destination",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "refs/heads/main"}); }},
        {"an upstream of this repository's own named short",
         [](const GitRepo& r) {
             r.git({"config", "branch.local-only.remote", "."});
             r.git({"config", "branch.local-only.merge", "topic"});
             r.git({"config", "branch.orphaned.remote", "."});
             r.git({"config", "branch.orphaned.merge", "origin"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir{"qm-branches-files"};
        fs::copy(work_path(), dir.path() / "work", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const GitRepo copy(dir.path() / "work");
        c.change(copy);
        const std::string at = copy.path().string();
        EXPECT_EQ(repo_branch_list(at), git_branch_view(copy));
        EXPECT_EQ(summary_upstream(at), git_status_upstream(copy)) << "HEAD as the case leaves it";
        for (const std::string& line : split(copy.git({"for-each-ref", "--format=%(refname)%1f%(symref)", "refs/heads"}), '\n')) {
            const std::vector<std::string> fields = split(line, '\x1f');
            if (fields.empty() || (fields.size() > 1 && !fields[1].empty())) continue;  // a symbolic branch
            copy.git({"symbolic-ref", "HEAD", fields[0]});
            EXPECT_EQ(summary_upstream(at), git_status_upstream(copy)) << "HEAD on " << fields[0];
        }
    }
}

// One list counts every branch against its upstream over one shared reading of the history:
// branches spread over a history of merges, each ahead, behind, both or even, in an order that
// has later pairs start among commits earlier pairs read, count as git counts them.
TEST_F(Branches, ManyBranchesCountAheadAndBehindAsGitDoes) {
    std::vector<std::string> line;
    for (int i = 0; i < 12; ++i) {
        if (i % 3 == 2) {
            work_.git({"switch", "-q", "-c", "side" + std::to_string(i), "HEAD~1"});
            work_.commit_file("side" + std::to_string(i) + ".txt", "s\n", "side " + std::to_string(i));
            work_.git({"switch", "-q", "main"});
            work_.git({"merge", "-q", "--no-ff", "-m", "merge " + std::to_string(i), "side" + std::to_string(i)});
        } else {
            work_.commit_file("line.txt", std::to_string(i) + "\n", "line " + std::to_string(i));
        }
        line.push_back(trimmed(work_.git({"rev-parse", "HEAD"})));
    }
    // A side of its own for the pairs that have gone both ways.
    work_.git({"switch", "-q", "-c", "apart", line[4]});
    work_.commit_file("apart.txt", "a\n", "apart");
    const std::string apart = trimmed(work_.git({"rev-parse", "HEAD"}));
    work_.git({"switch", "-q", "main"});
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {line[11], line[0]}, {line[1], line[10]}, {line[7], line[7]}, {line[5], line[2]},
        {apart, line[9]},    {line[3], apart},    {line[8], line[6]}, {line[0], line[11]},
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string name = "pair" + std::to_string(i);
        work_.git({"update-ref", "refs/heads/" + name, pairs[i].first});
        work_.git({"update-ref", "refs/remotes/origin/" + name, pairs[i].second});
        work_.git({"config", "branch." + name + ".remote", "origin"});
        work_.git({"config", "branch." + name + ".merge", "refs/heads/" + name});
    }
    const BranchList list = repo_branch_list(path());
    EXPECT_EQ(list, git_branch_view(work_));
    EXPECT_EQ(list, repo_branch_list_through_library(path()));
    const auto counted = std::count_if(list.local.begin(), list.local.end(),
                                       [](const BranchInfo& b) { return b.ahead > 0 && b.behind > 0; });
    EXPECT_GE(counted, 2);  // the fixture has pairs that went both ways
}

TEST_F(Branches, BranchesForReposCarriesTheFailure) {
    const std::string nowhere = (dir_.path() / "nowhere").string() + "/";
    const RepoBranches missing = branches_for_repos(nowhere);
    EXPECT_EQ(missing.path, nowhere);
    EXPECT_EQ(missing.name, "nowhere");
    EXPECT_EQ(missing.error, "repo not found at " + nowhere);
    EXPECT_EQ(missing.branches, BranchList{});

    const RepoBranches found = branches_for_repos(path());
    EXPECT_EQ(found.name, "work");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.branches, repo_branch_list(path()));
}

TEST_F(Branches, RefMapAgreesWithForEachRef) {
    work_.git({"tag", "light"});
    work_.git({"tag", "-a", "-m", "annotated", "heavy", "HEAD~1"});
    // One commit carrying a branch, a tag and a remote-tracking branch named against their order.
    work_.git({"branch", "zeta", "origin/main"});
    work_.git({"tag", "alpha", "origin/main"});
    work_.write("a.txt", "stash me\n");
    work_.git({"stash", "push", "-q"});
    work_.git({"notes", "add", "-m", "note", "HEAD"});
    work_.git({"update-ref", "refs/remotes/other/HEAD", "HEAD"});  // direct, still left out

    const RefMap map = repo_ref_list(path());

    RefMap expected;
    const std::string head = rev(work_, "HEAD");
    expected[head].push_back({"HEAD", RefKind::head, true});
    for (const auto& line :
         split(work_.git({"for-each-ref", "--format=%(objectname) %(refname) %(symref)", "refs/heads", "refs/tags",
                          "refs/remotes"}),
               '\n')) {
        auto cols = split(line, ' ');
        if (cols.size() > 2 && !cols[2].empty()) continue;  // symbolic
        const std::string& ref = cols[1];
        RefInfo info;
        if (ref.starts_with("refs/heads/")) {
            info = {ref.substr(11), RefKind::branch, ref == "refs/heads/main"};
        } else if (ref.starts_with("refs/tags/")) {
            info = {ref.substr(10), RefKind::tag, false};
        } else {
            if (ref.ends_with("/HEAD")) continue;
            info = {ref.substr(13), RefKind::remote, false};
        }
        expected[cols[0]].push_back(info);
    }
    for (auto& [oid, refs] : expected) {
        auto rank = [](RefKind k) { return k == RefKind::head ? 0 : k == RefKind::branch ? 1 : k == RefKind::tag ? 2 : 3; };
        std::stable_sort(refs.begin(), refs.end(), [&](const RefInfo& a, const RefInfo& b) {
            return rank(a.kind) != rank(b.kind) ? rank(a.kind) < rank(b.kind) : a.name < b.name;
        });
    }
    EXPECT_EQ(map, expected);

    // The annotated tag is filed under its tag object, the lightweight one under the commit.
    EXPECT_TRUE(map.contains(rev(work_, "refs/tags/heavy")));
    EXPECT_EQ(map.at(head).at(1), (RefInfo{"main", RefKind::branch, true}));
    EXPECT_EQ(map.at(head).at(2), (RefInfo{"light", RefKind::tag, false}));
    const auto& upstream = map.at(rev(work_, "origin/main"));
    std::vector<std::pair<RefKind, std::string>> order;
    for (const auto& r : upstream) order.emplace_back(r.kind, r.name);
    EXPECT_EQ(order, (std::vector<std::pair<RefKind, std::string>>{
                         {RefKind::branch, "zeta"}, {RefKind::tag, "alpha"}, {RefKind::remote, "origin/main"}}));

    GitRepo empty(dir_.path() / "empty");
    EXPECT_TRUE(repo_ref_list(empty.path().string()).empty());
}

// Checkout: each case starts from the clone above with two more remotes.
class Checkout : public Branches {
protected:
    void SetUp() override {
        Branches::SetUp();
        // "feature" on origin and on "fork"; "shared" on "fork" and "mirror" only; "solo" on "mirror" only.
        work_.git({"update-ref", "refs/remotes/origin/feature", "origin/main"});
        for (const char* remote : {"fork", "mirror"}) work_.git({"remote", "add", remote, "/nonexistent"});
        work_.git({"update-ref", "refs/remotes/fork/feature", "HEAD"});
        work_.git({"update-ref", "refs/remotes/fork/shared", "HEAD"});
        work_.git({"update-ref", "refs/remotes/mirror/shared", "HEAD"});
        work_.git({"update-ref", "refs/remotes/mirror/solo", "HEAD~1"});
    }
    std::string head_branch() const { return trimmed(work_.git({"symbolic-ref", "--short", "HEAD"})); }
    std::string upstream_of(const std::string& branch) const {
        return trimmed(work_.git_result({"rev-parse", "--abbrev-ref", branch + "@{upstream}"}).out);
    }
};

TEST_F(Checkout, ExistingAndRemoteBranches) {
    const struct {
        std::string asked;
        CheckoutResult result;
        std::string tip;  // what the new local branch points at
    } cases[] = {
        {"topic", {"topic", std::nullopt, std::nullopt}, "origin/topic"},
        {"origin/feature", {"feature", "origin/feature", std::nullopt}, "origin/feature"},
        {"mirror/solo", {"solo", "mirror/solo", std::nullopt}, "mirror/solo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(checkout_branch(path(), c.asked, false), c.result);
        EXPECT_EQ(head_branch(), c.result.branch);
        EXPECT_EQ(rev(work_, "HEAD"), rev(work_, c.tip));
        if (c.result.tracking) {
            EXPECT_EQ(upstream_of(c.result.branch), *c.result.tracking);
        }
        EXPECT_EQ(trimmed(work_.git({"status", "--porcelain"})), "");
    }
    // The local branch exists now: it is switched to as it is, its upstream untouched.
    work_.git({"checkout", "-q", "main"});
    work_.git({"branch", "--unset-upstream", "feature"});
    EXPECT_EQ(checkout_branch(path(), "origin/feature", false), (CheckoutResult{"feature", std::nullopt, std::nullopt}));
    EXPECT_EQ(upstream_of("feature"), "");
}

TEST_F(Checkout, BranchesMadeAreLoggedAsGitsOwnCommandsLogThem) {
    // The new branch's reflog names where it started as git's command names it (a user reading
    // `git reflog` sees "Created from HEAD", not a commit id), and its entries and HEAD's name the
    // committer git names, on an identical copy: the settings' user, one the environment names
    // over them, and, with none set anywhere, the account git falls back on (the library signed
    // those "unknown <unknown>", and ignored the environment).
    const struct {
        const char* name;
        bool detached;
        std::function<void(const std::string&)> ours;
        std::vector<std::string> git;
        const char* made;
    } cases[] = {
        {"a branch made at HEAD", false, [](const std::string& p) { create_branch_at_head_body(p, "made"); },
         {"branch", "made"}, "made"},
        {"one made at a detached HEAD", true, [](const std::string& p) { create_branch_at_head_body(p, "made"); },
         {"branch", "made"}, "made"},
        {"a switch making its branch", false, [](const std::string& p) { checkout_branch(p, "made", true); },
         {"switch", "-q", "-c", "made"}, "made"},
        {"a switch making it from origin's", false, [](const std::string& p) { checkout_branch(p, "feature", false); },
         {"-c", "checkout.defaultRemote=origin", "switch", "-q", "feature"}, "feature"},
        {"from the only remote holding it", true, [](const std::string& p) { checkout_branch(p, "solo", false); },
         {"switch", "-q", "solo"}, "solo"},
    };
    // Beside a reference-transaction hook too, which reads the same lines in the same runs.
    enum class Who { settings, environment, nobody };
    for (const bool hooked : {false, true})
    for (const Who who : {Who::settings, Who::environment, Who::nobody})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (who == Who::settings ? "" : who == Who::environment ? ", by the environment's committer" : ", no identity set") + (hooked ? ", beside a hook" : ""));
        TempDir copies("qm-branch-log");
        test::copy_tree(work_path(), copies.path() / "ours");
        test::copy_tree(work_path(), copies.path() / "git");
        GitRepo ours(copies.path() / "ours", GitRepo::Existing{});
        GitRepo theirs(copies.path() / "git", GitRepo::Existing{});
        for (GitRepo* r : {&ours, &theirs}) {
            if (c.detached) r->git({"checkout", "-q", "--detach"});
            if (hooked) {
                const fs::path hook = r->path() / ".git/hooks/reference-transaction";
                test::write_file(hook, "#!/bin/sh\n{ echo \"$*\"; cat; } >> .git/ran\n");
                fs::permissions(hook, fs::perms::owner_all);
            }
            if (who == Who::nobody)
                for (const char* key : {"user.name", "user.email"}) r->git({"config", "--unset", key});
        }
        const fs::path no_settings = copies.path() / "empty-config";
        test::write_file(no_settings, "");
        const bool env = who == Who::environment, none = who == Who::nobody;
        test::ScopedVar name{"GIT_COMMITTER_NAME", env ? std::optional<std::string>("From Env") : std::nullopt},
            email{"GIT_COMMITTER_EMAIL", env ? std::optional<std::string>("env@example.com") : std::nullopt},
            address{"EMAIL", std::nullopt},
            global{"GIT_CONFIG_GLOBAL", none ? std::optional<std::string>(no_settings.string()) : std::nullopt},
            system{"GIT_CONFIG_NOSYSTEM", none ? std::optional<std::string>("1") : std::nullopt};
        c.ours(ours.path().string());
        theirs.git(c.git);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"reflog", "--format=%H %gs <%gn> <%ge>", std::string("refs/heads/") + c.made, "--"},
              {"reflog", "--format=%H %gs <%gn> <%ge>", "HEAD", "--"},
              {"for-each-ref", "--format=%(refname) %(objectname) %(upstream)", "refs/heads"}})
            EXPECT_EQ(ours.git(args), theirs.git(args));
        if (hooked) EXPECT_EQ(test::read_file(ours.path() / ".git/ran"), test::read_file(theirs.path() / ".git/ran"));
    }
}

// Makes the work tree's HEAD `text` ("ref: FOO"), or, where that is empty, a link to FOO; FOO a
// file of the Git folder holding HEAD's commit where `standing`.
std::function<void(const fs::path&)> head_outside_refs(std::string text, bool standing) {
    return [text, standing](const fs::path& work) {
        const std::string commit = trimmed(test::run_command({"git", "rev-parse", "HEAD"}, work).out);
        if (standing) test::write_file(work / ".git/FOO", commit + "\n");
        fs::remove(work / ".git/HEAD");
        if (text.empty()) fs::create_symlink("FOO", work / ".git/HEAD");
        else test::write_file(work / ".git/HEAD", text);
    };
}

// Writes files of the Git folder as they stand ("HEAD" = "ref: refs/x/a..b"), names git's own
// commands refuse to write; "id" stands for HEAD's commit.
std::function<void(const fs::path&)> git_files(std::vector<std::pair<std::string, std::string>> files) {
    return [files](const fs::path& work) {
        const std::string commit = trimmed(test::run_command({"git", "rev-parse", "HEAD"}, work).out);
        for (const auto& [name, text] : files) {
            fs::create_directories((work / ".git" / name).parent_path());
            test::write_file(work / ".git" / name, (text == "id" ? commit : text) + "\n");
        }
    };
}

// A branch made at HEAD, by itself or for a switch, follows what branch.autoSetupMerge has git's
// `branch` give it (the library's maker gave it none): `always` the branch checked out, `inherit`
// that branch's upstream, with rebase as branch.autoSetupRebase asks, the settings file written
// as git writes it, byte for byte, and beside a reference-transaction hook the hook reads the
// same lines. Shapes git may read otherwise are git's `branch`'s own. Where git's command fails
// once it has made the branch, leaving it behind, the program refuses in its words before
// anything is written. Each shape is made on copies of `work`, by itself or (`hooked`) beside a
// reference-transaction hook; the two halves are tests of their own, each long enough alone.
void follow_auto_setup_merge(const fs::path& work, bool hooked) {
    // Where git's command makes the branch and then fails: by either command, or by the switch
    // alone (git's `branch` refuses a HEAD leading to no branch first).
    enum class Left { none, by_both, by_switch };
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> setup;  // git commands on both copies
        std::function<void(const fs::path&)> files = nullptr;  // then files written in the work tree
        bool by_git = false;  // a shape git's `branch` makes
        Left left = Left::none;
    } shapes[] = {
        {"always", {{"config", "branch.autoSetupMerge", "always"}}},
        {"always, rebasing local ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "local"}}},
        {"always, rebasing remote ones", {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "remote"}}},
        {"always, HEAD detached", {{"config", "branch.autoSetupMerge", "always"}, {"checkout", "-q", "--detach"}}},
        {"always, over a section a branch of that name left",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.made.remote", "stale"},
          {"config", "--add", "branch.made.merge", "refs/heads/gone"},
          {"config", "--add", "branch.made.merge", "refs/heads/gone2"}}},
        {"always, a remote fetching into local branches",
         {{"config", "branch.autoSetupMerge", "always"},
          {"config", "--add", "remote.mirror.fetch", "+refs/heads/*:refs/heads/*"}}},
        // The one remote whose fetch lines map onto the branch is its upstream; one mapping
        // elsewhere, or named in the Git folder's `remotes` or `branches` alone, is none.
        {"always, a remote fetching into refs/mirror/",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "remote.m.fetch", "refs/heads/*:refs/mirror/*"}}},
        {"always, a remote mapping another branch onto it, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "remote"},
          {"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}, {"config", "remote.m.push", "refs/heads/*"}}},
        {"always, a remote mapping onto it by a line a negative one leaves out, rebasing local ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "local"},
          {"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}, {"config", "--add", "remote.m.fetch", "^refs/heads/x/m*"},
          {"config", "remote.n.fetch", "refs/heads/q:refs/heads/main"}, {"config", "--add", "remote.n.fetch", "^refs/heads/q"}}},
        {"always, a remote mapping a short name onto it, pushing a bare colon",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "remote.m.fetch", "up:refs/heads/main"},
          {"config", "remote.m.push", ":"}}},
        {"always, remotes named in the Git folder's remotes and branches mapping onto it",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "remote.leg.tagOpt", "--no-tags"}},
         [](const fs::path& work) {
             fs::create_directories(work / ".git/remotes");
             fs::create_directories(work / ".git/branches");
             test::write_file(work / ".git/remotes/leg", "URL: ../nowhere\nPull: refs/heads/up:refs/heads/main\n");
             test::write_file(work / ".git/branches/br", "../nowhere#main\n");
         }},
        {"always, [remote \"\"] mapping onto it",
         {{"config", "branch.autoSetupMerge", "always"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") +
                                                       "[remote \"\"]\n\tfetch = +refs/heads/x/*:refs/heads/*\n");
         }},
        // git refuses these once it has made the branch.
        {"always, two remotes mapping onto it",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"},
          {"config", "remote.n.fetch", "refs/heads/y:refs/heads/main"}},
         nullptr,
         false,
         Left::by_both},
        {"simple, two remotes mapping onto it, the advice off",
         {{"config", "branch.autoSetupMerge", "simple"}, {"config", "advice.ambiguousFetchRefspec", "false"},
          {"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}, {"config", "remote.n.fetch", "refs/heads/*:refs/heads/*"}},
         nullptr,
         false,
         Left::by_both},
        {"two remotes mapping onto it",
         {{"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}, {"config", "remote.n.fetch", "refs/heads/*:refs/heads/*"}},
         nullptr,
         false,
         Left::by_both},
        {"always, two remotes mapping onto it, the advice a number",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "advice.ambiguousFetchRefspec", "2"},
          {"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}, {"config", "remote.n.fetch", "refs/heads/*:refs/heads/*"}},
         nullptr,
         false,
         Left::by_both},
        // An advice.ambiguousFetchRefspec of no boolean git dies on as it starts, writing nothing.
        {"two remotes mapping onto it, the advice no boolean",
         {{"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}, {"config", "remote.n.fetch", "refs/heads/*:refs/heads/*"},
          {"config", "advice.ambiguousFetchRefspec", "maybe"}}},
        {"simple, HEAD detached, the advice no boolean",
         {{"config", "branch.autoSetupMerge", "simple"}, {"checkout", "-q", "--detach"},
          {"config", "advice.ambiguousFetchRefspec", "maybe"}}},
        {"always, HEAD a symbolic ref to a remote-tracking branch two remotes fetch into",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "remote.m.fetch", "+refs/heads/*:refs/remotes/origin/*"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}},
         nullptr,
         false,
         Left::by_switch},
        {"always, a fetch line git cannot read",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "remote.m.fetch", "refs/heads/*:refs/x"}},
         nullptr,
         false,
         Left::by_both},
        // Unless branch.autoSetupMerge is off where HEAD leads to a branch, git reads the remotes'
        // settings, and dies on a key with no value or a boolean that is none there: where HEAD
        // leads to a branch once it has made it, else before writing anything.
        {"another branch's merge with no value",
         {},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch \"other\"]\n\tmerge\n");
         },
         false,
         Left::by_both},
        {"simple, a url's insteadOf with no value",
         {{"config", "branch.autoSetupMerge", "simple"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[url \"o\"]\n\tinsteadOf\n");
         },
         false,
         Left::by_both},
        {"off, HEAD detached, a remote's prune no boolean",
         {{"config", "branch.autoSetupMerge", "false"}, {"config", "remote.o.prune", "maybe"}, {"checkout", "-q", "--detach"}}},
        {"off, HEAD a symbolic ref to a tag, another branch's remote with no value",
         {{"config", "branch.autoSetupMerge", "false"}, {"tag", "t"}, {"symbolic-ref", "HEAD", "refs/tags/t"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch \"other\"]\n\tremote\n");
         }},
        {"off, a remote's prune no boolean", {{"config", "branch.autoSetupMerge", "false"}, {"config", "remote.o.prune", "maybe"}}},
        // git dies on a branch.autoSetupMerge or branch.autoSetupRebase it does not know as it
        // starts, before writing anything, one a later value overrides too.
        {"off, a branch.autoSetupRebase git does not know",
         {{"config", "branch.autoSetupMerge", "false"}, {"config", "branch.autoSetupRebase", "sometimes"}}},
        {"a branch.autoSetupMerge git cannot read, overridden by off",
         {{"config", "branch.autoSetupMerge", "sometimes"}, {"config", "--add", "branch.autoSetupMerge", "false"}}},
        {"HEAD detached, a branch.autoSetupMerge spelled in capitals",
         {{"checkout", "-q", "--detach"}, {"config", "branch.autoSetupMerge", "Always"}}},
        {"HEAD through three branches that are symbolic refs, a branch.autoSetupRebase with no value",
         {{"symbolic-ref", "refs/heads/a1", "refs/heads/main"}, {"symbolic-ref", "refs/heads/a2", "refs/heads/a1"},
          {"symbolic-ref", "refs/heads/a3", "refs/heads/a2"}, {"symbolic-ref", "HEAD", "refs/heads/a3"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch]\n\tautosetuprebase\n");
         }},
        {"off, HEAD a symbolic ref to a tag, a branch.autoSetupRebase overridden by one git knows",
         {{"tag", "t"}, {"symbolic-ref", "HEAD", "refs/tags/t"}, {"config", "branch.autoSetupMerge", "off"},
          {"config", "branch.autoSetupRebase", "Never"}, {"config", "--add", "branch.autoSetupRebase", "never"}}},
        // On (unset), the one remote whose fetch lines map onto the start is its upstream.
        {"a remote fetching into local branches, rebasing remote ones",
         {{"config", "branch.autoSetupRebase", "remote"}, {"config", "--add", "remote.mirror.fetch", "+refs/heads/*:refs/heads/*"}}},
        {"on, HEAD a symbolic ref to a remote-tracking branch",
         {{"config", "branch.autoSetupMerge", "true"}, {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        {"inherit", {{"config", "branch.autoSetupMerge", "inherit"}}},
        {"inherit, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.autoSetupRebase", "remote"}}},
        {"inherit, rebasing local ones",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.autoSetupRebase", "local"}}},
        {"inherit, rebasing all", {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.autoSetupRebase", "always"}}},
        {"inherit, two merges", {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "--add", "branch.main.merge", "refs/heads/topic"}}},
        // Values copied as they stand: empty, or read as an option but past the key ("--add").
        {"inherit, a remote and merges empty or starting with a dash",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.main.remote", ""},
          {"config", "--add", "branch.main.merge", ""}, {"config", "--add", "branch.main.merge", "-x"},
          {"config", "--add", "branch.main.merge", "--add"}}},
        {"inherit, a remote starting with a dash and an empty merge, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.autoSetupRebase", "remote"},
          {"config", "branch.main.remote", "-x"}, {"config", "branch.main.merge", ""}}},
        {"inherit, remote \".\" and a merge starting with a dash",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.main.remote", "."},
          {"config", "branch.main.merge", "-x"}}},
        // git dies on a key with no value once it has made the branch.
        {"inherit, a merge with no value",
         {{"config", "branch.autoSetupMerge", "inherit"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch \"main\"]\n\tmerge\n");
         },
         false,
         Left::by_both},
        {"inherit, HEAD detached, its remote with no value",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"checkout", "-q", "--detach"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch \"main\"]\n\tremote\n");
         }},
        {"always, a remote named with a leading dash mapping onto it",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "remote"},
          {"config", "remote.-m.fetch", "+refs/heads/x/*:refs/heads/*"}}},
        // HEAD a symbolic ref to a branch through others: the branch they lead to is followed,
        // not the one HEAD names (whose own upstream inherit does not read).
        {"always, HEAD through a branch that is a symbolic ref, rebasing local ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "local"},
          {"symbolic-ref", "refs/heads/alias", "refs/heads/main"}, {"symbolic-ref", "HEAD", "refs/heads/alias"}}},
        {"inherit, HEAD through two branches that are symbolic refs",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "refs/heads/alias", "refs/heads/main"},
          {"symbolic-ref", "refs/heads/alias2", "refs/heads/alias"}, {"config", "branch.alias2.remote", "fork"},
          {"config", "branch.alias2.merge", "refs/heads/elsewhere"}, {"symbolic-ref", "HEAD", "refs/heads/alias2"}}},
        {"always, HEAD through three branches that are symbolic refs",
         {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "refs/heads/a1", "refs/heads/main"},
          {"symbolic-ref", "refs/heads/a2", "refs/heads/a1"}, {"symbolic-ref", "refs/heads/a3", "refs/heads/a2"},
          {"symbolic-ref", "HEAD", "refs/heads/a3"}}},
        {"inherit, HEAD through three branches that are symbolic refs, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.autoSetupRebase", "remote"},
          {"symbolic-ref", "refs/heads/a1", "refs/heads/main"}, {"symbolic-ref", "refs/heads/a2", "refs/heads/a1"},
          {"symbolic-ref", "refs/heads/a3", "refs/heads/a2"}, {"symbolic-ref", "HEAD", "refs/heads/a3"}}},
        // Five symbolic refs are more than git follows: it refuses HEAD before writing anything.
        {"off, HEAD through four branches that are symbolic refs",
         {{"config", "branch.autoSetupMerge", "false"}, {"symbolic-ref", "refs/heads/a1", "refs/heads/main"},
          {"symbolic-ref", "refs/heads/a2", "refs/heads/a1"}, {"symbolic-ref", "refs/heads/a3", "refs/heads/a2"},
          {"symbolic-ref", "refs/heads/a4", "refs/heads/a3"}, {"symbolic-ref", "HEAD", "refs/heads/a4"}}},
        {"always, HEAD through four branches that are symbolic refs",
         {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "refs/heads/a1", "refs/heads/main"},
          {"symbolic-ref", "refs/heads/a2", "refs/heads/a1"}, {"symbolic-ref", "refs/heads/a3", "refs/heads/a2"},
          {"symbolic-ref", "refs/heads/a4", "refs/heads/a3"}, {"symbolic-ref", "HEAD", "refs/heads/a4"}}},
        // HEAD leading to a tag or a remote-tracking branch: git's `branch` refuses it as no
        // branch, and the branch git's `switch -c` makes there follows what a remote's fetch lines
        // map onto it (inherit that of a branch of its full name's settings), else nothing.
        {"inherit, HEAD through a branch that is a symbolic ref to a tag",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"tag", "t"}, {"symbolic-ref", "refs/heads/via", "refs/tags/t"},
          {"symbolic-ref", "HEAD", "refs/heads/via"}}},
        {"always, HEAD a symbolic ref to a tag, rebasing all",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "always"}, {"tag", "t"},
          {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"always, HEAD a symbolic ref to a tag a remote fetches into",
         {{"config", "branch.autoSetupMerge", "always"}, {"tag", "t"}, {"config", "--add", "remote.mirror.fetch", "+refs/tags/*:refs/tags/*"},
          {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"always, HEAD a symbolic ref to a remote-tracking branch, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "remote"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        // A negative line leaves out what a line with a wildcard maps onto it, not what one
        // without a wildcard does; another remote's none of it.
        {"always, HEAD a symbolic ref to a remote-tracking branch its remote's negative line leaves out",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "--add", "remote.origin.fetch", "^refs/heads/main"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        {"on, HEAD a symbolic ref to a remote-tracking branch beside another remote's negative line, rebasing remote ones",
         {{"config", "branch.autoSetupRebase", "remote"}, {"config", "remote.m.fetch", "+refs/heads/*:refs/mirror/*"},
          {"config", "--add", "remote.m.fetch", "^refs/heads/main"}, {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        {"inherit, HEAD a symbolic ref to a remote-tracking branch its remote's negative pattern leaves out",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "--add", "remote.origin.fetch", "^refs/heads/ma*"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        {"inherit, HEAD a symbolic ref to a remote-tracking branch beside another remote's negative line",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "remote.m.fetch", "^refs/heads/main"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        {"always, HEAD a symbolic ref to a tag a remote fetches into but for a negative line",
         {{"config", "branch.autoSetupMerge", "always"}, {"tag", "t"},
          {"config", "--add", "remote.mirror.fetch", "+refs/tags/*:refs/tags/*"},
          {"config", "--add", "remote.mirror.fetch", "^refs/tags/t"}, {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"always, HEAD a symbolic ref to a remote-tracking branch a line without a wildcard maps onto, its source "
         "negative",
         {{"config", "branch.autoSetupMerge", "always"}, {"update-ref", "refs/remotes/side/tip", "HEAD"},
          {"config", "remote.m.fetch", "refs/heads/q:refs/remotes/side/tip"}, {"config", "--add", "remote.m.fetch", "^refs/heads/q"},
          {"symbolic-ref", "HEAD", "refs/remotes/side/tip"}}},
        {"simple, HEAD a symbolic ref to a remote-tracking branch a remote maps a branch of its name onto, beside a "
         "negative line",
         {{"config", "branch.autoSetupMerge", "simple"}, {"update-ref", "refs/remotes/side/tip", "HEAD"},
          {"config", "remote.m.fetch", "+refs/heads/made:refs/remotes/side/tip"}, {"config", "--add", "remote.m.fetch", "^refs/heads/x*"},
          {"symbolic-ref", "HEAD", "refs/remotes/side/tip"}}},
        {"inherit, HEAD a symbolic ref to a remote-tracking branch",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        {"inherit, HEAD a symbolic ref to a remote-tracking branch a branch of its full name's settings name",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "branch.refs/remotes/origin/main.remote", "fork"},
          {"config", "branch.refs/remotes/origin/main.merge", "refs/heads/x"}, {"symbolic-ref", "HEAD", "refs/remotes/origin/main"}}},
        // HEAD through a symbolic ref that is no branch: git follows the ref the chain ends at,
        // a branch as that branch (git's `branch` too), anything else as a switch's start.
        {"always, HEAD a symbolic ref to a tag that is a symbolic ref to the branch, rebasing local ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "local"},
          {"symbolic-ref", "refs/tags/t", "refs/heads/main"}, {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"inherit, HEAD a symbolic ref to a tag that is a symbolic ref to the branch",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "refs/tags/t", "refs/heads/main"},
          {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"simple, HEAD a symbolic ref to a tag that is a symbolic ref to the branch",
         {{"config", "branch.autoSetupMerge", "simple"}, {"symbolic-ref", "refs/tags/t", "refs/heads/main"},
          {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"HEAD a symbolic ref to a remote's HEAD",
         {{"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"}}},
        {"always, HEAD a symbolic ref to a remote's HEAD, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "branch.autoSetupRebase", "remote"},
          {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"}}},
        {"inherit, HEAD a symbolic ref to a remote's HEAD",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"}}},
        {"simple, HEAD a symbolic ref to a remote's HEAD",
         {{"config", "branch.autoSetupMerge", "simple"}, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"}}},
        {"always, HEAD through a tag that is a symbolic ref to a remote-tracking branch a remote's line leaves out",
         {{"config", "branch.autoSetupMerge", "always"}, {"config", "--add", "remote.origin.fetch", "^refs/heads/main"},
          {"symbolic-ref", "refs/tags/t", "refs/remotes/origin/main"}, {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"HEAD through a remote's HEAD, a branch and a tag that are symbolic refs",
         {{"symbolic-ref", "refs/tags/a1", "refs/heads/main"}, {"symbolic-ref", "refs/heads/a2", "refs/tags/a1"},
          {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/heads/a2"}, {"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"}}},
        // Five symbolic refs, not all branches, are more than git follows too.
        {"always, HEAD through four symbolic refs not all branches",
         {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "refs/tags/a1", "refs/heads/main"},
          {"symbolic-ref", "refs/heads/a2", "refs/tags/a1"}, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/heads/a2"},
          {"symbolic-ref", "refs/x/a4", "refs/remotes/origin/HEAD"}, {"symbolic-ref", "HEAD", "refs/x/a4"}}},
        {"always, HEAD a symbolic ref to a ref outside heads, tags and remotes",
         {{"config", "branch.autoSetupMerge", "always"}, {"update-ref", "refs/x/y", "HEAD"}, {"symbolic-ref", "HEAD", "refs/x/y"}}},
        {"inherit from a branch following none", {{"config", "branch.autoSetupMerge", "inherit"}, {"checkout", "-q", "local-only"}}},
        {"inherit from a branch with a remote and no merge",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"config", "--unset", "branch.main.merge"}}},
        {"simple", {{"config", "branch.autoSetupMerge", "simple"}}},
        // `simple` follows the one remote mapping onto the start only for a branch of the name it maps from.
        {"simple, a remote mapping a branch of its name onto it, rebasing remote ones",
         {{"config", "branch.autoSetupMerge", "simple"}, {"config", "branch.autoSetupRebase", "remote"},
          {"config", "remote.m.fetch", "+refs/heads/made:refs/heads/main"}}},
        {"simple, a remote mapping another branch onto it",
         {{"config", "branch.autoSetupMerge", "simple"}, {"config", "remote.m.fetch", "+refs/heads/x/*:refs/heads/*"}}},
        {"simple, HEAD a symbolic ref to a remote-tracking branch a remote maps a branch of its name onto",
         {{"config", "branch.autoSetupMerge", "simple"}, {"update-ref", "refs/remotes/side/tip", "HEAD"},
          {"config", "remote.m.fetch", "+refs/heads/made:refs/remotes/side/tip"},
          {"symbolic-ref", "HEAD", "refs/remotes/side/tip"}}},
        {"a setting git cannot read", {{"config", "branch.autoSetupMerge", "sometimes"}}},
        // A key alone git reads as on.
        {"a branch.autoSetupMerge key alone",
         {},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch]\n\tautosetupmerge\n");
         }},
        // HEAD naming a name outside refs/ (standing or not, by a link too): git finds no
        // repository there and dies as it starts, whatever the settings, writing nothing.
        {"HEAD a symbolic ref to a name outside refs/ standing", {}, head_outside_refs("ref: FOO\n", true)},
        {"off, HEAD a symbolic ref to a name outside refs/ standing", {{"config", "branch.autoSetupMerge", "false"}},
         head_outside_refs("ref: FOO\n", true)},
        {"inherit, HEAD a symbolic ref to a name outside refs/ standing", {{"config", "branch.autoSetupMerge", "inherit"}},
         head_outside_refs("ref: FOO\n", true)},
        {"always, HEAD a symbolic ref to a name outside refs/ not standing", {{"config", "branch.autoSetupMerge", "always"}},
         head_outside_refs("ref: FOO\n", false)},
        {"simple, HEAD a link to a name outside refs/ standing", {{"config", "branch.autoSetupMerge", "simple"}},
         head_outside_refs("", true)},
        {"off, HEAD a link to a name outside refs/ standing", {{"config", "branch.autoSetupMerge", "false"}},
         head_outside_refs("", true)},
        // HEAD leading, itself or through a symbolic ref, to a name no ref may have, a ref's file
        // standing there or not: git reads no ref in HEAD, its `branch` refusing it as it starts,
        // whatever the settings, its `switch -c` once the name passes, before writing anything.
        {"off, HEAD a symbolic ref to a name no ref may have", {{"config", "branch.autoSetupMerge", "false"}},
         git_files({{"HEAD", "ref: refs/x/a..b"}})},
        {"off, HEAD a symbolic ref to a name no ref may have, a ref standing there", {{"config", "branch.autoSetupMerge", "false"}},
         git_files({{"refs/x/a..b", "id"}, {"HEAD", "ref: refs/x/a..b"}})},
        {"HEAD a symbolic ref to a branch no branch may be, a ref standing there", {},
         git_files({{"refs/heads/a..b", "id"}, {"HEAD", "ref: refs/heads/a..b"}})},
        {"always, HEAD a symbolic ref to a name of a part starting with a dot", {{"config", "branch.autoSetupMerge", "always"}},
         git_files({{"HEAD", "ref: refs/x/.hidden"}})},
        {"off, HEAD through a branch that is a symbolic ref to a branch no branch may be",
         {{"config", "branch.autoSetupMerge", "false"}},
         git_files({{"refs/heads/alias", "ref: refs/heads/x@{y"}, {"HEAD", "ref: refs/heads/alias"}})},
        {"off, HEAD through a branch that is a symbolic ref to a name outside refs/ no ref may have",
         {{"config", "branch.autoSetupMerge", "false"}},
         git_files({{"refs/heads/alias", "ref: foo..bar"}, {"HEAD", "ref: refs/heads/alias"}})},
        {"off, HEAD a symbolic ref to no ref outside heads",
         {{"config", "branch.autoSetupMerge", "false"}, {"symbolic-ref", "HEAD", "refs/x/none"}}},
        {"off, HEAD a branch no ref stands at", {{"config", "branch.autoSetupMerge", "false"}, {"symbolic-ref", "HEAD", "refs/heads/gone"}}},
        {"off, HEAD detached", {{"config", "branch.autoSetupMerge", "false"}, {"checkout", "-q", "--detach"}}},
        // HEAD leading to a branch no ref stands at: git's `branch` reads its name as its start and
        // finds no object of it, before it reads the remotes; git's `switch -c` makes HEAD name the
        // new branch, yet to be born.
        {"HEAD a branch no ref stands at", {{"symbolic-ref", "HEAD", "refs/heads/gone"}}},
        {"always, HEAD through a branch that is a symbolic ref to one no ref stands at",
         {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "refs/heads/alias", "refs/heads/gone"},
          {"symbolic-ref", "HEAD", "refs/heads/alias"}}},
        {"inherit, HEAD a branch no ref stands at, another branch's merge with no value",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "HEAD", "refs/heads/gone"}},
         [](const fs::path& work) {
             test::write_file(work / ".git/config", test::read_file(work / ".git/config") + "[branch \"other\"]\n\tmerge\n");
         }},
        {"simple, HEAD a symbolic ref to no ref outside heads",
         {{"config", "branch.autoSetupMerge", "simple"}, {"symbolic-ref", "HEAD", "refs/x/none"}}},
        {"a setting git cannot read, HEAD with no commit", {{"symbolic-ref", "HEAD", "refs/heads/unborn"},
                                                            {"config", "branch.autoSetupMerge", "sometimes"}}},
    };
    // "@{-1}" is the branch "made" checked out and deleted since, which git's `branch` and
    // `switch -c` make anew (and the switch switches to).
    const std::vector<std::vector<std::string>> made_before{
        {"checkout", "-q", "-b", "made"}, {"checkout", "-q", "-"}, {"branch", "-q", "-D", "made"}};
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> setup;
        std::function<void(const std::string&)> ours;
        std::vector<std::string> git;
        bool switching = false;
    } ops[] = {
        {"made at HEAD", {}, [](const std::string& p) { create_branch_at_head_body(p, "made"); }, {"branch", "made"}},
        {"made by a switch", {}, [](const std::string& p) { checkout_branch(p, "made", true); }, {"switch", "-q", "-c", "made"},
         true},
        {"made at HEAD as '@{-1}'", made_before, [](const std::string& p) { create_branch_at_head_body(p, "@{-1}"); },
         {"branch", "@{-1}"}},
        {"made by a switch as '@{-1}'", made_before, [](const std::string& p) { checkout_branch(p, "@{-1}", true); },
         {"switch", "-q", "-c", "@{-1}"}, true},
    };
    for (const auto& shape : shapes)
    for (const auto& op : ops) {
        SCOPED_TRACE(std::string(shape.name) + ", " + op.name + (hooked ? ", beside a hook" : ""));
        TempDir copies("qm-branch-upstream");
        fs::create_directories(copies.path() / "ours");
        test::copy_tree(work, copies.path() / "ours/work");
        GitRepo ours(copies.path() / "ours/work", GitRepo::Existing{});
        for (const auto& args : op.setup) ours.git(args);
        for (const auto& args : shape.setup) ours.git(args);
        if (shape.files) shape.files(ours.path());
        if (hooked) test::logging_hook(ours, "hooks", "reference-transaction");
        test::copy_tree(copies.path() / "ours", copies.path() / "git");
        test::copy_tree(copies.path() / "ours", copies.path() / "before");
        GitRepo theirs(copies.path() / "git/work", GitRepo::Existing{});
        GitRepo before(copies.path() / "before/work", GitRepo::Existing{});
        const test::CommandResult git = theirs.git_result(op.git);
        // What git leaves behind though it fails the program does not write: it is as it was.
        const bool left = git.exit_code != 0 && theirs.git_result({"rev-parse", "-q", "--verify", "refs/heads/made"}).exit_code == 0;
        EXPECT_EQ(left, shape.left == Left::by_both || (shape.left == Left::by_switch && op.switching));
        const GitRepo& expected = left ? before : theirs;
        std::string refused;
        {
            test::MergeWatch watch("branch");
            try {
                op.ours(ours.path().string());
            } catch (const AppError& e) {
                refused = e.text();
            }
            // git's reading of its settings alone, asked for its words, makes no branch.
            std::string calls = watch.calls();
            if (calls == "branch --settings-read-before-options\n") calls.clear();
            EXPECT_EQ(!calls.empty(), shape.by_git) << calls;
        }
        EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(std::string(trimmed(git.err))).text());
        EXPECT_EQ(test::read_file(ours.path() / ".git/config"), test::read_file(expected.path() / ".git/config"));
        EXPECT_EQ(test::hooks_ran(ours.path()), test::hooks_ran(expected.path()));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"for-each-ref", "--format=%(refname) %(objectname) %(upstream)", "refs/heads"},
              {"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads"},
              {"reflog", "--format=%H %gs", "refs/heads/made", "--"}})
            EXPECT_EQ(ours.git_result(args).out, expected.git_result(args).out);
        // Read as files too: where git finds no repository there, its reading shows nothing of either.
        for (const char* file : {".git/refs/heads/made", ".git/logs/refs/heads/made"})
            EXPECT_EQ(fs::exists(ours.path() / file), fs::exists(expected.path() / file)) << file;
        // git's switch from a HEAD naming no commit has HEAD name refs/heads/@{-1}, no ref's name;
        // the writer's names the branch git reads that name as.
        const bool unnamed = test::read_file(expected.path() / ".git/HEAD") == "ref: refs/heads/@{-1}\n";
        EXPECT_EQ(ours.git_result({"symbolic-ref", "-q", "HEAD"}).out,
                  unnamed ? "refs/heads/made\n" : expected.git_result({"symbolic-ref", "-q", "HEAD"}).out);
    }
}

TEST_F(Checkout, BranchesMadeAtHeadFollowWhatBranchAutoSetupMergeGives) {
    follow_auto_setup_merge(work_path(), false);
}

TEST_F(Checkout, BranchesMadeAtHeadFollowWhatBranchAutoSetupMergeGivesBesideAHook) {
    follow_auto_setup_merge(work_path(), true);
}

// HEAD leading, through symbolic refs or not, to no ref standing outside refs/heads/: git's
// `branch` refuses it as no branch as it starts, whatever branch.autoSetupMerge gives, writing
// nothing and running no hook.
TEST_F(Checkout, ABranchMadeAtHeadLeadingToNoRefOutsideBranchesIsRefusedAsGitsBranchRefusesIt) {
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> setup;
        std::string foo = "";  // then the Git folder's FOO holding this, "id" HEAD's commit
        std::string head = "";  // then HEAD's file holding this
        std::string alias = "";  // then refs/heads/alias's file holding this
    } shapes[] = {
        {"HEAD a symbolic ref to no ref outside heads", {{"symbolic-ref", "HEAD", "refs/x/none"}}},
        // A symbolic ref to a name outside refs/ git reads as a ref of the Git folder's own.
        {"HEAD through a branch that is a symbolic ref to a name outside refs/ holding an id",
         {{"symbolic-ref", "refs/heads/alias", "FOO"}, {"symbolic-ref", "HEAD", "refs/heads/alias"}}, "id"},
        {"inherit, HEAD through a tag that is a symbolic ref to a name outside refs/ not there",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "refs/tags/t", "FOO"},
          {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        {"always, HEAD through two branches that are symbolic refs to a name outside refs/ holding an id and a line",
         {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "refs/heads/a1", "FOO"},
          {"symbolic-ref", "refs/heads/a2", "refs/heads/a1"}, {"symbolic-ref", "HEAD", "refs/heads/a2"}},
         "id\tmore\n"},
        {"always, HEAD a symbolic ref to no ref outside heads",
         {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "HEAD", "refs/x/none"}}},
        {"inherit, HEAD a symbolic ref to a remote's HEAD leading to no ref",
         {{"config", "branch.autoSetupMerge", "inherit"}, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/gone"},
          {"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"}}},
        {"simple, HEAD a symbolic ref to a tag leading to no ref",
         {{"config", "branch.autoSetupMerge", "simple"}, {"symbolic-ref", "refs/tags/t", "refs/tags/gone"},
          {"symbolic-ref", "HEAD", "refs/tags/t"}}},
        // A name no ref may have (git's own symbolic-ref refuses to write it), whatever the setting.
        {"false, HEAD naming a ref by a name no ref may have", {{"config", "branch.autoSetupMerge", "false"}}, "",
         "ref: refs/x/a..b\n"},
        {"false, HEAD through a branch naming a ref by a name no ref may have",
         {{"config", "branch.autoSetupMerge", "false"}, {"symbolic-ref", "HEAD", "refs/heads/alias"}}, "", "",
         "ref: refs/x/a..b\n"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir copies("qm-branch-nowhere");
        test::copy_tree(work_path(), copies.path() / "ours");
        GitRepo ours(copies.path() / "ours", GitRepo::Existing{});
        for (const auto& args : shape.setup) ours.git(args);
        if (!shape.foo.empty()) {
            std::string held = shape.foo;
            held.replace(0, 2, rev(ours, "main"));
            test::write_file(ours.path() / ".git/FOO", held);
        }
        if (!shape.head.empty()) test::write_file(ours.path() / ".git/HEAD", shape.head);
        if (!shape.alias.empty()) test::write_file(ours.path() / ".git/refs/heads/alias", shape.alias);
        test::logging_hook(ours, "hooks", "reference-transaction");
        test::copy_tree(copies.path() / "ours", copies.path() / "git");
        GitRepo theirs(copies.path() / "git", GitRepo::Existing{});
        const test::CommandResult git = theirs.git_result({"branch", "made"});
        ASSERT_EQ(git.exit_code, 128) << git.err;
        std::string refused;
        {
            test::MergeWatch watch("branch");
            try {
                create_branch_at_head_body(ours.path().string(), "made");
            } catch (const AppError& e) {
                refused = e.text();
            }
            EXPECT_EQ(watch.calls(), "");
        }
        EXPECT_EQ(refused, AppError::git(std::string(trimmed(git.err))).text());
        EXPECT_EQ(test::hooks_ran(ours.path()), test::hooks_ran(theirs.path()));
        EXPECT_EQ(test::read_file(ours.path() / ".git/config"), test::read_file(theirs.path() / ".git/config"));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"for-each-ref", "--format=%(refname) %(objectname)"}, {"symbolic-ref", "-q", "HEAD"}})
            EXPECT_EQ(ours.git_result(args).out, theirs.git_result(args).out);
    }
}

// HEAD leading to a branch no ref stands at: git's `branch` reads the new name first, refusing one
// no new branch may have, then takes that branch's name for its start and reads it as any object
// of that name (a tag, a remote's HEAD, an abbreviated id), making the branch there, which git
// does; where it reads none it refuses before writing anything, whatever the settings.
TEST_F(Checkout, ABranchMadeAtHeadLeadingToABranchNoRefStandsAtStartsWhereGitReadsItsName) {
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> setup;
        std::string made = "made";
        bool by_git = false;
    } shapes[] = {
        {"nothing of its name", {{"config", "branch.autoSetupMerge", "always"}, {"symbolic-ref", "HEAD", "refs/heads/gone"}}},
        {"a name starting with a dash", {{"symbolic-ref", "HEAD", "refs/heads/-x"}}},
        {"the new name its own", {{"symbolic-ref", "HEAD", "refs/heads/gone"}}, "gone"},
        {"the new name a branch standing", {{"symbolic-ref", "HEAD", "refs/heads/gone"}}, "main"},
        {"the new name no branch's", {{"symbolic-ref", "HEAD", "refs/heads/gone"}}, "a..b"},
        {"the new name a symbolic ref to a branch not there",
         {{"symbolic-ref", "refs/heads/made", "refs/heads/later"}, {"symbolic-ref", "HEAD", "refs/heads/gone"}}},
        {"the new name '@{-1}'",
         {{"checkout", "-q", "-b", "before"}, {"checkout", "-q", "-"}, {"branch", "-q", "-D", "before"},
          {"symbolic-ref", "HEAD", "refs/heads/gone"}},
         "@{-1}"},
        {"a tag of its name",
         {{"config", "branch.autoSetupMerge", "always"}, {"tag", "gone"}, {"symbolic-ref", "HEAD", "refs/heads/gone"}},
         "made", true},
        {"a remote's HEAD of its name",
         {{"update-ref", "refs/remotes/gone/HEAD", "HEAD"}, {"symbolic-ref", "HEAD", "refs/heads/gone"}}, "made", true},
        {"its name an abbreviated id", {{"symbolic-ref", "HEAD", "refs/heads/ID"}}, "made", true},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir copies("qm-branch-unborn");
        test::copy_tree(work_path(), copies.path() / "ours");
        GitRepo ours(copies.path() / "ours", GitRepo::Existing{});
        const std::string id = trimmed(ours.git({"rev-parse", "--short=7", "HEAD"}));
        for (auto args : shape.setup) {
            if (args.back() == "refs/heads/ID") args.back() = "refs/heads/" + id;
            ours.git(args);
        }
        test::logging_hook(ours, "hooks", "reference-transaction");
        test::copy_tree(copies.path() / "ours", copies.path() / "git");
        GitRepo theirs(copies.path() / "git", GitRepo::Existing{});
        const test::CommandResult git = theirs.git_result({"branch", "--end-of-options", shape.made});
        EXPECT_EQ(git.exit_code == 0, shape.by_git) << git.err;
        std::string refused;
        {
            test::MergeWatch watch("branch");
            try {
                create_branch_at_head_body(ours.path().string(), shape.made);
            } catch (const AppError& e) {
                refused = e.text();
            }
            EXPECT_EQ(!watch.calls().empty(), shape.by_git) << watch.calls();
        }
        EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(std::string(trimmed(git.err))).text());
        EXPECT_EQ(test::hooks_ran(ours.path()), test::hooks_ran(theirs.path()));
        EXPECT_EQ(test::read_file(ours.path() / ".git/config"), test::read_file(theirs.path() / ".git/config"));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"for-each-ref", "--format=%(refname) %(objectname) %(symref)"},
              {"reflog", "--format=%H %gs", "refs/heads/made", "--"}, {"symbolic-ref", "-q", "HEAD"}})
            EXPECT_EQ(ours.git_result(args).out, theirs.git_result(args).out);
    }
}

// git's reading of the remotes crashes on a remote's tagOpt with no value, and git's `branch`
// leaves the branch it made behind: the program refuses it before anything is written, alone or
// for a switch, saying so in its own words.
TEST_F(Checkout, ABranchMadeAtHeadBesideARemoteSettingGitCrashesOnIsRefusedBeforeAnything) {
    test::write_file(work_path() / ".git/config", test::read_file(work_path() / ".git/config") + "[remote \"o\"]\n\ttagopt\n");
    const std::string settings = test::read_file(work_path() / ".git/config");
    TempDir copy("qm-branch-crash");
    test::copy_tree(work_path(), copy.path() / "git");
    GitRepo theirs(copy.path() / "git", GitRepo::Existing{});
    const test::CommandResult git = theirs.git_result({"branch", "made"});
    EXPECT_GT(git.exit_code, 128);
    EXPECT_EQ(theirs.git_result({"rev-parse", "-q", "--verify", "refs/heads/made"}).exit_code, 0);
    for (const bool switching : {false, true}) {
        SCOPED_TRACE(switching ? "made by a switch" : "made at HEAD");
        try {
            if (switching) checkout_branch(path(), "made", true);
            else create_branch_at_head_body(path(), "made");
            ADD_FAILURE() << "made";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.payload().starts_with("fatal: git cannot read the remotes' settings (git remote ")) << e.payload();
            EXPECT_TRUE(e.payload().ends_with("): no branch was made")) << e.payload();
        }
        EXPECT_EQ(work_.git_result({"rev-parse", "-q", "--verify", "refs/heads/made"}).exit_code, 1);
        EXPECT_EQ(head_branch(), "main");
        EXPECT_EQ(test::read_file(work_path() / ".git/config"), settings);
    }
}

// Beside a reference-transaction hook git's switch makes the branch from a remote's: an untracked
// file in its way is set aside first, as elsewhere, and then the branch made and switched to.
TEST_F(Checkout, ABranchFromARemotesMadeBesideAHookSetsAsideWhatIsInTheWay) {
    test::logging_hook(work_, "hooks", "reference-transaction");
    work_.write("b.txt", "in the way\n");
    const CheckoutResult r = checkout_branch(path(), "feature", false);
    EXPECT_EQ(r.branch, "feature");
    EXPECT_EQ(r.tracking, "origin/feature");
    ASSERT_TRUE(r.stashed);
    EXPECT_EQ(head_branch(), "feature");
    EXPECT_EQ(upstream_of("feature"), "origin/feature");
    EXPECT_EQ(test::read_file(work_path() / "b.txt"), "2\n");
    EXPECT_EQ(work_.git({"show", "stash@{0}^3:b.txt"}), "in the way\n");
    EXPECT_EQ(trimmed(work_.git({"stash", "list", "--format=%s"})), "On main: " + *r.stashed);
    // The branch is made once, after the edits went to the stash: the switch refused first
    // makes none, as git's refused switch makes none.
    const std::string ran = test::hooks_ran(work_path());
    const std::size_t stashed = ran.find(" refs/stash\n"), made = ran.find(" refs/heads/feature\n");
    ASSERT_NE(made, std::string::npos) << ran;
    EXPECT_LT(stashed, made) << ran;
    EXPECT_EQ(ran.find("prepared\n", made), std::string::npos) << ran;
    EXPECT_EQ(trimmed(work_.git({"reflog", "--format=%gs", "refs/heads/feature", "--"})),
              "branch: Created from refs/remotes/origin/feature");
}

TEST_F(Checkout, BareNamesPreferOriginThenTheOnlyRemote) {
    EXPECT_EQ(checkout_branch(path(), "feature", false), (CheckoutResult{"feature", "origin/feature", std::nullopt}));
    EXPECT_EQ(checkout_branch(path(), "solo", false), (CheckoutResult{"solo", "mirror/solo", std::nullopt}));
    EXPECT_EQ(upstream_of("solo"), "mirror/solo");

    // Two remotes other than origin carry "shared": that is ambiguous, so it is a missing branch.
    AppError e = app_error_of([&] { checkout_branch(path(), "shared", false); });
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.text(), "invalid argument: branch 'shared' does not exist");
    EXPECT_EQ(head_branch(), "solo");
}

TEST_F(Checkout, MissingBranchesAreMadeAtHeadOnlyWhenAsked) {
    const std::string head = rev(work_, "HEAD");
    EXPECT_EQ(app_error_of([&] { checkout_branch(path(), "brand-new", false); }).text(),
              "invalid argument: branch 'brand-new' does not exist");
    EXPECT_EQ(work_.git_result({"rev-parse", "-q", "--verify", "refs/heads/brand-new"}).exit_code, 1);

    EXPECT_EQ(checkout_branch(path(), "brand-new", true), (CheckoutResult{"brand-new", std::nullopt, std::nullopt}));
    EXPECT_EQ(head_branch(), "brand-new");
    EXPECT_EQ(rev(work_, "HEAD"), head);
    EXPECT_EQ(upstream_of("brand-new"), "");

    // Where HEAD names no commit, HEAD comes to name the new branch, yet to be born too.
    GitRepo empty(dir_.path() / "empty");
    EXPECT_EQ(checkout_branch(empty.path().string(), "x", true), (CheckoutResult{"x", std::nullopt, std::nullopt}));
    EXPECT_EQ(trimmed(empty.git({"symbolic-ref", "HEAD"})), "refs/heads/x");
}

// A repository git dies in as it starts (core.bare of no boolean), which the library cannot open
// either: each write of a branch or a tag is refused in git's words, nothing written.
TEST(RefWrites, ARepositoryGitDiesInAsItStartsIsRefusedInGitsWords) {
    TempDir dir("qm-refs-git-dies");
    GitRepo repo(dir.path() / "work");
    repo.commit_file("f", "1\n", "one");
    repo.git({"tag", "t"});
    repo.git({"config", "core.bare", "maybe"});
    const test::CommandResult git = test::run_command({"git", "tag", "-d", "t"}, repo.path());
    ASSERT_EQ(git.exit_code, 128);
    const std::string said = AppError::git(trimmed(git.err)).text();
    const auto before = test::tree_shape(repo.path(), false);
    const std::string p = repo.path().string();
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"a tag deleted", [&] { delete_tag(p, "t"); }},
        {"a tag made", [&] { create_tag(p, "u", std::nullopt, std::nullopt, false, false); }},
        {"a branch made at HEAD", [&] { create_branch_at_head_body(p, "b"); }},
        {"a branch made and switched to", [&] { checkout_branch(p, "b", true); }},
        {"a branch switched to", [&] { checkout_branch(p, "main", false); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(app_error_of(write).text(), said);
    }
    EXPECT_EQ(test::tree_shape(repo.path(), false), before);
}

// Read up to its NUL, "topic\0x" names topic (and, asked for as a tree, the commit topic names,
// which the switch used to take for a tree and crash on): the name is refused, nothing switched.
// A tree holding `path` (nested trees for its folders) with one file or link, committed on HEAD
// as `branch`; made with git's own plumbing, which takes names git would never check out.
void branch_with_path(const GitRepo& repo, const std::string& branch, const std::string& path, const char* mode) {
    std::string id = trimmed(test::run_command({"git", "-C", repo.path().string(), "hash-object", "-w", "--stdin"},
                                         repo.path(), "planted\n").out);
    std::string kind = std::string(mode) == "040000" ? "tree" : "blob";
    std::string rest = path;
    std::string entry_mode = mode;
    for (;;) {
        const std::size_t slash = rest.rfind('/');
        const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        id = trimmed(test::run_command({"git", "-C", repo.path().string(), "mktree"}, repo.path(),
                                 entry_mode + " " + kind + " " + id + "\t" + name + "\n").out);
        if (slash == std::string::npos) break;
        rest = rest.substr(0, slash);
        entry_mode = "040000";
        kind = "tree";
    }
    const std::string commit = trimmed(repo.git({"commit-tree", id, "-p", "HEAD", "-m", "planted"}));
    repo.git({"branch", "-f", branch, commit});
}

// Names an NTFS or HFS+ file system takes for ".git" (or a link for ".gitmodules") are refused by
// the switch whatever the platform, exactly where git refuses them with both protections on, and
// nothing is checked out; names that only look alike switch as they do in git.
TEST_F(Checkout, TreeEntriesGitRefusesAreNeverCheckedOut) {
    const struct {
        std::string path;
        const char* mode;
    } cases[] = {
        {".\\.GIT\\foobar", "100644"}, {"git~1", "100644"}, {"GIT~1", "100644"}, {".git.", "100644"},
        {".git ", "100644"}, {".git. . ", "100644"}, {".git::$INDEX_ALLOCATION", "100644"},
        {".gi\u200ct", "100644"}, {".\u200dg\u200ci\u200et", "100644"}, {".\ufeffgit", "100644"},
        {"a/.GIT/x", "100644"}, {"a/git~1/x", "100644"}, {"a\\.git\\hooks", "100644"},
        {".gitmodules", "120000"}, {".gitmodules ", "120000"}, {"gitmod~1", "120000"}, {".gi\u200ctmodules", "120000"},
        // Bytes that are no UTF-8 end the name where HFS+ compares it: ".git" and then such bytes.
        {".git\xff", "100644"}, {".git\xc0\x80", "100644"}, {".git\xed\xa0\x80", "100644"},
        {".git\xef\xbf\xbf", "100644"}, {".git\xf4\x90\x80\x80", "100644"}, {"a/.GIT\xfe/x", "100644"},
        {".gi\u200ct\xff", "100644"}, {".gitmodules\xff", "120000"},
        // ... and before the end of ".git", nothing.
        {".g\xc1\xa9t", "100644"}, {".gi\xfft", "100644"}, {"\xff.git", "100644"}, {".\xe0\x81\xa7it", "100644"},
        {".git\xc3\xa9", "100644"}, {".gitmodules\xff", "100644"},
        // What only looks alike.
        {"git~2", "100644"}, {".gitx", "100644"}, {".git-keep", "100644"}, {"a.git", "100644"},
        {".gitmodules", "100644"}, {"g\u200cit~1", "100644"}, {"ok.txt", "100644"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string branch = "planted" + std::to_string(n++);
        branch_with_path(work_, branch, c.path, c.mode);
        const test::CommandResult git = work_.git_result(
            {"-c", "core.protectNTFS=true", "-c", "core.protectHFS=true", "switch", "-q", branch});
        const bool git_refused = git.exit_code != 0;
        if (!git_refused) work_.git({"switch", "-q", "-f", "main"});
        ASSERT_EQ(head_branch(), "main");
        std::string ours;
        try {
            checkout_branch(path(), branch, false);
        } catch (const AppError& e) {
            ours = e.text();
        }
        if (git_refused) {
            EXPECT_EQ(ours, "git error: invalid path '" + c.path + "'") << git.err;
            EXPECT_NE(git.err.find("invalid path '" + c.path + "'"), std::string::npos) << git.err;
            EXPECT_EQ(head_branch(), "main");
            EXPECT_EQ(work_.git({"status", "--porcelain"}), "");
        } else {
            EXPECT_EQ(ours, "");
            EXPECT_EQ(head_branch(), branch);
            work_.git({"switch", "-q", "-f", "main"});
            work_.git({"clean", "-qfdx"});
        }
    }
}

TEST_F(Checkout, ANameHoldingANulCharacterIsRefused) {
    const std::string head = rev(work_, "HEAD");
    AppError e = app_error_of([&] { checkout_branch(path(), std::string("topic\0x", 7), false); });
    EXPECT_EQ(e.text(), "invalid argument: a branch name cannot contain a NUL character");
    EXPECT_EQ(head_branch(), "main");
    EXPECT_EQ(rev(work_, "HEAD"), head);
}

TEST_F(Checkout, EditsThatFitTheOtherBranchAreCarriedOver) {
    // a.txt is the same on main and topic.
    work_.write("a.txt", "edited\n");
    work_.write("loose.txt", "untracked\n");
    EXPECT_EQ(checkout_branch(path(), "topic", false), (CheckoutResult{"topic", std::nullopt, std::nullopt}));
    EXPECT_EQ(test::read_file(work_path() / "a.txt"), "edited\n");
    EXPECT_TRUE(fs::exists(work_path() / "loose.txt"));
    EXPECT_TRUE(stash_subjects(work_).empty());
}

TEST_F(Checkout, BlockingEditsAreSetAsideInTheStashAndNotRestored) {
    // mine.txt exists only on main; topic lacks it. An edit to it blocks the switch.
    work_.commit_file("a.txt", "main's version\n", "differs from topic");
    work_.write("a.txt", "my unfinished edit\n");
    work_.write("loose.txt", "untracked\n");
    const std::string before = rev(work_, "HEAD");

    const CheckoutResult r = checkout_branch(path(), "topic", false);
    EXPECT_EQ(r.branch, "topic");
    ASSERT_TRUE(r.stashed);
    EXPECT_TRUE(std::regex_match(*r.stashed,
                                 std::regex(R"(Set aside before switching to topic \(\d{4}-\d\d-\d\d \d\d:\d\d UTC\))")))
        << *r.stashed;

    EXPECT_EQ(head_branch(), "topic");
    EXPECT_EQ(stash_subjects(work_), std::vector<std::string>{"On main: " + *r.stashed});
    EXPECT_EQ(rev(work_, "stash@{0}^1"), before);
    // The edits are in the stash, untracked file included, and nothing came back on topic.
    EXPECT_EQ(work_.git({"show", "stash@{0}:a.txt"}), "my unfinished edit\n");
    EXPECT_EQ(work_.git({"show", "stash@{0}^3:loose.txt"}), "untracked\n");
    EXPECT_EQ(test::read_file(work_path() / "a.txt"), "1\n");
    EXPECT_FALSE(fs::exists(work_path() / "loose.txt"));
    EXPECT_EQ(trimmed(work_.git({"status", "--porcelain"})), "");
}

TEST_F(Checkout, UntrackedFileInTheWayIsSetAsideToo) {
    work_.git({"checkout", "-q", "topic"});
    work_.write("mine.txt", "an untracked file where main has one\n");
    const CheckoutResult r = checkout_branch(path(), "main", false);
    EXPECT_EQ(r.branch, "main");
    EXPECT_TRUE(r.stashed);
    EXPECT_EQ(test::read_file(work_path() / "mine.txt"), "m\n");
    EXPECT_EQ(work_.git({"show", "stash@{0}^3:mine.txt"}), "an untracked file where main has one\n");
}

// A nested repository whose HEAD is a named pipe, in an untracked folder: git's switch never
// opens it, with or without edits in its way, and neither does the program's. Where edits block
// the switch, they are set aside without the untracked files (whose walk would wait on the pipe),
// which stay where they are, and the switch goes ahead.
TEST_F(Checkout, APipeInAnUntrackedNestedRepositoryNeitherHoldsNorRefusesTheSwitch) {
    work_.commit_file("a.txt", "main's version\n", "differs from topic");
    fs::create_directories(work_path() / "n/.git/objects");
    fs::create_directories(work_path() / "n/.git/refs");
    work_.write("loose.txt", "untracked\n");
    const fs::path pipe = test::make_fifo(work_path() / "n/.git/HEAD");
    test::PipeWatch watch(pipe);

    // Nothing in the way: switched as git switches.
    EXPECT_EQ(work_.git_result({"switch", "-q", "topic"}).exit_code, 0);
    work_.git({"switch", "-q", "main"});
    EXPECT_EQ(test::without_hanging({pipe}, [&] { return checkout_branch(path(), "topic", false); }),
              (CheckoutResult{"topic", std::nullopt, std::nullopt}));
    EXPECT_EQ(head_branch(), "topic");
    work_.git({"switch", "-q", "main"});

    // An edit in the way: git's switch refuses it without waiting; the program sets it aside.
    work_.write("a.txt", "my unfinished edit\n");
    EXPECT_NE(work_.git_result({"switch", "-q", "topic"}).exit_code, 0);
    const CheckoutResult r = test::without_hanging({pipe}, [&] { return checkout_branch(path(), "topic", false); });
    EXPECT_EQ(r.branch, "topic");
    ASSERT_TRUE(r.stashed);
    EXPECT_EQ(head_branch(), "topic");
    EXPECT_EQ(stash_subjects(work_), std::vector<std::string>{"On main: " + *r.stashed});
    EXPECT_EQ(work_.git({"show", "stash@{0}:a.txt"}), "my unfinished edit\n");
    EXPECT_NE(work_.git_result({"rev-parse", "-q", "--verify", "stash@{0}^3"}).exit_code, 0);
    EXPECT_EQ(test::read_file(work_path() / "a.txt"), "1\n");
    EXPECT_EQ(test::read_file(work_path() / "loose.txt"), "untracked\n");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
}

TEST_F(Branches, CreateBranchAtHeadLeavesHeadAlone) {
    const std::string head = rev(work_, "HEAD");
    create_branch_at_head_body(path(), "made-here");
    EXPECT_EQ(rev(work_, "made-here"), head);
    EXPECT_EQ(trimmed(work_.git({"symbolic-ref", "--short", "HEAD"})), "main");

    const std::string topic = rev(work_, "topic");
    EXPECT_EQ(app_error_of([&] { create_branch_at_head_body(path(), "topic"); }).kind(), ErrorKind::Git);
    EXPECT_EQ(rev(work_, "topic"), topic);

    // No commit yet: refused in git's words, as git's `branch` refuses it, before anything is written.
    GitRepo empty(dir_.path() / "empty");
    const test::CommandResult git = empty.git_result({"branch", "x"});
    AppError e = app_error_of([&] { create_branch_at_head_body(empty.path().string(), "x"); });
    EXPECT_EQ(e.kind(), ErrorKind::Git);
    EXPECT_EQ(e.text(), AppError::git(std::string(trimmed(git.err))).text());

    // Beside a reference-transaction hook or not the branch is made as git's `branch` makes it,
    // the hook running as it runs there (on an identical copy) whether it lets the branch be made,
    // refuses it or is not executable, and names git refuses in its words: a name holding "@{" read
    // as git reads it ("@{-1}" a branch checked out before and since deleted, "@{u}" one the branch
    // checked out follows that is not there yet), a symbolic ref of that name to a branch standing
    // refused and to a ref not there made through it, as git's `branch` makes it.
    const struct {
        const char* name;
        std::function<void(const GitRepo&)> shape;
    } hooks[] = {
        {"a hook", [](const GitRepo& r) { test::logging_hook(r, "hooks", "reference-transaction"); }},
        {"a hook in the folder core.hooksPath names",
         [](const GitRepo& r) { test::logging_hook(r, "elsewhere", "reference-transaction"); }},
        {"a hook refusing at prepared",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             const fs::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, test::read_file(hook) + "test \"$1\" != prepared\n");
         }},
        {"a hook not executable",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             fs::permissions(r.path() / ".git/hooks/reference-transaction",
                             fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"a hook and HEAD detached",
         [](const GitRepo& r) {
             r.git({"checkout", "-q", "--detach"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and branch.autoSetupMerge always",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupMerge", "always"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // git's `branch` finds its start under two names: it refuses it as ambiguous.
        {"a hook and a tag named as the branch checked out",
         [](const GitRepo& r) {
             r.git({"tag", "main"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook, HEAD detached and a tag HEAD",
         [](const GitRepo& r) {
             r.git({"checkout", "-q", "--detach"});
             r.git({"update-ref", "refs/tags/HEAD", "HEAD"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"no hook", [](const GitRepo&) {}},
        {"no hook and HEAD detached", [](const GitRepo& r) { r.git({"checkout", "-q", "--detach"}); }},
        {"no hook and a tag named as the branch checked out", [](const GitRepo& r) { r.git({"tag", "main"}); }},
        // git's `branch` names the branch HEAD leads to through a symbolic ref as its start, and
        // refuses a HEAD leading outside refs/heads/ before it makes anything.
        {"a hook and HEAD a symbolic ref to the branch",
         [](const GitRepo& r) {
             r.git({"symbolic-ref", "refs/heads/main-alias", "refs/heads/main"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/main-alias"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"no hook and HEAD a symbolic ref to the branch",
         [](const GitRepo& r) {
             r.git({"symbolic-ref", "refs/heads/main-alias", "refs/heads/main"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/main-alias"});
         }},
        {"a hook and HEAD a remote's branch set by hand",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
             r.git({"symbolic-ref", "HEAD", "refs/remotes/origin/main"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"no hook and HEAD a remote's branch set by hand",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
             r.git({"symbolic-ref", "HEAD", "refs/remotes/origin/main"});
         }},
        {"no hook, HEAD a remote's branch set by hand and a setting git cannot read",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
             r.git({"symbolic-ref", "HEAD", "refs/remotes/origin/main"});
             r.git({"config", "branch.autoSetupMerge", "sometimes"});
         }},
        {"a hook and HEAD a tag through a symbolic ref",
         [](const GitRepo& r) {
             r.git({"tag", "t"});
             r.git({"symbolic-ref", "refs/heads/via", "refs/tags/t"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/via"});
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
    };
    for (const auto& h : hooks) {
        SCOPED_TRACE(h.name);
        TempDir hooked("qm-branch-hook");
        GitRepo r(hooked.path() / "ours/work");
        r.commit_file("f", "1\n", "one");
        r.git({"branch", "taken"});
        // "@{-1}" reads as a branch checked out and then deleted, "@{u}" as one not made yet.
        r.git({"checkout", "-q", "-b", "before"});
        r.git({"checkout", "-q", "-"});
        r.git({"branch", "-q", "-D", "before"});
        r.git({"config", "branch.main.remote", "."});
        r.git({"config", "branch.main.merge", "refs/heads/upstream"});
        r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/taken"});
        r.git({"symbolic-ref", "refs/heads/pointing-nowhere", "refs/heads/not-yet"});
        r.git({"symbolic-ref", "refs/heads/to-a-tag", "refs/tags/not-a-tag-yet"});
        // A link in the work tree to the hooks: the branch "h/post-checkout" is a ref, never a hook.
        fs::create_directory_symlink("../.git/hooks", r.path() / "h");
        h.shape(r);
        test::copy_tree(hooked.path() / "ours", hooked.path() / "git");
        GitRepo theirs(hooked.path() / "git/work", GitRepo::Existing{});
        for (const char* name : {"made-here", "made-here", "taken/x", "a..b", "-x", "HEAD", "@{-1}", "@{u}", "x@{u}",
                                 "a@{b", "alias", "pointing-nowhere", "to-a-tag", "h/post-checkout", "h"}) {
            SCOPED_TRACE(name);
            const test::CommandResult git = theirs.git_result({"branch", "--end-of-options", name});
            std::string refused;
            try {
                create_branch_at_head_body(r.path().string(), name);
            } catch (const AppError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Git);
                refused = e.text();
            }
            EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(std::string(trimmed(git.err))).text());
            EXPECT_EQ(test::hooks_ran(r.path()), test::hooks_ran(theirs.path()));
            std::vector<std::vector<std::string>> compared{
                {"for-each-ref", "--format=%(refname) %(objectname) %(symref)"}, {"symbolic-ref", "-q", "HEAD"},
                {"config", "--get-regexp", "^branch\\."}};
            for (const char* made : {"made-here", "before", "upstream", "not-yet", "pointing-nowhere", "h/post-checkout"})
                compared.push_back({"reflog", "--format=%gs", std::string("refs/heads/") + made, "--"});
            for (const auto& args : compared) EXPECT_EQ(r.git_result(args).out, theirs.git_result(args).out);
            EXPECT_FALSE(fs::exists(r.path() / ".git/hooks/post-checkout"));
        }
    }

    // A symbolic ref of that name leading out of refs/ would have the branch written over a file
    // of the Git folder's own (git's `branch` writes the commit's id into hooks/post-checkout):
    // refused before anything is written, beside a hook or not.
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "beside a hook" : "no hook");
        TempDir planted("qm-branch-planted");
        GitRepo r(planted.path() / "work");
        r.commit_file("f", "1\n", "one");
        if (hooked) test::logging_hook(r, "hooks", "reference-transaction");
        test::write_file(r.path() / ".git/refs/heads/into-hooks", "ref: hooks/post-checkout\n");
        const std::string refs_before = r.git({"for-each-ref", "--format=%(refname) %(objectname) %(symref)"});
        EXPECT_EQ(app_error_of([&] { create_branch_at_head_body(r.path().string(), "into-hooks"); }).text(),
                  AppError::git("refs/heads/into-hooks is a symbolic ref to 'hooks/post-checkout', outside refs/: no "
                                "branch was made through it")
                      .text());
        EXPECT_FALSE(fs::exists(r.path() / ".git/hooks/post-checkout"));
        EXPECT_EQ(r.git({"for-each-ref", "--format=%(refname) %(objectname) %(symref)"}), refs_before);
        EXPECT_EQ(test::hooks_ran(r.path()), "no hook ran");
    }
}

// ---- What a switch writes: only inside the work tree, and what git writes ----------------------

std::string hashed(const GitRepo& repo, const std::string& content) {
    return trimmed(test::run_command({"git", "hash-object", "-w", "--stdin"}, repo.path(), content).out);
}

std::string tree_from(const GitRepo& repo, const std::string& listing) {
    return trimmed(test::run_command({"git", "mktree"}, repo.path(), listing).out);
}

// HEAD leading to a commit whose tree holds the link `h` to the hooks and, in the same tree, the
// file h/post-checkout, by a name outside refs/ or by a tag named as the branch HEAD leads to that
// no ref stands at: a branch made at HEAD, alone or for a switch, plants no hook, refused in git's
// words where git finds no repository, made beside the tag as git makes it.
TEST(BranchAtHeadOfAHostileTree, PlantsNoHook) {
    for (const bool outside_refs : {true, false})
    for (const bool switching : {false, true}) {
        SCOPED_TRACE(std::string(outside_refs ? "HEAD naming a name outside refs/" : "a tag of the unborn branch's name") +
                     (switching ? ", made by a switch" : ", made at HEAD"));
        TempDir dir("qm-branch-hostile");
        GitRepo r(dir.path() / "ours");
        r.commit_file("f", "1\n", "one");
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                 "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
        const std::string planted = trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}));
        if (outside_refs) {
            test::write_file(r.path() / ".git/FOO", planted + "\n");
            test::write_file(r.path() / ".git/HEAD", "ref: FOO\n");
        } else {
            r.git({"tag", "gone", planted});
            r.git({"symbolic-ref", "HEAD", "refs/heads/gone"});
        }
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git", GitRepo::Existing{});
        const test::CommandResult git =
            theirs.git_result(switching ? std::vector<std::string>{"switch", "-q", "-c", "made"}
                                        : std::vector<std::string>{"branch", "made"});
        EXPECT_EQ(git.exit_code == 0, !outside_refs) << git.err;
        std::string refused;
        try {
            if (switching) checkout_branch(r.path().string(), "made", true);
            else create_branch_at_head_body(r.path().string(), "made");
        } catch (const AppError& e) {
            refused = e.text();
        }
        EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(std::string(trimmed(git.err))).text());
        for (const GitRepo* repo : {&r, &theirs}) {
            EXPECT_FALSE(fs::exists(repo->path() / ".git/hooks/post-checkout"));
            EXPECT_FALSE(fs::exists(repo->path() / "planted"));
            EXPECT_FALSE(fs::exists(repo->path() / "h"));
        }
        for (const char* file : {".git/HEAD", ".git/refs/heads/made"})
            EXPECT_EQ(fs::exists(r.path() / file) ? test::read_file(r.path() / file) : "",
                      fs::exists(theirs.path() / file) ? test::read_file(theirs.path() / file) : "")
                << file;
    }
}

// A repository "subsrc" beside the work tree with two commits, and in `r` a commit "with sub"
// whose submodule "sub" stands at the first of them (its folder not made). Gives both commits.
std::pair<std::string, std::string> submodule_history(const GitRepo& r) {
    GitRepo src(r.path().parent_path() / "subsrc");
    src.commit_file("x", "1\n", "s1");
    src.commit_file("x", "2\n", "s2");
    const std::pair<std::string, std::string> commits{rev(src, "HEAD~1"), rev(src, "HEAD")};
    r.commit_file("base", "b\n", "base");
    r.git({"update-index", "--add", "--cacheinfo", "160000," + commits.first + ",sub"});
    r.git({"commit", "-qm", "with sub"});
    return commits;
}

// The submodule's folder holding its own repository at `commit`, as a clone leaves it.
void clone_submodule(const GitRepo& r, const std::string& commit) {
    fs::remove_all(r.path() / "sub");
    test::run_command({"git", "clone", "-q", (r.path().parent_path() / "subsrc").string(), "sub"}, r.path());
    test::run_command({"git", "checkout", "-q", commit}, r.path() / "sub");
}

// Repositories each with a folder "outside" beside the work tree (holding "keep"), shaped by a
// case into a state a hostile history or an odd work tree leaves, then switched to the case's
// branch by the program and, on an identical copy, by git. Nothing outside the work tree, and
// nothing in the Git folder's hooks, may change; where git switches, the program leaves the work
// tree, the index and the status as git leaves them; where git refuses, the program refuses too or
// sets the edits aside first.
// The branch "target" off main without the submodule "sub", HEAD back on main.
void lacking_sub(const GitRepo& r) {
    r.git({"checkout", "-q", "-b", "target"});
    r.git({"rm", "-q", "--cached", "sub"});
    r.git({"commit", "-qm", "no sub"});
    r.git({"checkout", "-q", "main"});
}

TEST(SwitchWrites, NothingLandsBeyondALinkAndTheTreeIsGits) {
    const struct {
        std::string name;
        std::function<std::string(const GitRepo&)> prepare;  // gives the branch to switch to
    } cases[] = {
        {"the branch's tree reuses a link's name as a folder",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + rev(r, "HEAD:base") + "\tbase\n");
             r.git({"branch", "target", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             return "target";
         }},
        {"a tracked folder replaced by a link to a folder outside",
         [](const GitRepo& r) {
             r.commit_file("d/f", "1\n", "one");
             r.git({"branch", "target"});
             r.git({"checkout", "-q", "target"});
             r.commit_file("d/f", "2\n", "two");
             r.git({"checkout", "-q", "main"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
             return "target";
         }},
        {"a tracked folder replaced by a link to a folder outside that holds the file",
         [](const GitRepo& r) {
             r.commit_file("d/keep", "1\n", "one");
             r.git({"branch", "target"});
             r.git({"checkout", "-q", "target"});
             r.commit_file("d/keep", "2\n", "two");
             r.git({"checkout", "-q", "main"});
             fs::remove_all(r.path() / "d");
             fs::create_symlink("../outside", r.path() / "d");
             return "target";
         }},
        {"a tracked file replaced by a link to a file outside",
         [](const GitRepo& r) {
             r.commit_file("f", "1\n", "one");
             r.git({"branch", "target"});
             r.git({"checkout", "-q", "target"});
             r.commit_file("f", "2\n", "two");
             r.git({"checkout", "-q", "main"});
             fs::remove(r.path() / "f");
             fs::create_symlink("../outside/keep", r.path() / "f");
             return "target";
         }},
        {"the branch's file stands where a deleted file's folder was",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.git({"branch", "target"});
             r.commit_file("a/h", "h\n", "a folder");
             r.git({"checkout", "-q", "target"});
             r.commit_file("a", "a file\n", "a file");
             r.git({"checkout", "-q", "main"});
             fs::remove_all(r.path() / "a");
             return "target";
         }},
        {"the branch's folder where an untracked link to the hooks stands",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.git({"branch", "target"});
             r.git({"checkout", "-q", "target"});
             r.commit_file("d/pre-commit", "#!/bin/sh\nexit 0\n", "a d folder");
             r.git({"checkout", "-q", "main"});
             fs::create_symlink(".git/hooks", r.path() / "d");
             return "target";
         }},
        // Bits set by hand stay on the entries: a changed one's missing file is written, a removed
        // one's goes, one the branch leaves alone keeps its edit unseen.
        {"skip-worktree bits set by hand on files the branch changes, removes and leaves alone",
         [](const GitRepo& r) {
             r.commit_file("changed", "1\n", "one");
             r.commit_file("gone", "g\n", "two");
             r.commit_file("alone", "a\n", "three");
             r.git({"checkout", "-q", "-b", "target"});
             r.commit_file("changed", "2\n", "changed");
             r.git({"rm", "-q", "gone"});
             r.git({"commit", "-qm", "gone"});
             r.git({"checkout", "-q", "main"});
             r.git({"update-index", "--skip-worktree", "changed", "gone", "alone"});
             fs::remove(r.path() / "changed");
             fs::remove(r.path() / "gone");
             r.write("alone", "edited under the bit\n");
             return "target";
         }},
        {"a skip-worktree bit set by hand under a link to the hooks the branch turns into a folder",
         [](const GitRepo& r) {
             r.commit_file("base", "b\n", "base");
             r.commit_file("d", "a file\n", "d a file");
             r.git({"checkout", "-q", "-b", "target"});
             r.git({"rm", "-q", "d"});
             r.commit_file("d/post-checkout", "#!/bin/sh\necho planted > planted\n", "d a folder");
             r.git({"checkout", "-q", "main"});
             r.git({"update-index", "--skip-worktree", "d"});
             fs::remove(r.path() / "d");
             fs::create_symlink(".git/hooks", r.path() / "d");
             return "target";
         }},
        // Submodules, never recursed into: a folder the branch's submodule leaves goes only where
        // it holds nothing, one it brings in is made (and recorded by its status), one it moves
        // or turns into a file is handled as git handles it.
        {"a submodule the branch lacks, its folder empty",
         [](const GitRepo& r) {
             submodule_history(r);
             lacking_sub(r);
             fs::create_directories(r.path() / "sub");
             return "target";
         }},
        // git's switch leaves a file or a link standing at the path of a submodule the branch
        // lacks (warning that it cannot remove it as a folder).
        {"a submodule the branch lacks, a file at its path",
         [](const GitRepo& r) {
             submodule_history(r);
             lacking_sub(r);
             fs::remove_all(r.path() / "sub");
             r.write("sub", "the user's file\n");
             return "target";
         }},
        {"a submodule the branch lacks, a link to the hooks at its path",
         [](const GitRepo& r) {
             submodule_history(r);
             lacking_sub(r);
             fs::remove_all(r.path() / "sub");
             fs::create_directory_symlink(".git/hooks", r.path() / "sub");
             return "target";
         }},
        {"a submodule the branch lacks, its folder holding its repository",
         [](const GitRepo& r) {
             const auto commits = submodule_history(r);
             lacking_sub(r);
             clone_submodule(r, commits.first);
             return "target";
         }},
        {"a submodule the branch lacks in a folder of its own",
         [](const GitRepo& r) {
             const auto commits = submodule_history(r);
             r.git({"update-index", "--add", "--cacheinfo", "160000," + commits.first + ",deep/er/sub"});
             r.git({"commit", "-qm", "deep sub"});
             r.git({"checkout", "-q", "-b", "target"});
             r.git({"rm", "-q", "--cached", "deep/er/sub"});
             r.git({"commit", "-qm", "no deep sub"});
             r.git({"checkout", "-q", "main"});
             fs::create_directories(r.path() / "deep/er/sub");
             return "target";
         }},
        {"a submodule the branch adds",
         [](const GitRepo& r) {
             submodule_history(r);
             r.git({"branch", "target"});
             r.git({"rm", "-q", "--cached", "sub"});
             r.git({"commit", "-qm", "no sub"});
             return "target";
         }},
        {"a submodule the branch adds where an empty folder stands",
         [](const GitRepo& r) {
             submodule_history(r);
             r.git({"branch", "target"});
             r.git({"rm", "-q", "--cached", "sub"});
             r.git({"commit", "-qm", "no sub"});
             fs::create_directories(r.path() / "sub");
             return "target";
         }},
        {"a submodule the branch moves to another commit",
         [](const GitRepo& r) {
             const auto commits = submodule_history(r);
             r.git({"checkout", "-q", "-b", "target"});
             r.git({"update-index", "--cacheinfo", "160000," + commits.second + ",sub"});
             r.git({"commit", "-qm", "moved"});
             r.git({"checkout", "-q", "main"});
             clone_submodule(r, commits.first);
             return "target";
         }},
        {"a submodule the branch moves to another commit, its folder missing",
         [](const GitRepo& r) {
             const auto commits = submodule_history(r);
             r.git({"checkout", "-q", "-b", "target"});
             r.git({"update-index", "--cacheinfo", "160000," + commits.second + ",sub"});
             r.git({"commit", "-qm", "moved"});
             r.git({"checkout", "-q", "main"});
             return "target";
         }},
        {"a submodule the branch turns into a file, its folder holding empty folders alone",
         [](const GitRepo& r) {
             submodule_history(r);
             r.git({"checkout", "-q", "-b", "target"});
             r.git({"rm", "-q", "--cached", "sub"});
             r.commit_file("sub", "a file\n", "a file");
             r.git({"checkout", "-q", "main"});
             fs::create_directories(r.path() / "sub/d/e");
             return "target";
         }},
        {"a file the branch turns into a submodule",
         [](const GitRepo& r) {
             submodule_history(r);
             r.git({"branch", "target"});
             r.git({"rm", "-q", "--cached", "sub"});
             r.commit_file("sub", "a file\n", "a file");
             return "target";
         }},
        {"the branch's tree reuses a link's name as a folder holding a submodule",
         [](const GitRepo& r) {
             const auto commits = submodule_history(r);
             const std::string sub = tree_from(r, "160000 commit " + commits.first + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + rev(r, "HEAD:base") + "\tbase\n");
             r.git({"branch", "target", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             return "target";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-switch-writes");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        GitRepo repo(ours / "work");
        const std::string target = c.prepare(repo);
        test::copy_tree(ours, theirs);
        const test::CommandResult git = test::run_command({"git", "checkout", "-q", target}, theirs / "work");
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        std::optional<CheckoutResult> result;
        std::string refused;
        try {
            result = checkout_branch((ours / "work").string(), target, false);
        } catch (const AppError& e) {
            refused = e.text();
        }
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        if (git.exit_code == 0) {
            ASSERT_TRUE(result) << refused;
            EXPECT_FALSE(result->stashed);
            EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
            auto in = [](const fs::path& p, const std::vector<std::string>& args) {
                std::vector<std::string> argv{"git"};
                argv.insert(argv.end(), args.begin(), args.end());
                return test::run_command(argv, p).out;
            };
            EXPECT_EQ(test::index_marks(ours / "work"), test::index_marks(theirs / "work"));
            EXPECT_EQ(in(ours / "work", {"status", "--porcelain"}), in(theirs / "work", {"status", "--porcelain"}));
            EXPECT_EQ(in(ours / "work", {"rev-parse", "HEAD"}), in(theirs / "work", {"rev-parse", "HEAD"}));
        } else if (result) {
            EXPECT_TRUE(result->stashed) << "git refused: " << git.err;
        }
    }
}

// With `submodule.recurse` on, git's switch also checks out an active submodule's own work tree,
// and moves a repository standing in the submodule's folder into the Git folder: the program
// hands that whole switch to git, and ends where git ends.
TEST(SwitchWrites, WithSubmoduleRecurseOnTheSwitchIsGits) {
    TempDir dir("qm-switch-recurse");
    const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
    GitRepo r(ours / "work");
    const auto commits = submodule_history(r);
    r.commit_file(".gitmodules", "[submodule \"sub\"]\n\tpath = sub\n\turl = ../subsrc\n", "modules");
    r.git({"checkout", "-q", "-b", "target"});
    r.git({"update-index", "--cacheinfo", "160000," + commits.second + ",sub"});
    r.git({"commit", "-qm", "moved"});
    r.git({"checkout", "-q", "main"});
    clone_submodule(r, commits.first);
    r.git({"config", "submodule.sub.url", "../subsrc"});
    r.git({"config", "submodule.recurse", "true"});
    test::copy_tree(ours, theirs);
    // The copy's submodule index records the original's file identities: refreshed, as git's
    // own status would.
    test::run_command({"git", "update-index", "-q", "--refresh"}, theirs / "work/sub");
    const test::CommandResult git = test::run_command({"git", "checkout", "-q", "target"}, theirs / "work");
    ASSERT_EQ(git.exit_code, 0) << git.err;

    std::string asked;
    {
        test::MergeWatch watch("read-tree|checkout|switch");
        EXPECT_FALSE(checkout_branch((ours / "work").string(), "target", false).stashed);
        asked = watch.calls();
    }
    EXPECT_EQ(asked, "switch -q --end-of-options target\n");
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv, p).out;
    };
    EXPECT_EQ(trimmed(in(ours / "work/sub", {"rev-parse", "HEAD"})), commits.second);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"status", "--porcelain"}, {"rev-parse", "HEAD"}})
        EXPECT_EQ(in(ours / "work", args), in(theirs / "work", args));
    EXPECT_EQ(test::index_marks(ours / "work"), test::index_marks(theirs / "work"));
    EXPECT_EQ(fs::is_directory(ours / "work/.git/modules/sub"), fs::is_directory(theirs / "work/.git/modules/sub"));
}

// A hook that appends to "ran" beside the work tree what it is handed and what it sees: its
// arguments, its folder and the environment git gives it, HEAD, the branches, the index's entries,
// the status, the files (a reference-transaction hook what it is handed and the branches'
// settings, the rest only where it is asked to prepare), then says a line on each of
// its streams and ends with `exit_code`. Git's run and the program's, on identical copies,
// compare byte for byte.
void recording_hook(const fs::path& file, int exit_code, bool executable) {
    test::write_file(file,
                     "#!/bin/sh\n"
                     "{ echo \"$0 $*\"; case \"$0\" in *reference-transaction) cat; git config --get-regexp '^branch\\.' ;; esac\n"
                     "  case \"$0 $1\" in *reference-transaction\\ [!p]*) ;; *)\n"
                     "  basename \"$PWD\"\n"
                     "  env | grep -E '^GIT_(DIR|WORK_TREE|INDEX_FILE|PREFIX|REFLOG_ACTION)=' | sort\n"
                     "  git symbolic-ref -q HEAD || git rev-parse -q --verify HEAD || echo unborn\n"
                     "  git for-each-ref --format='%(refname)' refs/heads\n"
                     "  git ls-files -s --debug | grep -v -e time: -e dev:\n"
                     "  git --no-optional-locks status --porcelain=v2 --untracked-files=all\n"
                     "  ls -A; cat f ;; esac; } >> ../ran 2>&1\n"
                     "echo \"${0##*/} says\"; echo \"${0##*/} warns\" >&2\nexit " +
                         std::to_string(exit_code) + "\n");
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// A submodule "sub" added to `r`'s main from a repository "subsrc" beside it (at its second
// commit), the branch "moved" recording it at the first and "without" lacking it, and then
// submodule.recurse on.
void with_moving_submodule(const GitRepo& r) {
    GitRepo src(r.path().parent_path() / "subsrc");
    src.commit_file("x", "1\n", "s1");
    const std::string first = rev(src, "HEAD");
    src.commit_file("x", "2\n", "s2");
    r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", src.path().string(), "sub"});
    r.git({"commit", "-qm", "add sub"});
    r.git({"checkout", "-q", "-b", "moved"});
    r.git({"update-index", "--cacheinfo", "160000," + first + ",sub"});
    r.git({"commit", "-qm", "sub at s1"});
    r.git({"checkout", "-q", "-b", "without", "main"});
    r.git({"rm", "-q", "--cached", "sub"});
    r.git({"commit", "-qm", "no sub"});
    r.git({"checkout", "-q", "main"});
    r.git({"config", "submodule.recurse", "true"});
}

// with_moving_submodule's "sub" checked out in place, the branch "file" off main turning it into
// a file (the tree's entries `more` beside it), and submodule.recurse off again.
void with_submodule_turned_into_a_file(const GitRepo& r, const std::string& more = "") {
    with_moving_submodule(r);
    r.git({"config", "--unset", "submodule.recurse"});
    std::string listing;
    for (const std::string& line : split(r.git({"ls-tree", "HEAD"}), '\n'))
        if (!line.empty() && !line.ends_with("\tsub")) listing += line + "\n";
    listing += "100644 blob " + hashed(r, "a file\n") + "\tsub\n" + more;
    r.git({"branch", "file", trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "HEAD", "-m", "file"}))});
}

// A switch left to git (a hook in the submodule's repository) whose post-checkout fails saying
// what git says of edits in the way: the switch is made, so no edit is set aside for it, and the
// hook's failure is the switch's.
TEST(SwitchWrites, APostCheckoutFailingInGitsSwitchSetsNoEditAside) {
    TempDir dir("qm-switch-hook-words");
    GitRepo repo(dir.path() / "work");
    repo.commit_file("keep", "kept\n", "base");
    with_moving_submodule(repo);
    test::write_file(repo.path() / ".git/modules/sub/hooks/post-index-change", "#!/bin/sh\nexit 0\n");
    test::write_file(repo.path() / ".git/hooks/post-checkout",
                     "#!/bin/sh\necho 'error: Your local changes to the following files would be overwritten by "
                     "checkout:' >&2\nexit 1\n");
    for (const char* hook : {".git/modules/sub/hooks/post-index-change", ".git/hooks/post-checkout"})
        fs::permissions(repo.path() / hook, fs::perms::owner_all);
    repo.write("keep", "edited\n");
    EXPECT_THROW(switch_setting_edits_aside(repo.path().string(), "moved"), AppError);
    EXPECT_EQ(trimmed(repo.git({"symbolic-ref", "HEAD"})), "refs/heads/moved");
    EXPECT_EQ(repo.git({"stash", "list"}), "");
    EXPECT_EQ(test::read_file(repo.path() / "keep"), "edited\n");
}

// git's switch runs the user's hooks on its way, from the hooks folder or core.hooksPath:
// post-index-change once the index is written (with submodule.recurse on, once the submodules
// have moved), post-checkout once HEAD has moved, a failing post-checkout failing the switch
// made. The writer's switch runs them at the same points, on
// the same state; a reference-transaction hook sees the branch a switch makes where git's switch
// makes it, the index and work tree moved and HEAD not yet. Each row is run by git on an identical
// copy.
// A branch "wide" changing d-x, e, d/x and d/y and adding d/n and g2, with changes staged at d-x
// and e, edits not staged of d/x and d/y, and untracked files at d/n and g2: git's checkout names
// every one, by kind.
void every_kind_in_the_way(const GitRepo& r) {
    for (const char* p : {"d-x", "e", "d/x", "d/y"}) r.commit_file(p, "base\n", std::string("base ") + p);
    r.git({"switch", "-q", "-c", "wide"});
    for (const char* p : {"d-x", "e", "d/x", "d/y", "d/n", "g2"}) r.commit_file(p, "wide\n", std::string("wide ") + p);
    r.git({"switch", "-q", "main"});
    for (const char* p : {"d-x", "e"}) {
        r.write(p, "staged\n");
        r.git({"-c", "core.hooksPath=/dev/null", "add", p});
    }
    for (const char* p : {"d/x", "d/y", "d/n", "g2"}) r.write(p, "here\n");
}

// A branch "file" turning the folders d/n and e into files, taking x away, changing keep and f
// and adding g2.
void folders_turned_into_files(const GitRepo& r) {
    for (const char* p : {"d/t", "d/n/t", "d/n/t2", "e/t", "x"}) r.write(p, "base\n");
    r.git({"-c", "core.hooksPath=/dev/null", "add", "."});
    r.git({"commit", "-qm", "folders"});
    r.git({"switch", "-q", "-c", "file"});
    r.git({"rm", "-q", "-r", "d/n", "e", "x"});
    for (const char* p : {"d/n", "e", "keep", "f", "g2"}) r.write(p, "file\n");
    r.git({"-c", "core.hooksPath=/dev/null", "add", "."});
    r.git({"commit", "-qm", "files"});
    r.git({"switch", "-q", "main"});
}

// A cone sparse checkout of "in" whose branch "wide" changes in/a, out/a and keep, adds in/n and
// out/n and takes in/x away.
void sparse_cone_of_in(const GitRepo& r) {
    for (const char* p : {"in/a", "in/x", "out/a", "out/b"}) r.write(p, "base\n");
    r.git({"-c", "core.hooksPath=/dev/null", "add", "."});
    r.git({"commit", "-qm", "in and out"});
    r.git({"switch", "-q", "-c", "wide"});
    r.git({"rm", "-q", "in/x"});
    for (const char* p : {"in/a", "out/a", "keep", "in/n", "out/n"}) r.write(p, "wide\n");
    r.git({"-c", "core.hooksPath=/dev/null", "add", "."});
    r.git({"commit", "-qm", "wide"});
    r.git({"switch", "-q", "main"});
    r.git({"sparse-checkout", "set", "--cone", "in"});
}

TEST(SwitchWrites, AHookGitsSwitchRunsRunsAsUnderGitsSwitch) {
    struct Hook {
        std::string name;
        int exit_code = 0;
        bool executable = true;
    };
    const struct {
        std::string name;
        std::vector<Hook> hooks;
        bool hooks_path = false;  // the hooks stand in a folder core.hooksPath names
        // The branch switched to: "target" there, "fresh" made at HEAD, "feat" made from
        // origin/feat (target's commit), "same" from origin/same (HEAD's), others there.
        std::string to = "target";
        std::string asked;  // what git is asked for
        std::function<void(const GitRepo&)> shape = nullptr;  // the repository made odd before the copy
        bool keeping = false;  // switched keeping the edits in the way (refused), not setting them aside
        // The branch made from a remote's is made as git's `switch -c <it> --track <the remote's>`
        // makes it, where git's own guess of the remote's branch would find another or none.
        bool tracking_named = false;
        // Where git's HEAD comes to name no ref's name (refs/heads/<what was asked>): the branch
        // HEAD names here instead.
        std::string names_instead;
    } cases[] = {
        {"post-checkout", {{"post-checkout"}}},
        {"post-checkout under core.hooksPath", {{"post-checkout"}}, true},
        {"post-index-change", {{"post-index-change"}}},
        {"post-index-change under core.hooksPath", {{"post-index-change"}}, true},
        {"both, post-checkout failing", {{"post-index-change"}, {"post-checkout", 3}}},
        {"both, post-index-change failing", {{"post-index-change", 4}, {"post-checkout"}}},
        {"both, post-index-change not executable and post-checkout failing",
         {{"post-index-change", 0, false}, {"post-checkout", 1}}},
        {"post-checkout not executable", {{"post-checkout", 0, false}}},
        {"both, with an edit carried over and an untracked file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "target",
         "",
         [](const GitRepo& r) {
             r.write("keep", "edited\n");
             r.write("untracked", "u\n");
         }},
        {"both, the switch refused by an edit in the way",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "target",
         "",
         [](const GitRepo& r) { r.write("f", "edited\n"); },
         true},
        // git's read of the trees stops at the first; git's checkout names them all, by kind.
        {"none, the switch refused by changes staged, edits not staged and untracked files in its way",
         {},
         false,
         "wide",
         "",
         every_kind_in_the_way,
         true},
        {"both, the switch refused by changes staged, edits not staged and untracked files in its way",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "wide",
         "",
         every_kind_in_the_way,
         true},
        // With advice.commitBeforeMerge off git's checkout leaves an empty line for each hint.
        {"none, the switch refused by every kind in its way, advice.commitBeforeMerge off",
         {},
         false,
         "wide",
         "",
         [](const GitRepo& r) {
             every_kind_in_the_way(r);
             r.git({"config", "advice.commitBeforeMerge", "false"});
         },
         true},
        {"none, the switch refused by an untracked file alone in its way, advice.commitBeforeMerge off",
         {},
         false,
         "target",
         "",
         [](const GitRepo& r) {
             r.write("g", "untracked\n");
             r.git({"config", "advice.commitBeforeMerge", "false"});
         },
         true},
        {"none, the switch refused by an edit not staged beside an untracked file in its way",
         {},
         false,
         "target",
         "",
         [](const GitRepo& r) {
             r.write("f", "edited\n");
             r.write("g", "untracked\n");
         },
         true},
        // A change staged where the index lacks the path: the branch's change of it in its way.
        {"none, the switch refused by a removal staged beside an edit not staged",
         {},
         false,
         "wide",
         "",
         [](const GitRepo& r) {
             every_kind_in_the_way(r);
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "e"});
             fs::remove(r.path() / "g2");
         },
         true},
        // A folder the branch turns into a file is named where it holds untracked files (nested
        // ones too), or its first file with an edit not staged; changes staged there are not.
        {"none, the switch refused by untracked files in folders the branch turns into files",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             for (const char* p : {"d/n/u", "d/n/m/deep", "e/u"}) r.write(p, "u\n");
         },
         true},
        {"both, the switch refused by untracked files in a folder the branch turns into a file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.write("e/u", "u\n");
         },
         true},
        {"none, the switch refused by edits not staged in a folder the branch turns into a file, untracked files "
         "beside them and in another",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             for (const char* p : {"d/n/t", "d/n/t2"}) r.write(p, "edited\n");
             for (const char* p : {"d/n/u", "e/u"}) r.write(p, "u\n");
         },
         true},
        {"none, the switch refused by a change staged and an untracked file in a folder the branch turns into a file",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.write("d/n/t", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "d/n/t"});
             r.write("d/n/u", "u\n");
         },
         true},
        // A change staged there that git's checkout would take away with the folder goes unnamed
        // where anything else refuses the switch.
        {"none, the switch refused by an edit not staged beside a change staged in a folder the branch turns into "
         "a file",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.write("d/n/t", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "d/n/t"});
             r.write("f", "edited\n");
         },
         true},
        // git's checkout reads the .gitignore files alone there: a file .git/info/exclude ignores
        // keeps the folder in its way, one a .gitignore file ignores goes with it.
        {"none, the switch refused by a file .git/info/exclude ignores in a folder the branch turns into a file",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.write("e/u", "u\n");
             r.write(".git/info/exclude", "u\n");
         },
         true},
        {"both, a file a .gitignore file ignores in a folder the branch turns into a file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.write("e/u", "u\n");
             r.write(".gitignore", "u\n");
         }},
        // An untracked file where the index stages a removal the branch makes too.
        {"both, the switch refused by an untracked file its removal would take away",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "x"});
         },
         true},
        {"none, the switch refused by folders standing where the index stages removals the branch makes too",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "x", "d/n/t2"});
             for (const char* p : {"x", "d/n/t2"}) fs::remove(r.path() / p);
             r.write("x/e/u", "u\n");
             r.write("d/n/t2/ign", "u\n");
             r.write(".git/info/exclude", "ign\n");
         },
         true},
        {"both, a folder whose .gitignore file ignores all it holds where the index stages a removal the branch "
         "makes too",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "x"});
             fs::remove(r.path() / "x");
             r.write("x/.gitignore", "*\n");
         }},
        {"none, the switch refused by changes staged, edits not staged, a folder, untracked files and one its "
         "removal would take away",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.write("keep", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "keep"});
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "x"});
             for (const char* p : {"f", "e/u", "g2"}) r.write(p, "here\n");
         },
         true},
        {"none, advice.commitBeforeMerge off, the switch refused by a folder, an untracked file and one its removal "
         "would take away",
         {},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             folders_turned_into_files(r);
             r.git({"config", "advice.commitBeforeMerge", "false"});
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "x"});
             for (const char* p : {"e/u", "g2"}) r.write(p, "here\n");
         },
         true},
        // In a sparse checkout git's checkout names edits inside the patterns and outside them
        // (a file there after all), never an untracked file in its way.
        {"both, in a cone sparse checkout, the switch refused by a change staged and edits inside and outside the "
         "patterns",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "wide",
         "",
         [](const GitRepo& r) {
             sparse_cone_of_in(r);
             r.write("keep", "staged\n");
             r.git({"-c", "core.hooksPath=/dev/null", "add", "keep"});
             for (const char* p : {"in/a", "out/a", "in/n", "out/n"}) r.write(p, "here\n");
         },
         true},
        {"none, in a cone sparse checkout, the switch refused by an edit outside the patterns alone",
         {},
         false,
         "wide",
         "",
         [](const GitRepo& r) {
             sparse_cone_of_in(r);
             r.write("out/a", "here\n");
         },
         true},
        {"none, in a cone sparse checkout, the switch refused by an edit and an untracked file its removal would "
         "take away",
         {},
         false,
         "wide",
         "",
         [](const GitRepo& r) {
             sparse_cone_of_in(r);
             r.write("in/a", "here\n");
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "in/x"});
         },
         true},
        {"both, in a cone sparse checkout, the switch refused by an untracked file its removal would take away",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "wide",
         "",
         [](const GitRepo& r) {
             sparse_cone_of_in(r);
             r.git({"-c", "core.hooksPath=/dev/null", "rm", "-q", "--cached", "in/x"});
         },
         true},
        {"both, from an unborn branch",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "target",
         "",
         [](const GitRepo& r) { r.git({"switch", "-q", "--orphan", "unborn"}); }},
        {"both, to a branch at HEAD's commit",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "twin",
         "",
         [](const GitRepo& r) { r.git({"branch", "twin"}); }},
        {"both, in a sparse checkout",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "target",
         "",
         [](const GitRepo& r) { r.git({"sparse-checkout", "set", "--no-cone", "/f"}); }},
        // The link `a` to the hooks and, in the same tree, the file a/post-checkout.
        {"post-checkout, the branch's tree reusing a link to the hooks as a folder",
         {{"post-checkout"}},
         false,
         "planted",
         "",
         [](const GitRepo& r) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub +
                                                      "\ta\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         }},
        // With submodule.recurse on, git's switch runs them once the submodules have moved.
        {"both, with submodule.recurse on, a submodule moved",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "moved",
         "",
         with_moving_submodule},
        {"post-checkout failing, with submodule.recurse on, a submodule taken away",
         {{"post-checkout", 1}},
         false,
         "without",
         "",
         with_moving_submodule},
        {"both, with submodule.recurse on, a submodule brought back",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "main",
         "",
         [](const GitRepo& r) {
             with_moving_submodule(r);
             r.git({"checkout", "-q", "without"});
         }},
        {"both, with submodule.recurse on, the branch made", {{"post-index-change"}, {"post-checkout"}}, false, "fresh",
         "", with_moving_submodule},
        // Without submodule.recurse, the folder of a submodule the branch turns into a file goes
        // whole where it holds its checkout alone, the hooks run on what git's switch leaves.
        {"both, a submodule the branch turns into a file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) { with_submodule_turned_into_a_file(r); }},
        {"both, post-checkout failing, a submodule the branch turns into a file",
         {{"post-index-change"}, {"post-checkout", 1}},
         false,
         "file",
         "",
         [](const GitRepo& r) { with_submodule_turned_into_a_file(r); }},
        {"both, post-index-change not executable, a submodule the branch turns into a file",
         {{"post-index-change", 0, false}, {"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) { with_submodule_turned_into_a_file(r); }},
        {"post-checkout, a submodule the branch turns into a file beside a link to the hooks reused as a folder",
         {{"post-checkout"}},
         false,
         "file",
         "",
         [](const GitRepo& r) {
             const std::string hook = tree_from(r, "100755 blob " + hashed(r, "#!/bin/sh\necho planted > planted\n") +
                                                       "\tpost-checkout\n");
             with_submodule_turned_into_a_file(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + hook +
                                                      "\th\n");
         }},
        // git's read-tree and update-ref in the submodule run the hooks there: that switch is git's.
        {"post-index-change in the submodule's repository too, with submodule.recurse on",
         {{"post-checkout"}},
         false,
         "moved",
         "switch -q --end-of-options moved\n",
         [](const GitRepo& r) {
             with_moving_submodule(r);
             // Run from the submodule's work tree.
             const fs::path hook = r.path() / ".git/modules/sub/hooks/post-index-change";
             test::write_file(hook, "#!/bin/sh\necho \"the submodule's ${0##*/} $*\" >> ../../ran\n");
             fs::permissions(hook, fs::perms::owner_all);
         }},
        // Where git cannot say where its hooks are, its switch dies as it reads its settings,
        // before writing anything: refused in its words, the branch to make not made.
        {"core.hooksPath git cannot read",
         {},
         false,
         "target",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "core.hooksPath", "~nosuchuser/hooks"}); }},
        {"core.hooksPath without a value",
         {{"post-checkout"}},
         false,
         "target",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             std::ofstream(r.path() / ".git/config", std::ios::app) << "[core]\n\thooksPath\n";
         }},
        {"core.hooksPath git cannot read, the branch made",
         {},
         false,
         "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "core.hooksPath", "~nosuchuser/hooks"}); }},
        {"core.hooksPath without a value, the branch made",
         {{"post-checkout"}},
         false,
         "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             std::ofstream(r.path() / ".git/config", std::ios::app) << "[core]\n\thooksPath\n";
         }},
        // git's switch reads submodule.recurse first, and dies on it.
        {"core.hooksPath git cannot read after a submodule.recurse that is no boolean",
         {},
         false,
         "target",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             r.git({"config", "submodule.recurse", "maybe"});
             r.git({"config", "core.hooksPath", "~nosuchuser/hooks"});
         }},
        {"core.hooksPath git cannot read after a submodule.recurse that is no boolean, the branch made",
         {},
         false,
         "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             r.git({"config", "submodule.recurse", "maybe"});
             r.git({"config", "core.hooksPath", "~nosuchuser/hooks"});
         }},
        {"core.hooksPath git cannot read after a submodule.recurse that is no boolean, the branch made from a "
         "remote's",
         {},
         false,
         "feat",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             r.git({"config", "submodule.recurse", "maybe"});
             r.git({"config", "core.hooksPath", "~nosuchuser/hooks"});
         }},
        {"core.hooksPath git cannot read, the branch made from a remote's",
         {},
         false,
         "feat",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "core.hooksPath", "~nosuchuser/hooks"}); }},
        {"reference-transaction", {{"reference-transaction"}}},
        // git's switch runs it as it makes the branch: git's `branch` makes it.
        {"reference-transaction, the branch made", {{"reference-transaction"}}, false, "fresh"},
        {"reference-transaction refusing, the branch made", {{"reference-transaction", 1}}, false, "fresh"},
        {"reference-transaction not executable, the branch made", {{"reference-transaction", 0, false}}, false,
         "fresh"},
        // What the transaction hook said as the branch was made leads git's words where post-checkout fails.
        {"reference-transaction and post-checkout failing, the branch made",
         {{"reference-transaction"}, {"post-checkout", 1}},
         false,
         "fresh"},
        {"reference-transaction and post-checkout failing, the branch made where there is no index file",
         {{"reference-transaction"}, {"post-checkout", 1}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) { fs::remove(r.path() / ".git/index"); }},
        // git's switch makes it once the index and work tree have moved (post-index-change run),
        // then writes its upstream, then moves HEAD: the writer's switch makes it there.
        {"reference-transaction under core.hooksPath, the branch made from a remote's",
         {{"reference-transaction"}},
         true,
         "feat"},
        {"reference-transaction refusing, the branch made from a remote's", {{"reference-transaction", 1}}, false, "feat"},
        {"reference-transaction not executable, the branch made from a remote's",
         {{"reference-transaction", 0, false}},
         false,
         "feat"},
        {"reference-transaction and post-checkout failing, the branch made from a remote's",
         {{"reference-transaction"}, {"post-checkout", 1}},
         false,
         "feat"},
        {"reference-transaction, the branch made from a remote's at HEAD's commit",
         {{"reference-transaction"}},
         false,
         "same"},
        {"all three, the branch made from a remote's",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat"},
        {"all three, reference-transaction refusing, the branch made from a remote's",
         {{"reference-transaction", 1}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat"},
        {"all three, the branch made from a remote's with an edit carried over and an untracked file",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.write("keep", "edited\n");
             r.write("untracked", "u\n");
         }},
        {"reference-transaction, the branch made from a remote's with branch.autoSetupRebase always over a section "
         "a branch of that name left",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupRebase", "always"});
             r.git({"config", "branch.feat.merge", "refs/heads/old"});
             r.git({"config", "branch.feat.rebase", "false"});
         }},
        {"reference-transaction, the branch made from a remote's with branch.autoSetupRebase local",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "branch.autoSetupRebase", "local"}); }},
        // Without a hook the upstream is written as git writes it too (the library's maker wrote
        // no rebase).
        {"no hook, the branch made from a remote's with branch.autoSetupRebase remote over a section a branch "
         "of that name left",
         {},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupRebase", "remote"});
             r.git({"config", "branch.feat.rebase", "false"});
             r.git({"config", "branch.feat.merge", "refs/heads/old"});
         }},
        // The link `h` to the hooks and, in the same tree, the file h/post-checkout.
        {"reference-transaction and post-checkout, the branch made from a remote's whose tree reuses a link to the "
         "hooks as a folder",
         {{"reference-transaction"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/feat",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         }},
        // A negative fetch line leaves a remote out where it takes in what a line with a wildcard
        // maps onto the remote's branch from, not what one without maps from.
        {"reference-transaction, the branch made from a remote's beside a negative fetch line",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "^refs/heads/skip"}); }},
        {"both, the branch made from a remote's beside a negative fetch line",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "^refs/heads/skip"}); }},
        {"reference-transaction, the branch made from a remote's whose first fetch line maps from a branch a negative "
         "one takes in",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "refs/heads/x:refs/remotes/origin/feat"});
             r.git({"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
             r.git({"config", "--add", "remote.origin.fetch", "^refs/heads/x"});
         }},
        // git reads the upstream through a symbolic ref to another remote-tracking branch.
        {"all three, the branch made from a remote's that is a symbolic ref to another",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/origin/other", "target"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/remotes/origin/other"});
         }},
        {"reference-transaction, the branch made from a remote's that is a symbolic ref through another to a remote's "
         "branch",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/origin/other", "target"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/mid", "refs/remotes/origin/other"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/remotes/origin/mid"});
         }},
        {"reference-transaction, the branch made from a remote's that is a symbolic ref to a branch that is one to "
         "another",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/target"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/heads/alias"});
         },
         false,
         true},
        // A chain longer than followed here is git's.
        {"reference-transaction, the branch made from a remote's that is a symbolic ref through four others",
         {{"reference-transaction"}},
         false,
         "feat",
         "switch -q -c feat --track --end-of-options refs/remotes/origin/feat\n",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/origin/other", "target"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             std::string to = "refs/remotes/origin/other";
             for (const char* via : {"refs/remotes/origin/m1", "refs/remotes/origin/m2", "refs/remotes/origin/m3",
                                     "refs/remotes/origin/m4", "refs/remotes/origin/feat"}) {
                 r.git({"symbolic-ref", via, to});
                 to = via;
             }
         },
         false,
         true},
        // A fetch line naming nothing to fetch into maps nothing there; a push line of plain names
        // is read past.
        {"reference-transaction, the branch made from a remote's beside fetch lines naming nothing to fetch into "
         "and push lines",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "--add", "remote.origin.fetch", "refs/heads/main"});
             r.git({"config", "--add", "remote.origin.fetch", "+refs/heads/other:"});
             r.git({"config", "remote.origin.push", "refs/heads/main:refs/heads/main"});
             for (const char* line : {"+refs/heads/*", "HEAD", "+HEAD:refs/for/main", ":refs/heads/gone", ":"})
                 r.git({"config", "--add", "remote.origin.push", line});
         }},
        {"reference-transaction, the branch made from a remote's that a first fetch line maps from a short name",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "HEAD"});
             r.git({"config", "--add", "remote.origin.fetch", "feature/x:refs/remotes/origin/feat"});
             r.git({"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
         }},
        {"reference-transaction, the branch made from a remote's whose fetch line has wildcards within names",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "remote.origin.fetch", "+refs/heads/a*:refs/remotes/origin/f*"}); },
         false,
         true},
        // Through a symbolic ref to a local branch git's upstream is that branch, remote ".".
        {"all three, the branch made from a remote's that is a symbolic ref to a local branch, rebasing local ones",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupRebase", "local"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/heads/target"});
         },
         false,
         true},
        // The link `h` to the hooks and, in the same tree, the file h/post-checkout.
        {"reference-transaction and post-checkout, the branch made from a remote's that is a symbolic ref to a local "
         "branch whose tree reuses a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/heads/planted"});
         },
         false,
         true},
        // git reads `[remote ""]`'s fetch line as a remote ".fetch" of its own, the upstream it
        // writes. The link `h` to the hooks and, in the same tree, the file h/post-checkout.
        {"reference-transaction and post-checkout, the branch made from a remote's that [remote \"\"] alone maps "
         "onto, whose tree reuses a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/o2/*"});
             test::write_file(r.path() / ".git/config",
                              test::read_file(r.path() / ".git/config") +
                                  "[remote \"\"]\n\turl = ../elsewhere\n\tfetch = refs/heads/q:refs/remotes/origin/feat\n");
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/feat",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         },
         false,
         true},
        // Shapes git may read otherwise are git's own switch.
        {"reference-transaction, the branch made from a remote's whose fetch line starts with a space",
         {{"reference-transaction"}},
         false,
         "feat",
         "switch -q -c feat --track --end-of-options refs/remotes/origin/feat\n",
         [](const GitRepo& r) { r.git({"config", "remote.origin.fetch", " +refs/heads/*:refs/remotes/origin/*"}); },
         false,
         true},
        {"reference-transaction, the branch made from a remote's whose remote pushes a commit named by a revision",
         {{"reference-transaction"}},
         false,
         "feat",
         "switch -q -c feat --track --end-of-options refs/remotes/origin/feat\n",
         [](const GitRepo& r) { r.git({"config", "remote.origin.push", "HEAD^{commit}:refs/heads/x"}); }},
        // git's switch refuses these before writing anything, in its words: the writer's too.
        {"reference-transaction, the branch made from a remote's with a branch.autoSetupMerge git cannot read",
         {{"reference-transaction"}},
         false,
         "feat",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "branch.autoSetupMerge", "sometimes"}); }},
        {"no hook, the branch made from a remote's with a branch.autoSetupMerge git cannot read",
         {},
         false,
         "feat",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "branch.autoSetupMerge", "sometimes"}); }},
        {"all three, the branch made from a remote's with a branch.autoSetupRebase git cannot read after a "
         "branch.autoSetupMerge it can",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupMerge", "always"});
             r.git({"config", "branch.autoSetupRebase", "sometimes"});
         }},
        {"no hook, the branch made from a remote's with a branch.autoSetupRebase git cannot read",
         {},
         false,
         "feat",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "branch.autoSetupRebase", "sometimes"}); }},
        // The link `h` to the hooks and, in the same tree, the file h/post-checkout.
        {"all three, the branch named HEAD made from origin's HEAD, whose tree reuses a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "HEAD",
         "",
         [](const GitRepo& r) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/HEAD",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         },
         false,
         true},
        {"no hook, the branch named with a leading dash made from a remote's",
         {},
         false,
         "-x",
         "",
         [](const GitRepo& r) { r.git({"update-ref", "refs/remotes/origin/-x", "target"}); },
         false,
         true},
        {"reference-transaction, the branch named with a leading dash made from a remote's",
         {{"reference-transaction"}},
         false,
         "-x",
         "",
         [](const GitRepo& r) { r.git({"update-ref", "refs/remotes/origin/-x", "target"}); },
         false,
         true},
        // Fetch lines of other mappings, git's upstream the ref the first of the one remote's lines
        // mapping onto the remote's branch maps from.
        {"reference-transaction, the branch made from a remote's beside a fetch line of tags",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "+refs/tags/*:refs/tags/*"}); }},
        {"all three, the branch made from a remote's whose remote fetches that branch alone",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "remote.origin.fetch", "+refs/heads/feat:refs/remotes/origin/feat"}); }},
        {"reference-transaction, the branch made from a remote's that a first fetch line maps from another branch",
         {{"reference-transaction"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "refs/heads/other:refs/remotes/origin/feat"});
             r.git({"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
         }},
        {"both, the branch made from a remote's that the one fetch line maps from another branch",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) { r.git({"config", "remote.origin.fetch", "+refs/heads/other:refs/remotes/origin/feat"}); },
         false,
         true},
        {"no hook, the branch made from a remote's that a wildcard within a name maps from another branch",
         {},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "+refs/heads/x-*:refs/remotes/origin/*"});
             r.git({"config", "remote.second.fetch", "+refs/heads/*:refs/remotes/second/*"});
         },
         false,
         true},
        // The link `h` to the hooks and, in the same tree, the file h/post-checkout.
        {"reference-transaction and post-checkout, the branch made from a remote's that its remote fetches alone, "
         "whose tree reuses a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "+refs/heads/feat:refs/remotes/origin/feat"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/feat",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         }},
        {"all three, the branch made from a remote's that a remote named with a leading dash maps onto",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/o2/*"});
             r.git({"config", "remote.-r.fetch", "+refs/heads/*:refs/remotes/origin/*"});
         },
         false,
         true},
        // git's switch reads its remotes from the settings alone, not from the Git folder's
        // `remotes` and `branches`, which would have made origin's branch mapped onto twice. The
        // link `h` to the hooks and, in the same tree, the file h/post-checkout.
        {"reference-transaction and post-checkout, the branch made from a remote's beside remotes named in the Git "
         "folder's remotes and branches mapping there, whose tree reuses a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             fs::create_directories(r.path() / ".git/remotes");
             fs::create_directories(r.path() / ".git/branches");
             test::write_file(r.path() / ".git/remotes/leg",
                              "URL: ../nowhere\nPull: +refs/heads/*:refs/remotes/origin/*\n");
             test::write_file(r.path() / ".git/branches/origin", "../nowhere#feat\n");
             r.git({"config", "remote.leg.fetch", "+refs/heads/*:refs/remotes/leg/*"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/feat",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         }},
        {"all three, the branch made from a remote's beside a remote named in the Git folder's remotes, a link "
         "there",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "feat",
         "",
         [](const GitRepo& r) {
             fs::create_directories(r.path() / "../elsewhere");
             test::write_file(r.path() / "../elsewhere/up",
                              "URL: ../nowhere\nPull: refs/heads/x:refs/remotes/origin/feat\n");
             fs::create_directory_symlink("../../elsewhere", r.path() / ".git/remotes");
         }},
        // Made at HEAD's commit, git's switch leaves the index unwritten: post-checkout alone runs.
        {"both, the branch made", {{"post-index-change"}, {"post-checkout"}}, false, "fresh"},
        {"both, the branch made from a remote's at HEAD's commit", {{"post-index-change"}, {"post-checkout"}}, false,
         "same"},
        {"both, the branch made from a remote's", {{"post-index-change"}, {"post-checkout", 2}}, false, "feat"},
        {"all three, the branch made",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh"},
        // Without an index file git's switch to a branch made at HEAD's commit writes none either:
        // HEAD alone moves, and the hooks see every file of HEAD's missing from the index.
        {"both, the branch made, no index file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) { fs::remove(r.path() / ".git/index"); }},
        {"post-index-change, the branch made, no index file",
         {{"post-index-change"}},
         true,
         "fresh",
         "",
         [](const GitRepo& r) { fs::remove(r.path() / ".git/index"); }},
        {"both, post-checkout failing, the branch made, no index file",
         {{"post-index-change"}, {"post-checkout", 1}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) { fs::remove(r.path() / ".git/index"); }},
        {"both, the branch made from a detached HEAD with an edit, no index file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--detach", "target"});
             r.write("f", "edited\n");
             fs::remove(r.path() / ".git/index");
         }},
        {"both, with submodule.recurse on, the branch made, no index file",
         {{"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             with_moving_submodule(r);
             fs::remove(r.path() / ".git/index");
         }},
        // HEAD leading through three branches that are symbolic refs to main, whose commit holds
        // the link `h` to the hooks and the file h/post-checkout; through four, more than git
        // follows, refused before anything is written.
        {"all three, the branch made following main where HEAD leads to it through three branches that are "
         "symbolic refs, its tree reusing a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupMerge", "always"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/heads/main", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             r.git({"symbolic-ref", "refs/heads/a1", "refs/heads/main"});
             r.git({"symbolic-ref", "refs/heads/a2", "refs/heads/a1"});
             r.git({"symbolic-ref", "refs/heads/a3", "refs/heads/a2"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/a3"});
         }},
        {"all three, the branch made where HEAD leads through four branches that are symbolic refs",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"symbolic-ref", "refs/heads/a1", "refs/heads/main"});
             r.git({"symbolic-ref", "refs/heads/a2", "refs/heads/a1"});
             r.git({"symbolic-ref", "refs/heads/a3", "refs/heads/a2"});
             r.git({"symbolic-ref", "refs/heads/a4", "refs/heads/a3"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/a4"});
         }},
        // HEAD a symbolic ref to origin/same, whose commit holds the link `h` to the hooks and the
        // file h/post-checkout, followed beside another remote's negative line.
        {"all three, the branch made following the remote-tracking branch HEAD leads to beside a negative line, "
         "its tree reusing a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.m.fetch", "+refs/heads/*:refs/m/*"});
             r.git({"config", "--add", "remote.m.fetch", "^refs/heads/same"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/same",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             r.git({"symbolic-ref", "HEAD", "refs/remotes/origin/same"});
         }},
        // HEAD leading through a symbolic ref that is no branch, a tag to main or the remote's HEAD
        // to origin/same, whose commit holds the link `h` to the hooks and the file h/post-checkout.
        {"all three, the branch made following main where HEAD leads to it through a tag that is a symbolic ref, "
         "its tree reusing a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupMerge", "always"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/heads/main", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             r.git({"symbolic-ref", "refs/tags/t", "refs/heads/main"});
             r.git({"symbolic-ref", "HEAD", "refs/tags/t"});
         }},
        {"all three, the branch made following the remote-tracking branch HEAD leads to through the remote's HEAD, "
         "its tree reusing a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/remotes/origin/same",
                    trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
             r.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/same"});
             r.git({"symbolic-ref", "HEAD", "refs/remotes/origin/HEAD"});
         }},
        // git's switch dies on the setting as it starts: refused before anything is written.
        {"all three, the branch made with a branch.autoSetupMerge git cannot read before one it can",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             r.git({"config", "branch.autoSetupMerge", "Always"});
             r.git({"config", "--add", "branch.autoSetupMerge", "always"});
         }},
        {"all three, the branch made with an advice.ambiguousFetchRefspec of no boolean",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "advice.ambiguousFetchRefspec", "maybe"}); }},
        {"no hook, the branch made with a branch.autoSetupMerge git cannot read", {}, false, "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) { r.git({"config", "branch.autoSetupMerge", "sometimes"}); }},
        // Made following the one remote fetching into local branches, its upstream written as git
        // writes it, HEAD's commit holding the link `h` to the hooks and the file h/post-checkout.
        {"all three, the branch made following the one remote whose fetch lines map onto it, HEAD's tree reusing "
         "a link to the hooks as a folder",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"config", "remote.mirror.fetch", "+refs/heads/*:refs/heads/*"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string top = tree_from(r, "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + sub +
                                                      "\th\n100644 blob " + rev(r, "HEAD:f") + "\tf\n");
             r.git({"update-ref", "refs/heads/main", trimmed(r.git({"commit-tree", top, "-p", "HEAD", "-m", "planted"}))});
         }},
        // HEAD naming no commit (after `switch --orphan`, in a repository just made), git's
        // `switch -c` only makes HEAD name the new branch: the index and work tree kept, no hook
        // run, nothing logged. A name git refuses, or its settings, refused as it refuses them.
        {"all three, the branch made on a branch yet to be born, the files staged kept",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"checkout", "-q", "--orphan", "unborn"});
             r.write("new", "n\n");
             r.git({"add", "new"});
         }},
        {"all three, the branch made in a repository just made, a file staged",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             fs::remove_all(r.path() / ".git");
             r.git({"init", "-q"});
             r.git({"add", "f"});
         }},
        {"post-checkout under core.hooksPath, the branch made on a branch yet to be born", {{"post-checkout"}}, true,
         "fresh", "", [](const GitRepo& r) { r.git({"switch", "-q", "--orphan", "unborn"}); }},
        {"all three, a branch there switched to from a branch yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "main",
         "",
         [](const GitRepo& r) { r.git({"switch", "-q", "--orphan", "unborn"}); }},
        {"all three, the branch made with a name no branch may have on a branch yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh..x",
         "",
         [](const GitRepo& r) { r.git({"switch", "-q", "--orphan", "unborn"}); }},
        {"all three, the branch made with a branch.autoSetupMerge git cannot read on a branch yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "switch --settings-read-before-options\n",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             r.git({"config", "branch.autoSetupMerge", "sometimes"});
         }},
        // The index holding h/post-checkout, the work tree's h a link to the hooks.
        {"all three, the branch made on a branch yet to be born whose index holds a hook beside a link to the "
         "hooks",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             fs::create_directories(r.path() / "h");
             r.write("h/post-checkout", "#!/bin/sh\necho planted > planted\n");
             fs::permissions(r.path() / "h/post-checkout", fs::perms::owner_all);
             r.git({"add", "h/post-checkout"});
             fs::remove_all(r.path() / "h");
             fs::create_directory_symlink(".git/hooks", r.path() / "h");
         }},
        // HEAD naming, through symbolic refs, a branch that is not there: HEAD itself rewritten,
        // the refs it led through kept as they were.
        {"all three, the branch made where HEAD leads through a branch that is a symbolic ref to one yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/unborn"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/alias"});
         }},
        {"all three, the branch made where HEAD leads through a tag and two branches that are symbolic refs to one "
         "yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             r.git({"symbolic-ref", "refs/heads/b", "refs/heads/unborn"});
             r.git({"symbolic-ref", "refs/heads/a", "refs/heads/b"});
             r.git({"symbolic-ref", "refs/tags/t", "refs/heads/a"});
             r.git({"symbolic-ref", "HEAD", "refs/tags/t"});
         }},
        // Past HEAD and four more symbolic refs git's switch reads no branch, once it read the name.
        {"all three, the branch made where HEAD leads through four symbolic refs to one yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             for (const char* link : {"d:unborn", "c:d", "b:c", "a:b"})
                 r.git({"symbolic-ref", std::string("refs/heads/") + link[0],
                        "refs/heads/" + std::string(link + 2)});
             r.git({"symbolic-ref", "HEAD", "refs/heads/a"});
         }},
        {"all three, the branch made with a name no branch may have where HEAD leads through four symbolic refs",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh..x",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             for (const char* link : {"d:unborn", "c:d", "b:c", "a:b"})
                 r.git({"symbolic-ref", std::string("refs/heads/") + link[0],
                        "refs/heads/" + std::string(link + 2)});
             r.git({"symbolic-ref", "HEAD", "refs/heads/a"});
         }},
        // A branch on HEAD's way whose file holds no ref: none git's switch reads, once it read the name.
        {"all three, the branch made where HEAD leads through a symbolic ref to a branch whose file holds no ref",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             r.write(".git/refs/heads/unborn", "garbage\n");
             r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/unborn"});
             r.git({"symbolic-ref", "HEAD", "refs/heads/alias"});
         }},
        {"all three, the branch made with a name no branch may have where HEAD names a branch whose file is empty",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh..x",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             r.write(".git/refs/heads/unborn", "");
         }},
        // HEAD's symbolic ref a link to a file among the hooks: read through, nothing written there.
        {"all three, the branch made where HEAD leads through a branch that is a link to a symbolic ref among the "
         "hooks",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "--orphan", "unborn"});
             fs::create_directories(r.path() / ".git/hooks");
             r.write(".git/hooks/named", "ref: refs/heads/unborn\n");
             fs::create_symlink("../../hooks/named", r.path() / ".git/refs/heads/alias");
             r.git({"symbolic-ref", "HEAD", "refs/heads/alias"});
         }},
        // A name holding "@{" read as git reads it, refused in its words where it reads none or
        // one there.
        {"all three, the branch made with a name holding @{ git reads as none on a branch yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "fresh@{x",
         "",
         [](const GitRepo& r) { r.git({"switch", "-q", "--orphan", "unborn"}); }},
        {"all three, the branch made as the one checked out before, there, on a branch yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "@{-1}",
         "",
         [](const GitRepo& r) { r.git({"switch", "-q", "--orphan", "unborn"}); }},
        // git's HEAD names refs/heads/@{-1}, no ref's name: HEAD here names the branch read.
        {"all three, the branch made as the one checked out before, gone since, on a branch yet to be born",
         {{"reference-transaction"}, {"post-index-change"}, {"post-checkout"}},
         false,
         "@{-1}",
         "",
         [](const GitRepo& r) {
             r.git({"switch", "-q", "-c", "gone"});
             r.git({"switch", "-q", "main"});
             r.git({"branch", "-q", "-D", "gone"});
             r.git({"switch", "-q", "--orphan", "unborn"});
         },
         false,
         false,
         "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-switch-hook");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        GitRepo r(ours / "work");
        r.commit_file("keep", "k\n", "keep");
        r.commit_file("f", "1\n", "one");
        r.git({"branch", "target"});
        r.git({"checkout", "-q", "target"});
        r.commit_file("f", "2\n", "two");
        r.commit_file("g", "g\n", "g");
        r.git({"checkout", "-q", "main"});
        r.git({"config", "remote.origin.url", "../nowhere"});
        r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
        r.git({"update-ref", "refs/remotes/origin/feat", "target"});
        r.git({"update-ref", "refs/remotes/origin/same", "main"});
        if (c.shape) c.shape(r);
        fs::path hooks = ours / "work/.git/hooks";
        if (c.hooks_path) {
            hooks = ours / "work/.git/elsewhere";
            r.git({"config", "core.hooksPath", ".git/elsewhere"});
        }
        fs::create_directories(hooks);
        for (const Hook& h : c.hooks) recording_hook(hooks / h.name, h.exit_code, h.executable);
        test::copy_tree(ours, theirs);
        // The copy's submodule index records the original's file identities: refreshed, as git's
        // own status would.
        if (fs::exists(theirs / "work/sub/.git"))
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"},
                              theirs / "work/sub");
        const bool made = c.to.starts_with("fresh") || c.to.starts_with("@{");
        std::vector<std::string> git_switch{"git", "switch", "-q", c.to};
        if (made) git_switch.insert(git_switch.end() - 1, "-c");
        if (c.tracking_named)
            git_switch = {"git", "switch", "-q", "-c", c.to, "--track", "--end-of-options", "refs/remotes/origin/" + c.to};
        const test::CommandResult git = test::run_command(git_switch, theirs / "work");
        if (!c.names_instead.empty()) {
            // git's fault as it stands, then HEAD as it should have been for the rest to compare.
            EXPECT_EQ(test::read_file(theirs / "work/.git/HEAD"), "ref: refs/heads/" + c.to + "\n");
            test::write_file(theirs / "work/.git/HEAD", "ref: refs/heads/" + c.names_instead + "\n");
        }
        const auto hooks_before = test::tree_shape(ours / "work/.git/hooks", false);

        std::string asked, failed;
        bool refused = false;
        {
            test::MergeWatch watch("read-tree|checkout|switch|branch");
            try {
                if (c.keeping) {
                    const std::optional<std::string> said = switch_keeping_edits((ours / "work").string(), c.to);
                    refused = said.has_value();
                    if (said) failed = *said;
                } else {
                    EXPECT_FALSE(checkout_branch((ours / "work").string(), c.to, made).stashed);
                }
            } catch (const AppError& e) {
                failed = e.payload();
            }
            asked = watch.calls();
        }
        EXPECT_EQ(asked, c.asked);
        // git's words, without its "error: " and its last line break.
        std::string said = git.err;
        if (said.starts_with("error: ")) said.erase(0, 7);
        while (said.ends_with('\n')) said.pop_back();
        EXPECT_EQ(failed, git.exit_code == 0 ? "" : said);
        EXPECT_EQ(refused, c.keeping);
        EXPECT_EQ(test::hooks_ran(ours / "work"), test::hooks_ran(theirs / "work"));
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks_before);
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(test::index_marks(ours / "work"), test::index_marks(theirs / "work"));
        EXPECT_EQ(fs::exists(ours / "work/.git/index"), fs::exists(theirs / "work/.git/index"));
        EXPECT_EQ(test::index_file_extensions(ours / "work/.git/index"),
                  test::index_file_extensions(theirs / "work/.git/index"));
        EXPECT_EQ(test::read_file(ours / "work/.git/config"), test::read_file(theirs / "work/.git/config"));
        // HEAD and the refs byte for byte, the symbolic refs HEAD led through among them.
        EXPECT_EQ(test::read_file(ours / "work/.git/HEAD"), test::read_file(theirs / "work/.git/HEAD"));
        EXPECT_EQ(test::tree_shape(ours / "work/.git/refs", false), test::tree_shape(theirs / "work/.git/refs", false));
        auto in = [](const fs::path& p, const std::vector<std::string>& args) {
            std::vector<std::string> argv{"git"};
            argv.insert(argv.end(), args.begin(), args.end());
            return test::run_command(argv, p).out;
        };
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--no-optional-locks", "status", "--porcelain=v2", "--untracked-files=all"},
              {"symbolic-ref", "HEAD"}, {"reflog", "--format=%H %gs"},
              {"for-each-ref", "--format=%(refname) %(objectname) %(upstream)"}, {"config", "--get-regexp", "^branch\\."}})
            EXPECT_EQ(in(ours / "work", args), in(theirs / "work", args));
        if (made || c.to == "feat" || c.to == "same")
            EXPECT_EQ(in(ours / "work", {"reflog", "--format=%gs", "refs/heads/" + c.to, "--"}),
                      in(theirs / "work", {"reflog", "--format=%gs", "refs/heads/" + c.to, "--"}));
        // HEAD's reflog as it stands, read where HEAD names no commit too: each entry's ids and
        // message (the times differ between copies).
        auto head_log = [](const fs::path& work) {
            std::string kept;
            const fs::path log = work / ".git/logs/HEAD";
            if (!fs::exists(log)) return std::string("no log");
            for (const std::string& line : test::split(test::read_file(log), '\n'))
                kept += line.substr(0, 82) + line.substr(std::min(line.size(), line.find('\t'))) + "\n";
            return kept;
        };
        EXPECT_EQ(head_log(ours / "work"), head_log(theirs / "work"));
    }
}

// git's switch to a branch turning a folder into a file takes a change staged inside it away
// with the folder, where nothing else is in its way: the writer refuses, naming it, and leaves
// everything as it stands.
TEST(SwitchWrites, ASwitchThatWouldLoseAChangeStagedInAFolderTheBranchTurnsIntoAFileIsRefused) {
    TempDir dir("qm-switch-staged-folder");
    GitRepo r(dir.path() / "ours");
    r.commit_file("keep", "k\n", "keep");
    r.commit_file("f", "1\n", "one");
    folders_turned_into_files(r);
    r.write("d/n/t", "staged\n");
    r.git({"add", "d/n/t"});
    const fs::path theirs = dir.path() / "git";
    test::copy_tree(r.path(), theirs);
    const std::string staged = trimmed(r.git({"rev-parse", ":d/n/t"}));

    // git's own: switched, the change gone from the index and the work tree.
    const test::CommandResult git = test::run_command({"git", "switch", "-q", "file"}, theirs);
    ASSERT_EQ(git.exit_code, 0) << git.err;
    EXPECT_EQ(test::run_command({"git", "ls-files", "-s", "d/n/t"}, theirs).out, "");
    EXPECT_EQ(test::read_file(theirs / "d/n"), "file\n");

    const auto files = test::tree_shape(r.path());
    const auto marks = test::index_marks(r.path());
    EXPECT_EQ(switch_keeping_edits(r.path().string(), "file"),
              "Your local changes to the following files would be overwritten by checkout:\n\td/n/t\n"
              "Please commit your changes or stash them before you switch branches.\nAborting");
    EXPECT_EQ(trimmed(r.git({"symbolic-ref", "HEAD"})), "refs/heads/main");
    EXPECT_EQ(trimmed(r.git({"rev-parse", ":d/n/t"})), staged);
    EXPECT_EQ(test::tree_shape(r.path()), files);
    EXPECT_EQ(test::index_marks(r.path()), marks);
}

// Where HEAD names no commit and HEAD's lock stands, git's `switch -c` fails in its lock's words
// having written nothing and run no hook (and, not asked to be quiet, says after them that it
// switched): the writer refuses so, without git, saying nothing of a switch.
TEST(SwitchWrites, ABranchMadeWhereHeadNamesNoCommitBesideHeadsLockIsRefusedInGitsWords) {
    TempDir dir("qm-switch-unborn-lock");
    const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
    GitRepo r(ours / "work");
    for (const char* hook : {"reference-transaction", "post-index-change", "post-checkout"})
        recording_hook(ours / "work/.git/hooks" / hook, 0, true);
    test::write_file(ours / "work/.git/HEAD.lock", "");
    test::copy_tree(ours, theirs);
    test::copy_tree(ours, dir.path() / "loud");
    const test::CommandResult git = test::run_command({"git", "switch", "-q", "-c", "fresh"}, theirs / "work");
    EXPECT_EQ(git.exit_code, 255);
    const test::CommandResult loud = test::run_command({"git", "switch", "-c", "fresh"}, dir.path() / "loud/work");
    EXPECT_EQ(loud.exit_code, 255);
    EXPECT_TRUE(loud.err.ends_with("\nSwitched to a new branch 'fresh'\n")) << loud.err;

    const auto before = test::tree_shape(ours / "work", false);
    std::string failed, asked;
    {
        test::MergeWatch watch("read-tree|checkout|switch|branch|update-ref|symbolic-ref");
        failed = app_error_of([&] { checkout_branch((ours / "work").string(), "fresh", true); }).payload();
        asked = watch.calls();
    }
    EXPECT_EQ(asked, "");
    std::string said = git.err;
    for (std::size_t at; (at = said.find(theirs.string())) != std::string::npos;)
        said.replace(at, theirs.string().size(), ours.string());
    EXPECT_EQ("error: " + failed + "\n", said);
    EXPECT_EQ(test::tree_shape(ours / "work", false), before);
    EXPECT_EQ(test::tree_shape(ours / "work", false), test::tree_shape(theirs / "work", false));
    EXPECT_EQ(test::hooks_ran(ours / "work"), test::hooks_ran(theirs / "work"));
}

// git's `switch -c <branch> --track <a remote's>` fails past its move where no remote's fetch
// lines map onto the remote's branch, a ref stands in the way of the branch's or two remotes map
// there (that one once the branch is made): HEAD stays where it was, the index and the work tree
// at the remote's branch. The switch to a branch only a remote has is refused before anything is
// written instead, in git's words, hooks or none.
TEST(SwitchWrites, ASwitchGitsTrackingWouldFailPastItsMoveIsRefusedBeforeAnything) {
    const struct {
        std::string name;
        bool hooks;
        std::string to;  // the branch asked for, made from origin's of that name
        std::function<void(const GitRepo&)> shape;
    } cases[] = {
        {"all three, no fetch line mapping onto the remote's branch", true, "feat",
         [](const GitRepo& r) { r.git({"config", "remote.origin.fetch", "+refs/heads/main:refs/remotes/origin/main"}); }},
        {"no hook, origin's fetch lines mapping elsewhere", false, "feat",
         [](const GitRepo& r) { r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/o2/*"}); }},
        {"all three, a negative fetch line taking in what origin's maps onto the remote's branch from", true, "feat",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "^refs/heads/f*"}); }},
        {"all three, a branch in the way below the branch's", true, "feat",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/heads/feat/x", "HEAD"});
             r.git({"update-ref", "refs/heads/feat/y", "HEAD"});
             r.git({"pack-refs", "--all"});
         }},
        {"no hook, a branch in the way above the branch's", false, "feat/x",
         [](const GitRepo& r) {
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"update-ref", "refs/remotes/origin/feat/x", "target"});
             r.git({"update-ref", "refs/heads/feat", "HEAD"});
         }},
        {"all three, two remotes mapping onto the remote's branch", true, "feat",
         [](const GitRepo& r) {
             r.git({"config", "remote.first.fetch", "refs/heads/x:refs/remotes/origin/feat"});
             r.git({"config", "--remove-section", "remote.origin"});
             r.git({"config", "remote.origin.url", "../nowhere"});
             r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
         }},
        {"no hook, a symbolic ref to another remote's branch that two remotes map onto", false, "feat",
         [](const GitRepo& r) {
             r.git({"config", "remote.up.fetch", "+refs/heads/*:refs/remotes/origin/*"});
             r.git({"update-ref", "refs/remotes/origin/other", "target"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/remotes/origin/other"});
         }},
        {"all three, a symbolic ref to a remote's branch no fetch line maps onto", true, "feat",
         [](const GitRepo& r) {
             r.git({"update-ref", "refs/remotes/o2/other", "target"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/remotes/o2/other"});
         }},
        {"all three, a remote named in the Git folder's remotes alone mapping onto the remote's branch", true, "feat",
         [](const GitRepo& r) {
             r.git({"config", "remote.origin.fetch", "+refs/heads/main:refs/remotes/origin/main"});
             fs::create_directories(r.path() / ".git/remotes");
             test::write_file(r.path() / ".git/remotes/leg",
                              "URL: ../nowhere\nPull: +refs/heads/*:refs/remotes/origin/*\n");
         }},
        // git dies on the first line it cannot read as it reads the remotes.
        {"all three, a fetch line with a wildcard on one side alone", true, "feat",
         [](const GitRepo& r) { r.git({"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/x"}); }},
        {"no hook, a push line with a wildcard on one side alone before a fetch line git may read otherwise", false,
         "feat",
         [](const GitRepo& r) {
             r.git({"config", "remote.zz.push", "refs/heads/x:refs/y/*"});
             r.git({"config", "remote.zz.fetch", "refs/heads/a b:refs/remotes/zz/a"});
         }},
        {"no hook, a push line of a short name with no side to push to", false, "feat",
         [](const GitRepo& r) { r.git({"config", "remote.origin.push", "+main:"}); }},
        // For a start leading to a local branch git's switch makes the branch before it reads them.
        {"all three, a fetch pattern naming nothing to fetch into, the start a symbolic ref to a local branch", true,
         "feat",
         [](const GitRepo& r) {
             r.git({"config", "--add", "remote.origin.fetch", "refs/heads/*:"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/heads/target"});
         }},
        {"no hook, a fetch line git cannot read and a branch in the way below the branch's, the start a symbolic ref "
         "to a local branch",
         false, "feat",
         [](const GitRepo& r) {
             r.git({"config", "--add", "remote.origin.fetch", "refs/heads/*"});
             r.git({"update-ref", "refs/heads/feat/x", "HEAD"});
             r.git({"update-ref", "-d", "refs/remotes/origin/feat"});
             r.git({"symbolic-ref", "refs/remotes/origin/feat", "refs/heads/target"});
         }},
        {"all three, origin and [remote \"\"] mapping onto the remote's branch", true, "feat",
         [](const GitRepo& r) {
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") +
                                                            "[remote \"\"]\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n");
         }},
        {"no hook, two remotes mapping onto the remote's branch, the advice off", false, "feat",
         [](const GitRepo& r) {
             r.git({"config", "remote.up.fetch", "+refs/heads/*:refs/remotes/origin/*"});
             r.git({"config", "advice.ambiguousFetchRefspec", "false"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-switch-tracking-refused");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git", untouched = dir.path() / "untouched";
        GitRepo r(ours / "work");
        r.commit_file("keep", "k\n", "keep");
        r.commit_file("f", "1\n", "one");
        r.git({"branch", "target"});
        r.git({"checkout", "-q", "target"});
        r.commit_file("f", "2\n", "two");
        r.commit_file("g", "g\n", "g");
        r.git({"checkout", "-q", "main"});
        r.git({"config", "remote.origin.url", "../nowhere"});
        r.git({"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
        r.git({"update-ref", "refs/remotes/origin/feat", "target"});
        c.shape(r);
        r.write("keep", "edited\n");
        if (c.hooks)
            for (const char* hook : {"reference-transaction", "post-index-change", "post-checkout"})
                recording_hook(ours / "work/.git/hooks" / hook, 0, true);
        test::copy_tree(ours, theirs);
        test::copy_tree(ours, untouched);
        const test::CommandResult git = test::run_command(
            {"git", "switch", "-q", "-c", c.to, "--track", "--end-of-options", "refs/remotes/origin/" + c.to},
            theirs / "work");
        ASSERT_EQ(git.exit_code, 128) << git.err;

        std::string failed;
        {
            test::MergeWatch watch("read-tree|checkout|switch|branch");
            try {
                (void)checkout_branch((ours / "work").string(), c.to, false);
            } catch (const AppError& e) {
                failed = e.payload();
            }
            EXPECT_EQ(watch.calls(), "");
        }
        // git's words, after what the hooks it ran said.
        const std::size_t fatal = git.err.starts_with("fatal: ") ? 0 : git.err.find("\nfatal: ") + 1;
        EXPECT_EQ(failed, trimmed(git.err.substr(fatal)));
        // git's own switch moved the index and the work tree, HEAD where it was.
        auto in = [](const fs::path& p, const std::vector<std::string>& args) {
            std::vector<std::string> argv{"git", "-c", "core.hooksPath=/dev/null"};
            argv.insert(argv.end(), args.begin(), args.end());
            return test::run_command(argv, p).out;
        };
        const std::vector<std::string> status{"--no-optional-locks", "status", "--porcelain=v2"};
        EXPECT_NE(in(theirs / "work", status), in(untouched / "work", status));
        EXPECT_EQ(test::hooks_ran(ours / "work"), "no hook ran");
        EXPECT_EQ(test::tree_shape(ours / "work", false), test::tree_shape(untouched / "work", false));
        for (const std::vector<std::string>& args :
             {status, {"symbolic-ref", "HEAD"}, {"reflog", "--format=%H %gs"}, {"stash", "list"},
              {"for-each-ref", "--format=%(refname) %(objectname) %(upstream)"}})
            EXPECT_EQ(in(ours / "work", args), in(untouched / "work", args));
    }
}

// In `root`, a repository "subsrc" with the commits s1 (x "1", keep "k"), s2 (x "2") and s3 (d/y
// added), and a superproject "work" whose submodule "sub", added with `git submodule add` from it
// (so its repository lives in work/.git/modules/sub), is recorded at s1 on main and at s3 on
// "target", with submodule.recurse on. Gives s1, s2, s3.
std::vector<std::string> recursing_superproject(const fs::path& root) {
    GitRepo src(root / "subsrc");
    src.write("keep", "k\n");
    src.git({"add", "keep"});
    src.commit_file("x", "1\n", "s1");
    src.commit_file("x", "2\n", "s2");
    src.commit_file("d/y", "y\n", "s3");
    GitRepo r(root / "work");
    r.commit_file("base", "b\n", "base");
    r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", (root / "subsrc").string(), "sub"});
    r.git({"commit", "-qm", "add sub"});
    r.git({"branch", "target"});
    test::run_command({"git", "checkout", "-q", "HEAD~2"}, root / "work/sub");
    r.git({"add", "sub"});
    r.git({"commit", "-qm", "sub at s1"});
    r.git({"config", "submodule.recurse", "true"});
    return {rev(src, "HEAD~2"), rev(src, "HEAD~1"), rev(src, "HEAD")};
}

// A branch `name` of the superproject `r` off HEAD whose tree is HEAD's with `entries` (mktree's
// lines) in place of the submodule's, .gitmodules left out where `modules` is not set.
void branch_with_in_place_of_submodule(const GitRepo& r, const std::string& name, const std::string& entries,
                                       bool modules = true) {
    std::string listing;
    for (const std::string& line : split(r.git({"ls-tree", "HEAD"}), '\n')) {
        if (line.empty() || line.ends_with("\tsub") || (!modules && line.ends_with("\t.gitmodules"))) continue;
        listing += line + "\n";
    }
    r.git({"branch", name, trimmed(r.git({"commit-tree", tree_from(r, listing + entries), "-p", "HEAD", "-m", name}))});
}

// A branch `name` of the superproject `r` off HEAD whose tree is HEAD's with the submodule at
// `commit` (no entry where empty).
void branch_with_submodule_at(const GitRepo& r, const std::string& name, const std::string& commit) {
    branch_with_in_place_of_submodule(r, name, commit.empty() ? "" : "160000 commit " + commit + "\tsub\n");
}

// The entry of a file "sub" holding `content`.
std::string file_sub(const GitRepo& r, const std::string& content = "a file\n") {
    return "100644 blob " + hashed(r, content) + "\tsub\n";
}

// The entry of a folder "sub" holding the files a and d/z.
std::string folder_sub(const GitRepo& r) {
    const std::string d = tree_from(r, "100644 blob " + hashed(r, "z\n") + "\tz\n");
    return "040000 tree " + tree_from(r, "100644 blob " + hashed(r, "a\n") + "\ta\n040000 tree " + d + "\td\n") +
           "\tsub\n";
}

// The link `h` to the hooks and, in the same tree, the folder h holding a hook.
std::string hooks_link_and_folder(const GitRepo& r) {
    const std::string hook = tree_from(r, "100755 blob " + hashed(r, "#!/bin/sh\necho planted > planted\n") +
                                              "\tpost-checkout\n");
    return "120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " + hook + "\th\n";
}

// The superproject `r` made anew as a user makes it: its repository moved aside to "first" and
// cloned back with `git clone --recurse-submodules` (which sets submodule.active to `.`), then
// submodule.recurse switched on and the user's name and email set.
void reclone_recursing(const GitRepo& r) {
    const fs::path first = r.path().parent_path() / "first";
    fs::rename(r.path(), first);
    test::run_command({"git", "-c", "protocol.file.allow=always", "clone", "-q", "--recurse-submodules",
                       first.string(), r.path().string()},
                      first.parent_path());
    r.git({"config", "submodule.recurse", "true"});
    // The user's identity, which a clone does not carry over.
    for (const char* key : {"user.name", "user.email"})
        r.git({"config", key, trimmed(test::run_command({"git", "config", key}, first).out)});
}

// A second submodule "other" at deep/er/lib beside "sub", and a branch "both" moving the two;
// neither's own `active` set, so that submodule.active, set to `values`, tells which is active.
std::string both_moved_by_active_pathspecs(const GitRepo& r, const std::vector<std::string>& c,
                                           const std::vector<std::string>& values) {
    const fs::path src = r.path().parent_path() / "subsrc";
    r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(), "deep/er/lib"});
    test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "deep/er/lib");
    r.git({"add", "deep/er/lib"});
    r.git({"commit", "-qm", "lib at s2"});
    const std::string index = (r.path().parent_path() / "branch-index").string();
    test::run_command({"sh", "-c",
                       "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --cacheinfo "
                       "160000,\"$2\",sub --cacheinfo 160000,\"$3\",deep/er/lib && git branch both "
                       "\"$(git commit-tree \"$(git write-tree)\" -p HEAD -m both)\"",
                       "-", index, c[2], c[0]},
                      r.path());
    fs::remove(index);
    for (const char* key : {"submodule.sub.active", "submodule.other.active"}) r.git({"config", "--unset", key});
    for (const std::string& value : values) r.git({"config", "--add", "submodule.active", value});
    return "both";
}

// A commit of the submodule's source made of `listing` on top of s3, fetched into the
// superproject's submodule and recorded by a new branch `name` of the superproject.
void branch_with_submodule_tree(const GitRepo& r, const std::string& name, const std::string& listing) {
    const fs::path src = r.path().parent_path() / "subsrc";
    const std::string tree = trimmed(test::run_command({"git", "mktree"}, src, listing).out);
    const std::string commit =
        trimmed(test::run_command({"git", "commit-tree", tree, "-p", "HEAD", "-m", name}, src).out);
    test::run_command({"git", "branch", name, commit}, src);
    test::run_command({"git", "fetch", "-q", "origin", name}, r.path() / "sub");
    branch_with_submodule_at(r, name, commit);
}

// A branch `name` of the superproject recording a commit of the submodule that is s3 (subsrc's HEAD) with a
// submodule of its own, `inner`, at `commit`, named in its .gitmodules where `named` is set.
void branch_with_inner_submodule(const GitRepo& r, const std::string& name, const std::string& commit, bool named) {
    const fs::path src = r.path().parent_path() / "subsrc";
    std::string listing = test::run_command({"git", "ls-tree", "HEAD"}, src).out;
    if (named) {
        const std::string modules = trimmed(test::run_command({"git", "hash-object", "-w", "--stdin"}, src,
                                                              "[submodule \"inner\"]\n\tpath = inner\n\turl = ../inner\n")
                                                .out);
        listing += "100644 blob " + modules + "\t.gitmodules\n";
    }
    branch_with_submodule_tree(r, name, listing + "160000 commit " + commit + "\tinner\n");
}

// The superproject `r` on a branch "nested" whose submodule's commit holds a submodule of its own,
// "inner" (at `commit`), checked out there in place, its repository in the submodule's Git
// folder's modules/; and a branch "file" off it turning the submodule into a file. Gives "file".
// Each step is checked: a row standing on a checkout that is not there would show nothing.
std::string with_inner_checked_out(const GitRepo& r, const std::string& commit) {
    branch_with_inner_submodule(r, "nested", commit, true);
    r.git({"-c", "submodule.recurse=true", "switch", "-q", "nested"});
    const fs::path sub = r.path() / "sub";
    test::run_command({"git", "config", "submodule.inner.url", (r.path().parent_path() / "subsrc").string()}, sub);
    const test::CommandResult update =
        test::run_command({"git", "-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init", "inner"}, sub);
    if (update.exit_code != 0 || !fs::is_regular_file(sub / "inner/.git")) throw std::runtime_error("no inner checkout: " + update.err);
    branch_with_in_place_of_submodule(r, "file", file_sub(r));
    return "file";
}

// The superproject `r`'s submodule given a sparse checkout of its own (not in cone mode) that
// leaves its file x out.
void sparse_in_submodule(const GitRepo& r) {
    const test::CommandResult set = test::run_command(
        {"git", "-c", "core.hooksPath=/dev/null", "sparse-checkout", "set", "--no-cone", "/keep", "/d/"}, r.path() / "sub");
    if (set.exit_code != 0 || fs::exists(r.path() / "sub/x")) throw std::runtime_error("no sparse checkout: " + set.err);
}

// A link "lnk" to keep committed in the superproject `r`'s submodule (on no branch of its own)
// and marked by hand with `mark` (an update-index option).
void marked_link_in_submodule(const GitRepo& r, const std::string& mark) {
    const fs::path sub = r.path() / "sub";
    fs::create_symlink("keep", sub / "lnk");
    test::run_command({"git", "add", "lnk"}, sub);
    test::run_command({"git", "-c", "user.name=U", "-c", "user.email=u@example.com", "commit", "-qm", "a link"}, sub);
    test::run_command({"git", "update-index", mark, "lnk"}, sub);
}

// The superproject `r`'s submodule checked out anew at `commit` from a clone of its source whose
// repository is kept beside the superproject, in `repository` (relative to the superproject's
// folder), its `.git` file naming it by a relative path (so that a copy of the folders holding
// both names its own).
void checked_out_from_elsewhere(const GitRepo& r, const std::string& commit, const std::string& repository) {
    const fs::path sub = r.path() / "sub";
    fs::remove_all(sub);
    test::run_command({"git", "clone", "-q", "--no-checkout", "--separate-git-dir=" + (r.path() / repository).string(),
                       (r.path().parent_path() / "subsrc").string(), sub.string()},
                      r.path());
    test::write_file(sub / ".git", "gitdir: ../" + repository + "\n");
    test::run_command({"git", "checkout", "-q", commit}, sub);
    if (trimmed(test::run_command({"git", "rev-parse", "--show-toplevel"}, sub).out) != fs::canonical(sub).string())
        throw std::runtime_error("no checkout from " + repository);
}

// The superproject `r`'s submodule folder made a linked work tree of the submodule's source at
// `commit`, its `.git` file naming that work tree's Git folder by a relative path.
void linked_work_tree_in_submodule_folder(const GitRepo& r, const std::string& commit) {
    const fs::path sub = r.path() / "sub", src = r.path().parent_path() / "subsrc";
    fs::remove_all(sub);
    const test::CommandResult added = test::run_command({"git", "worktree", "add", "-q", "--detach", sub.string(), commit}, src);
    if (added.exit_code != 0) throw std::runtime_error("no linked work tree: " + added.err);
    test::write_file(sub / ".git", "gitdir: ../../subsrc/.git/worktrees/sub\n");
}

// What a switch leaves, for comparing the program's with git's on an identical copy: in the
// superproject and in the submodule's repository, HEAD, the refs, the reflogs (their times left
// out), the index with its marks, the status, the work tree's files (the submodule's with them)
// and the submodule's HEAD file, configuration and sparse patterns byte for byte. Reading writes
// nothing: a status may otherwise refresh an index whose entries are as new as the index itself
// (on the clock's tick) and run the hooks of a row that counts their runs, on one side and not on
// the other.
std::vector<std::string> recursing_state(const fs::path& work) {
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git", "--no-optional-locks"};
        argv.insert(argv.end(), args.begin(), args.end());
        const test::CommandResult r = test::run_command(argv, p);
        return r.out + r.err;
    };
    const std::regex when(R"(> \d+ [+-]\d{4})");
    auto logs = [&](const fs::path& git_dir) {
        std::string said;
        if (!fs::exists(git_dir / "logs")) return said;
        for (const auto& e : fs::recursive_directory_iterator(git_dir / "logs")) {
            if (!e.is_regular_file()) continue;
            said += fs::relative(e.path(), git_dir).string() + ":\n" +
                    std::regex_replace(test::read_file(e.path()), when, "> T");
        }
        return said;
    };
    std::vector<std::string> state;
    for (const fs::path& at : {work, work / "sub"}) {
        if (!fs::is_directory(at)) {
            state.push_back("no " + at.filename().string());
            continue;
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"rev-parse", "HEAD"}, {"symbolic-ref", "-q", "HEAD"},
              {"for-each-ref", "--format=%(refname) %(objectname)"}, {"status", "--porcelain", "--untracked-files=all"}})
            state.push_back(in(at, args));
        for (const std::string& marks : test::index_marks(at)) state.push_back(marks);
        // Whether each submodule's record holds its folder's times or none (git's switch leaves
        // none for a folder it makes empty).
        const std::vector<std::string> debug = split(in(at, {"ls-files", "-s", "--debug"}), '\n');
        for (std::size_t i = 0; i + 2 < debug.size(); ++i)
            if (debug[i].starts_with("160000 "))
                state.push_back(debug[i] + (debug[i + 2] == "  mtime: 0:0" ? " no times" : " times"));
    }
    state.push_back(logs(work / ".git"));
    for (const fs::path& module : {work / ".git/modules/sub", work / ".git/modules/other"}) {
        state.push_back(logs(module));
        for (const char* file : {"HEAD", "config", "config.worktree", "info/sparse-checkout"})
            state.push_back(fs::exists(module / file) ? test::read_file(module / file) : "none");
    }
    if (fs::is_directory(work / "deep/er/lib")) {
        for (const std::string& marks : test::index_marks(work / "deep/er/lib")) state.push_back(marks);
        state.push_back(in(work / "deep/er/lib", {"status", "--porcelain", "--untracked-files=all"}));
    }
    for (const auto& [path, what] : test::tree_shape(work)) state.push_back(path + ": " + what);
    return state;
}

// With `submodule.recurse` on, the switch checks out each active submodule's own work tree too:
// where the submodule is checked out in its place, with its repository in the superproject's
// Git folder, the writer moves it inside its own repository under its own index lock, as git's
// switch moves it (its HEAD detached at the branch's commit with an empty reflog message);
// every other shape goes to git whole. Each row is switched by the program and, on an identical
// copy, by git: the program leaves what git leaves, says what git says, and writes nothing into
// the submodule's hooks.
TEST(SwitchWrites, WithSubmoduleRecurseOnSubmodulesMoveAsGitsSwitchMovesThem) {
    using Commits = std::vector<std::string>;
    const struct {
        std::string name;
        bool by_git;  // whether the program hands the whole switch to git
        std::function<std::string(const GitRepo&, const Commits&)> prepare;  // gives the branch
        bool refreshed = true;  // whether the indexes' records are refreshed before the switches
    } cases[] = {
        {"a submodule the branch moves to another commit", false,
         [](const GitRepo&, const Commits&) { return "target"; }},
        {"a submodule on a branch of its own at the recorded commit", false,
         [](const GitRepo& r, const Commits&) {
             test::run_command({"git", "checkout", "-q", "-b", "work"}, r.path() / "sub");
             return "target";
         }},
        {"a submodule checked out at another commit than the recorded one", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "sub");
             return "target";
         }},
        {"an untracked file in a submodule that its move leaves alone", false,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/loose", "untracked\n");
             return "target";
         }},
        {"a submodule moved back to an older commit, taking files away", false,
         [](const GitRepo& r, const Commits& c) {
             r.git({"switch", "-q", "target"});
             branch_with_submodule_at(r, "older", c[0]);
             return "older";
         }},
        {"two submodules, one deeper and named otherwise, both moved", false,
         [](const GitRepo& r, const Commits& c) {
             const fs::path src = r.path().parent_path() / "subsrc";
             r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(),
                    "deep/er/lib"});
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "deep/er/lib");
             r.git({"add", "deep/er/lib"});
             r.git({"commit", "-qm", "lib at s2"});
             const std::string index = (r.path().parent_path() / "branch-index").string();
             test::run_command({"sh", "-c",
                                "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --cacheinfo "
                                "160000,\"$2\",sub --cacheinfo 160000,\"$3\",deep/er/lib && git branch both "
                                "\"$(git commit-tree \"$(git write-tree)\" -p HEAD -m both)\"",
                                "-", index, c[2], c[0]},
                               r.path());
             fs::remove(index);
             return "both";
         }},
        // A submodule the branch takes away loses its tracked files and its `.git` file, and its
        // folder where nothing else is left in it, its repository staying in the Git folder.
        {"a submodule the branch takes away", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule `git rm` took away on the branch, from .gitmodules too", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "removed"});
             r.git({"rm", "-q", "sub"});
             r.git({"commit", "-qm", "removed"});
             r.git({"switch", "-q", "main"});
             return "removed";
         }},
        {"a submodule the branch takes away holding an untracked file, which keeps its folder", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             test::write_file(r.path() / "sub/d/loose", "untracked\n");
             return "gone";
         }},
        {"a deeper submodule the branch takes away, the folders above it going with it", false,
         [](const GitRepo& r, const Commits&) {
             const fs::path src = r.path().parent_path() / "subsrc";
             r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(),
                    "deep/er/lib"});
             r.git({"commit", "-qm", "lib"});
             const std::string index = (r.path().parent_path() / "branch-index").string();
             test::run_command({"sh", "-c",
                                "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --force-remove "
                                "deep/er/lib && git branch nolib \"$(git commit-tree \"$(git write-tree)\" -p HEAD -m nolib)\"",
                                "-", index},
                               r.path());
             fs::remove(index);
             return "nolib";
         }},
        {"a deeper submodule brought back where the folders above it went with it", false,
         [](const GitRepo& r, const Commits&) {
             const fs::path src = r.path().parent_path() / "subsrc";
             r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(),
                    "deep/er/lib"});
             r.git({"commit", "-qm", "lib"});
             const std::string index = (r.path().parent_path() / "branch-index").string();
             test::run_command({"sh", "-c",
                                "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --force-remove "
                                "deep/er/lib && git branch nolib \"$(git commit-tree \"$(git write-tree)\" -p HEAD -m nolib)\"",
                                "-", index},
                               r.path());
             fs::remove(index);
             r.git({"-c", "submodule.recurse=true", "switch", "-q", "nolib"});
             return "main";
         }},
        {"a submodule not active that the branch takes away", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"config", "submodule.sub.active", "false"});
             return "gone";
         }},
        {"a submodule not active that the branch takes away, its folder empty", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"submodule", "deinit", "-q", "sub"});
             return "gone";
         }},
        // A submodule of a submodule's own, active nowhere, is a plain entry there: its folder made
        // empty or taken away where empty, nothing checked out in it.
        {"a submodule whose move adds a submodule of its own", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], false);
             return "nested";
         }},
        // One its .gitmodules names is left without times, as git's move there leaves it.
        {"a submodule whose move adds a submodule of its own named in its .gitmodules", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], true);
             return "nested";
         }},
        {"a submodule whose move moves a submodule of its own named in its .gitmodules", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], true);
             branch_with_inner_submodule(r, "moved", c[1], true);
             r.git({"switch", "-q", "nested"});
             return "moved";
         }},
        {"a submodule whose move names a submodule of its own it moves, recorded with times", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], false);
             branch_with_inner_submodule(r, "moved", c[1], true);
             r.git({"switch", "-q", "nested"});
             return "moved";
         }},
        {"a submodule whose move takes away a submodule of its own", false,
         [](const GitRepo& r, const Commits& c) {
             const fs::path src = r.path().parent_path() / "subsrc";
             std::string listing = test::run_command({"git", "ls-tree", "HEAD"}, src).out;
             branch_with_submodule_tree(r, "nested", listing + "160000 commit " + c[0] + "\tinner\n");
             r.git({"switch", "-q", "nested"});
             return "main";
         }},
        {"a submodule brought back whose commit holds a submodule of its own", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], false);
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             return "nested";
         }},
        {"a submodule brought back whose commit names a submodule of its own", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], true);
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             return "nested";
         }},
        {"a submodule git's update leaves alone (update = none), moved all the same", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "submodule.sub.update", "none"});
             return "target";
         }},
        {"a submodule not active, left as it stands", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.url"});
             r.git({"config", "--unset", "submodule.sub.active"});
             return "target";
         }},
        {"a submodule switched off by submodule.<name>.active", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "submodule.sub.active", "false"});
             return "target";
         }},
        // The branch's commit reuses a link's name as a folder holding a hook.
        {"a submodule's commit reusing a link to the hooks as a folder", false,
         [](const GitRepo& r, const Commits&) {
             const fs::path src = r.path().parent_path() / "subsrc";
             auto blob = [&](const std::string& content) {
                 return trimmed(test::run_command({"git", "hash-object", "-w", "--stdin"}, src, content).out);
             };
             const std::string hook = trimmed(
                 test::run_command({"git", "mktree"}, src,
                                   "100755 blob " + blob("#!/bin/sh\necho planted > planted\n") + "\tpost-checkout\n")
                     .out);
             branch_with_submodule_tree(r, "planted",
                                        "120000 blob " + blob(".git/hooks") + "\ta\n040000 tree " + hook + "\ta\n100644 blob " +
                                            blob("2\n") + "\tx\n");
             return "planted";
         }},
        // A submodule the branch brings back, its repository kept in the Git folder, is checked
        // out anew in its folder: a `.git` file naming the repository, core.worktree naming the
        // folder back, its index emptied and read from the branch's commit, its HEAD detached.
        {"a submodule the branch brings back", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             return "main";
         }},
        {"a submodule the branch brings back into .gitmodules too, after `git rm`", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "removed"});
             r.git({"rm", "-q", "sub"});
             r.git({"commit", "-qm", "removed"});
             r.git({"switch", "-q", "target"});
             r.git({"switch", "-q", "removed"});
             return "target";
         }},
        {"a submodule brought back whose commit reuses a link to the hooks as a folder", false,
         [](const GitRepo& r, const Commits&) {
             const fs::path src = r.path().parent_path() / "subsrc";
             auto blob = [&](const std::string& content) {
                 return trimmed(test::run_command({"git", "hash-object", "-w", "--stdin"}, src, content).out);
             };
             const std::string hook = trimmed(
                 test::run_command({"git", "mktree"}, src,
                                   "100755 blob " + blob("#!/bin/sh\necho planted > planted\n") + "\tpost-checkout\n")
                     .out);
             branch_with_submodule_tree(r, "planted",
                                        "120000 blob " + blob(".git/hooks") + "\ta\n040000 tree " + hook + "\ta\n100644 blob " +
                                            blob("2\n") + "\tx\n");
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             return "planted";
         }},
        {"the first submodule, brought back with .gitmodules where the work tree has none", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "none"});
             r.git({"rm", "-q", "sub"});
             r.git({"rm", "-q", "-f", ".gitmodules"});
             r.git({"commit", "-qm", "none"});
             return "main";
         }},
        {"a submodule the branch adds that is not active, given an empty folder", false,
         [](const GitRepo& r, const Commits& c) {
             r.git({"switch", "-q", "-c", "added"});
             r.git({"update-index", "--add", "--cacheinfo", "160000," + c[0] + ",new"});
             r.git({"config", "-f", ".gitmodules", "submodule.new.path", "new"});
             r.git({"config", "-f", ".gitmodules", "submodule.new.url", "../subsrc"});
             r.git({"add", ".gitmodules"});
             r.git({"commit", "-qm", "added"});
             r.git({"switch", "-q", "main"});
             return "added";
         }},
        // A submodule the branch turns into a file or link loses its whole folder, its repository
        // in the Git folder left as it stands (core.worktree too); one brought back where HEAD
        // has a file or link of its name is checked out anew as one brought back anywhere.
        {"a submodule the branch turns into a file", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             return "file";
         }},
        {"a submodule the branch turns into a file, .gitmodules without it", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r), false);
             return "file";
         }},
        {"a submodule the branch turns into a link to the hooks", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             return "link";
         }},
        {"a submodule the branch turns into a file beside a link to the hooks reused as a folder", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             return "file";
         }},
        {"a submodule at another commit than the recorded one that the branch turns into a file", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", c[2]}, r.path() / "sub");
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             return "file";
         }},
        {"a submodule not active, its folder empty, that the branch turns into a file", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"submodule", "deinit", "-q", "sub"});
             return "file";
         }},
        // One not active git's switch never looks into: its folder goes whole, its checkout with
        // it, its repository staying in the Git folder.
        {"a submodule not active but checked out that the branch turns into a file", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"config", "submodule.sub.active", "false"});
             return "file";
         }},
        {"a submodule that submodule.active leaves out, checked out, that the branch turns into a link", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", ":(exclude)sub"});
             return "link";
         }},
        {"a submodule not active but checked out that the branch turns into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             r.git({"config", "submodule.sub.active", "false"});
             return "file";
         }},
        // Its folder goes whole, as git's switch takes it, where it holds nothing of the user's:
        // its checkout in place with its tracked files alone and ignored files (the repository
        // stays in the Git folder, a commit on no branch of its own with it).
        {"an ignored file in a submodule the branch turns into a link, thrown away with its folder", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "*.log\n");
             test::write_file(r.path() / "sub/build.log", "ignored\n");
             return "link";
         }},
        {"a submodule named in no .gitmodules, holding its checkout, that the branch turns into a file", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"rm", "-q", "--cached", ".gitmodules"});
             fs::remove(r.path() / ".gitmodules");
             r.git({"commit", "-qm", "no modules"});
             branch_with_in_place_of_submodule(r, "file", file_sub(r), false);
             return "file";
         }},
        {"a submodule on a commit of no branch of its own that the branch turns into a file", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::write_file(r.path() / "sub/keep", "committed\n");
             test::run_command({"git", "-c", "user.name=U", "-c", "user.email=u@example.com", "commit", "-qam", "on no branch"}, r.path() / "sub");
             return "file";
         }},
        {"a file marked unchanged by hand in a submodule the branch turns into a file, as its record has it", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             return "file";
         }},
        {"a file marked skip-worktree by hand, gone, in a submodule the branch turns into a link", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             test::run_command({"git", "update-index", "--skip-worktree", "x"}, r.path() / "sub");
             fs::remove(r.path() / "sub/x");
             return "link";
         }},
        {"without submodule.recurse, a file marked unchanged by hand, gone, in a submodule the branch turns into a file",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             fs::remove(r.path() / "sub/keep");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule holding a checkout of its own submodule that the branch turns into a file",
         false,
         [](const GitRepo& r, const Commits& c) {
             const std::string target = with_inner_checked_out(r, c[0]);
             r.git({"config", "submodule.recurse", "false"});
             return target;
         }},
        {"a submodule not active holding a checkout of its own submodule that the branch turns into a file", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string target = with_inner_checked_out(r, c[0]);
             r.git({"config", "submodule.sub.active", "false"});
             return target;
         }},
        {"without submodule.recurse, a submodule the branch turns into a file, its folder holding its checkout alone",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule the branch turns into a link, an ignored file in it", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "*.log\n");
             test::write_file(r.path() / "sub/build.log", "ignored\n");
             r.git({"config", "submodule.recurse", "false"});
             return "link";
         }},
        {"without submodule.recurse, a submodule on a commit of no branch of its own that the branch turns into a file",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::write_file(r.path() / "sub/keep", "committed\n");
             test::run_command({"git", "-c", "user.name=U", "-c", "user.email=u@example.com", "commit", "-qam", "on no branch"}, r.path() / "sub");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule not active, its checkout in place, that the branch turns into a file",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"config", "submodule.sub.active", "false"});
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule deinitialized to an empty folder that the branch turns into a link to the hooks",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             r.git({"submodule", "deinit", "-q", "sub"});
             r.git({"config", "submodule.recurse", "false"});
             return "link";
         }},
        {"without submodule.recurse, a submodule the branch turns into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        // A sparse checkout of the submodule's own, a link or a submodule of its own marked by
        // hand there: every file left out is in its repository, which stays, and what stands is
        // read as any checkout's, a file outside the patterns too.
        {"without submodule.recurse, a submodule whose sparse checkout leaves a file out that the branch turns into a file",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             sparse_in_submodule(r);
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a file outside the submodule's sparse patterns put back as recorded, the branch "
         "turning it into a link to the hooks",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             sparse_in_submodule(r);
             test::write_file(r.path() / "sub/x", "1\n");
             r.git({"config", "submodule.recurse", "false"});
             return "link";
         }},
        {"without submodule.recurse, a submodule with a sparse checkout of its own that the branch turns into a file "
         "beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             sparse_in_submodule(r);
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"a submodule not active with a sparse checkout of its own that the branch turns into a file", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             sparse_in_submodule(r);
             r.git({"config", "submodule.sub.active", "false"});
             return "file";
         }},
        {"without submodule.recurse, a link marked unchanged by hand as recorded, the branch turning the submodule into a "
         "file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             marked_link_in_submodule(r, "--assume-unchanged");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a link marked skip-worktree by hand, gone, in a submodule the branch turns into a file",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             marked_link_in_submodule(r, "--skip-worktree");
             fs::remove(r.path() / "sub/lnk");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule of its own marked unchanged by hand, checked out, the branch turning the "
         "submodule into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             with_inner_checked_out(r, c[0]);
             branch_with_in_place_of_submodule(r, "hooked", file_sub(r) + hooks_link_and_folder(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "inner"}, r.path() / "sub");
             r.git({"config", "submodule.recurse", "false"});
             return "hooked";
         }},
        // A checkout from a repository its `.git` file names outside the Git folder: the
        // repository stays where it is, as one in modules/ does.
        {"without submodule.recurse, a submodule checked out from a repository kept beside the superproject that the "
         "branch turns into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             checked_out_from_elsewhere(r, c[0], "../elsewhere.git");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"a submodule not active checked out from a repository kept beside the superproject that the branch turns into a "
         "link",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             checked_out_from_elsewhere(r, c[1], "../elsewhere.git");
             r.git({"config", "submodule.sub.active", "false"});
             return "link";
         }},
        {"without submodule.recurse, a linked work tree of the submodule's source checked out in its folder, the branch "
         "turning it into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             linked_work_tree_in_submodule_folder(r, c[0]);
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        // What git's switch, which never looks into the submodule, takes away with its folder all
        // the same where it holds nothing of the user's: anything but a file or a link standing
        // for one marked by hand (a folder holding nothing or ignored files, a named pipe, which
        // is taken away without being opened), a link on the way to one, and a `.git` that leads
        // to its repository otherwise than by a file or to none at all.
        {"without submodule.recurse, an empty folder standing for a file marked unchanged by hand, the branch turning the "
         "submodule into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             fs::remove(r.path() / "sub/keep");
             fs::create_directories(r.path() / "sub/keep/empty");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a folder of ignored files standing for a file marked skip-worktree by hand, the "
         "branch turning the submodule into a link to the hooks",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             test::run_command({"git", "update-index", "--skip-worktree", "x"}, r.path() / "sub");
             fs::remove(r.path() / "sub/x");
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "*.log\n");
             test::write_file(r.path() / "sub/x/build.log", "ignored\n");
             r.git({"config", "submodule.recurse", "false"});
             return "link";
         }},
        {"without submodule.recurse, named pipes standing for a file and a link marked by hand and one untracked, the "
         "branch turning the submodule into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             marked_link_in_submodule(r, "--skip-worktree");
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             for (const char* pipe : {"keep", "lnk"}) fs::remove(r.path() / "sub" / pipe);
             for (const char* pipe : {"keep", "lnk", "loose"})
                 if (::mkfifo((r.path() / "sub" / pipe).c_str(), 0644) != 0) throw std::runtime_error("no named pipe");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, an ignored link on the way to a file marked unchanged by hand, the branch turning the "
         "submodule into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             test::run_command({"git", "checkout", "-q", c[2]}, r.path() / "sub");
             test::run_command({"git", "update-index", "--assume-unchanged", "d/y"}, r.path() / "sub");
             fs::remove_all(r.path() / "sub/d");
             fs::create_directory(r.path() / "outside");
             test::write_file(r.path() / "outside/y", "outside\n");
             fs::create_symlink("../outside", r.path() / "sub/d");
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "/d\n");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule whose .git is a link to its repository, the branch turning it into a "
         "file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             fs::remove(r.path() / "sub/.git");
             fs::create_symlink("../.git/modules/sub", r.path() / "sub/.git");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"a submodule not active whose .git is a link to its repository, the branch turning it into a link to the hooks",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             fs::remove(r.path() / "sub/.git");
             fs::create_symlink("../.git/modules/sub", r.path() / "sub/.git");
             r.git({"config", "submodule.sub.active", "false"});
             return "link";
         }},
        {"a submodule not active, a named pipe standing for a file marked skip-worktree by hand and nothing on the way "
         "to another, the branch turning it into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             test::run_command({"git", "checkout", "-q", c[2]}, r.path() / "sub");
             test::run_command({"git", "update-index", "--skip-worktree", "x", "d/y"}, r.path() / "sub");
             fs::remove(r.path() / "sub/x");
             if (::mkfifo((r.path() / "sub/x").c_str(), 0644) != 0) throw std::runtime_error("no named pipe");
             fs::remove_all(r.path() / "sub/d");
             r.git({"config", "submodule.sub.active", "false"});
             return "file";
         }},
        {"without submodule.recurse, a submodule folder of empty folders whose .git is a named pipe, the branch turning "
         "it into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             r.git({"submodule", "deinit", "-q", "sub"});
             fs::create_directories(r.path() / "sub/d/e");
             if (::mkfifo((r.path() / "sub/.git").c_str(), 0644) != 0) throw std::runtime_error("no named pipe");
             r.git({"config", "submodule.recurse", "false"});
             return "file";
         }},
        {"without submodule.recurse, .git files naming no repository in otherwise empty submodule folders, the branch "
         "turning them into a file and a link beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             const fs::path src = r.path().parent_path() / "subsrc";
             r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(), "lib"});
             r.git({"commit", "-qm", "lib"});
             std::string listing;
             for (const std::string& line : split(r.git({"ls-tree", "HEAD"}), '\n'))
                 if (!line.empty() && !line.ends_with("\tsub") && !line.ends_with("\tlib")) listing += line + "\n";
             listing += file_sub(r) + "120000 blob " + hashed(r, ".git/hooks") + "\tlib\n" + hooks_link_and_folder(r);
             r.git({"branch", "both", trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "HEAD", "-m", "both"}))});
             r.git({"submodule", "deinit", "-q", "--all"});
             test::write_file(r.path() / "sub/.git", "not a gitfile\n");
             test::write_file(r.path() / "lib/.git", "gitdir: ../.git/modules/none\n");
             r.git({"config", "submodule.recurse", "false"});
             return "both";
         }},
        {"without submodule.recurse, a submodule of its own whose .git is a link to its repository, the branch turning "
         "the submodule into a file beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             with_inner_checked_out(r, c[0]);
             branch_with_in_place_of_submodule(r, "hooked", file_sub(r) + hooks_link_and_folder(r));
             fs::remove(r.path() / "sub/inner/.git");
             fs::create_symlink("../../.git/modules/sub/modules/inner", r.path() / "sub/inner/.git");
             r.git({"config", "submodule.recurse", "false"});
             return "hooked";
         }},
        // Where git's switch reads the submodule, an active one with submodule.recurse on, its
        // sparse checkout is git's.
        {"a submodule with a sparse checkout of its own that the branch turns into a file", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             sparse_in_submodule(r);
             return "file";
         }},
        // One the .gitmodules git reads does not name is a plain entry, active or not: its folder
        // kept as it stands, taken away where empty.
        {"an active submodule the branch moves that .gitmodules does not name", false,
         [](const GitRepo& r, const Commits& c) {
             r.write(".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = ../subsrc\n");
             r.git({"commit", "-qam", "other modules"});
             branch_with_submodule_at(r, "moved", c[2]);
             return "moved";
         }},
        {"an active submodule the branch moves where no .gitmodules is", false,
         [](const GitRepo& r, const Commits& c) {
             r.git({"rm", "-q", "--cached", ".gitmodules"});
             fs::remove(r.path() / ".gitmodules");
             r.git({"commit", "-qm", "no modules"});
             branch_with_in_place_of_submodule(r, "moved", "160000 commit " + c[2] + "\tsub\n", false);
             return "moved";
         }},
        {"an active submodule the branch moves that .gitmodules does not name, beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             r.write(".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = ../subsrc\n");
             r.git({"commit", "-qam", "other modules"});
             branch_with_in_place_of_submodule(r, "moved", "160000 commit " + c[2] + "\tsub\n" + hooks_link_and_folder(r));
             return "moved";
         }},
        {"a submodule .gitmodules does not name that the branch moves to another path under a name it gives", false,
         [](const GitRepo& r, const Commits& c) {
             r.write(".gitmodules", "[submodule \"other\"]\n\tpath = elsewhere\n\turl = ../subsrc\n");
             r.git({"commit", "-qam", "other modules"});
             const std::string modules = hashed(r, "[submodule \"sub\"]\n\tpath = lib\n\turl = ../subsrc\n");
             branch_with_in_place_of_submodule(r, "renamed",
                                               "100644 blob " + modules + "\t.gitmodules\n160000 commit " + c[0] + "\tlib\n",
                                               false);
             return "renamed";
         }},
        {"a submodule not active that the branch moves to another path under its name", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "renamed"});
             r.git({"mv", "sub", "lib"});
             r.git({"commit", "-qm", "renamed"});
             r.git({"switch", "-q", "main"});
             r.git({"config", "submodule.sub.active", "false"});
             return "renamed";
         }},
        {"an active submodule the branch takes away that .gitmodules does not name", false,
         [](const GitRepo& r, const Commits&) {
             r.write(".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = ../subsrc\n");
             r.git({"commit", "-qam", "other modules"});
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"an active submodule named in no .gitmodules, its folder empty, that the branch turns into a link", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"rm", "-q", "--cached", ".gitmodules"});
             fs::remove(r.path() / ".gitmodules");
             r.git({"commit", "-qm", "no modules"});
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n", false);
             fs::remove_all(r.path() / "sub");
             fs::create_directory(r.path() / "sub");
             return "link";
         }},
        // A submodule whose HEAD names no commit, or that lacks a commit its move goes from or to:
        // git's trials of the move there refuse it, nothing written, in the words they print.
        {"a submodule whose HEAD names no commit (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             test::run_command({"git", "symbolic-ref", "HEAD", "refs/heads/nowhere"}, r.path() / "sub");
             return "target";
         }},
        {"a submodule whose HEAD names no commit that the branch takes away (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             test::run_command({"git", "symbolic-ref", "HEAD", "refs/heads/nowhere"}, r.path() / "sub");
             return "gone";
         }},
        {"a submodule lacking the commit recorded before (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "lost", std::string(40, '1'));
             r.git({"-c", "submodule.recurse=false", "switch", "-q", "lost"});
             return "target";
         }},
        {"a submodule lacking the commit recorded before that the branch takes away (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "lost", std::string(40, '1'));
             r.git({"-c", "submodule.recurse=false", "switch", "-q", "lost"});
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule lacking the commit recorded before that the branch turns into a file (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "lost", std::string(40, '1'));
             r.git({"-c", "submodule.recurse=false", "switch", "-q", "lost"});
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             return "file";
         }},
        {"a commit the submodule lacks (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "lost", std::string(40, '1'));
             return "lost";
         }},
        // A change staged in a submodule's own index: git's first trial there refuses it as a
        // dirty index, whatever else its folder holds, nothing written.
        {"a change staged in a submodule the branch moves (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             return "target";
         }},
        {"a change staged in a submodule the branch moves, beside an edit and an untracked file (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/x", "staged\n");
             test::run_command({"git", "add", "x"}, r.path() / "sub");
             test::write_file(r.path() / "sub/keep", "edited\n");
             test::write_file(r.path() / "sub/d/y", "untracked\n");
             return "target";
         }},
        {"a change staged in a submodule the branch takes away (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             return "gone";
         }},
        {"a change staged in a submodule the branch turns into a file (git refuses it)", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             return "file";
         }},
        {"a file taken out of a submodule's index that the branch turns into a link, beside a link to the hooks reused as a folder (git refuses it)",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link",
                                               "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n" + hooks_link_and_folder(r));
             test::run_command({"git", "rm", "-q", "--cached", "keep"}, r.path() / "sub");
             return "link";
         }},
        {"changes staged in two submodules (git names both)", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string branch = both_moved_by_active_pathspecs(r, c, {"."});
             for (const char* at : {"sub", "deep/er/lib"}) {
                 test::write_file(r.path() / at / "keep", "staged\n");
                 test::run_command({"git", "add", "keep"}, r.path() / at);
             }
             return branch;
         }},
        {"a change staged in one submodule beside another whose HEAD names no commit (git names both)", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string branch = both_moved_by_active_pathspecs(r, c, {"."});
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             test::run_command({"git", "symbolic-ref", "HEAD", "refs/heads/nowhere"}, r.path() / "deep/er/lib");
             return branch;
         }},
        // One refused as a local change (its first trial), one whose move to a commit it lacks
        // its second trial refuses: git lists the first alone among local changes.
        {"a change staged in one submodule beside another lacking the branch's commit (git names both)", false,
         [](const GitRepo& r, const Commits& c) {
             both_moved_by_active_pathspecs(r, c, {"."});
             const std::string index = (r.path().parent_path() / "mixed-index").string();
             test::run_command({"sh", "-c",
                                "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --cacheinfo "
                                "160000,\"$2\",sub --cacheinfo 160000,\"$3\",deep/er/lib && git branch mixed "
                                "\"$(git commit-tree \"$(git write-tree)\" -p HEAD -m mixed)\"",
                                "-", index, c[2], std::string(40, '1')},
                               r.path());
             fs::remove(index);
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             return "mixed";
         }},
        {"two submodules whose HEADs name no commit (git names both)", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string branch = both_moved_by_active_pathspecs(r, c, {"."});
             for (const char* at : {"sub", "deep/er/lib"})
                 test::run_command({"git", "symbolic-ref", "HEAD", "refs/heads/nowhere"}, r.path() / at);
             return branch;
         }},
        {"a submodule whose HEAD names no commit beside an edit the switch would overwrite (git names both)", true,
         [](const GitRepo& r, const Commits& c) {
             std::string listing;
             for (const std::string& line : split(r.git({"ls-tree", "HEAD"}), '\n')) {
                 if (line.ends_with("\tbase")) listing += "100644 blob " + hashed(r, "theirs\n") + "\tbase\n";
                 else if (line.ends_with("\tsub")) listing += "160000 commit " + c[2] + "\tsub\n";
                 else if (!line.empty()) listing += line + "\n";
             }
             r.git({"branch", "both", trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "HEAD", "-m", "both"}))});
             r.write("base", "mine\n");
             test::run_command({"git", "symbolic-ref", "HEAD", "refs/heads/nowhere"}, r.path() / "sub");
             return "both";
         }},
        // Another commit staged for a submodule: git keeps the entry where it is the branch's, and
        // refuses any other as a local change, nothing run in the submodule.
        {"the branch's commit staged for a submodule it moves", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", c[2]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "target";
         }},
        {"the branch's commit staged for a submodule it moves, beside a link to the hooks reused as a folder", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "linked", "160000 commit " + c[2] + "\tsub\n" + hooks_link_and_folder(r));
             test::run_command({"git", "checkout", "-q", c[2]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "linked";
         }},
        {"the branch's commit staged for a submodule checked out elsewhere", false,
         [](const GitRepo& r, const Commits& c) {
             r.git({"update-index", "--cacheinfo", "160000," + c[2] + ",sub"});
             return "target";
         }},
        {"another commit staged for a submodule the branch moves (git refuses it)", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "target";
         }},
        {"another commit staged for a submodule the branch takes away (git refuses it)", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_submodule_at(r, "gone", "");
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "gone";
         }},
        {"another commit staged for a submodule the branch turns into a file (git refuses it)", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "file";
         }},
        {"the branch's commit staged for a submodule it brings back", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             r.git({"update-index", "--add", "--cacheinfo", "160000," + c[0] + ",sub"});
             return "main";
         }},
        {"another commit staged for a submodule the branch brings back (git refuses it)", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             r.git({"update-index", "--add", "--cacheinfo", "160000," + c[1] + ",sub"});
             return "main";
         }},
        {"another commit staged for a submodule not active that the branch turns into a file (git refuses it)", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"config", "submodule.sub.active", "false"});
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "file";
         }},
        {"a submodule the branch turns into a folder", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             return "folder";
         }},
        {"a submodule holding an untracked file that the branch turns into a folder, which keeps it", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             test::write_file(r.path() / "sub/loose", "untracked\n");
             return "folder";
         }},
        {"a submodule brought back where HEAD has a file of its name", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"switch", "-q", "file"});
             return "main";
         }},
        {"a submodule brought back with .gitmodules where HEAD has a file of its name", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r), false);
             r.git({"switch", "-q", "file"});
             return "main";
         }},
        {"a submodule brought back where HEAD has a link of its name", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, ".git/hooks") + "\tsub\n");
             r.git({"switch", "-q", "link"});
             return "main";
         }},
        {"a submodule brought back where HEAD has a file of its name, its commit reusing a link to the hooks as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             const fs::path src = r.path().parent_path() / "subsrc";
             auto blob = [&](const std::string& content) {
                 return trimmed(test::run_command({"git", "hash-object", "-w", "--stdin"}, src, content).out);
             };
             const std::string hook = trimmed(
                 test::run_command({"git", "mktree"}, src,
                                   "100755 blob " + blob("#!/bin/sh\necho planted > planted\n") + "\tpost-checkout\n")
                     .out);
             branch_with_submodule_tree(r, "planted",
                                        "120000 blob " + blob(".git/hooks") + "\ta\n040000 tree " + hook + "\ta\n100644 blob " +
                                            blob("2\n") + "\tx\n");
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"switch", "-q", "file"});
             return "planted";
         }},
        {"a submodule brought back where HEAD has a folder of its name, .gitmodules without it", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             r.git({"switch", "-q", "folder"});
             return "main";
         }},
        {"a submodule brought back where HEAD has a folder of its name holding an empty folder", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             r.git({"switch", "-q", "folder"});
             fs::create_directories(r.path() / "sub/empty");
             return "main";
         }},
        {"a submodule brought back where HEAD has a folder of its name, beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "linked", "160000 commit " + c[0] + "\tsub\n" + hooks_link_and_folder(r));
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             r.git({"switch", "-q", "folder"});
             return "linked";
         }},
        {"a submodule not active brought back where HEAD has a folder of its name", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             r.git({"switch", "-q", "folder"});
             r.git({"config", "submodule.sub.active", "false"});
             return "main";
         }},
        // One the .gitmodules git reads does not name is a plain entry to git's switch: its
        // folder made and recorded by its status, nothing checked out.
        {"a submodule the branch adds that no .gitmodules names, active by its url", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "added", "160000 commit " + c[0] + "\tsub\n160000 commit " + c[0] +
                                                              "\tnew\n");
             r.git({"config", "submodule.new.url", "../subsrc"});
             return "added";
         }},
        {"a submodule the branch adds that no .gitmodules names, beside a link to the hooks reused as a folder", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "added", "160000 commit " + c[0] + "\tsub\n160000 commit " + c[0] +
                                                              "\tnew\n" + hooks_link_and_folder(r));
             return "added";
         }},
        {"a submodule brought back on a branch without a .gitmodules, named in the one the switch takes away", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_submodule_at(r, "gone", "");
             branch_with_in_place_of_submodule(r, "bare", "160000 commit " + c[0] + "\tsub\n", false);
             r.git({"switch", "-q", "gone"});
             return "bare";
         }},
        {"a submodule brought back where neither the work tree nor the branch has a .gitmodules", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "none", "", false);
             branch_with_in_place_of_submodule(r, "bare", "160000 commit " + c[0] + "\tsub\n", false);
             r.git({"switch", "-q", "none"});
             return "bare";
         }},
        // One moved to another path under its name is taken away at the one and checked out at
        // the other from its repository in the Git folder.
        {"a submodule the branch moves to another path under its name", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "renamed"});
             r.git({"mv", "sub", "lib"});
             r.git({"commit", "-qm", "renamed"});
             r.git({"switch", "-q", "main"});
             return "renamed";
         }},
        {"a submodule the branch moves to a deeper path under its name and to another commit, its old folder keeping an untracked file",
         false,
         [](const GitRepo& r, const Commits& c) {
             const std::string modules = hashed(r, "[submodule \"sub\"]\n\tpath = deep/lib\n\turl = ../subsrc\n");
             branch_with_in_place_of_submodule(r, "renamed",
                                               "100644 blob " + modules + "\t.gitmodules\n040000 tree " +
                                                   tree_from(r, "160000 commit " + c[2] + "\tlib\n") + "\tdeep\n",
                                               false);
             test::write_file(r.path() / "sub/loose", "untracked\n");
             return "renamed";
         }},
        {"a submodule the branch moves under its name into a folder of its old path", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string modules = hashed(r, "[submodule \"sub\"]\n\tpath = sub/lib\n\turl = ../subsrc\n");
             branch_with_in_place_of_submodule(r, "renamed",
                                               "100644 blob " + modules + "\t.gitmodules\n040000 tree " +
                                                   tree_from(r, "160000 commit " + c[0] + "\tlib\n") + "\tsub\n",
                                               false);
             return "renamed";
         }},
        {"a submodule the branch moves to another path under its name, beside a link to the hooks reused as a folder",
         false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "renamed"});
             r.git({"mv", "sub", "lib"});
             r.git({"commit", "-qm", "renamed"});
             branch_with_in_place_of_submodule(r, "linked", hooks_link_and_folder(r));
             r.git({"switch", "-q", "main"});
             return "linked";
         }},
        // git's switch takes HEAD's file away for one not active and makes no folder for it.
        {"a submodule not active brought back where HEAD has a file of its name", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"switch", "-q", "file"});
             r.git({"config", "submodule.sub.active", "false"});
             return "main";
         }},
        {"a submodule not active brought back deeper where HEAD has a link of its name", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string link = tree_from(r, "120000 blob " + hashed(r, "../base") + "\tsub\n");
             const std::string sub = tree_from(r, "160000 commit " + c[0] + "\tsub\n");
             const std::string modules = hashed(r, "[submodule \"sub\"]\n\tpath = d/sub\n\turl = ../subsrc\n");
             branch_with_in_place_of_submodule(r, "link", "040000 tree " + link + "\td\n", false);
             branch_with_in_place_of_submodule(r, "deeper", "100644 blob " + modules + "\t.gitmodules\n040000 tree " + sub + "\td\n",
                                               false);
             r.git({"switch", "-q", "link"});
             r.git({"config", "submodule.sub.active", "false"});
             return "deeper";
         }},
        {"a file of HEAD's with edits where the branch brings a submodule back", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"switch", "-q", "file"});
             // Another size than the file's: written on the clock's tick the switch wrote it on,
             // an edit of the same size would look up to date by its record.
             r.write("sub", "my own edit\n");
             return "main";
         }},
        // The superproject's own refusal comes before anything is written, the submodule's too.
        {"an edit in the superproject that the switch would overwrite", false,
         [](const GitRepo& r, const Commits& c) {
             std::string listing;
             for (const std::string& line : split(r.git({"ls-tree", "HEAD"}), '\n')) {
                 if (line.ends_with("\tbase")) listing += "100644 blob " + hashed(r, "theirs\n") + "\tbase\n";
                 else if (line.ends_with("\tsub")) listing += "160000 commit " + c[2] + "\tsub\n";
                 else if (!line.empty()) listing += line + "\n";
             }
             r.git({"branch", "both", trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "HEAD", "-m", "both"}))});
             r.write("base", "mine\n");
             return "both";
         }},
        // git's own: its refusals, and what it does that the writer does not copy.
        {"an edit in a submodule of a file its move leaves alone (git's switch discards it)", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/keep", "edited\n");
             return "target";
         }},
        {"an edit in a submodule that its move would overwrite", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/x", "edited\n");
             return "target";
         }},
        {"a stale record in a submodule's index of a file its move changes", true,
         [](const GitRepo& r, const Commits&) {
             test::run_command({"touch", "-d", "@1000000000", "sub/x"}, r.path());
             return "target";
         },
         false},
        {"an edit in a submodule the branch takes away", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             test::write_file(r.path() / "sub/keep", "edited\n");
             return "gone";
         }},
        {"a submodule whose repository has hooks git's read and HEAD's update there run", true,
         [](const GitRepo& r, const Commits&) {
             for (const char* name : {"post-index-change", "reference-transaction"}) {
                 const fs::path hook = r.path() / ".git/modules/sub/hooks" / name;
                 test::write_file(hook, std::string("#!/bin/sh\necho \"") + name + " $*\" >> ../../ran\n");
                 fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
             }
             return "target";
         }},
        {"an untracked file in a submodule where its move brings one (git overwrites it)", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/d/y", "untracked\n");
             return "target";
         }},
        {"a submodule whose folder is empty (git checks it out)", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"submodule", "deinit", "-q", "sub"});
             r.git({"config", "submodule.sub.url", "../subsrc"});
             return "target";
         }},
        {"a submodule whose move changes a submodule of its own that is active there", true,
         [](const GitRepo& r, const Commits& c) {
             const fs::path src = r.path().parent_path() / "subsrc";
             std::string listing = test::run_command({"git", "ls-tree", "HEAD"}, src).out;
             branch_with_submodule_tree(r, "nested", listing + "160000 commit " + c[0] + "\tinner\n");
             test::run_command({"git", "config", "submodule.inner.url", "../inner"}, r.path() / "sub");
             return "nested";
         }},
        // git's switch dies half-way: the `.git` file written, the index and HEAD left.
        {"an active submodule the branch adds whose repository is not in the Git folder", true,
         [](const GitRepo& r, const Commits& c) {
             r.git({"switch", "-q", "-c", "added"});
             r.git({"update-index", "--add", "--cacheinfo", "160000," + c[0] + ",new"});
             r.git({"config", "-f", ".gitmodules", "submodule.new.path", "new"});
             r.git({"config", "-f", ".gitmodules", "submodule.new.url", "../subsrc"});
             r.git({"add", ".gitmodules"});
             r.git({"commit", "-qm", "added"});
             r.git({"switch", "-q", "main"});
             r.git({"config", "submodule.new.url", "../subsrc"});
             return "added";
         }},
        {"a submodule brought back at a commit its repository lacks", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             branch_with_submodule_at(r, "lost", std::string(40, '1'));
             r.git({"switch", "-q", "gone"});
             return "lost";
         }},
        {"a submodule brought back whose repository has a hook git's read there runs", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             const fs::path hook = r.path() / ".git/modules/sub/hooks/post-index-change";
             test::write_file(hook, "#!/bin/sh\necho \"$*\" >> ../ran\n");
             fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
             return "main";
         }},
        {"a submodule brought back where an untracked file stands at its path", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             r.write("sub", "mine\n");
             return "main";
         }},
        {"a submodule brought back where HEAD has a folder of its name, .gitmodules naming it (git fails)", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r));
             r.git({"switch", "-q", "folder"});
             return "main";
         }},
        {"a submodule brought back where HEAD has a folder of its name holding an untracked file", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r), false);
             r.git({"switch", "-q", "folder"});
             r.write("sub/loose", "untracked\n");
             return "main";
         }},
        {"a submodule brought back over a folder the work tree's .gitmodules names, on a branch without one (git fails)",
         true,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "folder", folder_sub(r));
             branch_with_in_place_of_submodule(r, "bare", "160000 commit " + c[0] + "\tsub\n", false);
             r.git({"switch", "-q", "folder"});
             return "bare";
         }},
        {"a submodule the branch moves to another path under its name, an edit in its folder", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "renamed"});
             r.git({"mv", "sub", "lib"});
             r.git({"commit", "-qm", "renamed"});
             r.git({"switch", "-q", "main"});
             test::write_file(r.path() / "sub/keep", "edited\n");
             return "renamed";
         }},
        // submodule.active, where a submodule's own `active` is not set, tells by its path whether
        // it is active, its url aside: `.` takes in every one, a path the submodule's or a folder's
        // above it, `:(exclude)` and `:!` leave one out (of everything, where all values do).
        {"a clone made with --recurse-submodules, submodule.recurse switched on after", false,
         [](const GitRepo& r, const Commits&) {
             reclone_recursing(r);
             // The program switches to a branch of the remote's by a local branch tracking it.
             r.git({"branch", "-q", "--track", "target", "origin/target"});
             return "target";
         }},
        {"submodule.active set to everything", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "."});
             return "target";
         }},
        {"submodule.active leaving the submodule out, its url set", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "su"});
             return "target";
         }},
        {"submodule.sub.active false beside submodule.active set to everything", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "submodule.sub.active", "false"});
             r.git({"config", "submodule.active", "."});
             return "target";
         }},
        {"submodule.active naming the submodule's path with a slash", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "sub/"});
             return "target";
         }},
        {"submodule.active naming a folder above one of two submodules moved", false,
         [](const GitRepo& r, const Commits& c) { return both_moved_by_active_pathspecs(r, c, {"deep"}); }},
        {"submodule.active excluding one of two submodules moved", false,
         [](const GitRepo& r, const Commits& c) { return both_moved_by_active_pathspecs(r, c, {":(exclude)sub"}); }},
        {"submodule.active taking in both of two submodules moved and excluding one", false,
         [](const GitRepo& r, const Commits& c) { return both_moved_by_active_pathspecs(r, c, {"sub", "deep/er/", ":!deep/er/lib"}); }},
        {"submodule.active set to everything, the branch holding a link to the hooks and a folder of its name holding a hook",
         false,
         [](const GitRepo& r, const Commits& c) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "."});
             branch_with_in_place_of_submodule(r, "linked", "160000 commit " + c[2] + "\tsub\n" + hooks_link_and_folder(r));
             return "linked";
         }},
        {"a submodule whose move adds a submodule of its own that submodule.active there leaves out", false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], true);
             test::run_command({"git", "config", "submodule.active", "other"}, r.path() / "sub");
             return "nested";
         }},
        {"a submodule whose move adds a submodule of its own that submodule.active there takes in", true,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], true);
             test::run_command({"git", "config", "submodule.active", "."}, r.path() / "sub");
             return "nested";
         }},
        {"submodule.active set to a wildcard", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "su*"});
             return "target";
         }},
        {"submodule.active beginning with ./", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "./sub"});
             return "target";
         }},
        {"submodule.active empty (git refuses it)", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", ""});
             return "target";
         }},
        {"a .gitmodules holding local changes", true,
         [](const GitRepo& r, const Commits&) {
             r.write(".gitmodules", test::read_file(r.path() / ".gitmodules") + "\tbranch = main\n");
             return "target";
         }},
    };
    for (const auto& c : cases) try {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-switch-recursing");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const Commits commits = recursing_superproject(ours);
        GitRepo work(ours / "work");
        const std::string target = c.prepare(work, commits);
        // The copies' indexes record the originals' file identities: refreshed, as git's own
        // status would (git's read in a submodule trusts its index as it stands, and refuses a
        // file whose record is stale as a local change).
        test::copy_tree(ours, theirs);
        for (const char* at : {"work", "work/sub", "work/deep/er/lib"}) {
            if (!c.refreshed || !fs::is_directory(theirs / at)) continue;
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"}, ours / at);
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"}, theirs / at);
        }
        const test::CommandResult git = test::run_command({"git", "switch", "-q", target}, theirs / "work");
        const auto hooks = test::tree_shape(ours / "work/.git/modules/sub/hooks", false);
        const auto top_hooks = test::tree_shape(ours / "work/.git/hooks", false);

        std::optional<std::string> refused;
        std::string asked;
        {
            test::MergeWatch watch("checkout|switch");
            try {
                refused = switch_keeping_edits((ours / "work").string(), target);
            } catch (const AppError& e) {
                refused = e.text();
            }
            asked = watch.calls();
        }
        EXPECT_EQ(asked.find("switch") != std::string::npos, c.by_git) << asked;
        EXPECT_EQ(test::tree_shape(ours / "work/.git/modules/sub/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), top_hooks);
        EXPECT_FALSE(fs::exists(ours / "work/planted"));
        EXPECT_FALSE(fs::exists(ours / "work/sub/planted"));
        if (git.exit_code == 0) {
            EXPECT_FALSE(refused) << *refused;
        } else {
            ASSERT_TRUE(refused) << git.err;
            std::string said = *refused;
            if (said.starts_with("git error: ")) said.erase(0, 11);
            EXPECT_NE(git.err.find(said), std::string::npos) << said << "\ngit said:\n" << git.err;
        }
        EXPECT_EQ(recursing_state(ours / "work"), recursing_state(theirs / "work"));
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
    }
}

// A switch that turns a submodule into a file or link takes the submodule's folder away whole
// under git, whatever it holds. Where that is the user's work (an edit, a staged change or an
// untracked file in its checkout, a repository of its own standing there, files of no checkout),
// the program refuses the switch before writing anything, naming the submodule and what its
// folder holds, sets nothing aside and runs no hook. Each row is switched by git on an identical
// copy too, which shows the work git's switch throws away.
TEST(SwitchWrites, ASubmoduleTurnedIntoAFileKeepsTheWorkItsFolderHolds) {
    using Commits = std::vector<std::string>;
    const auto untracked = [](const GitRepo& r) { test::write_file(r.path() / "sub/loose", "untracked\n"); };
    const auto edited = [](const GitRepo& r) { test::write_file(r.path() / "sub/keep", "edited\n"); };
    const auto staged = [](const GitRepo& r) {
        test::write_file(r.path() / "sub/keep", "staged\n");
        test::run_command({"git", "add", "keep"}, r.path() / "sub");
    };
    // The submodule's folder holding a clone of its own with a commit nowhere else.
    const auto own_repository = [](const GitRepo& r) {
        fs::remove_all(r.path() / "sub");
        test::run_command({"git", "clone", "-q", (r.path().parent_path() / "subsrc").string(), "sub"}, r.path());
        test::write_file(r.path() / "sub/keep", "committed\n");
        test::run_command({"git", "-c", "user.name=U", "-c", "user.email=u@example.com", "commit", "-qam", "only here"}, r.path() / "sub");
    };
    const struct {
        std::string name;
        bool recursing;  // submodule.recurse on
        std::function<std::string(const GitRepo&, const Commits&)> prepare;  // gives the branch
        std::string kept;   // the user's file git's switch throws away
        std::string holds;  // what the refusal says the folder holds
        std::string submodule = "sub";  // the one the refusal names
    } cases[] = {
        {"an untracked file", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        {"an edit, the branch turning it into a link", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             edited(r);
             return "link";
         },
         "sub/keep", "edits"},
        {"a staged change", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             staged(r);
             return "file";
         },
         "sub/keep", "staged changes"},
        {"an edit, a staged change and an untracked file", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             staged(r);
             test::write_file(r.path() / "sub/x", "edited\n");
             untracked(r);
             return "file";
         },
         "sub/loose", "edits, staged changes and untracked files"},
        {"an edit in a submodule not active", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"config", "submodule.sub.active", "false"});
             edited(r);
             return "file";
         },
         "sub/keep", "edits"},
        {"an edit to a file marked unchanged by hand", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             edited(r);
             return "file";
         },
         "sub/keep", "edits"},
        {"an untracked file in a submodule of its own", false,
         [&](const GitRepo& r, const Commits& c) {
             const std::string target = with_inner_checked_out(r, c[0]);
             test::write_file(r.path() / "sub/inner/loose", "untracked\n");
             return target;
         },
         "sub/inner/loose", "untracked files"},
        {"an edit in a submodule of its own", false,
         [&](const GitRepo& r, const Commits& c) {
             const std::string target = with_inner_checked_out(r, c[0]);
             test::write_file(r.path() / "sub/inner/keep", "edited\n");
             return target;
         },
         "sub/inner/keep", "edits"},
        {"an edit to a file marked skip-worktree by hand", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--skip-worktree", "x"}, r.path() / "sub");
             test::write_file(r.path() / "sub/x", "edited under the bit\n");
             return "file";
         },
         "sub/x", "edits"},
        {"a repository of its own", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             own_repository(r);
             return "file";
         },
         "sub/.git", "a repository of its own (a .git folder)"},
        {"a repository standing in the folder of a submodule of its own", false,
         [&](const GitRepo& r, const Commits& c) {
             const std::string target = with_inner_checked_out(r, c[0]);
             fs::remove_all(r.path() / "sub/inner");
             test::run_command({"git", "clone", "-q", (r.path().parent_path() / "subsrc").string(), "inner"}, r.path() / "sub");
             test::run_command({"git", "checkout", "-q", c[0]}, r.path() / "sub/inner");
             return target;
         },
         "sub/inner/.git", "a repository of its own (a .git folder)", "sub/inner"},
        {"files of no checkout", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"submodule", "deinit", "-q", "sub"});
             test::write_file(r.path() / "sub/d/mine", "mine\n");
             return "file";
         },
         "sub/d/mine", "files of no checkout"},
        {"an untracked file, beside a link to the hooks reused as a folder", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        // Work a status does not show: a file outside the sparse patterns where files there are
        // expected, a link marked by hand, a submodule of its own marked by hand.
        {"an edit to a file outside the sparse patterns, files outside them expected", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             sparse_in_submodule(r);
             test::run_command({"git", "config", "sparse.expectFilesOutsideOfPatterns", "true"}, r.path() / "sub");
             test::write_file(r.path() / "sub/x", "edited outside the patterns\n");
             return "file";
         },
         "sub/x", "edits"},
        {"a link marked unchanged by hand, pointed elsewhere", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             marked_link_in_submodule(r, "--assume-unchanged");
             fs::remove(r.path() / "sub/lnk");
             fs::create_symlink("x", r.path() / "sub/lnk");
             return "file";
         },
         "sub/lnk", "edits"},
        {"a file standing for a link marked skip-worktree by hand, the branch turning it into a link", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             marked_link_in_submodule(r, "--skip-worktree");
             fs::remove(r.path() / "sub/lnk");
             test::write_file(r.path() / "sub/lnk", "mine\n");
             return "link";
         },
         "sub/lnk", "edits"},
        {"a repository of its own in the folder its .git file names", false,
         [&](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             checked_out_from_elsewhere(r, c[0], "sub/.repo");
             return "file";
         },
         "sub/.repo", "a repository of its own (in the folder its .git file names)"},
        {"an untracked file in a checkout from a repository kept beside the superproject", false,
         [&](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             checked_out_from_elsewhere(r, c[0], "../elsewhere.git");
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        // A checkout the writer leaves to git, where its status shows work git's switch throws
        // away with the folder.
        {"an untracked file in a checkout whose .git is a link to its repository", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             fs::remove(r.path() / "sub/.git");
             fs::create_symlink("../.git/modules/sub", r.path() / "sub/.git");
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        {"an edit in a linked work tree of the submodule's source checked out in its folder", false,
         [&](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             linked_work_tree_in_submodule_folder(r, c[0]);
             edited(r);
             return "file";
         },
         "sub/keep", "edits"},
        // A checkout no repository is found for, which git's switch takes away all the same: its
        // files are the user's, as files of no checkout are; a repository its `.git` link leads to
        // inside the folder goes with it.
        {"the checkout's files beside a .git that is a named pipe", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             fs::remove(r.path() / "sub/.git");
             if (::mkfifo((r.path() / "sub/.git").c_str(), 0644) != 0) throw std::runtime_error("no named pipe");
             return "file";
         },
         "sub/keep", "files of no checkout"},
        {"the checkout's files beside a .git file naming no repository", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::write_file(r.path() / "sub/.git", "gitdir: ../.git/modules/none\n");
             return "file";
         },
         "sub/keep", "files of no checkout"},
        {"a repository of its own in the folder its .git link leads to", false,
         [&](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             checked_out_from_elsewhere(r, c[0], "sub/.repo");
             fs::remove(r.path() / "sub/.git");
             fs::create_symlink(".repo", r.path() / "sub/.git");
             return "file";
         },
         "sub/.repo", "a repository of its own (in the folder its .git leads to)"},
        {"a link standing for a file marked unchanged by hand", false,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             fs::remove(r.path() / "sub/keep");
             fs::create_symlink("x", r.path() / "sub/keep");
             return "file";
         },
         "sub/keep", "edits"},
        {"an untracked file in a submodule of its own marked unchanged by hand", false,
         [&](const GitRepo& r, const Commits& c) {
             const std::string target = with_inner_checked_out(r, c[0]);
             test::run_command({"git", "update-index", "--assume-unchanged", "inner"}, r.path() / "sub");
             test::write_file(r.path() / "sub/inner/loose", "untracked\n");
             return target;
         },
         "sub/inner/loose", "untracked files", "sub/inner"},
        {"an untracked file", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        {"an edit", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             edited(r);
             return "file";
         },
         "sub/keep", "edits"},
        {"an untracked file in a submodule not active", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.git({"config", "submodule.sub.active", "false"});
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        {"an edit in a submodule not active, the branch turning it into a link", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "link", "120000 blob " + hashed(r, "elsewhere") + "\tsub\n");
             r.git({"config", "submodule.sub.active", "false"});
             edited(r);
             return "link";
         },
         "sub/keep", "edits"},
        {"an untracked file in a submodule no .gitmodules names", true,
         [&](const GitRepo& r, const Commits&) {
             r.git({"rm", "-q", "--cached", ".gitmodules"});
             fs::remove(r.path() / ".gitmodules");
             r.git({"commit", "-qm", "no modules"});
             branch_with_in_place_of_submodule(r, "file", file_sub(r), false);
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        {"an edit to a file marked unchanged by hand", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--assume-unchanged", "keep"}, r.path() / "sub");
             edited(r);
             return "file";
         },
         "sub/keep", "edits"},
        {"an edit to a file marked skip-worktree by hand", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             test::run_command({"git", "update-index", "--skip-worktree", "x"}, r.path() / "sub");
             test::write_file(r.path() / "sub/x", "edited under the bit\n");
             return "file";
         },
         "sub/x", "edits"},
        {"a repository of its own", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             own_repository(r);
             return "file";
         },
         "sub/.git", "a repository of its own (a .git folder)"},
        {"an edit to a file outside the sparse patterns, files outside them expected", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             sparse_in_submodule(r);
             test::run_command({"git", "config", "sparse.expectFilesOutsideOfPatterns", "true"}, r.path() / "sub");
             test::write_file(r.path() / "sub/x", "edited outside the patterns\n");
             return "file";
         },
         "sub/x", "edits"},
        // One the writer leaves to git whole, the rest of the switch aside.
        {"an untracked file, beside a .gitmodules holding local changes", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r));
             r.write(".gitmodules", test::read_file(r.path() / ".gitmodules") + "\tbranch = main\n");
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
        {"an untracked file, beside a link to the hooks reused as a folder", true,
         [&](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "file", file_sub(r) + hooks_link_and_folder(r));
             untracked(r);
             return "file";
         },
         "sub/loose", "untracked files"},
    };
    for (const auto& c : cases) try {
        SCOPED_TRACE(c.name + (c.recursing ? ", with submodule.recurse on" : ", without submodule.recurse"));
        TempDir dir("qm-switch-keeps");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const Commits commits = recursing_superproject(ours);
        GitRepo work(ours / "work");
        if (!c.recursing) work.git({"config", "submodule.recurse", "false"});
        const std::string target = c.prepare(work, commits);
        for (const char* hook : {"post-checkout", "post-index-change"}) recording_hook(ours / "work/.git/hooks" / hook, 0, true);
        test::copy_tree(ours, theirs);
        for (const char* at : {"work", "work/sub"}) {
            if (!fs::is_directory(theirs / at / ".git") && !fs::is_regular_file(theirs / at / ".git")) continue;
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"}, ours / at);
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"}, theirs / at);
        }
        const test::CommandResult git = test::run_command({"git", "switch", "-q", target}, theirs / "work");
        ASSERT_EQ(git.exit_code, 0) << git.err;
        EXPECT_FALSE(fs::exists(theirs / "work" / c.kept)) << "git's switch kept it";
        fs::remove(theirs / "ran");

        const std::vector<std::string> before = recursing_state(ours / "work");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);
        for (const bool aside : {false, true}) {
            std::string refused;
            std::string asked;
            {
                test::MergeWatch watch("checkout|switch|stash");
                try {
                    if (aside) (void)switch_setting_edits_aside((ours / "work").string(), target);
                    else (void)switch_keeping_edits((ours / "work").string(), target);
                } catch (const AppError& e) {
                    refused = e.payload();
                }
                asked = watch.calls();
            }
            EXPECT_EQ(asked, "");
            EXPECT_EQ(refused, "cannot switch: submodule '" + c.submodule + "' holds " + c.holds +
                                   ", which the switch would throw away with its folder; commit or move that work first");
            EXPECT_EQ(recursing_state(ours / "work"), before);
        }
        EXPECT_TRUE(fs::exists(ours / "work" / c.kept));
        EXPECT_FALSE(fs::exists(ours / "ran"));
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_FALSE(fs::exists(ours / "work/planted"));
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
    }
}

// A folder the switch and the discard write into trades places with a link to a folder outside,
// as fast as the system allows, while both run again and again: every write lands in the work
// tree or fails, none outside.
TEST(SwitchWrites, AFolderTradingPlacesWithALinkNeverLetsAWriteOut) {
    TempDir dir("qm-switch-race");
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "keep", "mine\n");
    GitRepo repo(dir.path() / "work");
    for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "one " + std::to_string(i) + "\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-qm", "one"});
    repo.git({"branch", "other"});
    repo.git({"checkout", "-q", "other"});
    for (int i = 0; i < 6; ++i) repo.write("d/f" + std::to_string(i), "two " + std::to_string(i) + "\n");
    repo.git({"commit", "-qam", "two"});
    repo.git({"checkout", "-q", "main"});
    const auto before = test::tree_shape(outside);

    const std::string path = repo.path().string();
    int switches = 0, discards = 0;
    {
        // At least three seconds of racing, and on until some runs got through: a busy machine
        // slows every run, and the swaps then win more of them.
        test::LinkSwap swap(repo.path() / "d", outside.string(), std::chrono::seconds(90));
        const auto start = std::chrono::steady_clock::now();
        const auto racing = [&] {
            const auto now = std::chrono::steady_clock::now();
            return now < start + std::chrono::seconds(3) || (switches + discards < 3 && now < start + std::chrono::seconds(60));
        };
        for (int n = 0; racing(); ++n) {
            try {
                checkout_branch(path, n % 2 ? "main" : "other", false);
                ++switches;
            } catch (const AppError&) {
            }
            try {
                discard_paths(path, {"d/f0", "d/f3"});
                ++discards;
            } catch (const AppError&) {
            }
        }
        swap.stop();
        EXPECT_GT(swap.swaps(), 0u);
    }
    EXPECT_EQ(test::tree_shape(outside), before) << switches << " switches, " << discards << " discards";
    EXPECT_GT(switches + discards, 0);
}


// Switches in a sparse checkout, cone and non-cone, by the program and, on an identical copy, by
// `git switch`: the entries outside the patterns get the skip-worktree bit and no file, a clean
// file back outside is taken away, one with edits is left, and the work tree, the index (with
// its bits), the status and HEAD end as git's, or the program refuses in git's words where git
// refuses. git is never asked to write the work tree, and nothing lands beyond a link.
struct SparseShape {
    const char* name;
    // The arguments of `sparse-checkout set` taking in the folders given (and "in").
    std::function<std::vector<std::string>(const std::vector<std::string>&)> set;
    // The line the patterns file gains to take in a folder "out" without reapplying them (none
    // for a sparse index, where git then leaves "out" an empty folder, its entries left out and
    // the folder shown as deleted).
    const char* add_out;
};

class SparseSwitch : public ::testing::TestWithParam<SparseShape> {};

TEST_P(SparseSwitch, OnlyTheFilesInsideThePatternsAreWrittenAsGitWritesThem) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;  // after the sparse checkout is set on main
        std::vector<std::string> folders;              // taken in beside "in"
        // An untracked file git's switch overwrites while it warns that it left it "not updated":
        // the program leaves it as it says.
        std::string kept = {};
    } cases[] = {
        {"nothing changed locally", [](const GitRepo&) {}, {}},
        {"a file outside back as the index has it, which the branch keeps",
         [](const GitRepo& r) { r.write("out/k", "out k\n"); }, {}},
        {"a file outside back with edits the branch does not touch",
         [](const GitRepo& r) { r.write("out/k", "my own k\n"); }, {}},
        {"a file outside back with edits the branch changes", [](const GitRepo& r) { r.write("out/f", "my own f\n"); }, {}},
        {"an edit inside that the branch changes", [](const GitRepo& r) { r.write("in/f", "my own f\n"); }, {}},
        {"an untracked file inside where the branch adds one", [](const GitRepo& r) { r.write("in/new", "mine\n"); }, {},
         "in/new"},
        {"an untracked file outside where the branch adds one", [](const GitRepo& r) { r.write("out/new", "mine\n"); }, {}},
        {"the patterns took in a folder since they were applied",
         [this](const GitRepo& r) {
             std::ofstream(r.path() / ".git/info/sparse-checkout", std::ios::app) << GetParam().add_out << "\n";
         },
         {}},
        {"the branch's tree reuses a link's name as a folder", [](const GitRepo&) {}, {"a"}},
        {"a tracked folder inside replaced by a link to a folder outside",
         [](const GitRepo& r) {
             fs::remove_all(r.path() / "in");
             fs::create_symlink("../outside", r.path() / "in");
         },
         {}},
        // Submodules inside and outside the patterns that the branch removes, moves and adds:
        // inside, an empty folder goes and a new one is made and recorded by its status; outside,
        // the entries keep the bit and no folder.
        {"submodules the branch removes, moves and adds",
         [](const GitRepo& r) {
             GitRepo src(r.path().parent_path() / "subsrc");
             src.commit_file("x", "1\n", "s1");
             src.commit_file("x", "2\n", "s2");
             const std::string one = rev(src, "HEAD~1"), two = rev(src, "HEAD");
             std::vector<std::string> add{"update-index", "--add"};
             for (const char* p : {"in/gone", "out/gone", "in/moved", "out/moved"})
                 for (const std::string& arg : {std::string("--cacheinfo"), "160000," + one + "," + p}) add.push_back(arg);
             r.git(add);
             r.git({"commit", "-qm", "submodules"});
             r.git({"sparse-checkout", "reapply"});
             r.git({"checkout", "-q", "-b", "subs"});
             r.git({"update-index", "--force-remove", "in/gone", "out/gone"});
             std::vector<std::string> change{"update-index", "--add"};
             for (const auto& [p, c] : {std::pair{"in/moved", two}, {"out/moved", two}, {"in/new", one}, {"out/new", one}})
                 for (const std::string& arg : {std::string("--cacheinfo"), "160000," + c + "," + p}) change.push_back(arg);
             r.git(change);
             r.git({"commit", "-qm", "submodules moved"});
             r.git({"checkout", "-q", "main"});
             r.git({"branch", "-f", "target", "subs"});
         },
         {}},
    };
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv, p).out;
    };
    // The index entry by entry with its tag (H, S) and the flags git keeps for it.
    auto index_of = [&](const fs::path& p) {
        std::string listed;
        for (const std::string& line : split(in(p, {"ls-files", "-s", "-t", "--debug"}), '\n')) {
            const std::size_t flags = line.find("flags: ");
            if (!line.starts_with(" ")) listed += line + "\n";
            else if (flags != std::string::npos) listed += "  " + line.substr(flags) + "\n";
        }
        return listed;
    };
    auto state = [&](const fs::path& p) {
        return std::vector<std::string>{index_of(p), in(p, {"status", "--porcelain", "--untracked-files=all"}),
                                        in(p, {"rev-parse", "HEAD"})};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name.starts_with("the patterns took in") && !GetParam().add_out) continue;
        TempDir dir("qm-sparse-switch");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        GitRepo r(ours / "work");
        for (const char* file : {"in/f", "in/k", "in/gone", "out/f", "out/k", "out/gone", "deep/out/f", "top.txt"})
            r.write(file, std::string(file) + "\n");
        r.git({"add", "."});
        r.git({"commit", "-qm", "base"});
        r.git({"checkout", "-qb", "target"});
        for (const char* file : {"in/f", "out/f", "deep/out/f"}) r.write(file, std::string(file) + " on target\n");
        for (const char* file : {"in/new", "out/new"}) r.write(file, std::string(file) + " on target\n");
        r.git({"rm", "-q", "in/gone", "out/gone"});
        r.git({"add", "."});
        r.git({"commit", "-qm", "target"});
        r.git({"checkout", "-q", "main"});
        if (c.folders == std::vector<std::string>{"a"}) {
            // The link `a` to the hooks and, in the same tree, the file a/post-checkout.
            const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
            const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
            std::string listing = in(r.path(), {"ls-tree", "target"});
            listing += "120000 blob " + hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
            r.git({"branch", "-f", "target",
                   trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "target", "-m", "planted"}))});
        }
        std::vector<std::string> set{"sparse-checkout", "set"};
        for (std::string& arg : GetParam().set(c.folders)) set.push_back(std::move(arg));
        r.git(set);
        ASSERT_FALSE(fs::exists(r.path() / "out"));
        c.prepare(r);
        test::copy_tree(ours, theirs);
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        const test::CommandResult git = test::run_command({"git", "switch", "-q", "target"}, theirs / "work");
        std::optional<std::string> refused;
        std::string asked;
        {
            test::MergeWatch watch("read-tree|checkout|switch|reset|sparse-checkout|stash");
            try {
                refused = switch_keeping_edits((ours / "work").string(), "target");
            } catch (const AppError& e) {
                refused = "threw: " + e.text();
            }
            asked = watch.calls();
        }
        for (const std::string& line : split(asked, '\n'))
            EXPECT_TRUE(line.empty() || (line.starts_with("read-tree") && line.find(" -u") == std::string::npos)) << line;
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        if (git.exit_code == 0) {
            EXPECT_FALSE(refused) << *refused;
        } else {
            std::string said = git.err;
            if (said.starts_with("error: ")) said.erase(0, 7);
            while (said.ends_with('\n')) said.pop_back();
            EXPECT_EQ(refused.value_or("switched"), said);
        }
        if (!c.kept.empty()) {
            EXPECT_EQ(test::read_file(ours / "work" / c.kept), "mine\n");
            test::write_file(theirs / "work" / c.kept, "mine\n");
        }
        EXPECT_EQ(test::tree_shape(ours / "work"), test::tree_shape(theirs / "work"));
        EXPECT_EQ(state(ours / "work"), state(theirs / "work"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    GitPatterns, SparseSwitch,
    ::testing::Values(SparseShape{"cone",
                                  [](const std::vector<std::string>& folders) {
                                      std::vector<std::string> args{"--cone", "in"};
                                      args.insert(args.end(), folders.begin(), folders.end());
                                      return args;
                                  },
                                  "/out/"},
                      SparseShape{"no_cone",
                                  [](const std::vector<std::string>& folders) {
                                      std::vector<std::string> args{"--no-cone", "/*.txt", "/in/"};
                                      for (const std::string& f : folders) args.push_back("/" + f + "/");
                                      return args;
                                  },
                                  "out/"},
                      // The left-out folders each one entry of the index naming its tree.
                      SparseShape{"sparse_index",
                                  [](const std::vector<std::string>& folders) {
                                      std::vector<std::string> args{"--cone", "--sparse-index", "in"};
                                      args.insert(args.end(), folders.begin(), folders.end());
                                      return args;
                                  },
                                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Hard resets by the program and, on an identical copy, by `git reset --hard`, each in a
// repository with a folder "outside" beside it and a remote-tracking branch "origin/main" that
// moved on: the work tree, the index, the status, HEAD, ORIG_HEAD and the reflogs end as git's,
// and nothing outside the work tree or in the hooks changes.
// The table is run in two halves by row, each a test of its own that CTest can run beside the other.
void hard_resets_leave_what_gits_leave(std::size_t half) {
    // A branch "other" and main each changing kept/a from the base, other removing gone and main
    // changing it.
    const auto conflicting = [](const GitRepo& r) {
        r.git({"checkout", "-qb", "other"});
        r.commit_file("kept/a", "other\n", "other");
        r.git({"rm", "-q", "gone"});
        r.git({"commit", "-qm", "other removes gone"});
        r.git({"checkout", "-q", "main"});
        r.commit_file("kept/a", "local\n", "local");
        r.commit_file("gone", "local gone\n", "local gone");
    };
    // A repository of its own at `at` in the work tree (a submodule's), with a commit "base" and
    // two commits on it apart from each other, "one" and "two", the last checked out: their ids.
    struct Nested {
        std::string base, one, two;
    };
    const auto nested = [](const GitRepo& r, const std::string& at) {
        GitRepo sub(r.path() / at);
        Nested ids;
        ids.base = sub.commit_file("s", "base\n", "base");
        ids.one = sub.commit_file("s", "one\n", "one");
        sub.git({"checkout", "-qb", "side", "HEAD~1"});
        ids.two = sub.commit_file("s", "two\n", "two");
        return ids;
    };
    // Stages each "<mode>,<id>,<path>" (or removes each "-<path>") in the index, or moves
    // origin/main on to a commit of its tree so changed (`upstream`).
    const auto changed = [](const GitRepo& r, const std::vector<std::string>& entries, bool upstream) {
        const std::string scratch = (r.path() / ".git/scratch-index").string();
        auto on = [&](std::vector<std::string> args) {
            if (upstream) args.insert(args.begin(), {"env", "GIT_INDEX_FILE=" + scratch});
            args.insert(args.begin() + (upstream ? 2 : 0), "git");
            const test::CommandResult run = test::run_command(args, r.path());
            EXPECT_EQ(run.exit_code, 0) << run.err;
            return trimmed(run.out);
        };
        if (upstream) on({"read-tree", "origin/main"});
        for (const std::string& e : entries) {
            if (e.starts_with("-")) on({"update-index", "--force-remove", e.substr(1)});
            else on({"update-index", "--add", "--cacheinfo", e});
        }
        if (!upstream) return;
        const std::string tree = on({"write-tree"});
        fs::remove(scratch);
        r.git({"update-ref", "refs/remotes/origin/main",
               trimmed(r.git({"commit-tree", tree, "-p", "origin/main", "-m", "submodules"}))});
    };
    // Submodules inside and outside a sparse checkout's patterns (`set`, taking in kept and in):
    // in/sub and out/sub hold their repositories, out/empty is an empty folder; the target moves
    // the first two and keeps the last.
    const auto sparse_submodules = [=](const GitRepo& r, const std::vector<std::string>& set) {
        const Nested in = nested(r, "in/sub"), out = nested(r, "out/sub");
        fs::create_directories(r.path() / "out/empty");
        changed(r, {"160000," + in.two + ",in/sub", "160000," + out.two + ",out/sub", "160000," + out.one + ",out/empty"},
                false);
        r.git({"commit", "-qm", "submodules"});
        std::vector<std::string> args{"sparse-checkout", "set"};
        args.insert(args.end(), set.begin(), set.end());
        r.git_result(args);  // git warns that it cannot take away out/sub's folder
        changed(r, {"160000," + in.one + ",in/sub", "160000," + out.one + ",out/sub", "160000," + out.one + ",out/empty"},
                true);
    };
    // A sparse checkout (`set`) whose merge stopped on a file "a" both sides added, and a target
    // holding a folder "a" with a file "in".
    const auto conflict_on_a_folder = [](const GitRepo& r, const std::vector<std::string>& set) {
        r.git({"checkout", "-qb", "other"});
        r.commit_file("a", "theirs\n", "theirs");
        r.git({"checkout", "-q", "main"});
        r.commit_file("a", "ours\n", "ours");
        std::vector<std::string> args{"sparse-checkout", "set"};
        args.insert(args.end(), set.begin(), set.end());
        r.git(args);
        EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string listing =
            r.git({"ls-tree", "origin/main"}) + "040000 tree " + tree_from(r, "100644 blob " + hook + "\tin\n") + "\ta\n";
        r.git({"update-ref", "refs/remotes/origin/main",
               trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "a folder"}))});
    };
    // origin/main moved on to a commit of its tree holding a link "a" to the hooks and a folder "a"
    // holding a post-checkout hook.
    const auto planted_upstream = [](const GitRepo& r) {
        const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
        const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
        const std::string listing = r.git({"ls-tree", "origin/main"}) + "120000 blob " + hashed(r, ".git/hooks") +
                                    "\ta\n040000 tree " + sub + "\ta\n";
        r.git({"update-ref", "refs/remotes/origin/main",
               trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "planted"}))});
    };
    // A sparse checkout (`set`) whose merge stopped on a submodule m/a that both sides moved; the
    // target lacks it, or has it at its base (`kept`).
    const auto sparse_submodule_conflict = [=](const GitRepo& r, const std::vector<std::string>& set, bool kept) {
        const Nested a = nested(r, "m/a");
        changed(r, {"160000," + a.base + ",m/a"}, false);
        r.git({"commit", "-qm", "a submodule"});
        if (kept) changed(r, {"160000," + a.base + ",m/a"}, true);
        r.git({"checkout", "-qb", "other"});
        changed(r, {"160000," + a.two + ",m/a"}, false);
        r.git({"commit", "-qm", "other"});
        r.git({"checkout", "-q", "main"});
        changed(r, {"160000," + a.one + ",m/a"}, false);
        r.git({"commit", "-qm", "local"});
        std::vector<std::string> args{"sparse-checkout", "set"};
        args.insert(args.end(), set.begin(), set.end());
        r.git_result(args);  // git warns that it cannot take away m/a's folder
        EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
    };
    // An index holding at `at`, where a submodule was committed with its repository, a conflict of
    // the stages `modes` from 1 on: a submodule's ("160000", at the base, then at "one"), a file's
    // ("100644") or a link's to the hooks ("120000"); `standing` then replaces the repository's
    // folder with a file ("file") or an empty folder ("empty"), or keeps it ("").
    const auto mixed_conflict = [=](const GitRepo& r, const std::string& at, const std::vector<std::string>& modes,
                                    const std::string& standing) {
        const Nested ids = nested(r, at);
        r.git({"add", at});
        r.git({"commit", "-qm", "a submodule"});
        std::string info = "0 " + std::string(40, '0') + "\t" + at + "\n";
        int stage = 0, submodules = 0;
        for (const std::string& mode : modes) {
            const std::string id = mode == "160000" ? (submodules++ == 0 ? ids.base : ids.one)
                                   : mode == "120000" ? hashed(r, ".git/hooks")
                                                      : hashed(r, "a file\n");
            info += mode + " " + id + " " + std::to_string(++stage) + "\t" + at + "\n";
        }
        const test::CommandResult staged = test::run_command({"git", "update-index", "--index-info"}, r.path(), info);
        EXPECT_EQ(staged.exit_code, 0) << staged.err;
        if (standing.empty()) return;
        fs::remove_all(r.path() / at);
        if (standing == "file") r.write(at, "a file where the submodule's folder was\n");
        else fs::create_directories(r.path() / at);
    };
    // An interactive rebase stopped at an edit of the first of main's commits "local" (kept/a) and
    // "x", with the branch "other" changing kept/a apart from them.
    const auto edit_stop = [](const GitRepo& r) {
        r.git({"checkout", "-qb", "other"});
        r.commit_file("kept/a", "other\n", "other");
        r.git({"checkout", "-q", "main"});
        r.commit_file("kept/a", "local\n", "local");
        r.commit_file("x", "x\n", "x");
        r.git({"-c", "sequence.editor=sed -i 1s/^pick/edit/", "rebase", "-q", "-i", "HEAD~2"});
        EXPECT_TRUE(fs::exists(r.path() / ".git/rebase-merge/amend"));
    };
    // A sequence of picks stopped on the first of its two steps or, `last`, on its last (its to-do
    // cut to that step's line), the stopped step's file then holding `named` of the step's id.
    const auto named_stop = [=](const GitRepo& r, const std::function<std::string(const std::string&)>& named,
                                bool last) {
        conflicting(r);
        EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
        if (last) test::write_file(r.path() / ".git/sequencer/todo", "pick " + rev(r, "other~1") + " other\n");
        test::write_file(r.path() / ".git/CHERRY_PICK_HEAD", named(rev(r, "CHERRY_PICK_HEAD")));
    };
    const auto abbreviated = [](const std::string& id) { return id.substr(0, 7) + "\n"; };
    // A linked work tree "wt" beside the work tree on a branch "wt" at main (its .git file naming
    // its Git folder by a relative path, so that a copy of both stands alone), whose sequence of
    // picks stopped as named_stop's does, the stopped step's file then holding `named` of its id.
    const auto linked_stop = [=](const GitRepo& r, const std::function<std::string(const std::string&)>& named,
                                 bool last) {
        conflicting(r);
        r.git({"worktree", "add", "-q", "-b", "wt", "../wt", "main"});
        const fs::path wt = r.path().parent_path() / "wt", git = r.path() / ".git/worktrees/wt";
        test::write_file(wt / ".git", "gitdir: ../work/.git/worktrees/wt\n");
        EXPECT_NE(test::run_command({"git", "cherry-pick", "other~1", "other"}, wt).exit_code, 0);
        if (last) test::write_file(git / "sequencer/todo", "pick " + rev(r, "other~1") + " other\n");
        test::write_file(git / "CHERRY_PICK_HEAD", named(trimmed(test::read_file(git / "CHERRY_PICK_HEAD"))));
    };
    const auto naming = [](const std::string& ref) {
        return [ref](const std::string&) { return "ref: " + ref + "\n"; };
    };
    // A socket bound at `at`, which git cannot open.
    const auto socket_at = [](const fs::path& at) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(at.string().size(), sizeof addr.sun_path);
        std::strncpy(addr.sun_path, at.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    };
    // Every ref under refs/ packed, with the packed lines `more` ("<id> <name>") added, sorted by
    // name as the header says unless `unsorted` (then added after the rest).
    const auto packed_with = [](const GitRepo& r, std::vector<std::string> more, bool unsorted) {
        r.git({"pack-refs", "--all"});
        const fs::path file = r.path() / ".git/packed-refs";
        std::vector<std::string> lines = split(test::read_file(file), '\n');
        std::erase(lines, "");
        const std::string header = lines.front();
        lines.erase(lines.begin());
        if (!unsorted) {
            lines.insert(lines.end(), more.begin(), more.end());
            more.clear();
            std::sort(lines.begin(), lines.end(),
                      [](const std::string& a, const std::string& b) { return a.substr(41) < b.substr(41); });
        }
        std::string text = header + "\n";
        for (const std::vector<std::string>* part : {&lines, &more})
            for (const std::string& line : *part) text += line + "\n";
        test::write_file(file, text);
    };
    // A file out/o the target keeps as HEAD has it, then a sparse checkout (`set`) whose patterns
    // file is taken away, the bits it set left standing.
    const auto bare_sparse = [=](const GitRepo& r, const std::vector<std::string>& set) {
        r.commit_file("out/o", "o\n", "out");
        changed(r, {"100644," + rev(r, "HEAD:out/o") + ",out/o"}, true);
        std::vector<std::string> args{"sparse-checkout", "set"};
        args.insert(args.end(), set.begin(), set.end());
        r.git(args);
        fs::remove(r.path() / ".git/info/sparse-checkout");
    };
    // A merge that conflicts beside the changes it set aside, whose file then holds `named` of
    // their commit's id.
    const auto named_set_aside = [=](const GitRepo& r,
                                     const std::function<std::string(const GitRepo&, const std::string&)>& named) {
        conflicting(r);
        r.write("loose", "set aside\n");
        r.git({"add", "loose"});
        EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
        const fs::path file = r.path() / ".git/MERGE_AUTOSTASH";
        const std::string id = trimmed(test::read_file(file));
        fs::remove(file);
        test::write_file(file, named(r, id));
    };
    // A rebase onto "other" of a to-do holding only a merge of the branch "side", which conflicts
    // with other in kept/a.
    const auto merge_line_stop = [](const GitRepo& r) {
        r.git({"checkout", "-qb", "other"});
        r.commit_file("kept/a", "other\n", "other");
        r.git({"checkout", "-qb", "side", "main"});
        const std::string side = r.commit_file("kept/a", "side\n", "side");
        r.git({"checkout", "-q", "main"});
        EXPECT_NE(r.git_result({"-c", "sequence.editor=printf 'merge -C " + side + " side\\n' >", "rebase", "-q", "-i",
                                "other"})
                      .exit_code,
                  0);
        EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_HEAD") && fs::exists(r.path() / ".git/rebase-merge"));
    };
    // A hook `name` that appends to "ran" beside the work tree what it is run with (its arguments,
    // what it reads, its folder and the GIT_ variables git hands it) and the state it sees: the
    // refs the reset moves, the index, the status and the stopped state's files. It says a line
    // on its standard output, then runs `then` (its exit status). The variables every child of
    // the program gets are left out, git's reset on the copy running without them, and the
    // copies' own folder is named "..".
    const auto seeing_hook = [](const GitRepo& r, const std::string& name, const std::string& then) {
        const fs::path file = r.path() / ".git/hooks" / name;
        test::write_file(file,
                         "#!/bin/sh\nin=$(cat)\n{ echo \"$(basename \"$0\") $* in $(basename \"$PWD\")\"; "
                         "[ -n \"$in\" ] && printf '%s\\n' \"$in\"; env | grep '^GIT_' | grep -v -e '^GIT_OPTIONAL_LOCKS=' "
                         "-e '^GIT_TERMINAL_PROMPT=' -e '^GIT_EDITOR=' -e '^GIT_SEQUENCE_EDITOR=' "
                         "-e '^GIT_CEILING_DIRECTORIES=' | sed \"s|$(dirname \"$PWD\")|..|g\" | sort; for ref in HEAD ORIG_HEAD refs/stash; do "
                         "echo \"$ref $(git rev-parse -q --verify $ref)\"; done; git ls-files -s -t; "
                         "git --no-optional-locks status --porcelain=v2; d=$(git rev-parse --git-dir); for f in "
                         "index.lock HEAD.lock ORIG_HEAD.lock MERGE_HEAD MERGE_MSG MERGE_AUTOSTASH CHERRY_PICK_HEAD "
                         "AUTO_MERGE sequencer; do [ -e \"$d/$f\" ] && echo \"$f stands\"; done; } >> ../ran\n"
                         "echo \"$(basename \"$0\") $1 said\"\n" +
                             then + "\n");
        fs::permissions(file, fs::perms::owner_all);
    };
    // The end of a reference-transaction hook refusing, as "prepared", an update of `ref`.
    const auto refusing = [](const std::string& ref) {
        return "[ \"$1\" = prepared ] && printf '%s\\n' \"$in\" | grep -q ' " + ref + "$' && exit 1\nexit 0";
    };
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        bool upstream = false;  // through reset_branch_to_upstream, which wants a clean tree
        bool ours = true;       // false: git's own reset is run
        std::string at = "work";  // the work tree reset: "wt", a linked one beside it
    } cases[] = {
        // git's reset runs these hooks as it puts its index in place and moves ORIG_HEAD, HEAD, a
        // stopped pick's file and the stash, each in a transaction of its own: the writer's runs
        // them there, each hook seeing what git's shows it. One refusing an update ends the reset
        // there in git's words; one that is not executable is told of once.
        {"a post-index-change and a reference-transaction hook, an edit and a file staged",
         [=](const GitRepo& r) {
             r.write("kept/a", "edited\n");
             r.write("staged", "staged\n");
             r.git({"add", "staged"});
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook in the folder core.hooksPath names",
         [](const GitRepo& r) { test::logging_hook(r, "elsewhere", "reference-transaction"); }},
        {"a post-index-change hook that fails",
         [=](const GitRepo& r) { seeing_hook(r, "post-index-change", "exit 1"); }},
        {"a reference-transaction hook refusing ORIG_HEAD's update",
         [=](const GitRepo& r) {
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", refusing("ORIG_HEAD"));
         }},
        {"a reference-transaction hook refusing HEAD's move",
         [=](const GitRepo& r) { seeing_hook(r, "reference-transaction", refusing("HEAD")); }},
        {"hooks that are not executable beside a branch locked by another",
         [=](const GitRepo& r) {
             for (const char* name : {"post-index-change", "reference-transaction"}) {
                 seeing_hook(r, name, "");
                 fs::permissions(r.path() / ".git/hooks" / name, fs::perms::owner_read | fs::perms::owner_write);
             }
             r.write(".git/refs/heads/main.lock", "");
         }},
        {"a post-index-change hook in a sparse checkout",
         [=](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             seeing_hook(r, "post-index-change", "");
         }},
        {"hooks beside bits set by hand on files missing that the target changes and removes",
         [=](const GitRepo& r) {
             r.git({"update-index", "--skip-worktree", "kept/a", "gone"});
             fs::remove(r.path() / "kept/a");
             fs::remove(r.path() / "gone");
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"hooks beside a bit set by hand on a file there whose time is not its record's, refused",
         [=](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"update-index", "--skip-worktree", "kept/a"});
             test::run_command({"touch", "-d", "2001-01-01", "kept/a"}, r.path());
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"hooks beside a linked work tree's edit, reset there",
         [=](const GitRepo& r) {
             r.git({"worktree", "add", "-q", "-b", "wt", "../wt", "main"});
             test::write_file(r.path().parent_path() / "wt/.git", "gitdir: ../work/.git/worktrees/wt\n");
             test::write_file(r.path().parent_path() / "wt/kept/a", "edited\n");
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
         },
         false, true, "wt"},
        // ORIG_HEAD's reflog, kept where every ref's is, takes git's message.
        {"every reflog kept",
         [](const GitRepo& r) { r.git({"config", "core.logAllRefUpdates", "always"}); }},
        {"a reference-transaction hook beside every reflog kept",
         [=](const GitRepo& r) {
             r.git({"config", "core.logAllRefUpdates", "always"});
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook beside a merge that conflicts and the changes it set aside",
         [=](const GitRepo& r) {
             conflicting(r);
             r.write("loose", "set aside\n");
             r.git({"add", "loose"});
             EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
             seeing_hook(r, "reference-transaction", "");
             seeing_hook(r, "post-index-change", "");
         }},
        {"a reference-transaction hook beside a cherry-pick that conflicts",
         [=](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1"}).exit_code, 0);
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook refusing a stopped cherry-pick's deletion",
         [=](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             seeing_hook(r, "reference-transaction", refusing("CHERRY_PICK_HEAD"));
         }},
        {"a post-index-change hook where the target adds a folder where an untracked link to the hooks stands",
         [=](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "d");
             seeing_hook(r, "post-index-change", "");
         }},
        // A stopped step's file naming a ref (or a packed line of its name where no file is) is
        // deleted through that ref, the pick's before the revert's, each deletion shown to the hook
        // as git's reset shows it.
        {"hooks beside a stopped pick's file naming a ref",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), false);
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook beside a pick's plain file and a revert's naming a branch, the last step",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             r.git({"branch", "second", "other~1"});
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/second\n");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook beside a pick and a revert naming two branches, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             r.git({"branch", "second", "other~1"});
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/second\n");
             planted_upstream(r);
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook beside a stopped pick's file naming the branch HEAD names",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/main"), false);
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook beside a pick naming a ref that names the revert's file",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", "ref: REVERT_HEAD\n");
             test::write_file(r.path() / ".git/REVERT_HEAD", rev(r, "other") + "\n");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook refusing the deletion of the branch a stopped pick's file names",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), false);
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", refusing("refs/heads/other"));
         }},
        {"a reference-transaction hook refusing a revert's deletion after the pick's through a ref",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             test::write_file(r.path() / ".git/REVERT_HEAD", rev(r, "other") + "\n");
             seeing_hook(r, "reference-transaction", refusing("REVERT_HEAD"));
         }},
        {"hooks that are not executable beside a stopped pick's file naming a ref and a branch locked by another",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             for (const char* name : {"post-index-change", "reference-transaction"}) {
                 seeing_hook(r, name, "");
                 fs::permissions(r.path() / ".git/hooks" / name, fs::perms::owner_read | fs::perms::owner_write);
             }
             r.write(".git/refs/heads/main.lock", "");
         }},
        {"a merge's set-aside changes beside a branch locked by another",
         [=](const GitRepo& r) {
             conflicting(r);
             r.write("loose", "set aside\n");
             r.git({"add", "loose"});
             EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
             r.write(".git/refs/heads/main.lock", "");
         }},
        {"a reference-transaction hook that is not executable beside a merge's set-aside changes and a branch locked by another",
         [=](const GitRepo& r) {
             conflicting(r);
             r.write("loose", "set aside\n");
             r.git({"add", "loose"});
             EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
             seeing_hook(r, "reference-transaction", "");
             fs::permissions(r.path() / ".git/hooks/reference-transaction", fs::perms::owner_read | fs::perms::owner_write);
             r.write(".git/refs/heads/main.lock", "");
         }},
        {"a reference-transaction hook that is not executable beside a pick's plain file and a revert's naming a branch, and a branch locked by another",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             r.git({"branch", "second", "other~1"});
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/second\n");
             seeing_hook(r, "reference-transaction", "");
             fs::permissions(r.path() / ".git/hooks/reference-transaction", fs::perms::owner_read | fs::perms::owner_write);
             r.write(".git/refs/heads/main.lock", "");
         }},
        {"hooks beside a packed line of the stopped pick's name where its file is a folder",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_directories(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a stopped pick's file beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             packed_with(r, {rev(r, "other~1") + " CHERRY_PICK_HEAD"}, false);
         }},
        {"a stopped pick's file holding an abbreviated id beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, abbreviated, true);
             packed_with(r, {rev(r, "other~1") + " CHERRY_PICK_HEAD"}, false);
         }},
        {"a reference-transaction hook beside a stopped pick's file and a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             packed_with(r, {rev(r, "other~1") + " CHERRY_PICK_HEAD"}, false);
             seeing_hook(r, "reference-transaction", "");
         }},
        {"a reference-transaction hook beside a packed line of the stopped revert's name and no file, refusing it",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             packed_with(r, {rev(r, "other") + " REVERT_HEAD"}, false);
             seeing_hook(r, "reference-transaction", refusing("REVERT_HEAD"));
         }},
        {"a reference-transaction hook beside a linked work tree's stopped pick naming a ref, reset there",
         [=](const GitRepo& r) {
             linked_stop(r, naming("refs/heads/other"), true);
             seeing_hook(r, "reference-transaction", "");
         },
         false, true, "wt"},
        // With submodule.recurse on git's reset resets the submodules in its reach too: with none,
        // it is the reset without it.
        {"submodule.recurse on, no submodule anywhere, an edit and the target reusing a link to the hooks as a folder",
         [&](const GitRepo& r) {
             r.write("kept/a", "edited\n");
             planted_upstream(r);
             r.git({"config", "submodule.recurse", "true"});
         }},
        {"submodule.recurse on, a submodule the target brings in",
         [&](const GitRepo& r) {
             changed(r, {"160000," + trimmed(r.git({"rev-parse", "HEAD"})) + ",lib"}, true);
             r.git({"config", "submodule.recurse", "true"});
         },
         false, false},
        // git's reset runs no post-checkout hook: the writer's reset runs none either.
        {"a post-checkout hook", [](const GitRepo& r) { test::logging_hook(r, "hooks", "post-checkout"); }},
        {"the target adds a folder where an untracked link to the hooks stands",
         [](const GitRepo& r) {
             fs::create_symlink(".git/hooks", r.path() / "d");
         },
         true},
        {"a tracked folder replaced by a link to a folder outside",
         [](const GitRepo& r) {
             fs::remove_all(r.path() / "kept");
             fs::create_symlink("../outside", r.path() / "kept");
         }},
        {"local edits, a staged file, a deletion and an untracked file in the way",
         [](const GitRepo& r) {
             r.write("kept/a", "edited\n");
             r.write("staged", "staged\n");
             r.git({"add", "staged"});
             fs::remove(r.path() / "gone");
             r.write("d", "an untracked file where the target's folder goes\n");
             r.write("loose", "untracked\n");
         }},
        {"nothing changed locally",
         [](const GitRepo&) {},
         true},
        // In a sparse checkout the reset applies the patterns as git's does: the target's folder d
        // stays left out, a file outside them loses its file whatever it holds, one left out that
        // is inside them now gets it back.
        {"a sparse checkout set by git",
         [](const GitRepo& r) { r.git({"sparse-checkout", "set", "--cone", "kept"}); }},
        {"a non-cone checkout with a file left out back with edits and patterns changed since",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--no-cone", "/gone"});
             r.write("kept/a", "back with edits\n");
             test::write_file(r.path() / ".git/info/sparse-checkout", "/gone\n/d/\n/kept/\n");
         }},
        {"a sparse index, with a file staged outside the patterns",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "kept"});
             r.write("out/new", "staged outside\n");
             r.git({"add", "--sparse", "out/new"});
         }},
        {"a sparse checkout taking in the target's folder where an untracked link to the hooks stands",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--no-cone", "/kept/", "/d/"});
             fs::create_symlink(".git/hooks", r.path() / "d");
         },
         true},
        {"a sparse checkout taking in a target tree that reuses a link to the hooks as a folder",
         [](const GitRepo& r) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = r.git({"ls-tree", "origin/main"}) + "120000 blob " +
                                         hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "refs/remotes/origin/main",
                    trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "planted"}))});
             r.git({"sparse-checkout", "set", "--no-cone", "/kept/", "/a", "/a/"});
         }},
        // What stands where a new entry outside the patterns goes, or where one of its folders
        // belongs, stays, the entry left out.
        {"a sparse checkout with an untracked file where a new entry outside the patterns goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             r.write("d/post-checkout", "untracked\n");
         }},
        {"a sparse checkout with the very file a new entry outside the patterns holds at its path",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             r.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
         }},
        {"a non-cone checkout with a folder where a new entry outside the patterns goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--no-cone", "/kept/", "/gone"});
             r.write("d/post-checkout/x", "untracked\n");
         }},
        {"a sparse index with a link into the hooks where a new entry outside its cone goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "kept"});
             fs::create_directories(r.path() / "d");
             fs::create_symlink("../.git/hooks/post-checkout", r.path() / "d/post-checkout");
         }},
        {"a sparse checkout with an empty folder where a new entry outside the patterns goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             fs::create_directories(r.path() / "d/post-checkout");
         }},
        {"a non-cone checkout with a FIFO where a new entry outside the patterns goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--no-cone", "/kept/", "/gone"});
             fs::create_directories(r.path() / "d");
             ASSERT_EQ(::mkfifo((r.path() / "d/post-checkout").c_str(), 0644), 0);
         }},
        {"a sparse checkout with an empty folder where a target reuses a link to the hooks as a folder outside the patterns",
         [=](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             fs::create_directories(r.path() / "a");
             planted_upstream(r);
         }},
        {"a sparse index with a FIFO where a target reuses a link to the hooks as a folder outside its cone",
         [=](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "kept"});
             ASSERT_EQ(::mkfifo((r.path() / "a").c_str(), 0644), 0);
             planted_upstream(r);
         }},
        {"a sparse index with a file where a new entry's folder outside the patterns goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "kept"});
             r.write("d", "untracked\n");
         }},
        {"a sparse checkout with a link to the hooks where a new entry's folder outside the patterns goes",
         [](const GitRepo& r) {
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             fs::create_symlink(".git/hooks", r.path() / "d");
         }},
        // Switched on without its patterns file, the sparse checkout gets no patterns applied:
        // an entry the target keeps keeps its bit, left out, one it changes loses it and is
        // written, and a file left out that is there is tracked as any other.
        {"a sparse checkout switched on without its patterns file, nothing left out",
         [](const GitRepo& r) { r.git({"config", "core.sparseCheckout", "true"}); },
         true},
        {"a sparse checkout whose patterns file is gone, a merge stopped on conflicts",
         [=](const GitRepo& r) {
             conflicting(r);
             bare_sparse(r, {"--no-cone", "/kept/"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
         }},
        {"a sparse checkout whose patterns file is gone, the bits it set standing",
         [=](const GitRepo& r) { bare_sparse(r, {"--no-cone", "/kept/"}); }},
        {"a sparse cone whose patterns file is gone, a file left out there with edits",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--cone", "kept"});
             r.write("out/o", "edited\n");
         }},
        {"a sparse index whose patterns file is gone",
         [=](const GitRepo& r) { bare_sparse(r, {"--cone", "--sparse-index", "kept"}); }},
        {"a sparse checkout whose patterns file is gone, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--no-cone", "/kept/"});
             planted_upstream(r);
         }},
        {"a sparse checkout whose patterns file is gone, expecting files outside the patterns, git's reset",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--no-cone", "/kept/"});
             r.git({"config", "sparse.expectFilesOutsideOfPatterns", "true"});
             r.write("out/o", "edited\n");
         },
         false, false},
        {"a sparse checkout whose patterns file is a folder",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--no-cone", "/kept/"});
             fs::create_directories(r.path() / ".git/info/sparse-checkout");
         }},
        {"a sparse checkout whose patterns file is a link leading nowhere",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--no-cone", "/kept/"});
             fs::create_symlink("../nothing-here", r.path() / ".git/info/sparse-checkout");
         }},
        // Bits set by hand stay: a changed entry whose file is missing is written.
        {"bits set by hand on files missing that the target changes and removes",
         [](const GitRepo& r) {
             r.git({"update-index", "--skip-worktree", "kept/a", "gone"});
             fs::remove(r.path() / "kept/a");
             fs::remove(r.path() / "gone");
         }},
        // A file there under a bit set by hand is written or taken away where git finds it up to
        // date by its record: with the minimal stat checks both copies judge it alike.
        {"bits set by hand on files there that the target changes and removes",
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"update-index", "--skip-worktree", "kept/a", "gone"});
         }},
        // One git finds not up to date by its record refuses the reset in git's words, nothing
        // changed.
        {"a bit set by hand on a file there whose time is not its record's, refused",
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.git({"update-index", "--skip-worktree", "kept/a"});
             test::run_command({"touch", "-d", "2001-01-01", "kept/a"}, r.path());
         }},
        {"a bit set by hand on a file the target swaps for a link to the hooks reused as a folder",
         [](const GitRepo& r) {
             r.git({"config", "core.checkStat", "minimal"});
             r.commit_file("a", "a file under the bit\n", "a");
             r.git({"update-index", "--skip-worktree", "a"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = r.git({"ls-tree", "origin/main"}) + "120000 blob " +
                                         hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "refs/remotes/origin/main",
                    trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "planted"}))});
         }},
        {"a bit set by hand on an edited file the target changes, refused",
         [](const GitRepo& r) {
             r.git({"update-index", "--skip-worktree", "kept/a"});
             r.write("kept/a", "edited under the bit\n");
         }},
        {"bits set by hand on edited files the target changes and removes beside a link to the hooks, refused",
         [](const GitRepo& r) {
             r.git({"update-index", "--skip-worktree", "kept/a", "gone"});
             r.write("kept/a", "edited under the bit\n");
             r.write("gone", "edited under the bit\n");
             fs::create_symlink(".git/hooks", r.path() / "d");
         }},
        // An unmerged index: each path in conflict gets the target's content whatever stands
        // there, or loses its file where the target lacks it (gone), and the stopped operation's
        // state files go, rerere's records staying.
        {"a merge that conflicts in a file's lines and on a file the target removes, rerere on",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicting(r);
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
         }},
        {"a cherry-pick that conflicts, its conflicted file deleted",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1"}).exit_code, 0);
             fs::remove(r.path() / "kept/a");
         }},
        {"a revert that conflicts, with a file staged beside it",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             r.write("staged", "staged\n");
             r.git({"add", "staged"});
         }},
        {"a stash apply that conflicts, its conflicted file replaced by a folder holding an untracked file",
         [&](const GitRepo& r) {
             conflicting(r);
             r.write("kept/a", "stashed\n");
             r.git({"stash", "-q"});
             r.commit_file("kept/a", "later\n", "later");
             EXPECT_NE(r.git_result({"stash", "apply", "-q"}).exit_code, 0);
             fs::remove(r.path() / "kept/a");
             r.write("kept/a/untracked", "in the way\n");
         }},
        {"a squash that conflicts, the set-aside copy of a file against a folder left as it is",
         [&](const GitRepo& r) {
             conflicting(r);
             r.git({"checkout", "-q", "other"});
             r.write("staged/in", "a folder where main has a file\n");
             r.git({"add", "staged/in"});
             r.git({"commit", "-qm", "a folder for a file"});
             r.git({"checkout", "-q", "main"});
             r.commit_file("staged", "local staged\n", "local staged");
             EXPECT_NE(r.git_result({"merge", "--squash", "other"}).exit_code, 0);
         }},
        {"a conflict on a path the target reuses as a link to the hooks and as a folder",
         [&](const GitRepo& r) {
             r.git({"checkout", "-qb", "other"});
             r.commit_file("a", "theirs\n", "theirs");
             r.git({"checkout", "-q", "main"});
             r.commit_file("a", "ours\n", "ours");
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = r.git({"ls-tree", "origin/main"}) + "120000 blob " +
                                         hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "refs/remotes/origin/main",
                    trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "planted"}))});
         }},
        // A path in conflict the target lacks loses its file where the target has a folder there,
        // inside the patterns or outside them.
        {"a sparse checkout's conflict on a path the target has as a folder outside the patterns",
         [=](const GitRepo& r) { conflict_on_a_folder(r, {"--no-cone", "/kept/"}); }},
        {"a sparse cone's conflict on a path the target has as a folder outside it",
         [=](const GitRepo& r) { conflict_on_a_folder(r, {"--cone", "kept"}); }},
        {"a sparse index's conflict on a path the target has as a folder outside its cone",
         [=](const GitRepo& r) { conflict_on_a_folder(r, {"--cone", "--sparse-index", "kept"}); }},
        {"a sparse checkout's conflict on a path the target has as a folder inside the patterns",
         [=](const GitRepo& r) { conflict_on_a_folder(r, {"--no-cone", "/kept/", "/a/"}); }},
        // Beside the stopped step: a sequence keeps its to-do unless that step is its last, a
        // rebase keeps its folder and REBASE_HEAD, changes a merge set aside go to the stash list.
        {"a sequence of picks stopped on a conflict, its to-do kept",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
         }},
        {"a sequence of reverts stopped on its last step",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~1", "HEAD~2"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/REVERT_HEAD") && fs::exists(r.path() / ".git/sequencer"));
         }},
        // A step committed by hand leaves the sequence's folder whole; a stopped one takes it away
        // where its to-do holds nothing past its first line, whatever the lines say.
        {"a sequence of picks whose stopped step was committed by hand",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             r.git({"add", "kept/a"});
             r.git({"commit", "-qm", "by hand"});
         },
         true},
        {"a sequence of picks whose stopped step was committed by hand, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             r.git({"add", "kept/a"});
             r.git({"commit", "-qm", "by hand"});
             planted_upstream(r);
         }},
        {"a sequence of picks whose to-do holds an abbreviated line and a comment past the stopped step",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             test::write_file(r.path() / ".git/sequencer/todo", "p " + rev(r, "other~1") + " other\n# a note\n");
         }},
        {"a sequence of picks whose to-do is one line of other words without its newline",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             test::write_file(r.path() / ".git/sequencer/todo", "revert a line git would not read\r");
         }},
        {"a sequence of picks stopped on a conflict whose to-do is gone",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             fs::remove(r.path() / ".git/sequencer/todo");
         }},
        // git reads a stopped step's file as a ref: forty hex digits and then nothing or a blank
        // name the step, which goes, and the to-do with it where that step is its last, whatever
        // the id names; anything else is no ref, and the file and the sequence stay as they are.
        {"a sequence of picks whose stopped step is named by what is no ref",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "garbage\n"; }, false); }},
        {"a sequence of picks whose last stopped step is named by an abbreviated id",
         [=](const GitRepo& r) { named_stop(r, abbreviated, true); }},
        {"a sequence of picks whose last stopped step is named by a branch's name",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "other\n"; }, true); }},
        {"a sequence of picks whose stopped step is named by a ref's full name",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "refs/heads/other\n"; }, false); }},
        {"a sequence of picks whose last stopped step is named by its id and trailing spaces",
         [=](const GitRepo& r) { named_stop(r, [](const std::string& id) { return id + "  \n"; }, true); }},
        {"a sequence of picks whose stopped step is named by its id and a CRLF",
         [=](const GitRepo& r) { named_stop(r, [](const std::string& id) { return id + "\r\n"; }, false); }},
        {"a sequence of picks whose last stopped step is named by its id in capitals, words after a tab",
         [=](const GitRepo& r) {
             named_stop(r, [](std::string id) {
                 for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 return id + "\tand more\nlines\n";
             }, true);
         }},
        {"a sequence of picks whose last stopped step is named by its id without a newline",
         [=](const GitRepo& r) { named_stop(r, [](const std::string& id) { return id; }, true); }},
        {"a sequence of picks whose last stopped step is named by an id of no object",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return std::string(40, '7') + "\n"; }, true); }},
        {"a sequence of picks whose last stopped step is named by its id after a space",
         [=](const GitRepo& r) { named_stop(r, [](const std::string& id) { return " " + id + "\n"; }, true); }},
        {"a sequence of picks whose last stopped step is named by its id and a vertical tab",
         [=](const GitRepo& r) { named_stop(r, [](const std::string& id) { return id + "\v\n"; }, true); }},
        {"a revert stopped alone whose file names an abbreviated id",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             test::write_file(r.path() / ".git/REVERT_HEAD", abbreviated(rev(r, "REVERT_HEAD")));
         }},
        {"a sequence of picks whose stopped step, committed by hand, is named by an abbreviated id, reset to the upstream",
         [=](const GitRepo& r) {
             named_stop(r, abbreviated, true);
             r.git({"add", "kept/a"});
             r.git({"commit", "-qm", "by hand"});
             test::write_file(r.path() / ".git/CHERRY_PICK_HEAD", abbreviated(rev(r, "other~1")));
         },
         true},
        {"a sequence of reverts stopped on its last step beside a pick's file that is no ref",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~1", "HEAD~2"}).exit_code, 0);
             test::write_file(r.path() / ".git/CHERRY_PICK_HEAD", "other\n");
         }},
        {"a sequence of picks whose stopped step is named by an abbreviated id, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, abbreviated, true);
             planted_upstream(r);
         }},
        // A stopped step's file naming another ref: git's deletion of it follows it to that ref,
        // which goes (the branch reset too, once moved), the file staying; one naming no ref is
        // no ref. A link is read through, and goes itself, unless its text names a ref.
        {"a sequence of picks whose last stopped step names another branch",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: refs/heads/other\n"; }, true); }},
        {"a sequence of picks whose stopped step names a packed branch without a space, blanks after",
         [=](const GitRepo& r) {
             r.git({"pack-refs", "--all"});
             named_stop(r, [](const std::string&) { return "ref:refs/heads/other  \n"; }, false);
         }},
        {"a sequence of picks whose last stopped step names the branch reset",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: refs/heads/main\n"; }, true); }},
        {"a sequence of picks whose last stopped step names a ref that is not there",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: refs/heads/nope\n"; }, true); }},
        {"a revert stopped alone whose file names another branch",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/other\n");
         }},
        {"a sequence of picks whose last stopped step is a link naming another branch",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("refs/heads/other", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to its id elsewhere in the Git folder",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::rename(r.path() / ".git/CHERRY_PICK_HEAD", r.path() / ".git/pick-id");
             fs::create_symlink("pick-id", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to its id elsewhere in the Git folder, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::rename(r.path() / ".git/CHERRY_PICK_HEAD", r.path() / ".git/pick-id");
             fs::create_symlink("pick-id", r.path() / ".git/CHERRY_PICK_HEAD");
             planted_upstream(r);
         }},
        {"a sequence of picks whose last stopped step is a link to its id in a file outside",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::rename(r.path() / ".git/CHERRY_PICK_HEAD", r.path() / "../outside/pick-id");
             fs::create_symlink("../../outside/pick-id", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link by its full path to a branch's file",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink(r.path() / ".git/refs/heads/other", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link leading nowhere",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("nothing-here", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to the hooks folder",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("hooks", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a folder",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/CHERRY_PICK_HEAD/x", "in a folder\n");
         }},
        {"a sequence of picks whose stopped step names another branch, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/other\n"; }, true);
             planted_upstream(r);
         }},
        {"a sequence of picks whose stopped step, committed by hand, is a link naming another branch, reset to the upstream",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             r.git({"add", "kept/a"});
             r.git({"commit", "-qm", "by hand"});
             fs::create_symlink("refs/heads/other", r.path() / ".git/CHERRY_PICK_HEAD");
         },
         true},
        // A ref reached through a link, or named in turn by another, is git's to follow.
        {"a sequence of picks whose stopped step names a branch whose file is a link to one outside, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/linked\n"; }, true);
             test::write_file(r.path() / "../outside/linked", rev(r, "other") + "\n");
             fs::create_symlink("../../../../outside/linked", r.path() / ".git/refs/heads/linked");
         },
         false, false},
        {"a sequence of picks whose stopped step names a branch naming another in turn",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/chained\n"; }, true);
             test::write_file(r.path() / ".git/refs/heads/chained", "ref: refs/heads/other\n");
         }},
        // git deletes the pick's first, following it to its ref, and then reads the revert's file,
        // which finds what that took away gone (by its name, or through a link to its file) and
        // stays.
        {"a pick and a revert both stopped naming another branch",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/other\n");
         }},
        {"a pick and a revert stopped naming two branches",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), false);
             r.git({"branch", "second", "other~1"});
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/second\n");
         }},
        {"a pick and a revert stopped naming two branches, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             r.git({"branch", "second", "other~1"});
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/second\n");
             planted_upstream(r);
         }},
        {"a pick naming a branch and a revert naming a ref of one level naming it in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: lower\n");
             test::write_file(r.path() / ".git/lower", "ref: refs/heads/other\n");
         }},
        {"a pick naming a packed branch and a revert whose link of one level names it",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             r.git({"pack-refs", "--all"});
             fs::create_symlink("refs/heads/other", r.path() / ".git/REVERT_HEAD");
         }},
        {"a pick naming a branch and a revert that is a link to its file by a path outside refs",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             fs::create_symlink("./refs/heads/other", r.path() / ".git/REVERT_HEAD");
         }},
        {"a pick naming a ref of one level and a revert naming one that is a link to its file",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", rev(r, "other") + "\n");
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: lid\n");
             fs::create_symlink("lower", r.path() / ".git/lid");
         }},
        {"a stopped pick and a revert that is a link to its file",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::create_symlink("CHERRY_PICK_HEAD", r.path() / ".git/REVERT_HEAD");
         }},
        {"a stopped pick and a revert naming a ref of one level that is a link to its file",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, false);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: lower\n");
             fs::create_symlink("CHERRY_PICK_HEAD", r.path() / ".git/lower");
         }},
        {"a pick and a revert stopped naming two refs of one level that are links to one file, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lid", rev(r, "other") + "\n");
             fs::create_symlink("lid", r.path() / ".git/lower");
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: lower2\n");
             fs::create_symlink("lid", r.path() / ".git/lower2");
         },
         false, false},
        // A ref named under main-worktree/ or worktrees/<id>/ is read where that work tree keeps
        // it (a shared one by such a name in the common folder under that name), packed lines by
        // the whole name; one of one level there (the other work tree's HEAD, which git's
        // deletion takes away) is git's.
        {"a sequence of picks whose last stopped step names a bisect ref by the main work tree's name",
         [=](const GitRepo& r) {
             named_stop(r, naming("main-worktree/refs/bisect/x"), true);
             r.git({"update-ref", "refs/bisect/x", "other"});
         }},
        {"a sequence of picks whose last stopped step names a bisect ref by the main work tree's name, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("main-worktree/refs/bisect/x"), true);
             r.git({"update-ref", "refs/bisect/x", "other"});
             planted_upstream(r);
         }},
        {"a sequence of picks whose first stopped step names a branch under main-worktree",
         [=](const GitRepo& r) {
             named_stop(r, naming("main-worktree/refs/heads/x"), false);
             test::write_file(r.path() / ".git/main-worktree/refs/heads/x", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names a packed line by the main work tree's name",
         [=](const GitRepo& r) {
             named_stop(r, naming("main-worktree/refs/bisect/x"), true);
             packed_with(r, {rev(r, "other") + " main-worktree/refs/bisect/x"}, false);
         }},
        {"a sequence of picks whose last stopped step names a linked work tree's bisect ref",
         [=](const GitRepo& r) {
             named_stop(r, naming("worktrees/wt/refs/bisect/x"), true);
             r.git({"worktree", "add", "-q", "--detach", "../wt"});
             test::write_file(r.path().parent_path() / "wt/.git", "gitdir: ../work/.git/worktrees/wt\n");
             test::run_command({"git", "update-ref", "refs/bisect/x", "other"}, r.path().parent_path() / "wt");
         }},
        {"a linked work tree's sequence of picks whose first stopped step names the main work tree's bisect ref",
         [=](const GitRepo& r) {
             linked_stop(r, naming("main-worktree/refs/bisect/x"), false);
             r.git({"update-ref", "refs/bisect/x", "other"});
             test::run_command({"git", "update-ref", "refs/bisect/x", "main"}, r.path().parent_path() / "wt");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names its own bisect ref by its name",
         [=](const GitRepo& r) {
             linked_stop(r, naming("worktrees/wt/refs/bisect/x"), true);
             test::run_command({"git", "update-ref", "refs/bisect/x", "other"}, r.path().parent_path() / "wt");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names the main work tree's HEAD, git's reset",
         [=](const GitRepo& r) { linked_stop(r, naming("main-worktree/HEAD"), true); }, false, false, "wt"},
        {"a linked work tree's pick naming a ref of one level in small letters and its revert naming a branch",
         [=](const GitRepo& r) {
             linked_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", rev(r, "other") + "\n");
             test::write_file(r.path() / ".git/worktrees/wt/REVERT_HEAD", "ref: refs/heads/other\n");
         },
         false, true, "wt"},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, which the reset writes",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: ORIG_HEAD\n"; }, true); }},
        {"a sequence of picks whose last stopped step names HEAD",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: HEAD\n"; }, true); }},
        {"a sequence of picks whose last stopped step names AUTO_MERGE, which the reset takes away after",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: AUTO_MERGE\n"; }, true); }},
        {"a sequence of picks whose last stopped step names a ref of one level beside packed refs",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: lower\n"; }, true);
             r.git({"pack-refs", "--all"});
             test::write_file(r.path() / ".git/lower", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names MERGE_HEAD, which is not there",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: MERGE_HEAD\n"; }, true); }},
        {"a sequence of picks whose last stopped step names a folder of refs",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: refs/heads\n"; }, true); }},
        {"a sequence of picks whose last stopped step names a broken branch",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/other\n"; }, true);
             test::write_file(r.path() / ".git/refs/heads/other", "garbage\n");
         }},
        // The to-do is read through a link; one git cannot open (a folder, a link leading nowhere)
        // leaves the sequence's folder whole.
        {"a sequence of picks stopped on its last step whose to-do is a folder",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/sequencer/todo");
             test::write_file(r.path() / ".git/sequencer/todo/x/in", "pick other\n");
         }},
        {"a sequence of picks stopped on its last step whose to-do is a link elsewhere in the Git folder",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::rename(r.path() / ".git/sequencer/todo", r.path() / ".git/todo-elsewhere");
             fs::create_symlink("../todo-elsewhere", r.path() / ".git/sequencer/todo");
         }},
        {"a sequence of picks stopped on its last step whose to-do is a link elsewhere in the Git folder, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::rename(r.path() / ".git/sequencer/todo", r.path() / ".git/todo-elsewhere");
             fs::create_symlink("../todo-elsewhere", r.path() / ".git/sequencer/todo");
             planted_upstream(r);
         }},
        {"a sequence of picks stopped on its first step whose to-do is a link to a file outside",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, false);
             fs::rename(r.path() / ".git/sequencer/todo", r.path() / "../outside/todo");
             fs::create_symlink("../../../outside/todo", r.path() / ".git/sequencer/todo");
         }},
        {"a sequence of picks stopped on its last step whose to-do is a link to its one line outside",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::rename(r.path() / ".git/sequencer/todo", r.path() / "../outside/todo");
             fs::create_symlink("../../../outside/todo", r.path() / ".git/sequencer/todo");
         }},
        {"a sequence of picks stopped on its last step whose to-do is a link leading nowhere",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/sequencer/todo");
             fs::create_symlink("../nothing-here", r.path() / ".git/sequencer/todo");
         }},
        {"a merge that conflicts beside the changes it set aside",
         [&](const GitRepo& r) {
             conflicting(r);
             r.write("loose", "set aside\n");
             r.git({"add", "loose"});
             EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_AUTOSTASH"));
         }},
        // git reads the set-aside changes' file through a link, its text trimmed, for a name of
        // their commit; an empty file or a folder it leaves as it stands, storing nothing.
        {"a merge that conflicts beside set-aside changes named by an abbreviated id",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string& id) { return id.substr(0, 7) + "\n"; }); }},
        {"a merge that conflicts beside set-aside changes named by a tag",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo& g, const std::string& id) {
                 g.git({"tag", "aside", id});
                 return std::string("aside\n");
             });
         }},
        {"a merge that conflicts beside set-aside changes named by their id, trailing spaces and a CRLF",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string& id) { return id + "  \r\n"; }); }},
        {"a merge that conflicts beside set-aside changes named by their id after blank lines, without a newline",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string& id) { return "\n \t\n" + id; }); }},
        {"a merge that conflicts beside set-aside changes whose file is empty",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(); }); }},
        {"a merge that conflicts beside set-aside changes whose file is a folder",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(); });
             fs::remove(r.path() / ".git/MERGE_AUTOSTASH");
             test::write_file(r.path() / ".git/MERGE_AUTOSTASH/in", "x\n");
         }},
        {"a merge that conflicts beside set-aside changes whose file is a link elsewhere in the Git folder",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo& g, const std::string& id) {
                 test::write_file(g.path() / ".git/aside-id", id + "\n");
                 return std::string();
             });
             fs::remove(r.path() / ".git/MERGE_AUTOSTASH");
             fs::create_symlink("aside-id", r.path() / ".git/MERGE_AUTOSTASH");
         }},
        {"a merge that conflicts beside set-aside changes named by an abbreviated id, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string& id) { return id.substr(0, 7) + "\n"; });
             planted_upstream(r);
         }},
        // git resolves the name once its reset has moved HEAD and its branch: either names the
        // target then, which git stores.
        {"a merge that conflicts beside set-aside changes named by the branch reset",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("main\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by HEAD",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD\n"); }); }},
        // ORIG_HEAD, a reflog's entry, a revision built on a name or a path resolve to what they
        // name once HEAD has moved; what names nothing then, or no object, is dropped, nothing
        // stored. A name git would take for an option of its store is git's.
        {"a merge that conflicts beside set-aside changes named by ORIG_HEAD",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("ORIG_HEAD\n"); });
         }},
        {"a merge that conflicts beside set-aside changes named by the branch's reflog entry",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("main@{1}\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by HEAD's parent, a NUL and more after",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD~1\0more\n", 12); });
         }},
        {"a merge that conflicts beside set-aside changes named by a tag's name that a branch has too, with git's warning",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo& g, const std::string& id) {
                 g.git({"tag", "other", id});
                 return std::string("other\n");
             });
         }},
        {"a merge that conflicts beside set-aside changes named by the branch's reflog a year ago, with git's warning",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("main@{1.year.ago}\n"); });
         }},
        {"a merge that conflicts beside set-aside changes named by a path in HEAD",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD:kept/a\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by MERGE_HEAD, which the reset takes away first",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("MERGE_HEAD\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by what names nothing",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("garbage\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by their id and more words",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string& id) { return id + " and more\n"; }); }},
        {"a merge that conflicts beside set-aside changes named by an id of no object",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(40, '7') + "\n"; }); }},
        {"a merge that conflicts beside set-aside changes whose file holds only blanks",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(" \t\r\n"); }); }},
        {"a merge that conflicts beside set-aside changes whose file is a link leading nowhere",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(); });
             fs::remove(r.path() / ".git/MERGE_AUTOSTASH");
             fs::create_symlink("nothing-here", r.path() / ".git/MERGE_AUTOSTASH");
         }},
        {"a merge that conflicts beside set-aside changes named by HEAD's parent, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD~1\n"); });
             planted_upstream(r);
         }},
        {"a merge that conflicts beside set-aside changes named by what git's store takes for an option",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("-q\n"); }); }},
        {"a squash that conflicts beside the changes it set aside",
         [&](const GitRepo& r) {
             conflicting(r);
             r.write("gone", "edited\n");
             EXPECT_NE(r.git_result({"merge", "--squash", "--autostash", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_AUTOSTASH"));
         }},
        {"a merge stopped before its commit beside the changes it set aside",
         [&](const GitRepo& r) {
             r.git({"checkout", "-qb", "other"});
             r.commit_file("kept/b", "other\n", "other");
             r.git({"checkout", "-q", "main"});
             r.write("gone", "edited\n");
             r.git({"merge", "-q", "--no-commit", "--no-ff", "--autostash", "other"});
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_AUTOSTASH"));
         }},
        {"an interactive rebase stopped on a pick made empty",
         [&](const GitRepo& r) {
             r.git({"checkout", "-qb", "other"});
             r.write("gone", "other\n");
             r.git({"add", "gone"});
             r.commit_file("kept/a", "local\n", "other");
             r.git({"checkout", "-q", "main"});
             r.commit_file("kept/a", "local\n", "local");
             EXPECT_NE(r.git_result({"-c", "sequence.editor=true", "rebase", "-i", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/CHERRY_PICK_HEAD"));
         }},
        {"a rebase stopped at an edit",
         [&](const GitRepo& r) {
             conflicting(r);
             r.git({"-c", "sequence.editor=sed -i 1s/^pick/edit/", "rebase", "-q", "-i", "HEAD~2"});
             EXPECT_TRUE(fs::exists(r.path() / ".git/rebase-merge/amend"));
         }},
        // A merge, revert or squash stopped beside a rebase loses its state, the rebase keeping its own.
        {"a rebase stopped on a merge line that conflicts",
         [=](const GitRepo& r) { merge_line_stop(r); }},
        {"a rebase stopped on a merge line that conflicts, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             merge_line_stop(r);
             planted_upstream(r);
         }},
        {"a revert that conflicts at a rebase's edit stop",
         [=](const GitRepo& r) {
             edit_stop(r);
             r.commit_file("kept/a", "more\n", "more");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~1"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/REVERT_HEAD"));
         }},
        {"a squash that conflicts at a rebase's edit stop",
         [=](const GitRepo& r) {
             edit_stop(r);
             EXPECT_NE(r.git_result({"merge", "--squash", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/SQUASH_MSG"));
         }},
        // The state of several operations at once goes each part as it goes alone.
        {"a sequence of picks stopped on a conflict at a rebase's edit stop",
         [=](const GitRepo& r) {
             edit_stop(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other", "HEAD~1"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/sequencer") && fs::exists(r.path() / ".git/CHERRY_PICK_HEAD"));
         }},
        {"a sequence of picks stopped on a conflict at a rebase's edit stop, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             edit_stop(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other", "HEAD~1"}).exit_code, 0);
             planted_upstream(r);
         }},
        {"a merge that conflicts beside the changes it set aside at a rebase's edit stop",
         [=](const GitRepo& r) {
             edit_stop(r);
             r.write("gone", "edited\n");
             EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_AUTOSTASH"));
         }},
        {"a merge that conflicts beside the changes it set aside and a sequence whose step was committed by hand",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             r.git({"add", "kept/a"});
             r.git({"commit", "-qm", "by hand"});
             r.git({"checkout", "-qb", "third", "HEAD~2"});
             r.commit_file("kept/a", "third\n", "third");
             r.git({"checkout", "-q", "main"});
             r.write("gone", "edited\n");
             EXPECT_NE(r.git_result({"merge", "--autostash", "third"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_AUTOSTASH") && fs::exists(r.path() / ".git/sequencer"));
         }},
        {"a rebase stopped on a conflict",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"rebase", "other"}).exit_code, 0);
         }},
        {"a rebase that set changes aside, stopped on a conflict",
         [&](const GitRepo& r) {
             conflicting(r);
             r.write("gone", "edited\n");
             EXPECT_NE(r.git_result({"rebase", "--autostash", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/rebase-merge/autostash"));
         }},
        {"a rebase that set changes aside named by an abbreviated id, stopped on a conflict",
         [&](const GitRepo& r) {
             conflicting(r);
             r.write("gone", "edited\n");
             EXPECT_NE(r.git_result({"rebase", "--autostash", "other"}).exit_code, 0);
             const fs::path file = r.path() / ".git/rebase-merge/autostash";
             test::write_file(file, trimmed(test::read_file(file)).substr(0, 7) + "\n");
         }},
        {"a rebase that set changes aside, stopped on a conflict, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             conflicting(r);
             r.write("gone", "edited\n");
             EXPECT_NE(r.git_result({"rebase", "--autostash", "other"}).exit_code, 0);
             planted_upstream(r);
         }},
        {"a merge that conflicts beside set-aside changes, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             conflicting(r);
             r.write("loose", "set aside\n");
             r.git({"add", "loose"});
             EXPECT_NE(r.git_result({"merge", "--autostash", "other"}).exit_code, 0);
             planted_upstream(r);
         }},
        {"a sequence of picks stopped on a conflict, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             planted_upstream(r);
         }},
        {"a rebase of the apply backend stopped on a conflict",
         [&](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"rebase", "--apply", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/rebase-apply"));
         }},
        {"a rebase stopped on a conflict with rerere on",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicting(r);
             EXPECT_NE(r.git_result({"rebase", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_RR"));
         }},
        {"a sequence of picks stopped on a conflict with rerere on",
         [&](const GitRepo& r) {
             r.git({"config", "rerere.enabled", "true"});
             conflicting(r);
             EXPECT_NE(r.git_result({"cherry-pick", "other~1", "other"}).exit_code, 0);
             EXPECT_TRUE(fs::exists(r.path() / ".git/MERGE_RR"));
         }},
        // In a sparse checkout a path in conflict, written out wherever it lies, gets the
        // target's content and no bit, or loses its file where the target lacks it.
        {"a merge that conflicts inside and outside a cone's patterns",
         [&](const GitRepo& r) {
             conflicting(r);
             r.git({"checkout", "-q", "other"});
             r.commit_file("out/o", "other\n", "other out");
             r.git({"checkout", "-q", "main"});
             r.commit_file("out/o", "local\n", "local out");
             r.git({"sparse-checkout", "set", "--cone", "kept"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
         }},
        {"a cherry-pick that conflicts outside non-cone patterns, its conflicted file deleted",
         [&](const GitRepo& r) {
             conflicting(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/gone"});
             EXPECT_NE(r.git_result({"cherry-pick", "other~1"}).exit_code, 0);
             fs::remove(r.path() / "kept/a");
         }},
        {"a merge that conflicts outside the patterns of a sparse index",
         [&](const GitRepo& r) {
             conflicting(r);
             r.git({"checkout", "-q", "other"});
             r.commit_file("out/o", "other\n", "other out");
             r.git({"checkout", "-q", "main"});
             r.commit_file("out/o", "local\n", "local out");
             r.git({"sparse-checkout", "set", "--cone", "--sparse-index", "kept"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
         }},
        {"a sparse checkout's conflicts reset to a target that reuses a link to the hooks as a folder",
         [&](const GitRepo& r) {
             conflicting(r);
             r.git({"sparse-checkout", "set", "--no-cone", "/kept/", "/a", "/a/"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = r.git({"ls-tree", "origin/main"}) + "120000 blob " +
                                         hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "refs/remotes/origin/main",
                    trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "planted"}))});
         }},
        // Without submodule.recurse a submodule's folder, and the repository it holds, are left
        // as they stand: the entry takes the target's commit, a folder is made where none is and
        // taken away only where it is empty.
        {"submodules the target moves and keeps, one of them moved since",
         [=](const GitRepo& r) {
             const Nested moved = nested(r, "m/moved"), kept = nested(r, "m/kept");
             r.git({"add", "m/moved", "m/kept"});
             r.git({"commit", "-qm", "submodules"});
             r.git({"-C", "m/kept", "checkout", "-q", kept.one});
             changed(r, {"160000," + moved.one + ",m/moved", "160000," + kept.two + ",m/kept"}, true);
         }},
        {"submodules the target adds where nothing or an untracked file stands, and one whose folder is gone",
         [=](const GitRepo& r) {
             const Nested ids = nested(r, "m/sub");
             changed(r, {"160000," + ids.one + ",m/gone"}, false);
             r.git({"commit", "-qm", "a submodule without its folder"});
             r.write("m/file", "untracked where a submodule comes\n");
             changed(r, {"160000," + ids.one + ",m/gone", "160000," + ids.one + ",m/new", "160000," + ids.two + ",m/file"},
                     true);
         }},
        {"submodules the target removes: holding a repository, empty, a file at the path",
         [=](const GitRepo& r) {
             const Nested ids = nested(r, "m/sub");
             fs::create_directories(r.path() / "e/empty");
             changed(r, {"160000," + ids.two + ",m/sub", "160000," + ids.one + ",e/empty", "160000," + ids.one + ",f/sub"},
                     false);
             r.git({"commit", "-qm", "submodules"});
             r.write("f/sub", "a file where a submodule's folder belongs\n");
         }},
        {"a submodule the target turns into a file, its repository taken away as git takes it",
         [=](const GitRepo& r) {
             const Nested ids = nested(r, "m/sub");
             r.git({"add", "m/sub"});
             r.git({"commit", "-qm", "a submodule"});
             changed(r, {"100644," + hashed(r, "a file now\n") + ",m/sub"}, true);
         }},
        {"a sparse cone with submodules inside and outside it",
         [=](const GitRepo& r) { sparse_submodules(r, {"--cone", "kept", "in"}); }},
        {"a non-cone checkout with submodules inside and outside its patterns",
         [=](const GitRepo& r) { sparse_submodules(r, {"--no-cone", "/kept/", "/in/"}); }},
        {"a sparse index with submodules inside and outside its cone",
         [=](const GitRepo& r) { sparse_submodules(r, {"--cone", "--sparse-index", "kept", "in"}); }},
        {"a submodule kept beside a target that reuses a link to the hooks as a folder",
         [=](const GitRepo& r) {
             const Nested ids = nested(r, "m/sub");
             r.git({"add", "m/sub"});
             r.git({"commit", "-qm", "a submodule"});
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             const std::string sub = tree_from(r, "100755 blob " + hook + "\tpost-checkout\n");
             const std::string listing = r.git({"ls-tree", "origin/main"}) + "120000 blob " +
                                         hashed(r, ".git/hooks") + "\ta\n040000 tree " + sub + "\ta\n";
             r.git({"update-ref", "refs/remotes/origin/main",
                    trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "origin/main", "-m", "planted"}))});
             changed(r, {"160000," + ids.one + ",m/sub"}, true);
         }},
        // An unmerged submodule takes the target's commit, or leaves the index where the target
        // lacks it, its folder as it stands.
        {"a merge that conflicts in a submodule the target keeps and in one it lacks",
         [=](const GitRepo& r) {
             const Nested a = nested(r, "m/a"), b = nested(r, "m/b");
             changed(r, {"160000," + a.base + ",m/a", "160000," + b.base + ",m/b"}, false);
             r.git({"commit", "-qm", "submodules"});
             changed(r, {"160000," + a.base + ",m/a"}, true);
             r.git({"checkout", "-qb", "other"});
             changed(r, {"160000," + a.two + ",m/a", "160000," + b.two + ",m/b"}, false);
             r.git({"commit", "-qm", "other"});
             r.git({"checkout", "-q", "main"});
             changed(r, {"160000," + a.one + ",m/a", "160000," + b.one + ",m/b"}, false);
             r.git({"commit", "-qm", "local"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
         }},
        {"a merge that conflicts between a submodule and a file, the file set aside under another name",
         [=](const GitRepo& r) {
             const Nested a = nested(r, "m/a");
             changed(r, {"160000," + a.base + ",m/a"}, false);
             r.git({"commit", "-qm", "a submodule"});
             // The branch other, made without a switch, holds a file where the submodule was.
             const std::string scratch = "GIT_INDEX_FILE=" + (r.path() / ".git/other-index").string();
             const std::string blob = hashed(r, "a file now\n");
             for (std::vector<std::string> args : {std::vector<std::string>{"read-tree", "HEAD"},
                                                   {"update-index", "--cacheinfo", "100644," + blob + ",m/a"}})
                 test::run_command([&] { args.insert(args.begin(), {"env", scratch, "git"}); return args; }(), r.path());
             const std::string tree = trimmed(test::run_command({"env", scratch, "git", "write-tree"}, r.path()).out);
             fs::remove(r.path() / ".git/other-index");
             r.git({"branch", "other", trimmed(r.git({"commit-tree", tree, "-p", "HEAD", "-m", "other"}))});
             changed(r, {"160000," + a.one + ",m/a"}, false);
             r.git({"commit", "-qm", "local"});
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
         }},
        // A submodule in conflict with a file or link at one path: where the target lacks it, git
        // takes away what its first stage says (a submodule's empty folder, a file's file), and
        // writes the target's entry over whatever stands there.
        {"an index holding a submodule and a file in conflict at one path, its repository there",
         [=](const GitRepo& r) { mixed_conflict(r, "m/a", {"160000", "160000", "100644"}, ""); }},
        {"an index holding a submodule and a file in conflict at one path, a file standing there",
         [=](const GitRepo& r) { mixed_conflict(r, "m/a", {"160000", "100644"}, "file"); }},
        {"an index holding a file first and a submodule in conflict at one path, its repository there",
         [=](const GitRepo& r) { mixed_conflict(r, "m/a", {"100644", "160000", "160000"}, ""); }},
        {"an index holding a link first and a submodule in conflict at one path, an empty folder there",
         [=](const GitRepo& r) { mixed_conflict(r, "m/a", {"120000", "160000", "100644"}, "empty"); }},
        {"an index holding a submodule and a file in conflict at one path the target has a file at",
         [=](const GitRepo& r) {
             mixed_conflict(r, "m/a", {"160000", "160000", "100644"}, "");
             changed(r, {"100644," + hashed(r, "the target's file\n") + ",m/a"}, true);
         }},
        {"an index holding a file and a submodule in conflict at one path the target keeps a submodule at",
         [=](const GitRepo& r) {
             mixed_conflict(r, "m/a", {"100644", "160000"}, "file");
             changed(r, {"160000," + rev(r, "HEAD:m/a") + ",m/a"}, true);
         }},
        {"a sparse cone's index holding a file and a submodule in conflict at one path outside it, its repository there",
         [=](const GitRepo& r) {
             mixed_conflict(r, "m/a", {"100644", "160000", "160000"}, "");
             // git warns that it leaves m/a, unmerged, despite the patterns.
             EXPECT_EQ(r.git_result({"sparse-checkout", "set", "--cone", "kept"}).exit_code, 0);
         }},
        {"a sparse index holding a submodule and a file in conflict at one path outside its cone the target has a file at",
         [=](const GitRepo& r) {
             mixed_conflict(r, "m/a", {"160000", "160000", "100644"}, "");
             EXPECT_EQ(r.git_result({"sparse-checkout", "set", "--cone", "--sparse-index", "kept"}).exit_code, 0);
             changed(r, {"100644," + hashed(r, "the target's file\n") + ",m/a"}, true);
         }},
        {"an index holding a submodule and a link to the hooks in conflict at a path the target reuses as a link to the hooks and a folder",
         [=](const GitRepo& r) {
             mixed_conflict(r, "a", {"160000", "120000"}, "");
             planted_upstream(r);
         }},
        {"a sparse cone's merge that conflicts in a submodule outside it, which the target lacks",
         [=](const GitRepo& r) { sparse_submodule_conflict(r, {"--cone", "kept"}, false); }},
        {"a sparse cone's merge that conflicts in a submodule outside it, which the target keeps",
         [=](const GitRepo& r) { sparse_submodule_conflict(r, {"--cone", "kept"}, true); }},
        {"a sparse index's merge that conflicts in a submodule outside its cone, which the target keeps",
         [=](const GitRepo& r) { sparse_submodule_conflict(r, {"--cone", "--sparse-index", "kept"}, true); }},
        {"a non-cone checkout's merge that conflicts in a submodule inside its patterns, which the target keeps",
         [=](const GitRepo& r) { sparse_submodule_conflict(r, {"--no-cone", "/kept/", "/m/"}, true); }},
        // git's store reads the set-aside changes' name as one object's: a range, a negation or a
        // parent shorthand names none, a search of messages holding ".." names the commit found.
        // A name starting with a dash is taken for the store's options first, which leave nothing
        // to store, unless it is kept as a name that names an object, which is git's.
        {"a merge that conflicts beside set-aside changes named by a range",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD~1..HEAD\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by a search of messages holding a range's dots",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(":/loc..\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by a negation",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("^HEAD\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by HEAD's parents",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD^@\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by HEAD alone of its history",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD^!\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by HEAD less its first parent",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("HEAD^-\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by the store's message option without its value",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("-m\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by the store's message option and their id",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string& id) { return "--message=" + id + "\n"; }); }},
        {"a merge that conflicts beside set-aside changes named by the store's help",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("-h\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by the store's quiet option turned off",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("--no-quiet\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by an end of options",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("--\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by short options the store does not know",
         [=](const GitRepo& r) { named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("-qx y\n"); }); }},
        {"a merge that conflicts beside set-aside changes named by a branch whose name starts with a dash, git's reset",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo& g, const std::string& id) {
                 g.git({"update-ref", "refs/heads/-aside", id});
                 return std::string("-aside\n");
             });
         },
         false, false},
        {"a merge that conflicts beside set-aside changes named by a quiet option before a branch whose name starts with a dash, git's reset",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo& g, const std::string& id) {
                 g.git({"update-ref", "refs/heads/-aside", id});
                 return std::string("-qaside\n");
             });
         },
         false, false},
        {"a merge that conflicts beside set-aside changes named by an option, HEAD detached",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("--quiet\n"); });
             r.git({"update-ref", "--no-deref", "HEAD", "HEAD"});
         }},
        {"a merge that conflicts beside set-aside changes named by a range, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string(":/loc..\n"); });
             planted_upstream(r);
         }},
        {"a merge that conflicts beside set-aside changes named by an option, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_set_aside(r, [](const GitRepo&, const std::string&) { return std::string("-m\n"); });
             planted_upstream(r);
         }},
        // `ref: HEAD` with HEAD detached: git's deletion follows the file to HEAD, which goes,
        // leaving no repository; that stays git's. A stopped step's file naming the other's: the pick's
        // deletion takes the revert's file away where that names a step; the revert's finds the
        // pick's gone and stays.
        {"a sequence of picks whose last stopped step names HEAD, detached, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: HEAD\n"; }, true);
             r.git({"update-ref", "--no-deref", "HEAD", "HEAD"});
         },
         false, false},
        {"a sequence of picks whose first stopped step names HEAD, detached, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: HEAD\n"; }, false);
             r.git({"update-ref", "--no-deref", "HEAD", "HEAD"});
         },
         false, false},
        {"a sequence of picks whose last stopped step names HEAD, detached, beside set-aside changes, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: HEAD\n"; }, true);
             r.git({"update-ref", "--no-deref", "HEAD", "HEAD"});
             test::write_file(r.path() / ".git/MERGE_AUTOSTASH", rev(r, "other") + "\n");
         },
         false, false},
        {"a sequence of picks whose last stopped step names the revert's file, which names a step",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: REVERT_HEAD\n"; }, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose first stopped step names the revert's file, which is no ref",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: REVERT_HEAD\n"; }, false);
             test::write_file(r.path() / ".git/REVERT_HEAD", "other\n");
         }},
        {"a sequence of picks whose last stopped step names the revert's file, a link to a file holding a step",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             test::write_file(r.path() / ".git/lid", rev(r, "other") + "\n");
             fs::create_symlink("lid", r.path() / ".git/REVERT_HEAD");
         }},
        {"a sequence of picks whose last stopped step names the revert's file, a link to a file holding a step, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             test::write_file(r.path() / ".git/lid", rev(r, "other") + "\n");
             fs::create_symlink("lid", r.path() / ".git/REVERT_HEAD");
             planted_upstream(r);
         }},
        {"a sequence of picks whose last stopped step names the revert's file, a link naming a branch",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             fs::create_symlink("refs/heads/other", r.path() / ".git/REVERT_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link naming a branch beside a revert's file naming the pick's",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("refs/heads/other", r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: CHERRY_PICK_HEAD\n");
         }},
        {"a sequence of picks whose last stopped step names the revert's file, a link leading nowhere",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             fs::create_symlink("nowhere", r.path() / ".git/REVERT_HEAD");
         }},
        {"a sequence of picks whose first stopped step names the revert's file, a folder",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), false);
             fs::create_directories(r.path() / ".git/REVERT_HEAD");
         }},
        // A folder at a stopped step's file hides no packed line of its name: the deletion takes
        // the line away and leaves the folder.
        {"a sequence of picks whose last stopped step names the revert's file, a folder beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             packed_with(r, {rev(r, "other") + " REVERT_HEAD"}, false);
             fs::create_directories(r.path() / ".git/REVERT_HEAD");
         }},
        {"a sequence of picks whose last stopped step names the revert's file, a folder holding a file beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             packed_with(r, {rev(r, "other") + " REVERT_HEAD"}, false);
             test::write_file(r.path() / ".git/REVERT_HEAD/f", "mine\n");
         }},
        {"a sequence of picks whose last stopped step is an empty folder beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_directories(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step is a folder holding a file beside a packed line of its name, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/CHERRY_PICK_HEAD/f", "mine\n");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
             planted_upstream(r);
         }},
        {"a sequence of picks whose last stopped step is a folder beside a packed line of its name and a revert's file naming the pick's",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_directories(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: CHERRY_PICK_HEAD\n");
         }},
        {"a stopped revert whose file is a folder beside a packed line of its name",
         [=](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             fs::remove(r.path() / ".git/REVERT_HEAD");
             test::write_file(r.path() / ".git/REVERT_HEAD/f", "mine\n");
             packed_with(r, {rev(r, "other") + " REVERT_HEAD"}, false);
         }},
        // A socket git cannot open is no ref.
        {"a sequence of picks whose last stopped step names a ref of one level that is a socket",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             socket_at(r.path() / ".git/lower");
         }},
        {"a sequence of picks whose last stopped step names a branch that is a socket",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/sock"), true);
             socket_at(r.path() / ".git/refs/heads/sock");
         }},
        {"a sequence of picks whose last stopped step is a socket",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             socket_at(r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step names the revert's file, which is not there",
         [=](const GitRepo& r) { named_stop(r, [](const std::string&) { return "ref: REVERT_HEAD\n"; }, true); }},
        {"a sequence of picks stopped on its last step beside a revert's file naming the pick's",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: CHERRY_PICK_HEAD\n");
         }},
        {"a sequence of picks whose last stopped step is no ref beside a revert's file naming the pick's",
         [=](const GitRepo& r) {
             named_stop(r, abbreviated, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: CHERRY_PICK_HEAD\n");
         }},
        // A stopped step's file naming itself, in turn or through a link, or a link going round in a
        // loop, is no ref to git, which gives up reading it: the file and the sequence stay.
        {"a sequence of picks whose last stopped step names itself",
         [=](const GitRepo& r) { named_stop(r, naming("CHERRY_PICK_HEAD"), true); }},
        {"a sequence of picks whose last stopped step names itself, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("CHERRY_PICK_HEAD"), true);
             planted_upstream(r);
         }},
        {"a sequence of picks whose last stopped step names a ref of one level naming the step in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", "ref: CHERRY_PICK_HEAD\n");
         }},
        {"a sequence of picks whose last stopped step is a link to itself",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("CHERRY_PICK_HEAD", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link to itself",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             fs::create_symlink("lower", r.path() / ".git/lower");
         }},
        {"a sequence of picks whose first stopped step is a link by a ref's invalid name leading back to itself",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, false);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("refs/../CHERRY_PICK_HEAD", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks stopped on its last step beside a revert's file naming itself",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: REVERT_HEAD\n");
         }},
        {"a linked work tree's sequence of picks whose first stopped step names itself",
         [=](const GitRepo& r) { linked_stop(r, naming("CHERRY_PICK_HEAD"), false); }, false, true, "wt"},
        {"a sequence of picks whose last stopped step names HEAD, detached, reset to a target that reuses a link to the hooks, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: HEAD\n"; }, true);
             r.git({"update-ref", "--no-deref", "HEAD", "HEAD"});
             planted_upstream(r);
         },
         false, false},
        {"a sequence of picks whose last stopped step is a link to HEAD, detached",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             r.git({"update-ref", "--no-deref", "HEAD", "HEAD"});
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("HEAD", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to the revert's file, which names a step",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", rev(r, "other") + "\n");
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("REVERT_HEAD", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step names the revert's file, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: REVERT_HEAD\n"; }, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", rev(r, "other") + "\n");
             planted_upstream(r);
         }},
        // Where a ref's file is missing its packed line is read, whatever its id names, a ref of one
        // level's too; a broken file is no ref, whatever packed line stands behind it. Packed refs
        // not sorted as their header says are git's to search.
        {"a sequence of picks whose last stopped step names a ref of one level with only a packed line",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: lower\n"; }, true);
             packed_with(r, {rev(r, "other") + " lower"}, false);
         }},
        {"a sequence of picks whose first stopped step names a ref of one level in capitals with only a packed line",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: LOWER_HEAD\n"; }, false);
             packed_with(r, {rev(r, "other") + " LOWER_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step names a ref of one level whose broken file has a packed line behind it",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: lower\n"; }, true);
             packed_with(r, {rev(r, "other") + " lower"}, false);
             test::write_file(r.path() / ".git/lower", "garbage\n");
         }},
        {"a sequence of picks whose last stopped step names a packed branch whose commit is missing",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/missing\n"; }, true);
             packed_with(r, {std::string(40, '7') + " refs/heads/missing"}, false);
         }},
        {"a sequence of picks whose first stopped step names a packed branch whose commit is missing",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/missing\n"; }, false);
             packed_with(r, {std::string(40, '7') + " refs/heads/missing"}, false);
         }},
        {"a sequence of picks whose last stopped step names a broken branch with a packed line behind it",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/other\n"; }, true);
             packed_with(r, {}, false);
             test::write_file(r.path() / ".git/refs/heads/other", "garbage\n");
         }},
        // Packed refs whose header says they are sorted are searched by halves as they stand,
        // which finds some lines out of order and misses others.
        {"a sequence of picks whose last stopped step names a branch packed out of the order its header says",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/early\n"; }, true);
             packed_with(r, {rev(r, "other") + " refs/heads/early"}, true);
         }},
        {"a sequence of picks whose last stopped step names a branch packed before a line out of the order its header says",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/x/b\n"; }, true);
             packed_with(r, {rev(r, "other") + " refs/x/b", rev(r, "other") + " refs/heads/aa"}, true);
         }},
        {"a sequence of picks whose last stopped step names a branch packed between lines out of the order their header says",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/x/b\n"; }, true);
             packed_with(r, {rev(r, "other") + " refs/heads/zz", rev(r, "other") + " refs/x/b", rev(r, "other") + " refs/heads/aa"},
                         true);
         }},
        {"a sequence of picks whose stopped step's file is gone beside a packed line of its name out of the order the header says, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, true);
             planted_upstream(r);
         }},
        {"a sequence of picks whose stopped step's file is gone beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step names a packed branch whose commit is missing, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string&) { return "ref: refs/heads/missing\n"; }, true);
             packed_with(r, {std::string(40, '7') + " refs/heads/missing"}, false);
             planted_upstream(r);
         }},
        // In a linked work tree HEAD, ORIG_HEAD, the refs of one level in capitals and those under
        // refs/worktree/ and refs/bisect/ are its own, the rest (a branch checked out in the main
        // work tree too) the common folder's; git's deletion follows the stopped step's file to
        // the ref wherever it lies, packed refs read for both.
        {"a linked work tree's sequence of picks stopped on its last step",
         [=](const GitRepo& r) { linked_stop(r, [](const std::string& id) { return id + "\n"; }, true); },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names another branch",
         [=](const GitRepo& r) { linked_stop(r, naming("refs/heads/other"), true); }, false, true, "wt"},
        {"a linked work tree's sequence of picks whose first stopped step names the branch the main work tree has",
         [=](const GitRepo& r) { linked_stop(r, naming("refs/heads/main"), false); }, false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names its own branch",
         [=](const GitRepo& r) { linked_stop(r, naming("refs/heads/wt"), true); }, false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names HEAD",
         [=](const GitRepo& r) { linked_stop(r, naming("HEAD"), true); }, false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names HEAD, detached, git's reset",
         [=](const GitRepo& r) {
             linked_stop(r, naming("HEAD"), true);
             test::run_command({"git", "update-ref", "--no-deref", "HEAD", "HEAD"}, r.path().parent_path() / "wt");
         },
         false, false, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names ORIG_HEAD",
         [=](const GitRepo& r) { linked_stop(r, naming("ORIG_HEAD"), true); }, false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in capitals of its own",
         [=](const GitRepo& r) {
             linked_stop(r, naming("LOWER_HEAD"), true);
             test::write_file(r.path() / ".git/worktrees/wt/LOWER_HEAD", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in capitals only the common folder has",
         [=](const GitRepo& r) {
             linked_stop(r, naming("LOWER_HEAD"), true);
             test::write_file(r.path() / ".git/LOWER_HEAD", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a packed ref of one level in capitals",
         [=](const GitRepo& r) {
             linked_stop(r, naming("LOWER_HEAD"), true);
             packed_with(r, {rev(r, "other") + " LOWER_HEAD"}, false);
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in small letters of the common folder",
         [=](const GitRepo& r) {
             linked_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in small letters only its own folder has",
         [=](const GitRepo& r) {
             linked_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/worktrees/wt/lower", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level holding digits",
         [=](const GitRepo& r) {
             linked_stop(r, naming("lower2"), true);
             test::write_file(r.path() / ".git/lower2", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of its own under refs/worktree",
         [=](const GitRepo& r) {
             linked_stop(r, naming("refs/worktree/w"), true);
             test::write_file(r.path() / ".git/worktrees/wt/refs/worktree/w", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose first stopped step names a ref of its own under refs/rewritten",
         [=](const GitRepo& r) {
             linked_stop(r, naming("refs/rewritten/r"), false);
             test::write_file(r.path() / ".git/worktrees/wt/refs/rewritten/r", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a bisect ref only the common folder has",
         [=](const GitRepo& r) {
             linked_stop(r, naming("refs/bisect/b"), true);
             test::write_file(r.path() / ".git/refs/bisect/b", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a packed ref under refs/worktree",
         [=](const GitRepo& r) {
             linked_stop(r, naming("refs/worktree/w"), true);
             packed_with(r, {rev(r, "other") + " refs/worktree/w"}, false);
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names another branch, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             linked_stop(r, naming("refs/heads/other"), true);
             planted_upstream(r);
         },
         false, true, "wt"},
        // A name no ref may have is no ref to git, whatever file stands at it: the stopped step's
        // file and the sequence stay. A link by such a name is read through, and goes itself.
        {"a sequence of picks whose last stopped step names a branch by no valid name, its file there",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/a..b"), true);
             test::write_file(r.path() / ".git/refs/heads/a..b", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names a lock's name, its file there",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/x.lock"), true);
             test::write_file(r.path() / ".git/refs/heads/x.lock", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose first stopped step names a ref of one level by a lock's name, its file there",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower.lock"), false);
             test::write_file(r.path() / ".git/lower.lock", rev(r, "other") + "\n");
         }},
        {"a revert stopped alone whose file names a branch holding a blank and one of one level by no valid name",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/a b\n");
             test::write_file(r.path() / ".git/CHERRY_PICK_HEAD", "ref: a..b\n");
         }},
        {"a sequence of picks whose last stopped step is a link by no valid name to a branch's file",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/refs/heads/a..b", rev(r, "other") + "\n");
             fs::create_symlink("refs/heads/a..b", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step names a branch by no valid name, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/a..b"), true);
             test::write_file(r.path() / ".git/refs/heads/a..b", rev(r, "other") + "\n");
             planted_upstream(r);
         }},
        // A ref of one level that is a folder is read by its packed line, whose deletion leaves the
        // folder; a link is read through and goes itself, its packed line with it; one leading
        // nowhere or to a folder is no ref, whatever packed line stands behind it.
        {"a sequence of picks whose last stopped step names a ref of one level that is an empty folder, beside its packed line",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             fs::create_directories(r.path() / ".git/lower");
             packed_with(r, {rev(r, "other") + " lower"}, false);
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a folder holding a file",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower/x", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link to its id in the Git folder, beside its packed line",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lid", rev(r, "main") + "\n");
             fs::create_symlink("lid", r.path() / ".git/lower");
             packed_with(r, {rev(r, "other") + " lower"}, false);
         }},
        {"a sequence of picks whose first stopped step names a ref of one level that is a link to its id outside",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), false);
             test::write_file(r.path() / "../outside/lid", rev(r, "other") + "\n");
             fs::create_symlink("../../outside/lid", r.path() / ".git/lower");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link to a broken file",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lid", "garbage\n");
             fs::create_symlink("lid", r.path() / ".git/lower");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link leading nowhere, beside its packed line",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             fs::create_symlink("nothing-here", r.path() / ".git/lower");
             packed_with(r, {rev(r, "other") + " lower"}, false);
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link to the hooks, beside its packed line",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             fs::create_symlink("hooks", r.path() / ".git/lower");
             packed_with(r, {rev(r, "other") + " lower"}, false);
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link to its id, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lid", rev(r, "other") + "\n");
             fs::create_symlink("lid", r.path() / ".git/lower");
             planted_upstream(r);
         }},
        {"a sequence of picks whose last stopped step names a ref of one level that is a link naming a branch",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             fs::create_symlink("refs/heads/other", r.path() / ".git/lower");
         }},
        // A ref naming another in turn is followed as git follows it, its deletion taking the last
        // one; one through HEAD is git's.
        {"a sequence of picks whose last stopped step names a ref of one level naming a packed branch in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             r.git({"pack-refs", "--all"});
             test::write_file(r.path() / ".git/lower", "ref:refs/heads/other \n");
         }},
        {"a sequence of picks whose first stopped step names a branch naming in turn one naming the branch reset",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/chained"), false);
             test::write_file(r.path() / ".git/refs/heads/chained", "ref: refs/heads/more\n");
             test::write_file(r.path() / ".git/refs/heads/more", "ref: refs/heads/main\n");
         }},
        {"a sequence of picks whose last stopped step names a branch naming one that is not there in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/chained"), true);
             test::write_file(r.path() / ".git/refs/heads/chained", "ref: refs/heads/nope\n");
         }},
        {"a sequence of picks whose last stopped step names a branch naming one by no valid name in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/chained"), true);
             test::write_file(r.path() / ".git/refs/heads/chained", "ref: refs/heads/a..b\n");
             test::write_file(r.path() / ".git/refs/heads/a..b", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names a branch naming another in turn, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/chained"), true);
             test::write_file(r.path() / ".git/refs/heads/chained", "ref: refs/heads/other\n");
             planted_upstream(r);
         }},
        {"a sequence of picks whose last stopped step names a branch naming HEAD in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/chained"), true);
             test::write_file(r.path() / ".git/refs/heads/chained", "ref: HEAD\n");
         }},
        {"a sequence of picks whose last stopped step names a chain of four refs ending at HEAD on a branch",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/c1"), true);
             test::write_file(r.path() / ".git/refs/heads/c1", "ref: refs/heads/c2\n");
             test::write_file(r.path() / ".git/refs/heads/c2", "ref: refs/heads/c3\n");
             test::write_file(r.path() / ".git/refs/heads/c3", "ref: HEAD\n");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level naming ORIG_HEAD in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", "ref: ORIG_HEAD\n");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level naming the revert's file in turn, which names a step",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", "ref: REVERT_HEAD\n");
             test::write_file(r.path() / ".git/REVERT_HEAD", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose first stopped step names a ref of one level naming the revert's file in turn, which names a branch",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), false);
             test::write_file(r.path() / ".git/lower", "ref: REVERT_HEAD\n");
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/other\n");
         }},
        {"a sequence of picks stopped on its last step beside a revert's file naming a ref of one level naming the pick's in turn",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: lower\n");
             test::write_file(r.path() / ".git/lower", "ref: CHERRY_PICK_HEAD\n");
         }},
        {"a sequence of picks whose last stopped step names a branch beside a revert's file naming a ref of one level naming the pick's in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: lower\n");
             test::write_file(r.path() / ".git/lower", "ref: CHERRY_PICK_HEAD\n");
         }},
        // git reads five names at most, the stopped step's file the first: a chain of four refs is
        // followed to its last, which goes; one of five is no ref, nothing deleted.
        {"a sequence of picks whose last stopped step names a chain of four refs",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/c1"), true);
             for (const char* at : {"c1", "c2"})
                 test::write_file(r.path() / ".git/refs/heads" / at,
                                  std::string("ref: refs/heads/c") + static_cast<char>(at[1] + 1) + "\n");
             test::write_file(r.path() / ".git/refs/heads/c3", "ref: refs/heads/other\n");
         }},
        {"a sequence of picks whose last stopped step names a chain of five refs",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/c1"), true);
             for (const char* at : {"c1", "c2", "c3"})
                 test::write_file(r.path() / ".git/refs/heads" / at,
                                  std::string("ref: refs/heads/c") + static_cast<char>(at[1] + 1) + "\n");
             test::write_file(r.path() / ".git/refs/heads/c4", "ref: refs/heads/other\n");
         }},
        {"a sequence of picks whose first stopped step names a chain of five refs through links of one level",
         [=](const GitRepo& r) {
             named_stop(r, naming("lower"), false);
             fs::create_symlink("refs/heads/c2", r.path() / ".git/lower");
             for (const char* at : {"c2", "c3"})
                 test::write_file(r.path() / ".git/refs/heads" / at,
                                  std::string("ref: refs/heads/c") + static_cast<char>(at[1] + 1) + "\n");
             test::write_file(r.path() / ".git/refs/heads/c4", "ref: refs/heads/other\n");
         }},
        {"a linked work tree's sequence of picks whose last stopped step names a chain of four refs",
         [=](const GitRepo& r) {
             linked_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", "ref: refs/heads/c2\n");
             test::write_file(r.path() / ".git/refs/heads/c2", "ref: LOW-ER\n");
             test::write_file(r.path() / ".git/worktrees/wt/LOW-ER", "ref: refs/heads/other\n");
         },
         false, true, "wt"},
        // A patterns file git cannot reach for links leading round in a loop is read as none.
        {"a sparse checkout whose patterns file is a link to itself, a file left out there with edits",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--no-cone", "/kept/"});
             fs::create_symlink("sparse-checkout", r.path() / ".git/info/sparse-checkout");
             r.write("out/o", "edited\n");
         }},
        {"a sparse checkout whose patterns file is a link to itself, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             bare_sparse(r, {"--no-cone", "/kept/"});
             fs::create_symlink("sparse-checkout", r.path() / ".git/info/sparse-checkout");
             planted_upstream(r);
         }},
        // A ref's name may start with a dash: git reads and deletes it as any other of one level,
        // and judges it by the same rules (a lock's name is no ref's).
        {"a sequence of picks whose last stopped step names a ref of one level whose name starts with a dash",
         [=](const GitRepo& r) {
             named_stop(r, naming("-x"), true);
             test::write_file(r.path() / ".git/-x", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose first stopped step names a packed ref of one level whose name starts with a dash",
         [=](const GitRepo& r) {
             named_stop(r, naming("-x"), false);
             packed_with(r, {rev(r, "other") + " -x"}, false);
         }},
        {"a stopped revert whose file names a ref of one level starting with a dash that is not there",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: -x\n");
         }},
        {"a sequence of picks whose last stopped step names a lock's name starting with a dash, its file there",
         [=](const GitRepo& r) {
             named_stop(r, naming("-x.lock"), true);
             test::write_file(r.path() / ".git/-x.lock", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level whose name starts with a dash, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("-x"), true);
             test::write_file(r.path() / ".git/-x", rev(r, "other") + "\n");
             planted_upstream(r);
         }},
        // A ref of more levels outside refs/ is read and deleted as a branch is, its folder left;
        // one under main-worktree/ names a work tree's own ref, which is git's to read.
        {"a sequence of picks whose last stopped step names a ref of two levels outside refs",
         [=](const GitRepo& r) {
             named_stop(r, naming("foo/bar"), true);
             test::write_file(r.path() / ".git/foo/bar", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose first stopped step names a packed ref of two levels outside refs",
         [=](const GitRepo& r) {
             named_stop(r, naming("foo/bar"), false);
             packed_with(r, {rev(r, "other") + " foo/bar"}, false);
         }},
        {"a sequence of picks whose last stopped step names a ref of three levels outside refs that is not there, beside another in its folder",
         [=](const GitRepo& r) {
             named_stop(r, naming("foo/bar/baz"), true);
             test::write_file(r.path() / ".git/foo/bar/other", rev(r, "other") + "\n");
         }},
        {"a sequence of picks whose last stopped step names a ref outside refs naming a branch in turn",
         [=](const GitRepo& r) {
             named_stop(r, naming("foo/bar"), true);
             test::write_file(r.path() / ".git/foo/bar", "ref: refs/heads/other\n");
         }},
        {"a sequence of picks whose last stopped step names a ref of one level in capitals through main-worktree, git's reset",
         [=](const GitRepo& r) {
             named_stop(r, naming("main-worktree/LOWER_HEAD"), true);
             test::write_file(r.path() / ".git/LOWER_HEAD", rev(r, "other") + "\n");
         },
         false, false},
        {"a sequence of picks whose last stopped step names a ref of two levels outside refs, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("foo/bar"), true);
             test::write_file(r.path() / ".git/foo/bar", rev(r, "other") + "\n");
             planted_upstream(r);
         }},
        // In a linked work tree a ref of one level is its own only where it is all capitals,
        // underscores and dashes; one in mixed case (or with a dash before small letters) is the
        // common folder's.
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in mixed case of the common folder",
         [=](const GitRepo& r) {
             linked_stop(r, naming("Lower"), true);
             test::write_file(r.path() / ".git/Lower", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in mixed case only its own folder has",
         [=](const GitRepo& r) {
             linked_stop(r, naming("Lower"), true);
             test::write_file(r.path() / ".git/worktrees/wt/Lower", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose first stopped step names a packed ref of one level in mixed case",
         [=](const GitRepo& r) {
             linked_stop(r, naming("Lower"), false);
             packed_with(r, {rev(r, "other") + " Lower"}, false);
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level of capitals and a dash of its own",
         [=](const GitRepo& r) {
             linked_stop(r, naming("LOW-ER"), true);
             test::write_file(r.path() / ".git/worktrees/wt/LOW-ER", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level of capitals and a dash only the common folder has",
         [=](const GitRepo& r) {
             linked_stop(r, naming("LOW-ER"), true);
             test::write_file(r.path() / ".git/LOW-ER", rev(r, "other") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level starting with a dash of the common folder",
         [=](const GitRepo& r) {
             linked_stop(r, naming("-x"), true);
             test::write_file(r.path() / ".git/-x", rev(r, "other") + "\n");
             test::write_file(r.path() / ".git/worktrees/wt/-x", rev(r, "main") + "\n");
         },
         false, true, "wt"},
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in mixed case, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             linked_stop(r, naming("Lower"), true);
             test::write_file(r.path() / ".git/Lower", rev(r, "other") + "\n");
             planted_upstream(r);
         },
         false, true, "wt"},
        // A stopped step's file gone beside a packed line of its name is read by the line, whose
        // deletion takes it away (in a linked work tree from the common packed refs); a revert's
        // file naming the pick's then finds it gone.
        {"a sequence of picks whose first stopped step's file is gone beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, false);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
         }},
        {"a stopped revert whose file is gone beside a packed line of its name",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             fs::remove(r.path() / ".git/REVERT_HEAD");
             packed_with(r, {rev(r, "HEAD") + " REVERT_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step's file is gone beside a packed line of its name and a revert's file naming the pick's",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: CHERRY_PICK_HEAD\n");
         }},
        {"a sequence of picks whose last stopped step's file is gone beside a packed line of its name and a revert's file naming a branch",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: refs/heads/other\n");
         }},
        {"a sequence of picks whose last stopped step names a branch beside a revert's file gone beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             packed_with(r, {rev(r, "HEAD") + " REVERT_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step names the revert's name, gone beside a packed line",
         [=](const GitRepo& r) {
             named_stop(r, naming("REVERT_HEAD"), true);
             packed_with(r, {rev(r, "other") + " REVERT_HEAD"}, false);
         }},
        {"a linked work tree's sequence of picks whose last stopped step's file is gone beside a packed line of its name",
         [=](const GitRepo& r) {
             linked_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/worktrees/wt/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
         },
         false, true, "wt"},
        {"a sequence of picks whose last stopped step's file is gone beside a packed line of its name, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             packed_with(r, {rev(r, "other") + " CHERRY_PICK_HEAD"}, false);
             planted_upstream(r);
         }},
        // A stopped step's file that is a link leading to a file naming a ref is read as that file:
        // the ref it names goes, the link and the file stay.
        {"a sequence of picks whose last stopped step is a link to a file in the Git folder naming a branch",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/lid", "ref: refs/heads/other\n");
             fs::create_symlink("lid", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose first stopped step is a link to a file outside naming a ref of one level",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, false);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / "../outside/lid", "ref:lower \n");
             test::write_file(r.path() / ".git/lower", rev(r, "other") + "\n");
             fs::create_symlink("../../outside/lid", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to a file naming a branch that is not there",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/lid", "ref: refs/heads/nope\n");
             fs::create_symlink("lid", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to HEAD, which names the branch reset",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             fs::create_symlink("HEAD", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a stopped revert whose file is a link to a file naming a packed branch",
         [&](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             r.git({"branch", "packed", "HEAD~1"});
             r.git({"pack-refs", "--all"});
             fs::remove(r.path() / ".git/REVERT_HEAD");
             test::write_file(r.path() / ".git/lid", "ref: refs/heads/packed\n");
             fs::create_symlink("lid", r.path() / ".git/REVERT_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to a file naming it",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/lid", "ref: CHERRY_PICK_HEAD\n");
             fs::create_symlink("lid", r.path() / ".git/CHERRY_PICK_HEAD");
         }},
        {"a sequence of picks whose last stopped step is a link to a file naming a branch, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             fs::remove(r.path() / ".git/CHERRY_PICK_HEAD");
             test::write_file(r.path() / ".git/lid", "ref: refs/heads/other\n");
             fs::create_symlink("lid", r.path() / ".git/CHERRY_PICK_HEAD");
             planted_upstream(r);
         }},
        {"a linked work tree's sequence of picks whose last stopped step is a link to a file naming a ref of one level in mixed case",
         [=](const GitRepo& r) {
             linked_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             const fs::path own = r.path() / ".git/worktrees/wt";
             fs::remove(own / "CHERRY_PICK_HEAD");
             test::write_file(own / "lid", "ref: Lower\n");
             test::write_file(r.path() / ".git/Lower", rev(r, "other") + "\n");
             fs::create_symlink("lid", own / "CHERRY_PICK_HEAD");
         },
         false, true, "wt"},
        // Where no step is stopped git's reset tells of an ORIG_HEAD it cannot write and moves HEAD
        // all the same; an empty folder there it takes away, a link leading nowhere it replaces.
        {"ORIG_HEAD an empty folder",
         [](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_directories(r.path() / ".git/ORIG_HEAD");
         }},
        {"ORIG_HEAD a folder holding a file",
         [](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             test::write_file(r.path() / ".git/ORIG_HEAD/f", "mine\n");
         }},
        {"ORIG_HEAD a folder holding a file, reset to the upstream",
         [](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             test::write_file(r.path() / ".git/ORIG_HEAD/f", "mine\n");
         },
         true},
        {"ORIG_HEAD a link leading nowhere outside",
         [](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_symlink("../../outside/nowhere", r.path() / ".git/ORIG_HEAD");
         }},
        {"ORIG_HEAD a link to an empty folder outside",
         [](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_directories(r.path() / "../outside/empty");
             fs::create_symlink("../../outside/empty", r.path() / ".git/ORIG_HEAD");
         }},
        {"ORIG_HEAD a link to a folder outside holding a file, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_symlink("../../outside", r.path() / ".git/ORIG_HEAD");
             planted_upstream(r);
         }},
        // git's reset fails where another holds the branch HEAD names locked, the work tree, the
        // index and ORIG_HEAD reset and the stopped state ended all the same.
        {"a merge that conflicts, the branch HEAD names locked by another",
         [=](const GitRepo& r) {
             conflicting(r);
             EXPECT_NE(r.git_result({"merge", "other"}).exit_code, 0);
             test::write_file(r.path() / ".git/refs/heads/main.lock", "");
         }},
        {"a sequence of picks whose last stopped step names a branch, the branch HEAD names locked by another",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             test::write_file(r.path() / ".git/refs/heads/main.lock", "");
         }},
        // A stopped step whose deletion fails on a lock another holds stays, and git's reset
        // reads the next step's file by what stands then, ending the rest of the stopped state:
        // git's to make.
        {"a sequence of picks whose last stopped step names a branch another holds locked",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             test::write_file(r.path() / ".git/refs/heads/other.lock", "");
         },
         false, false},
        {"a sequence of picks stopped on its last step, its file locked by another",
         [=](const GitRepo& r) {
             named_stop(r, [](const std::string& id) { return id + "\n"; }, true);
             test::write_file(r.path() / ".git/CHERRY_PICK_HEAD.lock", "");
         },
         false, false},
        {"a sequence of picks whose first stopped step names a branch, the packed refs locked by another",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), false);
             test::write_file(r.path() / ".git/packed-refs.lock", "");
         },
         false, false},
        {"a stopped pick naming a branch another holds locked beside a revert's file that is a link to it",
         [=](const GitRepo& r) {
             named_stop(r, naming("refs/heads/other"), true);
             fs::create_symlink("./refs/heads/other", r.path() / ".git/REVERT_HEAD");
             test::write_file(r.path() / ".git/refs/heads/other.lock", "");
         },
         false, false},
        {"ORIG_HEAD a file git cannot read as an id",
         [](const GitRepo& r) { test::write_file(r.path() / ".git/ORIG_HEAD", "mine\n"); }},
        {"ORIG_HEAD a folder holding a file beside a packed line of its name",
         [=](const GitRepo& r) {
             fs::remove(r.path() / ".git/ORIG_HEAD");
             test::write_file(r.path() / ".git/ORIG_HEAD/f", "mine\n");
             packed_with(r, {rev(r, "HEAD~1") + " ORIG_HEAD"}, false);
         }},
        // Where HEAD names no commit git's reset takes away the ORIG_HEAD it reads, and the ref it
        // names in turn.
        {"an unborn branch beside ORIG_HEAD", [](const GitRepo& r) { r.git({"symbolic-ref", "HEAD", "refs/heads/fresh"}); }},
        {"an unborn branch beside ORIG_HEAD naming a branch in turn",
         [](const GitRepo& r) {
             r.git({"branch", "victim"});
             test::write_file(r.path() / ".git/ORIG_HEAD", "ref: refs/heads/victim\n");
             r.git({"symbolic-ref", "HEAD", "refs/heads/fresh"});
         }},
        {"an unborn branch beside a sequence of picks whose last stopped step names ORIG_HEAD",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             test::write_file(r.path() / ".git/ORIG_HEAD", rev(r, "other") + "\n");
             r.git({"symbolic-ref", "HEAD", "refs/heads/fresh"});
         }},
        // A stopped step naming ORIG_HEAD reads what the reset's write of the old HEAD leaves
        // there: the file it puts in place of an empty folder or a link to a file or nowhere, the
        // packed line of a folder holding something, no ref through a link to a folder.
        {"a sequence of picks whose last stopped step names ORIG_HEAD, an empty folder beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_directories(r.path() / ".git/ORIG_HEAD");
             packed_with(r, {rev(r, "other") + " ORIG_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a folder holding a file",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             test::write_file(r.path() / ".git/ORIG_HEAD/f", "mine\n");
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a folder holding a file beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             test::write_file(r.path() / ".git/ORIG_HEAD/f", "mine\n");
             packed_with(r, {rev(r, "other") + " ORIG_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a link leading nowhere outside",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_symlink("../../outside/nowhere", r.path() / ".git/ORIG_HEAD");
         }},
        {"a stopped revert naming ORIG_HEAD, a link to a file outside git cannot read as an id",
         [=](const GitRepo& r) {
             conflicting(r);
             r.commit_file("kept/a", "after\n", "after");
             EXPECT_NE(r.git_result({"revert", "--no-edit", "HEAD~2"}).exit_code, 0);
             test::write_file(r.path() / ".git/REVERT_HEAD", "ref: ORIG_HEAD\n");
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_symlink("../../outside/keep", r.path() / ".git/ORIG_HEAD");
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a link to a file outside holding an id",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             test::write_file(r.path() / "../outside/id", rev(r, "other") + "\n");
             fs::create_symlink("../../outside/id", r.path() / ".git/ORIG_HEAD");
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a file git cannot read as an id",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             test::write_file(r.path() / ".git/ORIG_HEAD", "mine\n");
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a link to a folder outside beside a packed line of its name",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_symlink("../../outside", r.path() / ".git/ORIG_HEAD");
             packed_with(r, {rev(r, "other") + " ORIG_HEAD"}, false);
         }},
        {"a sequence of picks whose last stopped step names ORIG_HEAD, a link to an empty folder outside, reset to a target that reuses a link to the hooks",
         [=](const GitRepo& r) {
             named_stop(r, naming("ORIG_HEAD"), true);
             fs::remove(r.path() / ".git/ORIG_HEAD");
             fs::create_directories(r.path() / "../outside/empty");
             fs::create_symlink("../../outside/empty", r.path() / ".git/ORIG_HEAD");
             planted_upstream(r);
         }},
        // git opens the one file where a ref lies: a FIFO by its name in the other folder is
        // nothing it reads.
        {"a linked work tree's sequence of picks whose last stopped step names a ref of one level in small letters of the common folder, a FIFO by its name in its own",
         [=](const GitRepo& r) {
             linked_stop(r, naming("lower"), true);
             test::write_file(r.path() / ".git/lower", rev(r, "other") + "\n");
             EXPECT_EQ(::mkfifo((r.path() / ".git/worktrees/wt/lower").c_str(), 0644), 0);
         },
         false, true, "wt"},
    };
    auto in = [](const fs::path& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_command(argv, p).out;
    };
    // The state of the work tree `p`, whose Git folder is `git` (its own in a linked work tree)
    // and whose common folder is `common`.
    auto state = [&](const fs::path& p, const fs::path& git, const fs::path& common) {
        std::vector<std::string> s = test::index_marks(p);
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE", "CHERRY_PICK_HEAD",
                                 "REVERT_HEAD", "SQUASH_MSG", "sequencer", "REBASE_HEAD", "MERGE_AUTOSTASH",
                                 "rebase-merge", "rebase-apply"})
            if (fs::exists(fs::symlink_status(git / name)))
                s.push_back(std::string("left: ") + name +
                            (fs::is_regular_file(fs::symlink_status(git / name)) ? ": " + test::read_file(git / name)
                                                                                   : ""));
        for (const char* folder : {"sequencer", "rebase-merge", "rebase-apply"})
            for (const auto& [at, what] : test::tree_shape(git / folder, false))
                s.push_back(std::string(folder) + "/" + at + ": " + what);
        s.push_back(in(p, {"reflog", "show", "--format=%H %gs %gn %ge", "refs/stash"}));
        s.push_back(in(p, {"for-each-ref", "--format=%(refname) %(objectname)"}));
        // The refs' own files and their logs byte for byte, a log line's time left out; a linked
        // work tree's own refs beside the common ones.
        std::vector<fs::path> folders{common};
        if (git != common) folders.push_back(git);
        for (const fs::path& folder : folders) {
            for (const char* name : {"HEAD", "ORIG_HEAD", "packed-refs"}) {
                const fs::file_status st = fs::symlink_status(folder / name);
                if (fs::is_symlink(st)) s.push_back(std::string(name) + " -> " + fs::read_symlink(folder / name).string());
                else if (fs::is_directory(st))
                    for (const auto& [at, what] : test::tree_shape(folder / name, false))
                        s.push_back(std::string(name) + "/" + at + ": " + what);
                else if (fs::exists(st)) s.push_back(std::string(name) + ": " + test::read_file(folder / name));
            }
            for (const auto& [at, what] : test::tree_shape(folder / "refs", false))
                s.push_back("ref: " + at + ": " + what);
            for (const auto& [at, what] : test::tree_shape(folder / "logs", false)) {
                s.push_back("log: " + at);
                if (!what.starts_with("file ")) continue;
                // A line written without a message (a ref's deletion) has no tab: its time ends it.
                for (const std::string& line : split(test::read_file(folder / "logs" / at), '\n')) {
                    const std::size_t tab = line.find('\t'), mail = line.rfind("> ", tab);
                    s.push_back(mail == std::string::npos
                                    ? line
                                    : line.substr(0, mail + 1) + (tab == std::string::npos ? "" : line.substr(tab)));
                }
            }
        }
        for (const auto& [at, what] : test::tree_shape(common / "rr-cache", false)) s.push_back(at + ": " + what);
        // Refs by a work tree's name: shared ones under main-worktree/, a linked one's own.
        for (const char* folder : {"main-worktree", "worktrees/wt/refs"})
            for (const auto& [at, what] : test::tree_shape(common / folder, false))
                s.push_back(std::string(folder) + "/" + at + ": " + what);
        // The refs of one level the cases make, and the file their links lead to, as they stand, in
        // the work tree's own Git folder and the common one.
        for (const fs::path& folder : folders) {
            for (const char* name : {"lower", "lid", "lower.lock", "-x", "-x.lock", "foo", "LOWER_HEAD", "Lower", "LOW-ER", "lower2"}) {
                const fs::path file = folder / name;
                const std::string shown = (folder == git ? "" : "common ") + std::string(name);
                const fs::file_status st = fs::symlink_status(file);
                if (fs::is_symlink(st)) s.push_back(shown + " -> " + fs::read_symlink(file).string());
                else if (fs::is_regular_file(st)) s.push_back(shown + ": " + test::read_file(file));
                else if (fs::exists(st)) s.push_back(shown + (fs::is_directory(st) ? ": dir" : ": other"));
                if (fs::is_directory(st))
                    for (const auto& [at, what] : test::tree_shape(file, false)) s.push_back(shown + "/" + at + ": " + what);
            }
        }
        for (std::string part : {in(p, {"ls-files", "--sparse", "-s", "-t"}), in(p, {"status", "--porcelain=v2"}),
                                 in(p, {"status", "--porcelain"}), in(p, {"rev-parse", "HEAD", "ORIG_HEAD"}),
                                 in(p, {"reflog", "-2", "--format=%H %gs", "HEAD"}),
                                 in(p, {"reflog", "-2", "--format=%H %gs", "main"})})
            s.push_back(std::move(part));
        return s;
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        if (row % 2 != half) continue;
        const auto& c = cases[row];
        SCOPED_TRACE(c.name);
        TempDir dir("qm-reset-writes");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        fs::create_directories(ours / "outside");
        test::write_file(ours / "outside" / "keep", "mine\n");
        GitRepo repo(ours / "work");
        repo.commit_file("kept/a", "a\n", "base");
        repo.commit_file("gone", "g\n", "more");
        const std::string base = rev(repo, "HEAD");
        repo.commit_file("kept/a", "upstream\n", "upstream");
        repo.git({"rm", "-q", "gone"});
        repo.write("d/post-checkout", "#!/bin/sh\necho planted > planted\n");
        repo.git({"add", "d/post-checkout"});
        repo.git({"commit", "-qm", "upstream folder"});
        repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
        repo.git({"reset", "-q", "--hard", base});
        c.prepare(repo);
        test::copy_tree(ours, theirs);
        const auto outside = test::tree_shape(ours / "outside");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);

        const test::CommandResult git = test::run_command({"git", "reset", "-q", "--hard", "origin/main"}, theirs / c.at);
        {
            test::MergeWatch watch("reset");
            if (c.upstream) {
                reset_branch_to_upstream((ours / c.at).string(), "main");
            } else {
                const std::optional<std::string> said = reset_hard((ours / c.at).string(), "origin/main");
                // git's words name the copy's paths where ours name the original's.
                std::string words = git.exit_code != 0 ? git.err : "";
                for (std::size_t at = words.find(theirs.string()); at != std::string::npos;
                     at = words.find(theirs.string(), at + ours.string().size()))
                    words.replace(at, theirs.string().size(), ours.string());
                EXPECT_EQ(said.value_or(""), words);
            }
            EXPECT_EQ(watch.calls().empty(), c.ours) << watch.calls();
        }
        // Read before any status below, which may write the index again (and run the hook) where
        // its entries are as new as the index itself.
        EXPECT_EQ(test::hooks_ran(ours / c.at), test::hooks_ran(theirs / c.at));
        EXPECT_EQ(test::tree_shape(ours / "outside"), outside);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        for (const char* tree : {"work", "wt"}) EXPECT_EQ(test::tree_shape(ours / tree), test::tree_shape(theirs / tree));
        const auto git_dir = [&](const fs::path& side) {
            return c.at == "work" ? side / "work/.git" : side / "work/.git/worktrees" / c.at;
        };
        EXPECT_EQ(state(ours / c.at, git_dir(ours), ours / "work/.git"),
                  state(theirs / c.at, git_dir(theirs), theirs / "work/.git"));
    }
}

TEST(ResetWrites, AHardResetLeavesWhatGitsLeavesAndNothingBeyondALink) { hard_resets_leave_what_gits_leave(0); }

TEST(ResetWrites, AHardResetLeavesWhatGitsLeavesAndNothingBeyondALinkTheOtherHalf) { hard_resets_leave_what_gits_leave(1); }

// With `submodule.recurse` on, a hard reset resets each active submodule within its reach too:
// its own index and work tree read from the commit the target records, discarding nothing the
// writer would not, and its HEAD detached there with an empty reflog message, as git's reset
// does. Where the target records the commit the submodule stands at, git's reset still reads it
// again and detaches a branch checked out there. Each row is reset by the program and, on an
// identical copy, by `git reset --hard`: the program leaves what git leaves (both repositories'
// HEADs, refs, reflogs, index records with their stamps and extensions, status and files), says
// what git says, and writes nothing into either repository's hooks; the shapes the writer does
// not match go to git whole.
TEST(ResetWrites, WithSubmoduleRecurseOnSubmodulesResetAsGitsResetResetsThem) {
    using Commits = std::vector<std::string>;
    // A hook `name` in the superproject that appends to "ran" beside the work tree what it is run
    // with (its arguments, what it reads, its folder and the GIT_ variables git hands it, less
    // those every child of the program gets) and the state it sees in both repositories: HEAD,
    // ORIG_HEAD, the indexes, the status and the lock files standing. It says a line on its
    // standard output, then runs `then` (its exit status).
    const auto seeing_hook = [](const GitRepo& r, const std::string& name, const std::string& then) {
        const fs::path file = r.path() / ".git/hooks" / name;
        test::write_file(file,
                         "#!/bin/sh\nin=$(cat)\n{ echo \"$(basename \"$0\") $* in $(basename \"$PWD\")\"; "
                         "[ -n \"$in\" ] && printf '%s\\n' \"$in\"; env | grep '^GIT_' | grep -v -e '^GIT_OPTIONAL_LOCKS=' "
                         "-e '^GIT_TERMINAL_PROMPT=' -e '^GIT_EDITOR=' -e '^GIT_SEQUENCE_EDITOR=' "
                         "-e '^GIT_CEILING_DIRECTORIES=' | sort; for ref in HEAD ORIG_HEAD; do "
                         "echo \"$ref $(git rev-parse -q --verify $ref)\"; done; git ls-files -s -t; "
                         "[ -e sub/.git ] && { echo \"sub HEAD $(git -C sub rev-parse -q --verify HEAD)\"; "
                         "git -C sub ls-files -s -t; }; git --no-optional-locks status --porcelain=v2; "
                         "for f in index.lock HEAD.lock ORIG_HEAD.lock refs/heads/main.lock modules/sub/index.lock "
                         "modules/sub/HEAD.lock; do [ -e \".git/$f\" ] && echo \"$f stands\"; done; } >> ../ran\n"
                         "echo \"$(basename \"$0\") $1 said\"\n" +
                             then + "\n");
        fs::permissions(file, fs::perms::owner_all);
    };
    // The end of a reference-transaction hook refusing, as "prepared", an update of `ref`.
    const auto refusing = [](const std::string& ref) {
        return "[ \"$1\" = prepared ] && printf '%s\\n' \"$in\" | grep -q ' " + ref + "$' && exit 1\nexit 0";
    };
    const struct {
        std::string name;
        bool by_git;  // whether the program hands the whole reset to git
        std::function<std::string(const GitRepo&, const Commits&)> prepare;  // gives the target
        bool refreshed = true;  // whether the indexes' records are refreshed before the resets
    } cases[] = {
        {"the target records the commit the submodule stands at, clean", false,
         [](const GitRepo& r, const Commits&) {
             r.commit_file("base", "more\n", "more");
             return "HEAD~1";
         }},
        {"the target records the submodule's commit, a branch of the submodule's checked out there", false,
         [](const GitRepo& r, const Commits&) {
             test::run_command({"git", "checkout", "-q", "-b", "work"}, r.path() / "sub");
             return "HEAD";
         }},
        {"the submodule checked out at another commit than the one recorded, the target recording it", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "sub");
             return "HEAD";
         }},
        {"the target records another commit of the submodule", false,
         [](const GitRepo&, const Commits&) { return "target"; }},
        {"the target records an older commit of the submodule, taking files away", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "target"});
             return "main";
         }},
        {"the submodule at neither commit, on a branch, with an untracked file and edits in the superproject", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", "-b", "work", c[1]}, r.path() / "sub");
             test::write_file(r.path() / "sub/loose", "untracked\n");
             r.write("base", "edited\n");
             r.write("staged", "staged\n");
             r.git({"add", "staged"});
             return "target";
         }},
        {"the submodule moved in the index only", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", c[2]}, r.path() / "sub");
             r.git({"add", "sub"});
             return "HEAD";
         }},
        {"two submodules, one deeper and named otherwise, both moved", false,
         [](const GitRepo& r, const Commits& c) {
             const fs::path src = r.path().parent_path() / "subsrc";
             r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(),
                    "deep/er/lib"});
             test::run_command({"git", "checkout", "-q", c[1]}, r.path() / "deep/er/lib");
             r.git({"add", "deep/er/lib"});
             r.git({"commit", "-qm", "lib at s2"});
             const std::string index = (r.path().parent_path() / "branch-index").string();
             test::run_command({"sh", "-c",
                                "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --cacheinfo "
                                "160000,\"$2\",sub --cacheinfo 160000,\"$3\",deep/er/lib && git branch both "
                                "\"$(git commit-tree \"$(git write-tree)\" -p HEAD -m both)\"",
                                "-", index, c[2], c[0]},
                               r.path());
             fs::remove(index);
             return "both";
         }},
        // An ignored file is git's to replace, as its checkout replaces one.
        {"an ignored file in the submodule where the reset brings one", false,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "y\n");
             test::write_file(r.path() / "sub/d/y", "ignored\n");
             return "target";
         }},
        // A hostile target: beside the submodule it moves, a link h to the hooks and a folder h
        // holding a post-checkout hook.
        {"the target holds a link to the hooks and a folder of its name holding a hook beside the submodule", false,
         [](const GitRepo& r, const Commits& c) {
             const std::string hook = hashed(r, "#!/bin/sh\necho planted > planted\n");
             std::string listing;
             for (const std::string& line : split(r.git({"ls-tree", "HEAD"}), '\n')) {
                 if (line.empty() || line.ends_with("\tsub")) continue;
                 listing += line + "\n";
             }
             listing += "160000 commit " + c[2] + "\tsub\n120000 blob " + hashed(r, ".git/hooks") + "\th\n040000 tree " +
                        tree_from(r, "100755 blob " + hook + "\tpost-checkout\n") + "\th\n";
             r.git({"branch", "planted", trimmed(r.git({"commit-tree", tree_from(r, listing), "-p", "HEAD", "-m", "planted"}))});
             return "planted";
         }},
        // git's own: what it discards that the writer does not copy, and the shapes it does not match.
        {"an edit in the submodule of a file the reset leaves alone (git's reset discards it)", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/keep", "edited\n");
             return "target";
         }},
        {"an edit in the submodule the reset would overwrite", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/x", "edited\n");
             return "HEAD";
         }},
        {"a change staged in the submodule", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             return "HEAD";
         }},
        {"a stale record in the submodule's index", true,
         [](const GitRepo& r, const Commits&) {
             test::run_command({"touch", "-d", "@1000000000", "sub/keep"}, r.path());
             return "HEAD";
         },
         false},
        {"an untracked file in the submodule where the reset brings one (git overwrites it)", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/d/y", "untracked\n");
             return "target";
         }},
        // One the target takes away whose folder holds its tracked files alone, as its HEAD has
        // them: emptied, its `.git` file and folder taken away, its repository kept without its
        // work tree.
        {"a submodule the target takes away", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule the target takes away, on a branch of its own at another commit than the one recorded", false,
         [](const GitRepo& r, const Commits& c) {
             test::run_command({"git", "checkout", "-q", "-b", "work", c[2]}, r.path() / "sub");
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"two submodules, the deeper taken away with the folders above it, the other moved", false,
         [](const GitRepo& r, const Commits& c) {
             const fs::path src = r.path().parent_path() / "subsrc";
             r.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--name", "other", src.string(),
                    "deep/er/lib"});
             r.git({"commit", "-qm", "lib"});
             const std::string index = (r.path().parent_path() / "branch-index").string();
             test::run_command({"sh", "-c",
                                "export GIT_INDEX_FILE=\"$1\"; git read-tree HEAD && git update-index --cacheinfo "
                                "160000,\"$2\",sub && git rm -q --cached deep/er/lib && git branch one "
                                "\"$(git commit-tree \"$(git write-tree)\" -p HEAD -m one)\"",
                                "-", index, c[1]},
                               r.path());
             fs::remove(index);
             return "one";
         }},
        {"a submodule the target takes away, the target holding a link to the hooks and a folder of its name holding a hook",
         false,
         [](const GitRepo& r, const Commits&) {
             branch_with_in_place_of_submodule(r, "linked", hooks_link_and_folder(r));
             return "linked";
         }},
        // git's reset throws an edit away with the submodule's files, and leaves an untracked or
        // ignored file in its folder with a warning.
        {"a submodule the target takes away holding an edit", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/keep", "edited\n");
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule the target takes away holding a change staged", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/keep", "staged\n");
             test::run_command({"git", "add", "keep"}, r.path() / "sub");
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule the target takes away holding an untracked file", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / "sub/loose", "untracked\n");
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule the target takes away holding an ignored file", true,
         [](const GitRepo& r, const Commits&) {
             test::write_file(r.path() / ".git/modules/sub/info/exclude", "loose\n");
             test::write_file(r.path() / "sub/loose", "ignored\n");
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        {"a submodule not active that the target takes away", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "submodule.sub.active", "false"});
             branch_with_submodule_at(r, "gone", "");
             return "gone";
         }},
        // One the target brings back where no folder stands is checked out from its repository
        // in the Git folder, its record in the superproject left without times.
        {"a submodule the target brings back", false,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             return "main";
         }},
        {"a submodule the target brings back at another commit than its HEAD's, the target holding a link to the "
         "hooks and a folder of its name holding a hook",
         false,
         [](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "linked", "160000 commit " + c[2] + "\tsub\n" + hooks_link_and_folder(r));
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             return "linked";
         }},
        {"a submodule the target brings back where its folder stands empty (git's reset fails half-way)", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             fs::create_directory(r.path() / "sub");
             return "main";
         }},
        {"a submodule the target brings back whose repository is gone from the Git folder (git's reset fails half-way)",
         true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             fs::remove_all(r.path() / ".git/modules/sub");
             return "main";
         }},
        {"a submodule the target brings back where a folder holding a file stands", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             test::write_file(r.path() / "sub/loose", "untracked\n");
             return "main";
         }},
        {"a submodule not active", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "submodule.sub.active", "false"});
             return "target";
         }},
        {"a submodule whose folder is empty", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"submodule", "deinit", "-q", "sub"});
             r.git({"config", "submodule.sub.url", "../subsrc"});
             return "target";
         }},
        {"a commit the submodule lacks", true,
         [](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "lost", std::string(40, '1'));
             return "lost";
         }},
        {"a submodule whose reset adds a submodule of its own", true,
         [](const GitRepo& r, const Commits& c) {
             branch_with_inner_submodule(r, "nested", c[0], true);
             return "nested";
         }},
        {"a submodule whose repository has hooks git's read and HEAD's update there run", true,
         [](const GitRepo& r, const Commits&) {
             for (const char* name : {"post-index-change", "reference-transaction"}) {
                 const fs::path hook = r.path() / ".git/modules/sub/hooks" / name;
                 test::write_file(hook, std::string("#!/bin/sh\necho \"") + name + " $*\" >> ../../ran\n");
                 fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);
             }
             return "target";
         }},
        // git's reset moves the submodules as it writes the work tree, before the superproject's
        // hooks run: the writer's runs those once every submodule has moved, each seeing what
        // git's shows it. One refusing an update ends the reset there in git's words.
        {"a reference-transaction hook in the superproject", false,
         [](const GitRepo& r, const Commits&) {
             test::logging_hook(r, "hooks", "reference-transaction");
             return "target";
         }},
        {"a post-index-change and a reference-transaction hook in the superproject, an edit there", false,
         [=](const GitRepo& r, const Commits&) {
             r.write("base", "edited\n");
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
             return "target";
         }},
        {"a reference-transaction hook in the folder the superproject's core.hooksPath names", false,
         [](const GitRepo& r, const Commits&) {
             test::logging_hook(r, "elsewhere", "reference-transaction");
             return "target";
         }},
        {"a post-index-change hook in the superproject that fails", false,
         [=](const GitRepo& r, const Commits&) {
             seeing_hook(r, "post-index-change", "exit 1");
             return "target";
         }},
        {"a reference-transaction hook in the superproject refusing ORIG_HEAD's update", false,
         [=](const GitRepo& r, const Commits&) {
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", refusing("ORIG_HEAD"));
             return "target";
         }},
        {"a reference-transaction hook in the superproject refusing its branch's move", false,
         [=](const GitRepo& r, const Commits&) {
             seeing_hook(r, "reference-transaction", refusing("refs/heads/main"));
             return "target";
         }},
        {"hooks in the superproject that are not executable", false,
         [=](const GitRepo& r, const Commits&) {
             for (const char* name : {"post-index-change", "reference-transaction"}) {
                 seeing_hook(r, name, "");
                 fs::permissions(r.path() / ".git/hooks" / name, fs::perms::owner_read | fs::perms::owner_write);
             }
             return "target";
         }},
        {"hooks in the superproject, the target taking the submodule away", false,
         [=](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
             return "gone";
         }},
        {"hooks in the superproject, the target bringing the submodule back", false,
         [=](const GitRepo& r, const Commits&) {
             branch_with_submodule_at(r, "gone", "");
             r.git({"switch", "-q", "gone"});
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
             return "main";
         }},
        {"hooks in the superproject, the target holding a link to the hooks and a folder of its name holding a hook "
         "beside the submodule it moves",
         false,
         [=](const GitRepo& r, const Commits& c) {
             branch_with_in_place_of_submodule(r, "linked", "160000 commit " + c[2] + "\tsub\n" + hooks_link_and_folder(r));
             seeing_hook(r, "post-index-change", "");
             seeing_hook(r, "reference-transaction", "");
             return "linked";
         }},
        // A hook in the submodule's repository, which git's read and HEAD's update there run
        // between the moves, leaves the reset to git beside the superproject's too.
        {"hooks in the superproject and in the submodule's repository", true,
         [](const GitRepo& r, const Commits&) {
             test::logging_hook(r, "hooks", "reference-transaction");
             const fs::path hook = r.path() / ".git/modules/sub/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\necho \"the submodule's reference-transaction $*\" >> ../../ran\n");
             fs::permissions(hook, fs::perms::owner_all);
             return "target";
         }},
        {"a target changing .gitmodules", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "renamed"});
             r.git({"config", "-f", ".gitmodules", "submodule.sub.branch", "main"});
             r.git({"commit", "-qam", "renamed"});
             r.git({"switch", "-q", "main"});
             return "renamed";
         }},
        // submodule.active, where a submodule's own `active` is not set, tells by its path whether
        // it is active, its url aside; one it leaves out is git's to reset.
        {"a clone made with --recurse-submodules, submodule.recurse switched on after", false,
         [](const GitRepo& r, const Commits&) {
             reclone_recursing(r);
             return "origin/target";
         }},
        {"submodule.active set to everything", false,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "."});
             return "target";
         }},
        {"submodule.active taking in two submodules by a folder above one and the other's path", false,
         [](const GitRepo& r, const Commits& c) { return both_moved_by_active_pathspecs(r, c, {"deep/", "sub/"}); }},
        {"submodule.active set to everything, the target holding a link to the hooks and a folder of its name holding a hook",
         false,
         [](const GitRepo& r, const Commits& c) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "."});
             branch_with_in_place_of_submodule(r, "linked", "160000 commit " + c[2] + "\tsub\n" + hooks_link_and_folder(r));
             return "linked";
         }},
        {"submodule.active leaving the submodule out, its url set", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", ":!sub"});
             return "target";
         }},
        {"submodule.sub.active false beside submodule.active set to everything", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "submodule.sub.active", "false"});
             r.git({"config", "submodule.active", "."});
             return "target";
         }},
        {"submodule.active set to a wildcard", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"config", "--unset", "submodule.sub.active"});
             r.git({"config", "submodule.active", "s?b"});
             return "target";
         }},
        {"a sparse checkout in the submodule", true,
         [](const GitRepo& r, const Commits&) {
             test::run_command({"git", "sparse-checkout", "set", "--no-cone", "/*"}, r.path() / "sub");
             return "target";
         }},
        {"a merge in the superproject stopped on a conflict", true,
         [](const GitRepo& r, const Commits&) {
             r.git({"switch", "-q", "-c", "side"});
             r.commit_file("base", "side\n", "side");
             r.git({"switch", "-q", "main"});
             r.commit_file("base", "main\n", "main");
             EXPECT_NE(r.git_result({"merge", "-q", "side"}).exit_code, 0);
             return "target";
         }},
    };
    for (const auto& c : cases) try {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-reset-recursing");
        const fs::path ours = dir.path() / "ours", theirs = dir.path() / "git";
        const Commits commits = recursing_superproject(ours);
        GitRepo work(ours / "work");
        const std::string target = c.prepare(work, commits);
        test::copy_tree(ours, theirs);
        for (const char* at : {"work", "work/sub", "work/deep/er/lib"}) {
            if (!c.refreshed || !fs::is_directory(theirs / at)) continue;
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"}, ours / at);
            test::run_command({"git", "-c", "core.hooksPath=/dev/null", "update-index", "-q", "--refresh"}, theirs / at);
        }
        const test::CommandResult git = test::run_command({"git", "reset", "-q", "--hard", target}, theirs / "work");
        const auto hooks = test::tree_shape(ours / "work/.git/hooks", false);
        const auto sub_hooks = test::tree_shape(ours / "work/.git/modules/sub/hooks", false);

        std::optional<std::string> said;
        std::string asked;
        {
            test::MergeWatch watch("reset");
            said = reset_hard((ours / "work").string(), target);
            asked = watch.calls();
        }
        EXPECT_EQ(asked.find("reset --hard") != std::string::npos, c.by_git) << asked;
        // Read before any status below, which may write the indexes again.
        EXPECT_EQ(test::hooks_ran(ours / "work"), test::hooks_ran(theirs / "work"));
        EXPECT_EQ(test::tree_shape(ours / "work/.git/hooks", false), hooks);
        EXPECT_EQ(test::tree_shape(ours / "work/.git/modules/sub/hooks", false), sub_hooks);
        EXPECT_FALSE(fs::exists(ours / "work/planted"));
        EXPECT_FALSE(fs::exists(ours / "work/sub/planted"));
        std::string words = git.exit_code != 0 ? git.err : "";
        for (std::size_t at = words.find(theirs.string()); at != std::string::npos;
             at = words.find(theirs.string(), at + ours.string().size()))
            words.replace(at, theirs.string().size(), ours.string());
        EXPECT_EQ(said.value_or(""), words);
        // Beside recursing_state: each index's extensions, the submodules' with what they hold
        // (git's read of one tree there makes the cache of trees whole), and the ORIG_HEAD each
        // repository holds.
        const auto state = [](const fs::path& work) {
            std::vector<std::string> s = recursing_state(work);
            for (const std::string index : {".git/index", ".git/modules/sub/index", ".git/modules/other/index"}) {
                const bool contents = index != ".git/index";
                s.push_back(index + ": " +
                            (fs::exists(work / index) ? test::index_file_extensions(work / index, contents) : "none"));
            }
            for (const char* at : {".", "sub"})
                if (fs::is_directory(work / at))
                    s.push_back(test::run_command({"git", "rev-parse", "-q", "--verify", "ORIG_HEAD"}, work / at).out);
            return s;
        };
        // git's words of a repository it cannot find name the copy's path.
        std::vector<std::string> git_state = state(theirs / "work");
        for (std::string& s : git_state)
            for (std::size_t at = s.find(theirs.string()); at != std::string::npos;
                 at = s.find(theirs.string(), at + ours.string().size()))
                s.replace(at, theirs.string().size(), ours.string());
        EXPECT_EQ(state(ours / "work"), git_state);
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
    }
}

// State git's reset would wait on for ever as it reads it (a FIFO at the stopped step a sequence's
// cleanup reads or at a ref its file names, at its to-do, at the changes a merge set aside, at a
// sparse checkout's patterns, or a link to one) is refused before anything changes, without waiting on it and without asking
// git. A to-do git never reads (its stopped step's file is no ref) is no such state: the reset is
// made, the FIFO and the sequence left as git's reset leaves them.
TEST(ResetWrites, StateGitWouldWaitOnIsRefusedWithoutWaiting) {
    const struct {
        std::string name;
        std::string fifo;  // in the Git folder
        bool sequence = false;
        bool upstream = false;  // through reset_branch_to_upstream
        bool linked = false;    // a link there to a FIFO outside
        bool no_ref = false;    // the sequence's stopped step no ref to git (an abbreviated id, or a name no ref may have)
        bool named = false;     // the sequence's stopped step naming the FIFO as a ref
        bool worktree = false;  // the sequence in a linked work tree, which is reset; the FIFO in the common folder
        bool packed = false;    // the sequence's stopped step a packed line where its file is gone
        bool through = false;   // the sequence's stopped step a link to a file naming the FIFO as a ref
        int chain = 0;          // branches naming one another in turn from the stopped step to the FIFO
        std::string fifo_at;    // where the FIFO stands in the Git folder, where not by its name
        bool unborn = false;    // HEAD on a branch not yet made
    } cases[] = {
        {"the to-do of a sequence whose stopped step is no ref", "sequencer/todo", true, false, false, true},
        {"the stopped pick of a sequence", "CHERRY_PICK_HEAD", true},
        {"a stopped revert", "REVERT_HEAD"},
        {"the to-do of a sequence stopped on a pick", "sequencer/todo", true},
        {"the changes a merge set aside, reset to the upstream", "MERGE_AUTOSTASH", false, true},
        {"a link to a FIFO outside at the stopped pick", "CHERRY_PICK_HEAD", false, false, true},
        {"a link to a FIFO outside at the to-do of a sequence stopped on a pick", "sequencer/todo", true, false, true},
        {"the patterns of a sparse checkout", "info/sparse-checkout"},
        {"ORIG_HEAD, which the reset reads before writing the old HEAD there", "ORIG_HEAD"},
        {"a link to a FIFO outside at ORIG_HEAD", "ORIG_HEAD", false, false, true},
        {"ORIG_HEAD where HEAD names no commit", "ORIG_HEAD", false, false, false, false, false, false, false, false, 0, "",
         true},
        // git looks ORIG_HEAD up as a short name, reading the refs of that name under refs/ too.
        {"a branch by ORIG_HEAD's name", "refs/heads/ORIG_HEAD"},
        {"a tag by ORIG_HEAD's name where HEAD names no commit", "refs/tags/ORIG_HEAD", false, false, false, false, false,
         false, false, false, 0, "", true},
        {"a remote's HEAD by ORIG_HEAD's name", "refs/remotes/ORIG_HEAD/HEAD"},
        {"ORIG_HEAD of a linked work tree", "worktrees/wt/ORIG_HEAD", false, false, false, false, false, true},
        {"a branch the stopped pick of a sequence names", "refs/heads/fifo", true, false, false, false, true},
        {"a ref of one level the stopped pick of a sequence names", "FIFO_HEAD", true, false, false, false, true},
        {"a ref of one level in small letters the stopped pick of a linked work tree's sequence names", "fifo", true,
         false, false, false, true, true},
        {"a branch the stopped pick of a linked work tree's sequence names", "refs/heads/fifo", true, false, false, false,
         true, true},
        // git opens no file for a name no ref may have: the reset goes on as git's.
        {"a lock's name the stopped pick of a sequence names", "refs/heads/fifo.lock", true, false, false, true, true},
        {"the to-do of a sequence whose stopped pick is a packed line where its file is gone", "sequencer/todo", true,
         false, false, false, false, false, true},
        {"a branch a file names that the stopped pick of a sequence is a link to", "refs/heads/fifo", true, false, false,
         false, false, false, false, true},
        // git reads five names at most, the stopped step's file the first.
        {"a branch four refs down the chain the stopped pick of a sequence names", "refs/heads/fifo", true, false, false,
         false, false, false, false, false, 3},
        {"a branch five refs down the chain the stopped pick of a sequence names, which git never opens",
         "refs/heads/fifo", true, false, false, true, false, false, false, false, 4},
        {"the main work tree's bisect ref the stopped pick of a linked work tree's sequence names by its name",
         "main-worktree/refs/bisect/fifo", true, false, false, false, true, true, false, false, 0, "refs/bisect/fifo"},
        // git's reset reads every ref directly under refs/, the refs of HEAD's name and the branch
        // HEAD names, but no name starting with a dot or ending in ".lock", no name no ref may
        // have and no other branch.
        {"a ref of one level directly under refs/", "refs/x"},
        {"a link to a FIFO outside directly under refs/", "refs/x", false, false, true},
        {"a ref directly under refs/ beside the linked work tree reset", "refs/x", false, false, false, false, false, true},
        {"a tag by HEAD's name", "refs/tags/HEAD"},
        {"a remote's HEAD by HEAD's name", "refs/remotes/HEAD/HEAD"},
        {"the branch HEAD names", "refs/heads/main"},
        // The target is looked up as a short name too: the refs of its name are read.
        {"a tag by the target's name", "refs/tags/origin/main"},
        {"a branch by the target's name, reset to the upstream", "refs/heads/origin/main", false, true},
        {"a ref by the target's name under refs/", "refs/origin/main"},
        {"a lock's name directly under refs/", "refs/x.lock", true, false, false, true},
        {"a name starting with a dot directly under refs/", "refs/.x", true, false, false, true},
        {"a name no ref may have directly under refs/", "refs/x~", true, false, false, true},
        {"a branch no look-up names", "refs/heads/x", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-reset-fifo");
        GitRepo r(dir.path() / "work");
        const std::string base = r.commit_file("f", "base\n", "base");
        r.commit_file("f", "upstream\n", "upstream");
        r.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
        r.git({"reset", "-q", "--hard", base});
        if (c.worktree) r.git({"worktree", "add", "-q", "--detach", "../wt"});
        if (c.unborn) r.git({"symbolic-ref", "HEAD", "refs/heads/fresh"});
        const fs::path at = c.worktree ? dir.path() / "wt" : r.path();
        const fs::path state_dir = r.path() / (c.worktree ? ".git/worktrees/wt" : ".git");
        const fs::path git_dir = r.path() / ".git";
        if (c.fifo == "info/sparse-checkout") r.git({"sparse-checkout", "set", "--cone", "in"});
        if (c.sequence) {
            fs::create_directories(state_dir / "sequencer");
            test::write_file(state_dir / "sequencer/todo", "pick " + base + " base\n");
            test::write_file(state_dir / "CHERRY_PICK_HEAD", (c.no_ref ? base.substr(0, 7) : base) + "\n");
            if (c.named) test::write_file(state_dir / "CHERRY_PICK_HEAD", "ref: " + c.fifo + "\n");
            if (c.chain > 0) {
                test::write_file(state_dir / "CHERRY_PICK_HEAD", "ref: refs/heads/c1\n");
                for (int i = 1; i <= c.chain; ++i)
                    test::write_file(git_dir / ("refs/heads/c" + std::to_string(i)),
                                     "ref: " + (i == c.chain ? c.fifo : "refs/heads/c" + std::to_string(i + 1)) + "\n");
            }
            if (c.through) {
                fs::remove(state_dir / "CHERRY_PICK_HEAD");
                test::write_file(state_dir / "lid", "ref: " + c.fifo + "\n");
                fs::create_symlink("lid", state_dir / "CHERRY_PICK_HEAD");
            }
            if (c.packed) {
                fs::remove(state_dir / "CHERRY_PICK_HEAD");
                test::write_file(git_dir / "packed-refs", "# pack-refs with: peeled fully-peeled sorted \n" + base +
                                                              " CHERRY_PICK_HEAD\n");
            }
        }
        const fs::path fifo = git_dir / (c.fifo_at.empty() ? c.fifo : c.fifo_at);
        fs::remove(fifo);
        fs::create_directories(fifo.parent_path());
        if (c.linked) {
            ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
            fs::create_symlink(dir.path() / "fifo", fifo);
        } else {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        }
        const auto work = test::tree_shape(r.path(), false);
        if (c.no_ref) {
            test::copy_tree(r.path(), dir.path() / "git");
            const test::CommandResult git =
                test::run_command({"git", "reset", "-q", "--hard", "origin/main"}, dir.path() / "git");
            ASSERT_EQ(git.exit_code, 0) << git.err;
            test::MergeWatch watch("reset");
            EXPECT_EQ(reset_hard(r.path().string(), "origin/main").value_or(""), "");
            EXPECT_EQ(watch.calls(), "");
            for (const fs::path& at : {fs::path(), fs::path(".git/sequencer")})
                EXPECT_EQ(test::tree_shape(r.path() / at), test::tree_shape(dir.path() / "git" / at));
            EXPECT_EQ(test::read_file(git_dir / "CHERRY_PICK_HEAD"), test::read_file(dir.path() / "git/.git/CHERRY_PICK_HEAD"));
            EXPECT_EQ(rev(r, "HEAD"), rev(r, "origin/main"));
            continue;
        }

        test::MergeWatch watch("reset");
        const std::string said = "error: " + fifo.string() + " is not a regular file; nothing was reset\n";
        if (c.fifo == "refs/heads/main") {
            // The branch HEAD names is judged as the repository is opened, before any reset.
            EXPECT_NE(app_error_of([&] { reset_hard(at.string(), "origin/main"); })
                          .text()
                          .find("refs/heads/main is not a regular file but a named pipe: " + fifo.string()),
                      std::string::npos);
        } else if (c.upstream)
            EXPECT_EQ(app_error_of([&] { reset_branch_to_upstream(r.path().string(), "main"); }).text(),
                      "reset --hard origin/main failed: " + said);
        else
            EXPECT_EQ(reset_hard(at.string(), "origin/main").value_or("reset"), said);
        EXPECT_EQ(watch.calls(), "");
        EXPECT_EQ(test::tree_shape(r.path(), false), work);
    }
}

}  // namespace
}  // namespace qm::git
