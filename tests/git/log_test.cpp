#include "git/log.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <thread>
#include <functional>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git/commit_paths.hpp"
#include "git/libgit2.hpp"
#include "git/plain_log.hpp"
#include "git/tree_lookup.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::log_records;
using test::oids;
using test::ScopedVar;
using test::split;
using test::TempDir;
using test::trimmed;

// Commits everything staged (and the given files) at a fixed time, so that the walk order does not
// depend on how fast the test runs.
std::string commit_at(const GitRepo& repo, std::int64_t when, const std::string& message,
                      const std::map<std::string, std::string>& files = {}, const std::string& author = {}) {
    ScopedVar committer("GIT_COMMITTER_DATE", fmt::format("@{} +0000", when));
    ScopedVar authored("GIT_AUTHOR_DATE", fmt::format("@{} +0000", when));
    for (const auto& [rel, content] : files) {
        repo.write(rel, content);
        repo.git({"add", "--", rel});
    }
    std::vector<std::string> args{"commit", "-q", "--allow-empty", "-m", message};
    if (!author.empty()) args.push_back("--author=" + author);
    repo.git(args);
    return trimmed(repo.git({"rev-parse", "HEAD"}));
}

std::string merge_at(const GitRepo& repo, std::int64_t when, const std::string& branch) {
    ScopedVar committer("GIT_COMMITTER_DATE", fmt::format("@{} +0000", when));
    ScopedVar authored("GIT_AUTHOR_DATE", fmt::format("@{} +0000", when));
    repo.git({"merge", "-q", "--no-ff", "-m", "Merge branch '" + branch + "'", branch});
    return trimmed(repo.git({"rev-parse", "HEAD"}));
}

// The commits `git log` lists with these extra arguments, as CommitInfo, in its order.
std::vector<CommitInfo> git_log(const GitRepo& repo, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"log", "--format=%H%x1f%s%x1f%an%x1f%ae%x1f%ct%x1f%P%x1e"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<CommitInfo> commits;
    for (const auto& f : log_records(repo.git(args), 6))
        commits.push_back({f[0], f[0].substr(0, 8), f[1], f[2], f[3], std::stoll(f[4]), split(f[5], ' ')});
    return commits;
}

std::vector<std::string> git_oids(const GitRepo& repo, std::vector<std::string> extra) {
    std::vector<std::string> args{"log", "--format=%H"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> ids;
    for (const auto& line : split(repo.git(args), '\n')) {
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

// A history with two side branches whose commit times interleave with the main line's, a merge,
// a rename, a second author, a multi-line message and a non-ASCII summary.
class History : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("qm-log");
        repo_ = new GitRepo(dir_->path() / "history");
        const GitRepo& r = *repo_;
        commit_at(r, 1000, "Initial import", {{"README.md", "hello\n"}, {"src/app.c", "int main;\n"}});
        commit_at(r, 1010, "Fix crash in parser\n\nThe PARSER failed on empty input.", {{"src/app.c", "int main = 0;\n"}},
                  "Jane Smith <jane@corp.example>");
        r.git({"switch", "-q", "-c", "side"});
        commit_at(r, 1050, "Write the guide", {{"docs/Guide.md", "guide\n"}}, "Bob <bob@smith.example>");
        commit_at(r, 1020, "Refine guide", {{"docs/Guide.md", "better guide\n"}}, "Bob <bob@smith.example>");
        r.git({"switch", "-q", "main"});
        commit_at(r, 1030, "Update readme: Café ÉTÉ", {{"README.md", "hello again\n"}});
        commit_at(r, 1040, "Tidy\nwrapped subject\n\nbody", {{"README.md", "hello, tidy\n"}});
        merge_at(r, 1060, "side");
        r.git({"mv", "src/app.c", "src/main.c"});
        commit_at(r, 1070, "Rename app to main");
        commit_at(r, 1080, "Add licence", {{"LICENSE", "free\n"}});
    }
    static void TearDownTestSuite() {
        delete repo_;
        delete dir_;
    }
    static std::string path() { return repo_->path().string(); }

    static inline TempDir* dir_ = nullptr;
    static inline GitRepo* repo_ = nullptr;
};

TEST_F(History, LogMatchesGitLogAndStopsAtTheLimit) {
    std::vector<CommitInfo> all = git_log(*repo_);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(repo_commit_log(path(), 100), all);
    // The merge lists both parents in order; the wrapped subject is one line.
    auto merge = std::find_if(all.begin(), all.end(), [](const CommitInfo& c) { return c.parents.size() == 2; });
    ASSERT_NE(merge, all.end());
    EXPECT_EQ(merge->summary, "Merge branch 'side'");
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const CommitInfo& c) { return c.summary == "Tidy wrapped subject"; }));

    for (std::uint32_t limit : {0u, 1u, 3u, 9u, 10u}) {
        std::vector<CommitInfo> want(all.begin(), all.begin() + std::min<size_t>(limit, all.size()));
        EXPECT_EQ(repo_commit_log(path(), limit), want) << limit;
    }
}

