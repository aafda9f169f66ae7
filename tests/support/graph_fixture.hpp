#pragma once
// Repositories for the commit graph's tests, made by the git executable, and what git itself says
// about them.
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "features/repo/graph/graph.hpp"
#include "git_repo.hpp"
#include "core/records/record.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {

inline std::set<std::string> line_set(const std::string& text) {
    auto lines = split_lines(text);
    return {lines.begin(), lines.end()};
}

// Every commit gets its own second (author and committer), one after the other, so that the
// walk's time ordering has something to order by.
class GitClock {
public:
    explicit GitClock(TempEnv& env) : env_(env) { tick(); }
    void tick() {
        std::string date = std::to_string(seconds_++) + " +0000";
        env_.set("GIT_AUTHOR_DATE", date);
        env_.set("GIT_COMMITTER_DATE", date);
    }

private:
    TempEnv& env_;
    long seconds_ = 1'700'000'000;
};

// A history with most of what a graph has to draw:
//
//   main:    c1 - c2 - c3 - m1 ------- c4 - m2 - c5 - c6     (m2: three parents c4, s1, s2)
//   feature:   \- f1 - f2 -/                  /
//   side1/side2 (from m1):   s1, s2 ---------/
//   topic/x (from c2):      t1 - t2           (never merged; a branch name with "/")
//   origin/main = m2 (so c5 and c6 are unpushed), origin/HEAD symbolic,
//   origin/remote-only = r1 (a child of c2 no local branch has),
//   tag v-only: a child of c1 that only the tag reaches.
class GraphRepo {
public:
    GraphRepo() : clock_(env_), repo_(dir_.path() / "work") {
        commit("a.txt", "1\n", "c1");
        c1 = head();
        repo_.git({"branch", "feature"});
        commit("a.txt", "2\n", "c2");
        c2 = head();
        repo_.git({"branch", "topic/x"});
        commit("a.txt", "3\n", "c3");
        checkout("feature");
        commit("f.txt", "f1\n", "f1");
        commit("f.txt", "f2\n", "f2");
        checkout("main");
        merge({"feature"}, "m1");
        repo_.git({"branch", "side1"});
        repo_.git({"branch", "side2"});
        checkout("side1");
        commit("s1.txt", "s1\n", "s1");
        checkout("side2");
        commit("s2.txt", "s2\n", "s2");
        checkout("main");
        commit("a.txt", "4\n", "c4");
        merge({"side1", "side2"}, "m2");
        checkout("topic/x");
        commit("t.txt", "t1\n", "t1");
        commit("t.txt", "t2\n", "t2");
        checkout("main");

        origin_ = dir_.path() / "origin.git";
        run_command({"git", "init", "-q", "--bare", origin_.string()});
        repo_.git({"remote", "add", "origin", origin_.string()});
        repo_.git({"push", "-q", "origin", "main"});
        repo_.git({"fetch", "-q", "origin"});
        repo_.git({"remote", "set-head", "origin", "main"});
        commit("a.txt", "5\n", "c5");
        commit("a.txt", "6\n", "c6");

        clock_.tick();
        std::string r1 = first_line(repo_.git({"commit-tree", c2 + "^{tree}", "-p", c2, "-m", "r1"}));
        repo_.git({"update-ref", "refs/remotes/origin/remote-only", r1});
        clock_.tick();
        tag_only = first_line(repo_.git({"commit-tree", c1 + "^{tree}", "-p", c1, "-m", "tag only"}));
        repo_.git({"tag", "v-only", tag_only});
    }

    const GitRepo& repo() const { return repo_; }
    std::string path() const { return repo_.path().string(); }
    TempEnv& env() { return env_; }
    std::string head() const { return first_line(repo_.git({"rev-parse", "HEAD"})); }

    void commit(const std::string& file, const std::string& content, const std::string& message) {
        clock_.tick();
        repo_.commit_file(file, content, message);
    }
    void checkout(const std::string& branch) { repo_.git({"checkout", "-q", branch}); }
    void merge(std::vector<std::string> branches, const std::string& message) {
        clock_.tick();
        std::vector<std::string> args{"merge", "-q", "--no-ff", "-m", message};
        args.insert(args.end(), branches.begin(), branches.end());
        repo_.git(args);
    }

    std::string c1, c2;
    std::string tag_only;

private:
    TempEnv env_;
    GitClock clock_;
    TempDir dir_{"qm-graph"};
    GitRepo repo_;
    std::filesystem::path origin_;
};

// One page through every commit of the walk.
inline repo::CommitGraphPage whole_graph(const std::string& path, bool all) {
    return repo::build_commit_graph_page(path, all, 0, repo::kMaxPageRows, {});
}

inline std::vector<std::string> row_oids(const std::vector<repo::GraphRow>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.oid);
    return ids;
}

}  // namespace qm::test
