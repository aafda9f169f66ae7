// Workspace snapshots through a shared folder and cloud destination roots, through the headless
// driver: which file is written or taken, and the errors of each step.
#include <sys/time.h>

#include <gtest/gtest.h>

#include "suite_driver.hpp"

namespace qm::test {
namespace {

using Snapshots = SuiteDriver;
namespace fs = std::filesystem;

// Builds the arguments of workspace_save; the name follows from the id, so "w1" is saved as "N
// w1".
Json save_req(const std::string& id) { return {{"req", {{"id", id}, {"name", "N " + id}}}}; }

// The ids keep the order of the list, so comparing the result checks order as well as content.
std::vector<std::string> workspace_ids(const Json& list) {
    std::vector<std::string> out;
    for (const auto& w : list) out.push_back(w["id"]);
    return out;
}

// Sets access and modification time alike, in whole seconds. The fatal assertion leaves only this
// helper, which must therefore return void; the calling test runs on after a failure.
void set_mtime(const fs::path& path, std::int64_t seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST_F(Snapshots, SharedFolderExportAndImport) {
    const fs::path root = fs::canonical(env_.root());
    const fs::path shared = root / "shared";
    EXPECT_EQ(error("shared_workspace_export"), "invalid argument: shared workspace dir not configured");
    EXPECT_EQ(error("shared_workspace_import"), "invalid argument: shared workspace dir not configured");
    // (The reply path keeps local paths out of error texts.)
    EXPECT_TRUE(error("shared_workspace_set_dir", {{"dir", shared.string()}}).starts_with("invalid argument: dir does not exist"));
    fs::create_directories(shared);
    // The folder is stored exactly as sent, trailing slash included.
    EXPECT_EQ(value("shared_workspace_set_dir", {{"dir", shared.string() + "/"}}), shared.string() + "/");
    EXPECT_EQ(suite()["shared_workspace_dir"], shared.string() + "/");
    EXPECT_EQ(error("shared_workspace_import"), "invalid argument: no workspace.shared.json in shared dir");

    auto r = serve({{"workspace_save", save_req("w1")}, {"shared_workspace_export", {}}});
    ASSERT_TRUE(r[1].ok) << r[1].error;
    const fs::path file = shared / "workspace.shared.json";
    Json snapshot = Json::parse(read_file(file));
    EXPECT_EQ(workspace_ids(snapshot["workspaces"]), (std::vector<std::string>{"default", "w1"}));
    EXPECT_EQ(snapshot["schema_version"], 1);

    // Merging the store's own snapshot adds nothing; after w1 is gone it comes back, counted.
    EXPECT_EQ(value("shared_workspace_import"), 0);
    // The batch runs in order: the deletion is saved before the import merges. The reply is 1
    // because only w1 is missing; "default" is already there and is not counted.
    auto back = serve({{"workspace_delete", {{"id", "w1"}}}, {"shared_workspace_import", {}}, {"workspace_list", {}}});
    EXPECT_EQ(back[1].value, 1);
    EXPECT_EQ(workspace_ids(back[2].value), (std::vector<std::string>{"default", "w1"}));

    // A damaged snapshot leaves the store alone.
    snapshot.erase("smart_filters");
    write_file(file, snapshot.dump());
    // The bytes are taken before the failing import, so even a rewrite with equal content but
    // other formatting would show.
    std::string before = read_file(store_file());
    std::string err = error("shared_workspace_import");
    EXPECT_TRUE(err.starts_with("invalid argument: import JSON parse failed: ")) << err;
    EXPECT_NE(err.find("smart_filters"), std::string::npos) << err;
    EXPECT_EQ(read_file(store_file()), before);

    // A shared "folder" that is a regular file is accepted, and the export then fails with Io.
    write_file(root / "plain", "x");
    value("shared_workspace_set_dir", {{"dir", (root / "plain").string()}});
    EXPECT_TRUE(error("shared_workspace_export").starts_with("io error: ")) << error("shared_workspace_export");
}

TEST_F(Snapshots, CloudPushWritesTimeStampedFilesAndPullTakesTheNewest) {
    const fs::path root = fs::canonical(env_.root());
    const fs::path dest = root / "cloud" / "deep";
    // Neither "cloud" nor "deep" exists yet; the push has to create both levels.
    auto r = serve({{"workspace_save", save_req("pushed")}, {"workspace_cloud_push", {{"destinationRoot", dest.string()}}}});
    ASSERT_TRUE(r[1].ok) << r[1].error;
    Json receipt = r[1].value;
    EXPECT_EQ(receipt["destination_id"], dest.string());
    std::string key = receipt["key"];
    EXPECT_TRUE(key.starts_with("workspace-") && key.ends_with(".json")) << key;
    // "workspace-" has 10 characters and ".json" has 5, so size - 15 is the length of the number
    // between them: a 25-character key holds 10 digits.
    const std::int64_t seconds = std::stoll(key.substr(10, key.size() - 15));
    // The receipt counts milliseconds and the file name whole seconds, hence the division by 1000.
    EXPECT_EQ(seconds, receipt["when"].get<std::int64_t>() / 1000);
    EXPECT_EQ(receipt["bytes"], fs::file_size(dest / key));
    EXPECT_EQ(suite()["last_cloud_sync_ts"], receipt["when"]);
    EXPECT_EQ(suite()["last_cloud_sync_dest"], dest.string());

    // The newest modification time decides, not the number in the name.
    Json older = Json::parse(read_file(dest / key));
    // Both copies still hold "default" and "pushed", so whichever is pulled adds exactly one
    // workspace, and its id tells which file was taken.
    Json newer = older;
    older["workspaces"].push_back({{"id", "from-old"}, {"name", "old"}});
    newer["workspaces"].push_back({{"id", "from-copy"}, {"name", "copy"}});
    write_file(dest / "workspace-9999999999.json", older.dump());
    write_file(dest / "workspace-1.json", newer.dump());
    write_file(dest / "workspace-.json", "not even JSON");  // 15 bytes: qualifies by name, so make it old
    // The file named 1 is made 100 seconds newer than the one named 9999999999, so choosing by
    // name would bring in "from-old" instead of "from-copy".
    set_mtime(dest / "workspace-9999999999.json", 2'000'000'000);
    set_mtime(dest / "workspace-1.json", 2'000'000'100);
    set_mtime(dest / "workspace-.json", 1'000);
    // The pushed file was written just now; its time is moved back so that it is clearly older
    // than the two copies.
    set_mtime(dest / key, 1'500'000'000);
    write_file(dest / "notes.json", "{}");
    auto pulled = serve({{"workspace_cloud_pull", {{"destinationRoot", dest.string()}}}, {"workspace_list", {}}});
    ASSERT_TRUE(pulled[0].ok) << pulled[0].error;
    EXPECT_EQ(pulled[0].value, 1);
    EXPECT_EQ(workspace_ids(pulled[1].value), (std::vector<std::string>{"default", "pushed", "from-copy"}));

    const std::string none = "invalid argument: no workspace blobs found at destination";
    // A missing destination gives the same error as a folder without matching files; only a root
    // that cannot be read as a folder gives an io error.
    EXPECT_EQ(error("workspace_cloud_pull", {{"destinationRoot", (root / "missing").string()}}), none);
    fs::create_directories(root / "empty");
    // "workspace.json" lacks the dash of the "workspace-" prefix, so it does not count as a
    // snapshot.
    write_file(root / "empty" / "workspace.json", "{}");
    EXPECT_EQ(error("workspace_cloud_pull", {{"destinationRoot", (root / "empty").string()}}), none);
    write_file(root / "file-root", "x");
    EXPECT_TRUE(error("workspace_cloud_pull", {{"destinationRoot", (root / "file-root").string()}}).starts_with("io error"));
    // The push must create its folder below a regular file, which the file system refuses.
    EXPECT_TRUE(error("workspace_cloud_push", {{"destinationRoot", (root / "file-root" / "x").string()}})
                    .starts_with("io error"));
}

}  // namespace
}  // namespace qm::test