TEST_F(History, SearchMatchesGitInEveryMode) {
    const std::string some_oid = git_oids(*repo_, {"--skip=4", "-1"}).at(0);
    std::string oid_prefix = some_oid.substr(0, 4);
    std::transform(oid_prefix.begin(), oid_prefix.end(), oid_prefix.begin(), ::toupper);

    const std::vector<std::string> order = git_oids(*repo_, {});
    // git's own answers for each kind of test, as sets of ids.
    auto message = [&](const std::string& q) { return git_oids(*repo_, {"-i", "-F", "--grep=" + q}); };
    auto author = [&](const std::string& q) { return git_oids(*repo_, {"-i", "-F", "--author=" + q}); };
    auto oid = [&](const std::string& q) {
        std::string lower = q;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        std::vector<std::string> ids;
        for (const auto& id : order) {
            if (id.starts_with(lower)) ids.push_back(id);
        }
        return ids;
    };
    // Paths changed against the first parent (the empty tree for the root), without renames.
    auto file = [&](const std::string& q) {
        std::string lower = q;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        std::vector<std::string> ids;
        std::string text = repo_->git({"log", "--format=%x1e%H", "--name-only", "--no-renames", "--diff-merges=first-parent"});
        for (const auto& record : split(text, '\x1e')) {
            auto lines = split(record, '\n');
            if (lines.empty() || lines[0].empty()) continue;
            for (size_t i = 1; i < lines.size(); ++i) {
                std::string p = lines[i];
                std::transform(p.begin(), p.end(), p.begin(), ::tolower);
                if (!p.empty() && p.find(lower) != std::string::npos) {
                    ids.push_back(lines[0]);
                    break;
                }
            }
        }
        return ids;
    };
    auto in_order = [&](std::vector<std::vector<std::string>> sets) {
        std::set<std::string> any;
        for (const auto& s : sets) any.insert(s.begin(), s.end());
        std::vector<std::string> ids;
        for (const auto& id : order) {
            if (any.contains(id)) ids.push_back(id);
        }
        return ids;
    };

    const std::map<std::string, CommitInfo> infos = [&] {
        std::map<std::string, CommitInfo> m;
        for (const auto& c : git_log(*repo_)) m[c.oid] = c;
        return m;
    }();

    const std::vector<std::string> queries = {"fix",    "PARSER", "smith",   "guide",    "GUIDE",      "app",
                                              "readme", "main",   "example", oid_prefix, "zzz-nothing"};
    for (const std::string& q : queries) {
        const std::map<std::string, std::vector<std::string>> want = {
            {"message", in_order({message(q)})},
            {"author", in_order({author(q)})},
            {"file", in_order({file(q)})},
            {"oid", in_order({oid(q)})},
            {"all", in_order({message(q), author(q), oid(q), file(q)})},
        };
        for (const auto& [mode, ids] : want) {
            LogSearchResult r = search_commit_log(path(), q, mode, 0);
            EXPECT_EQ(oids(r.commits), ids) << mode << " " << q;
            EXPECT_EQ(r.matched, ids.size()) << mode << " " << q;
            EXPECT_EQ(r.scanned, 9u) << mode << " " << q;
            EXPECT_FALSE(r.truncated) << mode << " " << q;
            EXPECT_EQ(r.query, q);
            EXPECT_EQ(r.limit, 500u);
            for (const auto& c : r.commits) EXPECT_EQ(c, infos.at(c.oid));
        }
    }
}

TEST_F(History, SearchModeTextsQueriesAndLetterCase) {
    const struct {
        std::string mode;
        LogSearchMode want;
    } modes[] = {
        {"msg", LogSearchMode::message},  {"Message", LogSearchMode::message}, {"AUTHOR", LogSearchMode::author},
        {"file", LogSearchMode::file},    {"Path", LogSearchMode::file},       {"PICKAXE", LogSearchMode::file},
        {"oid", LogSearchMode::oid},      {"SHA", LogSearchMode::oid},         {"hash", LogSearchMode::oid},
        {"grep", LogSearchMode::all},     {"", LogSearchMode::all},            {" author", LogSearchMode::all},
        {"author ", LogSearchMode::all},
    };
    for (const auto& m : modes) {
        EXPECT_EQ(log_search_mode(m.mode), m.want) << m.mode;
        EXPECT_EQ(search_commit_log(path(), "x", m.mode, 1).mode, m.want) << m.mode;
    }

    // Queries are trimmed of Unicode white space and kept in their own letter case.
    LogSearchResult padded = search_commit_log(path(), "\u3000 Fix\u00a0\n", "message", 0);
    EXPECT_EQ(padded.query, "Fix");
    EXPECT_EQ(padded.matched, 1u);

    // Only A to Z ignore case: "É" and "é" stay different letters.
    const struct {
        std::string query;
        std::uint32_t matched;
    } letters[] = {{"café été", 0}, {"CAFé ÉTÉ", 1}, {"café ÉtÉ", 1}, {"CAFÉ", 0}};
    for (const auto& l : letters) EXPECT_EQ(search_commit_log(path(), l.query, "message", 0).matched, l.matched) << l.query;

    // The summary is the squashed first paragraph, so a query may cross its line break.
    EXPECT_EQ(search_commit_log(path(), "tidy wrapped", "message", 0).matched, 1u);
    // The e-mail is searched when the name does not match.
    LogSearchResult by_mail = search_commit_log(path(), "smith.example", "author", 0);
    EXPECT_EQ(by_mail.matched, 2u);
    for (const auto& c : by_mail.commits) EXPECT_EQ(c.author_name, "Bob");
}

TEST_F(History, SearchStopsAtTheLimitAndSaysSo) {
    // "e" is in nearly every message; "guide" in exactly two.
    LogSearchResult two = search_commit_log(path(), "e", "message", 2);
    EXPECT_EQ(two.matched, 2u);
    EXPECT_TRUE(two.truncated);
    EXPECT_EQ(oids(two.commits), std::vector<std::string>(oids(git_log(*repo_, {"-i", "-F", "--grep=e", "-2"}))));
    EXPECT_EQ(two.scanned, 2u);

    const std::vector<std::string> guide = git_oids(*repo_, {"-i", "-F", "--grep=guide"});
    ASSERT_EQ(guide.size(), 2u);
    LogSearchResult exact = search_commit_log(path(), "guide", "message", 2);
    EXPECT_EQ(oids(exact.commits), guide);
    EXPECT_TRUE(exact.truncated);  // the limit was reached, whether or not more would follow
    LogSearchResult roomy = search_commit_log(path(), "guide", "message", 3);
    EXPECT_EQ(oids(roomy.commits), guide);
    EXPECT_FALSE(roomy.truncated);
    EXPECT_EQ(roomy.scanned, 9u);
}

