// The repository list's tools across repositories, with real git and the real stores: a branch
// renamed in two repositories after its preview, a repository archived out of the list and taken
// back, and the sort mode and own order kept in the workspace.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Each test checks the window against what lies behind it: git's own output, the stored JSON files
// or the program's replies. The window can show a result before or after it reaches disk, so the
// tests poll where the two may be out of step.
class RepoListToolsFlow : public WindowTest {
protected:
    // Answers for this instant only, so callers put it inside wait_for. The selector travels as a
    // script argument, so the quotes in it need no escaping in the JavaScript.
    bool row_shown(const std::filesystem::path& repo) {
        return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({repo_row(repo)})) == true;
    }
    // Parses the file again on each call, which lets a polling caller see a save made in the
    // meantime.
    json workspace(const std::string& id) {
        json store = json::parse(read_file(env_.program_config_dir() / "workspace.json"));
        for (const json& w : store["workspaces"])
            if (w["id"] == id) return w;
        // A null json still takes a key lookup and yields null, so a comparison such as
        // ["sort_key"] == "recent" is simply false and the poll goes on.
        return nullptr;
    }
};

// Only alpha and beta get the branch, so gamma serves as the control. Replacing "feature/" with
// "feat/" turns feature/login into feat/login.
TEST_F(RepoListToolsFlow, RenamesABranchInTwoRepositoriesAfterThePreview) {
    alpha_->git({"branch", "feature/login"});
    beta_->git({"branch", "feature/login"});
    ASSERT_TRUE(wait_for([&] { return row_shown(code_ / "gamma"); }));

    ASSERT_TRUE(click_text(".repos-actions button", "Rename branches"));
    ASSERT_TRUE(wd_->type("[aria-label=\"Text to replace\"]", "feature/"));
    ASSERT_TRUE(wd_->type("[aria-label=\"Replacement\"]", "feat/"));
    ASSERT_TRUE(click_text(".qm-dialog form button", "Preview"));
    const std::string rows = "section[aria-label=\"Planned renames\"] tbody tr";
    // Two rows, one for each repository with a matching branch; a third would mean gamma was
    // planned too.
    ASSERT_TRUE(wait_for([&] { return texts(rows).size() == 2; })) << texts(rows).dump();
    json planned = texts(rows);
    EXPECT_TRUE(has(planned[0].get<std::string>(), "alpha") && has(planned[0].get<std::string>(), "feat/login"))
        << planned.dump();
    // The preview changed nothing.
    EXPECT_EQ(alpha_->git({"branch", "--list", "feat/*"}), "");
    screenshot("repo-list-rename-preview.png");

    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Rename 2 branches"));
    // Waiting for both outcome rows keeps the git checks below from reading the branches halfway
    // through the renames.
    EXPECT_TRUE(wait_for([&] { return texts("section[aria-label=\"Outcome\"] tbody tr").size() == 2; }));
    EXPECT_TRUE(shows("section[aria-label=\"Outcome\"]", [](const std::string& t) { return has(t, "renamed"); }));
    for (GitRepo* repo : {alpha_.get(), beta_.get()}) {
        // The format prints the bare name, without the marker column git branch puts before it. A
        // list without a match prints nothing, hence the empty string for the old name.
        EXPECT_EQ(repo->git({"branch", "--list", "feat/login", "--format=%(refname:short)"}), "feat/login\n");
        EXPECT_EQ(repo->git({"branch", "--list", "feature/*"}), "");
    }
    // This pattern covers both feature/ and feat/ names, so gamma got neither.
    EXPECT_EQ(gamma_->git({"branch", "--list", "feat*"}), "");
}

