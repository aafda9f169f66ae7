// The repositories git makes for CI and large projects, in the window: a shallow clone's history
// (the graph shows each place its history is cut and says why it stops there) and its clean
// Changes view, and a sparse checkout whose Changes view says it is one, shows no deletions for
// the files left out, and stages and commits every change while those files stay in the commit.
#include <set>

#include "shallow_history.hpp"
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

class RepoShapesFlow : public WindowTest {
protected:
    void before_launch() override {
        source_ = std::make_unique<GitRepo>(env_.root() / "source");
        make_history(*source_);
        shallow_ = shallow_clone(*source_, code_, 5);
        sparse_ = std::make_unique<GitRepo>(code_ / "sparse");
        for (const char* dir : {"app", "docs", "tools"})
            for (int i = 0; i < 3; ++i) sparse_->write(fmt::format("{}/f{}.txt", dir, i), fmt::format("{} {}\n", dir, i));
        sparse_->git({"add", "."});
        sparse_->git({"commit", "-q", "-m", "Everything"});
        sparse_->git({"sparse-checkout", "set", "--cone", "app"});
    }

    std::unique_ptr<GitRepo> source_;
    std::filesystem::path shallow_;
    std::unique_ptr<GitRepo> sparse_;
};

TEST_F(RepoShapesFlow, HistoryAndChangesOfAShallowCloneAndASparseCheckout) {
    // At a laptop's size, as everywhere.
    resize_window(1024, 700);
    // The shallow clone: every commit git lists, each place the history is cut marked.
    const GitRepo clone(shallow_);
    const std::vector<std::string> listed = split(trimmed(clone.git({"rev-list", "HEAD"})), '\n');
    const std::set<std::string> cut = GitView{clone}.shallow();
    ASSERT_FALSE(cut.empty());
    ASSERT_TRUE(wd_->click(repo_row(shallow_)));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(shows(".qm-history .qm-history-note", [](const std::string& t) { return has(t, "A shallow clone"); }));
    ASSERT_TRUE(wait_for([&] { return texts(".qm-commit-list [data-oid]").size() == listed.size(); }))
        << texts(".qm-commit-list [data-oid] .qm-commit-subject").dump();
    const json marked = wd_->execute(
        "return [...document.querySelectorAll('.qm-commit-list [data-oid]')]"
        ".filter((r) => r.querySelector('.qm-history-cut')).map((r) => r.getAttribute('data-oid'));");
    std::set<std::string> shown;
    for (const json& oid : marked) shown.insert(oid.get<std::string>());
    EXPECT_EQ(shown, cut);
    // The mark stays readable beside the subject.
    EXPECT_EQ(wd_->execute("const m = document.querySelector('.qm-history-cut'); const r = m.getBoundingClientRect();"
                           "return r.width > 20 && r.right <= m.closest('[data-oid]').getBoundingClientRect().right;"),
              true);
    EXPECT_EQ(texts(".qm-history .qm-error"), json::array());
    screenshot("history-shallow-clone.png");
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    EXPECT_TRUE(shows(".qm-changes", [](const std::string& t) { return has(t, "No changes"); }));
    EXPECT_EQ(texts(".qm-changes .qm-error"), json::array());

    // The sparse checkout: the files left out are no deletions; an edit and a new file are staged
    // and committed with them still in the commit.
    sparse_->write("app/f1.txt", "app 1, edited in the sparse checkout\n");
    sparse_->write("app/new.txt", "new\n");
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click(repo_row(code_ / "sparse")));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(shows(".qm-changes .qm-changes-note", [](const std::string& t) { return has(t, "A sparse checkout"); }));
    auto listed_files = [&] {
        return wd_->execute("return [...document.querySelectorAll('.qm-changes button.qm-file-name')]"
                            ".map((b) => b.dataset.group + ' ' + b.dataset.path);");
    };
    ASSERT_TRUE(wait_for([&] { return listed_files().size() == 2; })) << listed_files().dump();
    EXPECT_EQ(listed_files(), json::array({"unstaged app/f1.txt", "untracked app/new.txt"}));
    screenshot("changes-sparse-checkout.png");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage all changes\"]"));
    ASSERT_TRUE(wait_for([&] { return sparse_->git({"diff", "--cached", "--name-only"}) == "app/f1.txt\n"; }));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage all untracked\"]"));
    ASSERT_TRUE(wait_for([&] { return sparse_->git({"diff", "--cached", "--name-only"}) == "app/f1.txt\napp/new.txt\n"; }));
    ASSERT_TRUE(wd_->type("textarea[aria-label=\"Commit message\"]", "Work in the sparse checkout"));
    ASSERT_TRUE(wd_->click(".qm-commit-box button.qm-btn-primary"));
    ASSERT_TRUE(wait_for([&] { return sparse_->git({"log", "-1", "--format=%s"}) == "Work in the sparse checkout\n"; }));
    const std::vector<std::string> committed = split(trimmed(sparse_->git({"ls-tree", "-r", "--name-only", "HEAD"})), '\n');
    EXPECT_EQ(committed, (std::vector<std::string>{"app/f0.txt", "app/f1.txt", "app/f2.txt", "app/new.txt", "docs/f0.txt",
                                                   "docs/f1.txt", "docs/f2.txt", "tools/f0.txt", "tools/f1.txt",
                                                   "tools/f2.txt"}));
    EXPECT_EQ(sparse_->git({"status", "--porcelain"}), "");

    // Its history shows the new commit.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    EXPECT_TRUE(shows(".qm-commit-list", [](const std::string& t) { return has(t, "Work in the sparse checkout"); }));
    EXPECT_EQ(texts(".qm-history .qm-error"), json::array());
}

}  // namespace
}  // namespace qm::test