TEST_F(History, ABlankQueryAnswersWithoutOpeningAnything) {
    const std::string nowhere = (dir_->path() / "not-a-repo").string();
    LogSearchResult r = search_commit_log(nowhere, " \t\u2003\n", "SHA", 7);
    EXPECT_EQ(r, (LogSearchResult{.mode = LogSearchMode::oid, .query = "", .limit = 7}));
    EXPECT_EQ(records::to_json(search_commit_log(nowhere, "", "", 0)),
              R"({"mode":"all","query":"","limit":500,"scanned":0,"matched":0,"truncated":false,"commits":[]})");
    EXPECT_THROW(search_commit_log(nowhere, "x", "", 0), AppError);
}

TEST(HistoryEdges, UnbornBranchHasNoHistory) {
    TempDir dir("qm-log-unborn");
    GitRepo repo(dir.path() / "fresh");
    repo.write("a.txt", "a\n");
    repo.git({"add", "a.txt"});
    EXPECT_TRUE(repo_commit_log(repo.path().string(), 10).empty());
    EXPECT_EQ(search_commit_log(repo.path().string(), "a", "all", 0),
              (LogSearchResult{.mode = LogSearchMode::all, .query = "a", .limit = 500}));
    EXPECT_TRUE(file_history_walk(repo.path().string(), "a.txt", 0).empty());
}

// The content stays, only the kind of entry changes: still a change of the file.
TEST(HistoryEdges, AModeChangeAloneIsAChange) {
    TempDir dir("qm-log-mode");
    GitRepo repo(dir.path() / "modes");
    const std::string first = repo.commit_file("run.sh", "echo hi\n", "add");
    repo.git({"update-index", "--chmod=+x", "run.sh"});
    repo.git({"commit", "-q", "-m", "make it executable"});
    const std::string second = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    std::vector<std::string> ids;
    for (const auto& e : file_history_walk(repo.path().string(), "run.sh", 0)) ids.push_back(e.commit.oid);
    EXPECT_EQ(ids, (std::vector<std::string>{second, first}));
}

// No copies are looked for (only a commit's deleted files can be where an added one came from): the
// copy is an added file, and the file copied from was changed in place, whichever name sorts
// first.
TEST(HistoryEdges, ACopyIsAnAddedFileAndItsSourceIsModified) {
    TempDir dir("qm-log-copy-source");
    GitRepo repo(dir.path() / "copies");
    std::string text;
    for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string first = repo.commit_file("m.txt", text, "add m");
    repo.write("a.txt", text);
    repo.git({"add", "a.txt"});
    const std::string second = repo.commit_file("m.txt", text + "more\n", "copy m to a, then change m");

    std::vector<FileHistoryEntry> source = file_history_walk(repo.path().string(), "m.txt", 0);
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[0].commit.oid, second);
    EXPECT_EQ(source[0].change_kind, ChangeKind::modified);
    EXPECT_EQ(source[0].old_path, std::nullopt);
    EXPECT_EQ(source[1].commit.oid, first);

    std::vector<FileHistoryEntry> copy = file_history_walk(repo.path().string(), "a.txt", 0);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].change_kind, ChangeKind::added);
    EXPECT_EQ(copy[0].old_path, std::nullopt);
}

TEST(HistoryEdges, NotARepositoryIsRepoNotFound) {
    TempDir dir("qm-log-missing");
    GitRepo repo(dir.path() / "repo");
    repo.commit_file("sub/a.txt", "a\n", "first");
    const std::string sub = (repo.path() / "sub").string();
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { repo_commit_log(sub, 1); },
             [&] { search_commit_log(sub, "a", "all", 1); },
             [&] { file_history_walk(sub, "a.txt", 1); },
         }) {
        try {
            call();
            ADD_FAILURE() << "a subfolder was opened";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
            EXPECT_EQ(e.text(), "repo not found at " + sub);
        }
    }
}

// Five commits, each changing f.txt, of which the third goes missing: a walk breaks below commit
// 4. Gives the lost commit's id.
std::string break_history(const GitRepo& repo) {
    for (int i = 1; i <= 5; ++i) commit_at(repo, 2000 + i, fmt::format("commit {}", i), {{"f.txt", fmt::format("{}\n", i)}});
    const std::string lost = trimmed(repo.git({"rev-parse", "HEAD~2"}));
    fs::remove(repo.path() / ".git/objects" / lost.substr(0, 2) / lost.substr(2));
    return lost;
}

TEST(HistoryEdges, ABrokenHistoryFailsTheLogButNotTheSearch) {
    TempDir dir("qm-log-broken");
    GitRepo repo(dir.path() / "broken");
    const std::string lost = break_history(repo);
    const std::string head = trimmed(repo.git({"rev-parse", "HEAD"}));

    EXPECT_EQ(oids(repo_commit_log(repo.path().string(), 1)), std::vector<std::string>{head});
    try {
        repo_commit_log(repo.path().string(), 5);
        ADD_FAILURE() << "the broken walk went unnoticed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Git);
        EXPECT_NE(e.text().find(lost), std::string::npos) << e.text();
    }
    // The search passes over the damage and reports what it could read.
    LogSearchResult r = search_commit_log(repo.path().string(), "commit", "message", 0);
    EXPECT_FALSE(r.truncated);
    EXPECT_GE(r.scanned, 1u);
    EXPECT_EQ(r.matched, r.commits.size());
    EXPECT_EQ(r.commits.at(0).oid, head);
}