TEST_F(RepoListToolsFlow, ArchivesARepositoryOutOfTheListAndTakesItBack) {
    const std::filesystem::path gamma = code_ / "gamma";
    ASSERT_TRUE(wait_for([&] { return row_shown(gamma); }));
    ASSERT_TRUE(click_text(".repos-actions button", "Archive"));
    ASSERT_TRUE(click_text(".qm-dialog .repos-picker label", "gamma"));
    ASSERT_TRUE(click_text(".qm-dialog button", "Archive 1 repository"));
    EXPECT_TRUE(shows(".qm-dialog [role=\"status\"]", [](const std::string& t) { return has(t, "Archived: 1 repository"); }));
    EXPECT_EQ(invoke_ok("archived_repo_list", json::object()), json::array({gamma.string()}));
    json suite = json::parse(read_file(env_.program_config_dir() / "productivity.json"));
    // The store keys its archived entries by full path: contains with a string is true only for a
    // key of an object, not for an element of an array.
    EXPECT_TRUE(suite["archived_repos"].contains(gamma.string())) << suite["archived_repos"].dump();
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Close"));
    // Requiring beta as well keeps a list that is briefly empty from passing as one without gamma.
    EXPECT_TRUE(wait_for([&] { return !row_shown(gamma) && row_shown(code_ / "beta"); }));
    // The folder itself is untouched.
    EXPECT_EQ(gamma_->git({"log", "-1", "--format=%s"}), "Start gamma\n");

    ASSERT_TRUE(click_text(".repos-actions button", "Archive"));
    ASSERT_TRUE(click_text(".qm-dialog section[aria-label=\"Archived repositories\"] label", "gamma"));
    ASSERT_TRUE(click_text(".qm-dialog button", "Take back into the list"));
    EXPECT_TRUE(shows(".qm-dialog [role=\"status\"]", [](const std::string& t) { return has(t, "Back in the list: 1 repository"); }));
    EXPECT_EQ(invoke_ok("archived_repo_list", json::object()), json::array());
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Close"));
    EXPECT_TRUE(wait_for([&] { return row_shown(gamma); }));
}

TEST_F(RepoListToolsFlow, KeepsTheSortModeAndTheOwnOrderInTheWorkspace) {
    ASSERT_TRUE(wait_for([&] { return row_shown(code_ / "gamma"); }));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"select[aria-label=\"Sort by\"]", "recent"})) == true);
    EXPECT_TRUE(wait_for([&] { return workspace("default")["sort_key"] == "recent"; })) << workspace("default").dump();

    // Only the Back end workspace: its own order, gamma alone, goes to that workspace.
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"select[aria-label=\"Workspace\"]", "front"})) == true);
    // The order dialog is opened only once the list has narrowed to this workspace, since the
    // order expected below holds just alpha and beta.
    ASSERT_TRUE(wait_for([&] { return !row_shown(code_ / "gamma") && row_shown(code_ / "beta"); }));
    ASSERT_TRUE(click_text(".repos-tools button", "Order"));
    ASSERT_TRUE(click_text(".qm-dialog button", "Down"));  // alpha below beta
    ASSERT_TRUE(click_text(".qm-dialog-footer button", "Save order"));
    const json want = json::array({(code_ / "beta").string(), (code_ / "alpha").string()});
    EXPECT_TRUE(wait_for([&] { return workspace("front")["custom_order"] == want; })) << workspace("front").dump();
    // Saving an order also switches this workspace to the custom sort. It is read once, without
    // polling, so it must be in the file by the time the order is. The default workspace keeps the
    // mode chosen earlier.
    EXPECT_EQ(workspace("front")["sort_key"], "custom");
    EXPECT_EQ(workspace("default")["sort_key"], "recent");
    // The list shows the saved order: beta first.
    json names = texts(".repos-row .repos-name");
    // Each poll stores what it read in names, so a failure prints the last list seen. The
    // comparison is exact: a further row fails it as a wrong order does.
    EXPECT_TRUE(wait_for([&] {
        names = texts(".repos-row .repos-name");
        return names == json::array({"beta", "alpha"});
    })) << names.dump();
}

}  // namespace
}  // namespace qm::test
