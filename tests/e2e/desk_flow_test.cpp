// Settings → Snippets, Desk and Shared workspace in the real program: a snippet, a deck button, a
// touch-bar button and the window modes typed in the window land in "productivity.json"; the
// workspaces go out to a shared folder, come back in with a change made on "another machine",
// and travel through a hand-off folder.
#include <algorithm>
#include <filesystem>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class DeskFlow : public WindowTest {
protected:
    json suite_store() {
        const std::string text = read_file(env_.config_home() / "quillmoor" / "productivity.json");
        return text.empty() ? json::object() : json::parse(text, nullptr, false);
    }

    // A text key of the store; "" while it is null or missing.
    std::string stored_text(const std::string& key) {
        json store = suite_store();
        return store.contains(key) && store[key].is_string() ? store[key].get<std::string>() : "";
    }

    void open_section(const std::string& label) {
        ASSERT_TRUE(wd_->click("#nav-settings"));
        ASSERT_TRUE(click_text("[role=\"tab\"]", label));
    }
};

TEST_F(DeskFlow, SnippetAndDeckButtonAreStored) {
    open_section("Snippets");
    const std::string snippet = "form[aria-label=\"Add a snippet\"]";
    ASSERT_TRUE(wd_->type(snippet + " input", "Undo last commit"));
    ASSERT_TRUE(wd_->type(snippet + " textarea", "git reset --soft HEAD~1"));
    ASSERT_TRUE(wd_->type(snippet + " .settings-row .qm-field:nth-child(3) input", "git, undo"));
    ASSERT_TRUE(click_text(snippet + " button", "Add snippet"));
    EXPECT_TRUE(shows("ul[aria-label=\"Snippets\"]", [](const std::string& t) { return has(t, "Undo last commit"); }));
    ASSERT_TRUE(wait_for([&] { return suite_store().value("snippets", json::array()).size() == 1; })) << suite_store().dump();
    json stored = suite_store()["snippets"][0];
    EXPECT_EQ(stored["title"], "Undo last commit");
    EXPECT_EQ(stored["body"], "git reset --soft HEAD~1");
    EXPECT_EQ(stored["tags"], json::array({"git", "undo"}));
    EXPECT_FALSE(stored["id"].get<std::string>().empty());
    EXPECT_GT(stored["created_ts"].get<std::int64_t>(), 0);
    screenshots_in_both_themes("settings-snippets");

    open_section("Desk");
    const std::string deck = "form[aria-label=\"Add a deck button\"]";
    ASSERT_TRUE(wd_->type(deck + " .qm-field:nth-child(1) input", "Fetch all"));
    ASSERT_TRUE(wd_->type(deck + " .qm-field:nth-child(2) input", "fetch-all"));
    ASSERT_TRUE(click_text(deck + " button", "Add deck button"));
    EXPECT_TRUE(shows("ul[aria-label=\"Deck buttons\"]", [](const std::string& t) { return has(t, "Fetch all"); }));
    ASSERT_TRUE(wait_for([&] { return suite_store().value("stream_deck_buttons", json::array()).size() == 1; }));
    json button = suite_store()["stream_deck_buttons"][0];
    EXPECT_EQ(button["label"], "Fetch all");
    EXPECT_EQ(button["command_id"], "fetch-all");
    EXPECT_TRUE(button["icon"].is_null());

    // The export shows the stored layout as text.
    ASSERT_TRUE(click_text(".settings-section button", "Export deck"));
    ASSERT_TRUE(wait_for([&] {
        json v = wd_->execute("return document.querySelector('textarea[readonly]')?.value ?? '';");
        return v.is_string() && has(v.get<std::string>(), "\"command_id\": \"fetch-all\"");
    }));

    ASSERT_TRUE(wd_->type("form[aria-label=\"Add a touch bar button\"] input", "commit"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a touch bar button\"] button", "Add button"));
    EXPECT_TRUE(wait_for([&] { return suite_store().value("touch_bar_items", json::array()) == json::array({"commit"}); }));

    // A mode and a widget repository: the widget then shows alpha with its untracked file.
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Mini mode\"]"));
    EXPECT_TRUE(wait_for([&] { return suite_store().value("mini_mode_on", false); }));
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->type("form[aria-label=\"Add a widget repository\"] input", alpha));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a widget repository\"] button", "Add repository"));
    EXPECT_TRUE(shows("ul[aria-label=\"Widget rows\"]", [&](const std::string& t) {
        return has(t, alpha) && has(t, "1 changed path · 0 ahead · 0 behind");
    }));
    EXPECT_EQ(suite_store()["widget_repos"], json::array({alpha}));
    EXPECT_EQ(suite_store()["mini_mode_on"], true);
    screenshots_in_both_themes("settings-desk");
}