// What a search keeps of each commit's changed paths follows a rewritten history: the new commits
// are compared and found, the ones no branch reaches any more leave the kept list after a search of
// every branch, and a commit whose trees cannot all be read is not kept.
TEST(HistoryEdges, KeptPathsFollowARewrittenHistory) {
    TempDir dir("qm-log-kept");
    GitRepo repo(dir.path() / "kept");
    commit_at(repo, 1000, "one", {{"src/start.c", "a\n"}});
    commit_at(repo, 1100, "two", {{"docs/guide.md", "b\n"}});
    repo.git({"checkout", "-q", "-b", "topic"});
    const std::string old_tip = commit_at(repo, 1200, "three", {{"topic/feature.c", "c\n"}});
    repo.git({"checkout", "-q", "main"});
    const std::string path = repo.path().string();
    LogSearchControl every;
    every.all_branches = true;
    auto found = [&](const std::string& query) { return oids(search_commit_log(path, query, "all", 0, every).commits); };
    auto kept = [&] {
        Repository r = open_repo(path);
        return CommitPaths::load_file(*commit_paths_file(r.get()));
    };
    auto is_kept = [&](const std::string& id) {
        git_oid oid;
        git_oid_fromstr(&oid, id.c_str());
        return kept().find(oid).has_value();
    };

    EXPECT_EQ(found("feature"), std::vector<std::string>{old_tip});
    ASSERT_TRUE(is_kept(old_tip));
    // From HEAD alone the topic's commit is not reached: it stays kept all the same.
    EXPECT_TRUE(oids(search_commit_log(path, "feature", "all", 0).commits).empty());
    EXPECT_TRUE(is_kept(old_tip));

    repo.git({"checkout", "-q", "topic"});
    repo.git({"rm", "-q", "topic/feature.c"});
    repo.write("topic/renamed.c", "c\n");
    repo.git({"add", "topic/renamed.c"});
    ScopedVar committer("GIT_COMMITTER_DATE", "@1300 +0000");
    repo.git({"commit", "-q", "--amend", "--no-edit"});
    const std::string new_tip = trimmed(repo.git({"rev-parse", "HEAD"}));
    EXPECT_TRUE(found("feature").empty());
    EXPECT_EQ(found("renamed"), std::vector<std::string>{new_tip});
    EXPECT_FALSE(is_kept(old_tip));
    EXPECT_TRUE(is_kept(new_tip));
    EXPECT_EQ(kept().size(), 3u);

    // A commit whose folder tree is gone: compared as far as it can be, never kept.
    const std::string broken = commit_at(repo, 1400, "four", {{"deep/inner/file.c", "d\n"}});
    const std::string inner = trimmed(repo.git({"rev-parse", broken + ":deep/inner"}));
    fs::remove(repo.path() / ".git/objects" / inner.substr(0, 2) / inner.substr(2));
    (void)found("no such text");
    EXPECT_FALSE(is_kept(broken));
    EXPECT_TRUE(is_kept(new_tip));
}

// The kept paths read back as they were added, the paths several commits share stored once, and
// what find() answered for a commit stays as it was while others are added (a search's threads
// read it as the search keeps what they found).
TEST(HistoryEdges, KeptPathsReadBackAsAdded) {
    TempDir dir("qm-log-kept-file");
    const fs::path file = dir.path() / "cache" / "kept.bin";
    auto id = [](int n) {
        git_oid oid{};
        oid.id[0] = static_cast<unsigned char>(n);
        oid.id[19] = static_cast<unsigned char>(n >> 8);
        return oid;
    };
    auto paths_of = [](const CommitPaths& kept, const git_oid& commit) {
        std::vector<std::string> out;
        const std::span<const std::uint32_t> places = kept.find(commit).value();
        for (const std::uint32_t p : places) out.push_back(kept.paths()[p]);
        return out;
    };
    const std::vector<std::string> first{"src/a.c", "docs/read me.md"};
    {
        CommitPaths kept = CommitPaths::load_file(file);
        kept.add(id(1), std::string("src/a.c\0docs/read me.md\0", 24));
        kept.add(id(2), std::string_view());
        kept.save();
    }
    CommitPaths kept = CommitPaths::load_file(file);
    ASSERT_EQ(kept.size(), 2u);
    const std::span<const std::uint32_t> before = *kept.find(id(1));
    EXPECT_TRUE(kept.find(id(2))->empty());
    for (int n = 3; n < 3000; ++n) kept.add(id(n), std::string("src/a.c\0lib/", 12) + std::to_string(n % 7) + std::string(".c\0", 3));
    EXPECT_EQ(paths_of(kept, id(1)), first);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(kept.paths()[before[0]], "src/a.c");
    kept.save();

    const CommitPaths again = CommitPaths::load_file(file);
    EXPECT_EQ(again.size(), 2999u);
    EXPECT_EQ(again.paths().size(), 2u + 7u);
    EXPECT_EQ(paths_of(again, id(1)), first);
    EXPECT_EQ(paths_of(again, id(2999)), (std::vector<std::string>{"src/a.c", "lib/3.c"}));
    EXPECT_FALSE(again.find(id(3000)).has_value());
}

// What one thread adds is kept by the next save while another thread reads what the file held:
// the search keeps its threads' findings while they go on looking up kept commits.
TEST(HistoryEdges, KeptPathsAddOnOneThreadWhileAnotherFinds) {
    TempDir dir("qm-log-kept-threads");
    const fs::path file = dir.path() / "kept.bin";
    auto id = [](int n) {
        git_oid oid{};
        oid.id[0] = static_cast<unsigned char>(n);
        oid.id[19] = static_cast<unsigned char>(n >> 8);
        return oid;
    };
    {
        CommitPaths kept = CommitPaths::load_file(file);
        for (int n = 0; n < 100; ++n) kept.add(id(n), "old/" + std::to_string(n) + std::string(1, '\0'));
        kept.save();
    }
    CommitPaths kept = CommitPaths::load_file(file);
    std::thread adder([&] {
        for (int n = 50; n < 5000; ++n) kept.add(id(n), "new/" + std::to_string(n % 300) + std::string(1, '\0'));
    });
    int found = 0;
    for (int round = 0; round < 50; ++round) {
        for (int n = 0; n < 200; ++n) {
            if (const auto places = kept.find(id(n))) {
                ASSERT_EQ(places->size(), 1u);
                ASSERT_EQ(kept.paths()[(*places)[0]], "old/" + std::to_string(n));
                ++found;
            }
        }
    }
    adder.join();
    EXPECT_EQ(found, 50 * 100);  // only what the file held; a commit it held is not added again
    kept.save();
    const CommitPaths again = CommitPaths::load_file(file);
    EXPECT_EQ(again.size(), 5000u);
    EXPECT_EQ(again.paths()[(*again.find(id(7)))[0]], "old/7");
    EXPECT_EQ(again.paths()[(*again.find(id(4999)))[0]], "new/" + std::to_string(4999 % 300));
}

