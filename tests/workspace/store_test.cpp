// The workspace store's file and the default workspace the setup hook ensures.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "log_capture.hpp"
#include "error/app_error.hpp"
#include "temp_env.hpp"
#include "workspace/store.hpp"

namespace qm::workspace {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::read_file;
using test::TempEnv;
using test::write_file;

fs::path store_file(const TempEnv& env) { return env.config_home() / "quillmoor" / "workspace.json"; }

// Wall-clock milliseconds since the epoch, the unit created_ts is compared in.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(WorkspaceStore, TheDefaultWorkspaceIsAppendedAndMadeActive) {
    TempEnv env;
    WorkspaceStore store = workspace_store_init();
    // Two clock readings around the call bracket the timestamp, so the test needs no fixed clock;
    // equal values pass because a call can finish within one millisecond.
    std::int64_t before = now_ms();
    EXPECT_TRUE(add_default_workspace(store));
    std::int64_t after = now_ms();
    workspace_store_save(store);

    Json saved = Json::parse(read_file(store_file(env)));
    ASSERT_EQ(saved["workspaces"].size(), 1u);
    Json w = saved["workspaces"][0];
    std::int64_t created = w["created_ts"];
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    // The timestamp differs on each run, so it is dropped from this copy before the rest is
    // compared as text. Json keeps insertion order, so the comparison pins the order of the keys
    // as well as their values.
    w.erase("created_ts");
    EXPECT_EQ(w.dump(), R"({"id":"default","name":"Everything","color":null,"icon":null,"included_repos":[],)"
                        R"("tags_filter":[],"sort_key":"recent","custom_order":[],"default_status_filter":null})");
    EXPECT_EQ(saved["active_workspace_id"], "default");
    struct stat st {};
    ASSERT_EQ(::stat(store_file(env).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing more to do the second time.
    WorkspaceStore again = workspace_store_init();
    // This store was loaded from the file saved above, where the default workspace is already
    // present and active, so false is returned.
    EXPECT_FALSE(add_default_workspace(again));
}

TEST(WorkspaceStore, ExistingWorkspacesAndUnknownKeysStay) {
    // changed is the expected return value of add_default_workspace; ids lists the workspaces in
    // file order after the run.
    const struct {
        const char* name;
        std::string file;
        bool changed;
        std::vector<std::string> ids;
        std::string active;
    } cases[] = {
        {"default missing: appended after the others, the active one stays",
         R"({"version":3,"workspaces":[{"id":"w1","name":"Mine","future":{"a":[1,2]}}],"active_workspace_id":"w1","tags":{"x":1}})",
         true, {"w1", "default"}, "w1"},
        {"default present, another active: nothing changes",
         R"({"workspaces":[{"id":"w1"},{"id":"default","name":"Renamed"}],"active_workspace_id":"w1"})", false,
         {"w1", "default"}, "w1"},
        {"default present, none active: it becomes active",
         R"({"workspaces":[{"id":"default","name":"Everything"}],"active_workspace_id":null})", true, {"default"},
         "default"},
        {"no keys at all", R"({})", true, {"default"}, "default"},
    };
    for (const auto& c : cases) {
        TempEnv env;
        write_file(store_file(env), c.file);
        WorkspaceStore store = workspace_store_init();
        EXPECT_EQ(add_default_workspace(store), c.changed) << c.name;
        // Saving only after a change leaves the file alone in the unchanged case, so the last
        // check of the loop can compare it byte for byte with what was written.
        if (c.changed) workspace_store_save(store);
        Json saved = Json::parse(read_file(store_file(env)));
        std::vector<std::string> ids;
        for (const auto& w : saved["workspaces"]) ids.push_back(w["id"]);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(saved["active_workspace_id"], c.active) << c.name;
        // Whatever this build does not know is written back as it was read.
        Json original = Json::parse(c.file);
        for (const auto& [key, value] : original.items()) {
            if (key == "workspaces" || key == "active_workspace_id") continue;
            EXPECT_EQ(saved[key], value) << c.name << " " << key;
        }
        // For the {} case the lookup yields null, which counts as empty, so there is no first
        // workspace to compare.
        if (!original["workspaces"].empty()) EXPECT_EQ(saved["workspaces"][0], original["workspaces"][0]) << c.name;
        if (!c.changed) EXPECT_EQ(read_file(store_file(env)), c.file) << c.name;
    }
}

TEST(WorkspaceStore, ADamagedFileIsSetAsideAndAnUnreadableOneIsNeverOverwritten) {
    {
        TempEnv env;
        test::LogCapture logs;
        // The first text is cut off; the other three are valid JSON of the wrong shape: an array
        // at the top, an object for workspaces, a number for the active id.
        for (const char* damaged : {"{\"workspaces\": [", "[1, 2]", R"({"workspaces": {"id": "w"}})",
                                    R"({"active_workspace_id": 5})"}) {
            write_file(store_file(env), damaged);
            WorkspaceStore store = workspace_store_init();
            EXPECT_FALSE(store.has_workspace("w")) << damaged;
            EXPECT_FALSE(fs::exists(store_file(env))) << damaged;
            // Each round expects its own text here, so a later damaged file replaces the .invalid
            // copy left by an earlier one.
            EXPECT_EQ(read_file(store_file(env).string() + ".invalid"), damaged);
            EXPECT_TRUE(add_default_workspace(store));
            workspace_store_save(store);  // a fresh file; the damaged one stays aside
        }
        auto warnings = logs.messages(spdlog::level::warn);
        ASSERT_FALSE(warnings.empty());
        // rfind with position 0 tests for a prefix only, leaving the rest of the message free to
        // vary.
        EXPECT_EQ(warnings[0].rfind("workspace store load failed, starting empty: ", 0), 0u) << warnings[0];
    }
    TempEnv env;
    // A directory at the store's path exists but cannot be read as a file, and unlike permission
    // bits this also holds when the test runs as root.
    fs::create_directories(store_file(env));
    WorkspaceStore store = workspace_store_init();
    ASSERT_TRUE(store.unreadable);
    EXPECT_TRUE(add_default_workspace(store));
    try {
        workspace_store_save(store);
        // Reached only if the save returns normally, which must not happen for an unreadable
        // store.
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "io error: Is a directory (os error 21)");
    }
    EXPECT_TRUE(fs::is_directory(store_file(env)));
}

TEST(WorkspaceStore, EnsureDefaultWorkspaceUsesTheProcessWideStore) {
    TempEnv env;
    // No separate save follows: this one call has to load, add and write, as the file is read
    // straight afterwards.
    ensure_default_workspace();
    Json saved = Json::parse(read_file(store_file(env)));
    EXPECT_EQ(saved["active_workspace_id"], "default");
    auto access = lock_workspace_store();
    EXPECT_TRUE(access.store.has_workspace("default"));
    EXPECT_EQ(access.store.active_workspace_id(), "default");
}

}  // namespace
}  // namespace qm::workspace