TEST_F(DeskFlow, WorkspacesGoThroughASharedFolderAndAHandOff) {
    const std::filesystem::path share = env_.root() / "share";
    const std::filesystem::path handoff = env_.root() / "handoff";
    std::filesystem::create_directories(share);
    open_section("Shared workspace");

    ASSERT_TRUE(wd_->type("form[aria-label=\"Shared folder\"] input", share.string()));
    ASSERT_TRUE(click_text("form[aria-label=\"Shared folder\"] button", "Use this folder"));
    EXPECT_TRUE(shows("form[aria-label=\"Shared folder\"] [role=\"status\"]",
                      [&](const std::string& t) { return t == "Sharing through " + share.string() + "."; }));
    EXPECT_TRUE(wait_for([&] { return stored_text("shared_workspace_dir") == share.string(); }));

    const std::filesystem::path file = share / "workspace.shared.json";
    ASSERT_TRUE(click_text(".settings-section button", "Export workspaces"));
    EXPECT_TRUE(shows("[aria-label=\"Shared folder outcome\"]",
                      [&](const std::string& t) { return t == "Exported to " + file.string() + "."; }));
    json snapshot = json::parse(read_file(file), nullptr, false);
    ASSERT_TRUE(snapshot.is_object()) << read_file(file);

    // Another machine renames one workspace and adds one.
    json ops;
    for (json& w : snapshot["workspaces"]) {
        if (w["id"] != "front") continue;
        ops = w;
        w["name"] = "Front end (shared)";
    }
    ASSERT_TRUE(ops.is_object()) << snapshot.dump();
    ops["id"] = "ops";
    ops["name"] = "Operations";
    snapshot["workspaces"].push_back(ops);
    write_file(file, snapshot.dump(2));

    ASSERT_TRUE(click_text(".settings-section button", "Import workspaces"));
    EXPECT_TRUE(shows("[aria-label=\"Shared folder outcome\"]", [](const std::string& t) {
        return t == "1 workspace added: Operations. Updated: Front end (shared).";
    }));
    json names = json::array();
    for (const json& w : invoke_ok("workspace_list", json::object())) names.push_back(w["name"]);
    EXPECT_TRUE(std::find(names.begin(), names.end(), "Operations") != names.end()) << names.dump();
    EXPECT_TRUE(std::find(names.begin(), names.end(), "Front end (shared)") != names.end()) << names.dump();
    screenshots_in_both_themes("settings-shared-workspace");

    // A push leaves a time-stamped snapshot; pulling it back changes nothing.
    ASSERT_TRUE(wd_->type("section[aria-labelledby=\"shared-handoff\"] input", handoff.string()));
    ASSERT_TRUE(click_text(".settings-section button", "Push workspaces"));
    EXPECT_TRUE(shows("[aria-label=\"Hand-off outcome\"]", [&](const std::string& t) {
        return t.starts_with("Pushed workspace-") && has(t, "to " + handoff.string() + " at ");
    }));
    int pushed = 0;
    for (const auto& e : std::filesystem::directory_iterator(handoff)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("workspace-") && name.ends_with(".json") && has(read_file(e.path()), "Operations")) ++pushed;
    }
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(stored_text("last_cloud_sync_dest"), handoff.string());

    ASSERT_TRUE(click_text(".settings-section button", "Pull workspaces"));
    EXPECT_TRUE(shows("[aria-label=\"Hand-off outcome\"]", [&](const std::string& t) {
        return t == "Pulled the newest snapshot from " + handoff.string() + ". 0 workspaces added. No workspace changed.";
    }));
}

}  // namespace
}  // namespace qm::test