// Comparing stored trees reports what git's own comparison of the two trees reports, wherever in a
// long folder the entries differ: at its start or end, across the blocks it is compared in, an
// entry added, dropped, changed in mode, or several far apart.
TEST(HistoryEdges, StoredTreeComparisonMatchesGitAnywhereInALongFolder) {
    TempDir dir("qm-log-trees");
    GitRepo repo(dir.path() / "trees");
    auto blob = [&](const std::string& text) {
        return trimmed(test::run_command({"git", "hash-object", "-w", "--stdin"}, repo.path(), text).out);
    };
    std::vector<std::string> blobs;
    for (int i = 0; i < 8; ++i) blobs.push_back(blob("content " + std::to_string(i) + "\n"));
    // Names of many lengths, so entry ends fall everywhere in the blocks.
    struct Entry {
        std::string mode, name;
        int blob;
    };
    std::vector<Entry> base;
    for (int i = 0; i < 300; ++i) {
        base.push_back({"100644", "f" + std::to_string(1000 + i) + std::string(static_cast<std::size_t>(i % 23), 'x'), i % 3});
    }
    const std::string sub = [&] {
        const std::string listing = "100644 blob " + blobs[0] + "\tinner.txt\n";
        return trimmed(test::run_command({"git", "mktree"}, repo.path(), listing).out);
    }();
    auto make_tree = [&](std::vector<Entry> entries, bool with_sub) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        std::string listing;
        for (const Entry& e : entries) listing += e.mode + " blob " + blobs[static_cast<std::size_t>(e.blob)] + "\t" + e.name + "\n";
        if (with_sub) listing += "040000 tree " + sub + "\tsub\n";
        return trimmed(test::run_command({"git", "mktree"}, repo.path(), listing).out);
    };
    const std::string old_tree = make_tree(base, true);
    const std::vector<std::pair<std::string, std::function<void(std::vector<Entry>&)>>> cases{
        {"first entry", [](auto& e) { e[0].blob = 5; }},
        {"second entry", [](auto& e) { e[1].blob = 5; }},
        {"entries 31 and 32", [](auto& e) { e[31].blob = 5, e[32].blob = 6; }},
        {"entry 63", [](auto& e) { e[63].blob = 7; }},
        {"middle entry", [](auto& e) { e[150].blob = 5; }},
        {"last file", [](auto& e) { e[299].blob = 5; }},
        {"mode only", [](auto& e) { e[77].mode = "100755"; }},
        {"dropped", [](auto& e) { e.erase(e.begin() + 120); }},
        {"added", [](auto& e) { e.push_back({"100644", "f1120a", 4}); }},
        {"far apart", [](auto& e) { e[3].blob = 5, e[200].blob = 6, e[298].blob = 7; }},
        {"none", [](auto&) {}},
    };
    Repository r = open_repo(repo.path().string());
    for (const auto& [name, change] : cases) {
        for (const bool sub_too : {true, false}) {
            std::vector<Entry> entries = base;
            change(entries);
            const std::string new_tree = make_tree(entries, sub_too);
            std::vector<std::string> want;
            for (const std::string& line : split(trimmed(repo.git({"diff-tree", "-r", "--name-only", old_tree, new_tree})), '\n')) {
                if (!line.empty()) want.push_back(line);
            }
            git_oid a, b;
            ASSERT_EQ(git_oid_fromstr(&a, old_tree.c_str()), 0);
            ASSERT_EQ(git_oid_fromstr(&b, new_tree.c_str()), 0);
            StoredObjects objects(r.get());
            std::vector<std::string> got;
            bool every_tree_read = false;
            compare_stored_trees(
                objects, &a, &b,
                [&](std::string_view path, const TreeSide&, const TreeSide&) {
                    got.emplace_back(path);
                    return true;
                },
                &every_tree_read);
            EXPECT_TRUE(every_tree_read) << name;
            EXPECT_EQ(got, want) << name << (sub_too ? "" : ", folder dropped");
        }
    }
}

// The log of a plain repository is read from its files without the library: commits whose text
// the two readers could take apart differently (blank lines and white space around the subject, a
// signature header, a second author line, a name that is no UTF-8, an e-mail address with "<"
// in the name), some loose and some packed, a branch only in the packed references and a
// detached HEAD, each read as the library reads them (an empty alternates file sends the read
// through it).
TEST(HistoryEdges, ReadFromTheFilesAsThroughTheLibrary) {
    TempDir dir("qm-log-plain");
    GitRepo repo(dir.path() / "plain");
    commit_at(repo, 3000, "root", {{"a.txt", "a\n"}});
    repo.git({"gc", "-q"});
    const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
    std::string parent = trimmed(repo.git({"rev-parse", "HEAD"}));
    const std::vector<std::string> odd{
        "author A <a@x> 3001 +0000\ncommitter C <c@x> 3001 +0000\n\n\n\n  leading spaces\tand tab\n\nbody\n",
        "author A <a@x> 3002 +0000\ncommitter C <c@x> 3002 +0000\ngpgsig -----BEGIN-----\n line\n -----END-----\n\n"
        "wrapped\r\nsubject  line\n\nbody",
        "author First <f@x> 3003 +0000\nauthor Second <s@x> 3003 +0000\ncommitter C <c@x> 3003 -0700\n\nno newline",
        "author \xff\xfe Name <bad@x> 3004 +0000\ncommitter C <c@x> 3004 +0000\nencoding ISO-8859-1\n\ncaf\xe9\n",
        "author  'Odd <Name>.'  <:odd@x;>  3005 +0000\ncommitter  C  <c@x> 3005 +0000\n\n",
        "author A <a@x> 3006 +0000\ncommitter C <c@x> 3006 +0000\n\n   \n\t\n",
    };
    for (const std::string& rest : odd) {
        const fs::path file = dir.path() / "commit.txt";
        test::write_file(file, "tree " + tree + "\nparent " + parent + "\n" + rest);
        parent = trimmed(repo.git({"hash-object", "-t", "commit", "-w", "--literally", file.string()}));
    }
    repo.git({"update-ref", "refs/heads/main", parent});
    repo.git({"pack-refs", "--all"});
    commit_at(repo, 3010, "loose on top", {{"a.txt", "b\n"}});
    commit_at(repo, 3020, "and another", {{"a.txt", "c\n"}});

    const std::string path = repo.path().string();
    const fs::path alternates = repo.path() / ".git/objects/info/alternates";
    auto both = [&](std::uint32_t limit) {
        EXPECT_TRUE(plain_commit_log(path, limit)) << "read through the library";
        const std::vector<CommitInfo> plain = repo_commit_log(path, limit);
        test::write_file(alternates, "");
        const std::vector<CommitInfo> library = repo_commit_log(path, limit);
        fs::remove(alternates);
        EXPECT_EQ(plain, library) << limit;
        return plain;
    };
    const std::vector<CommitInfo> all = both(100);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[2].summary, "");
    // As git log shows it: the name up to the first "<", the address up to the next ">".
    EXPECT_EQ(all[3].author_name, " 'Odd");
    EXPECT_EQ(all[3].author_email, "Name");
    EXPECT_EQ(all[4].author_name, "");
    EXPECT_EQ(all[6].summary, "wrapped subject  line");
    both(3);
    // A branch only in the packed references, and a detached HEAD.
    repo.git({"pack-refs", "--all"});
    both(5);
    repo.git({"checkout", "-q", "--detach", "HEAD~3"});
    EXPECT_EQ(both(100).size(), 6u);
}

// Histories whose files are followed: renames, copies, deletions, merges from either side.
class FileHistory : public ::testing::Test {
protected:
    FileHistory() : repo_(dir_.path() / "files") {
        const GitRepo& r = repo_;
        const std::string text = "alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\n";
        c_[0] = commit_at(r, 100, "root", {{"a.txt", text}, {"other.txt", "o\n"}, {"dir/x.txt", "x\n"}});
        c_[1] = commit_at(r, 110, "edit a", {{"a.txt", text + "iota\n"}});
        c_[2] = commit_at(r, 120, "edit other", {{"other.txt", "o2\n"}});
        r.git({"mv", "a.txt", "b.txt"});
        c_[3] = commit_at(r, 130, "move a to b");
        c_[4] = commit_at(r, 140, "edit b", {{"b.txt", text + "iota\nkappa\n"}});
        r.git({"switch", "-q", "-c", "side"});
        // Older than its parent: a time-ordered walk lists it after "edit b".
        c_[5] = commit_at(r, 135, "edit b on the side", {{"b.txt", "side\n" + text + "iota\nkappa\n"}});
        r.git({"switch", "-q", "main"});
        c_[6] = commit_at(r, 150, "edit other again", {{"other.txt", "o3\n"}, {"dir/x.txt", "x2\n"}});
        c_[7] = merge_at(r, 160, "side");  // b.txt differs from the first parent
        r.git({"switch", "-q", "-c", "side2"});
        c_[8] = commit_at(r, 170, "edit other on side2", {{"other.txt", "o4\n"}});
        r.git({"switch", "-q", "main"});
        c_[9] = commit_at(r, 180, "edit b on main", {{"b.txt", "main\nside\n" + text + "iota\nkappa\n"}});
        c_[10] = merge_at(r, 190, "side2");  // b.txt equals the first parent's, differs from the second's
        // A copy of b's earlier text while b itself changes.
        c_[11] = commit_at(r, 200, "copy b to c",
                           {{"b.txt", "main\nside\n" + text + "iota\nkappa\nlambda\n"},
                            {"c.txt", "main\nside\n" + text + "iota\nkappa\n"}});
        r.git({"rm", "-q", "other.txt"});
        c_[12] = commit_at(r, 210, "delete other");
        // Dated before its parents: by commit time it belongs between c10 and c9.
        c_[13] = commit_at(r, 185, "late-dated edit of b", {{"b.txt", "late\n"}});
    }

    std::vector<std::pair<std::string, ChangeKind>> kinds(const std::string& file, std::uint32_t limit = 0) const {
        std::vector<std::pair<std::string, ChangeKind>> out;
        for (const auto& e : file_history_walk(repo_.path().string(), file, limit)) out.emplace_back(e.commit.oid, e.change_kind);
        return out;
    }
    std::set<std::string> git_touching(const std::string& file, const std::string& how) const {
        auto ids = git_oids(repo_, {how, "--", file});
        return {ids.begin(), ids.end()};
    }

    TempDir dir_{"qm-history"};
    GitRepo repo_;
    std::string c_[14];
};

TEST_F(FileHistory, ListsWhatTouchedThePathNewestFirstWithoutFollowingOldNames) {
    using K = ChangeKind;
    // In the order `git log` walks: newest first, but never a commit before the child it was
    // reached from, so c13 (dated before its parents) leads and c5 (dated before its parent c4)
    // follows c4.
    const std::vector<std::pair<std::string, ChangeKind>> b = {
        {c_[13], K::modified}, {c_[11], K::modified}, {c_[10], K::modified}, {c_[9], K::modified},
        {c_[7], K::modified},  {c_[4], K::modified},  {c_[5], K::modified},  {c_[3], K::renamed},
    };
    EXPECT_EQ(kinds("b.txt"), b);
    // Exactly the commits `git log --full-history` finds for the path, in its order; `--follow`
    // would go on under the old name.
    std::vector<std::string> ours;
    for (const auto& [id, kind] : b) ours.push_back(id);
    EXPECT_EQ(ours, git_oids(repo_, {"--full-history", "--", "b.txt"}));
    EXPECT_TRUE(git_touching("b.txt", "--follow").contains(c_[1]));

    std::vector<FileHistoryEntry> entries = file_history_walk(repo_.path().string(), "b.txt", 0);
    EXPECT_EQ(entries.back().old_path, "a.txt");
    for (size_t i = 0; i + 1 < entries.size(); ++i) EXPECT_EQ(entries[i].old_path, std::nullopt);
    EXPECT_EQ(entries.back().commit, git_log(repo_, {"-1", c_[3]}).at(0));

    // Under the old name: added in the root, changed, then moved away.
    EXPECT_EQ(kinds("a.txt"), (std::vector<std::pair<std::string, ChangeKind>>{
                                  {c_[3], K::renamed}, {c_[1], K::modified}, {c_[0], K::added}}));
    EXPECT_EQ(file_history_walk(repo_.path().string(), "a.txt", 0).front().old_path, "a.txt");
}

TEST_F(FileHistory, CopiesDeletionsAndPathSpellings) {
    using K = ChangeKind;
    std::vector<FileHistoryEntry> copy = file_history_walk(repo_.path().string(), "c.txt", 0);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].change_kind, K::added);
    EXPECT_EQ(copy[0].old_path, std::nullopt);

    // The merge c7 kept the first parent's other.txt but differs from the second parent's.
    EXPECT_EQ(kinds("other.txt"),
              (std::vector<std::pair<std::string, ChangeKind>>{
                  {c_[12], K::deleted}, {c_[10], K::modified}, {c_[8], K::modified}, {c_[7], K::modified},
                  {c_[6], K::modified}, {c_[2], K::modified}, {c_[0], K::added}}));
    std::set<std::string> other;
    for (const auto& [id, kind] : kinds("other.txt")) other.insert(id);
    EXPECT_EQ(other, git_touching("other.txt", "--full-history"));

    const std::vector<std::pair<std::string, ChangeKind>> x = {
        {c_[7], K::modified}, {c_[6], K::modified}, {c_[0], K::added}};
    for (const std::string spelling : {"dir/x.txt", "dir//x.txt", "dir/x.txt/"}) EXPECT_EQ(kinds(spelling), x) << spelling;
    EXPECT_TRUE(kinds("x.txt").empty());
    EXPECT_TRUE(kinds("dir/x").empty());
    EXPECT_TRUE(kinds("missing.txt").empty());
}

TEST_F(FileHistory, TheLimitCountsEntries) {
    EXPECT_EQ(kinds("other.txt", 2).size(), 2u);
    const auto all = kinds("other.txt");
    EXPECT_EQ(kinds("other.txt", 2), std::vector(all.begin(), all.begin() + 2));
    EXPECT_EQ(kinds("other.txt", 0).size(), 7u);
}

// The walk reads no further than the limit needs, as `git log -n` does: the newest commit is
// compared with its intact parent, the next one needs the lost commit, and that fails the call
// with the library's own words about what is missing.
TEST(HistoryEdges, ABrokenHistoryFailsTheFileHistory) {
    TempDir dir("qm-log-broken-file");
    GitRepo repo(dir.path() / "broken");
    const std::string lost = break_history(repo);
    const std::string head = trimmed(repo.git({"rev-parse", "HEAD"}));
    std::vector<FileHistoryEntry> newest = file_history_walk(repo.path().string(), "f.txt", 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].commit.oid, head);
    for (std::uint32_t limit : {2u, 0u}) {
        try {
            file_history_walk(repo.path().string(), "f.txt", limit);
            ADD_FAILURE() << "the broken walk went unnoticed at limit " << limit;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Git);
            EXPECT_NE(e.text().find(lost), std::string::npos) << e.text();
        }
    }
}

// A history long enough that most commits are looked up in runs on several threads: the same
// commits and order as `git log`, for files at several depths, one whose folders turn into a file
// and back, and a file moved into place.
TEST(FileHistoryLong, ManyCommitsMatchGitAtEveryDepth) {
    TempDir dir("qm-log-long");
    GitRepo repo(dir.path() / "long");
    constexpr int kCommits = 3000;
    std::string stream;
    for (int i = 1; i <= kCommits; ++i) {
        stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter T <t@e> {} +0000\ndata 3\nc{}\n", i,
                              1000000000 + i, i % 10);
        if (i > 1) stream += fmt::format("from :{}\n", i - 1);
        auto blob = [&](const std::string& path, const std::string& text) {
            stream += fmt::format("M 100644 inline {}\ndata {}\n{}\n", path, text.size(), text);
        };
        blob(fmt::format("noise/n{}.txt", i % 50), std::to_string(i));
        if (i % 7 == 0) blob("a/b/c/deep.txt", std::to_string(i));
        if (i % 11 == 0) blob("top.txt", std::to_string(i));
        if (i % 500 == 0) stream += "D a/b\n";
        if (i % 500 == 250) stream += "D a\n", blob("a", std::to_string(i));
        if (i == 2500) stream += "R top.txt moved/top.txt\n";
        stream += "\n";
    }
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    repo.git({"reset", "-q", "--hard", "main"});

    for (const std::string file : {"a/b/c/deep.txt", "top.txt", "moved/top.txt", "noise/n3.txt"}) {
        for (std::uint32_t limit : {0u, 1000u}) {
            std::vector<std::string> ours;
            for (const auto& e : file_history_walk(repo.path().string(), file, limit)) ours.push_back(e.commit.oid);
            const std::uint32_t n = limit == 0 ? kFileHistoryDefaultLimit : limit;
            EXPECT_EQ(ours, git_oids(repo, {"--full-history", "-n", std::to_string(n), "--", file}))
                << file << " limit " << limit;
        }
    }
}

// A branchy history made by fast-import: side branches of three commits merged back every tenth
// step (some merges take the side's files, others keep main's; every hundredth merges two side
// branches at once), four commits to a second, and now and then a commit dated well before its
// parent. The walk must give the commits and the order of `git log --full-history`, for files at
// several depths and touched seldom or often, at limits that end inside the history and past its
// end; read from the commits themselves and from a commit-graph file that holds only the older
// part of the history.
TEST(FileHistoryLong, BranchesSharedSecondsAndSkewedDatesMatchGit) {
    TempDir dir("qm-log-branchy");
    GitRepo repo(dir.path() / "branchy");
    std::string stream;
    int mark = 0;
    auto commit = [&](const std::string& ref, int step, const std::vector<int>& parents,
                      const std::vector<std::string>& paths) {
        ++mark;
        std::int64_t when = 1000000000 + step / 4;
        if (step % 97 == 0) when -= 5000;  // dated before its parent
        stream += fmt::format("commit {}\nmark :{}\ncommitter T <t@e> {} +0000\ndata 3\ns{}\n", ref, mark, when,
                              step % 10);
        if (!parents.empty()) stream += fmt::format("from :{}\n", parents[0]);
        for (size_t i = 1; i < parents.size(); ++i) stream += fmt::format("merge :{}\n", parents[i]);
        for (const auto& path : paths) {
            const std::string text = fmt::format("{} {}", path, mark);
            stream += fmt::format("M 100644 inline {}\ndata {}\n{}\n", path, text.size(), text);
        }
        stream += "\n";
        return mark;
    };
    auto touched = [](int step) {
        std::vector<std::string> paths{fmt::format("noise/n{}.txt", step % 40), "every.txt"};
        if (step % 13 == 0) paths.push_back("a/b/c/deep.txt");
        if (step % 5 == 0) paths.push_back("a/b/often.txt");
        if (step % 41 == 0) paths.push_back("rare.txt");
        return paths;
    };
    int tip = commit("refs/heads/main", 0, {}, {"a/b/c/deep.txt", "a/b/often.txt", "rare.txt"});
    for (int step = 1; step < 1200; ++step) {
        if (step % 10 == 0) {
            std::vector<int> parents{tip};
            std::vector<std::string> side_paths;
            for (int branch = 0; branch < (step % 100 == 0 ? 2 : 1); ++branch) {
                int side = tip;
                for (int k = 0; k < 3; ++k) {
                    auto paths = touched(step * 7 + k + branch);
                    side = commit(fmt::format("refs/heads/side{}", branch), step, {side}, paths);
                    side_paths.insert(side_paths.end(), paths.begin(), paths.end());
                }
                parents.push_back(side);
            }
            // Every other merge takes the side's files (its own content for them); the others keep
            // main's.
            tip = commit("refs/heads/main", step, parents, step % 20 == 0 ? side_paths : std::vector<std::string>{});
        } else {
            tip = commit("refs/heads/main", step, {tip}, touched(step));
        }
    }
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    repo.git({"reset", "-q", "--hard", "main"});

    auto compare = [&](const std::string& how) {
        // every.txt changes in every commit but merges: its history is the whole walk order.
        for (const std::string file : {"a/b/c/deep.txt", "a/b/often.txt", "rare.txt", "noise/n7.txt", "every.txt"}) {
            for (std::uint32_t limit : {1u, 37u, 0u, 5000u}) {
                std::vector<std::string> ours;
                for (const auto& e : file_history_walk(repo.path().string(), file, limit)) ours.push_back(e.commit.oid);
                const std::uint32_t n = limit == 0 ? kFileHistoryDefaultLimit : limit;
                EXPECT_EQ(ours, git_oids(repo, {"--full-history", "-n", std::to_string(n), "--", file}))
                    << file << " limit " << limit << " " << how;
            }
        }
    };
    compare("without a commit-graph file");
    auto graph = test::run_command({"git", "commit-graph", "write", "--stdin-commits"}, repo.path(),
                                   trimmed(repo.git({"rev-parse", "main~300"})) + "\n");
    ASSERT_EQ(graph.exit_code, 0) << graph.err;
    ASSERT_TRUE(fs::exists(repo.path() / ".git/objects/info/commit-graph"));
    compare("with a commit-graph file of the older commits");

    // A damaged file is passed over: cut short, or with a fan-out that points past its tables.
    const fs::path file = repo.path() / ".git/objects/info/commit-graph";
    const std::string whole = test::read_file(file);
    for (const auto& [how, text] : std::vector<std::pair<std::string, std::string>>{
             {"with a commit-graph file cut short", whole.substr(0, whole.size() / 2)},
             {"with a commit-graph file whose fan-out is damaged", [&] {
                  std::string damaged = whole;
                  // The chunk table's row: "OIDF" and its offset (small: its last two bytes).
                  const size_t row = whole.find("OIDF");
                  const size_t at = static_cast<unsigned char>(whole[row + 10]) << 8 | static_cast<unsigned char>(whole[row + 11]);
                  damaged.replace(at + 4 * 10, 4, "\x7f\xff\xff\xff");
                  return damaged;
              }()},
         }) {
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        test::write_file(file, text);
        compare(how);
    }
}

// 200,001 commits made by fast-import, one per second, each with a message that matches nothing.
TEST(SearchCap, AtMost200000CommitsAreExamined) {
    TempDir dir("qm-log-cap");
    GitRepo repo(dir.path() / "huge");
    constexpr int kCommits = 200001;
    std::string stream;
    stream.reserve(kCommits * 80);
    for (int i = 1; i <= kCommits; ++i) {
        std::string msg = fmt::format("c{}\n", i);
        stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter T <t@e> {} +0000\ndata {}\n{}", i,
                              1000000000 + i, msg.size(), msg);
        if (i > 1) stream += fmt::format("from :{}\n", i - 1);
        stream += "\n";
    }
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;

    LogSearchResult capped = search_commit_log(repo.path().string(), "no such message", "message", 0);
    EXPECT_EQ(capped.scanned, kLogSearchScanCap);
    EXPECT_EQ(capped.matched, 0u);
    EXPECT_TRUE(capped.truncated);

    // Exactly 200,000 commits: all examined, and the walk ended by itself.
    repo.git({"checkout", "-q", "--detach", "HEAD~1"});
    LogSearchResult whole = search_commit_log(repo.path().string(), "no such message", "message", 0);
    EXPECT_EQ(whole.scanned, kLogSearchScanCap);
    EXPECT_FALSE(whole.truncated);
}

}  // namespace
}  // namespace qm::git
