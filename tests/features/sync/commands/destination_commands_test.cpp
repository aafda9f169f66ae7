// Runs inside tests/support/with_keyring.sh: the backup destination commands as the front end runs
// them, through the headless driver, with their secrets in a real (private) keyring. The test
// process reads the same keyring to see what was filed, and under which address.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/sync_config.hpp"
#include "invoke.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::invoke;
using K = DestinationKind;

DestinationConfig configured(const std::string& id) {
    for (const auto& d : load_sync_config().destinations)
        if (d.id == id) return d;
    ADD_FAILURE() << "no destination " << id;
    return {};
}

std::string secret_of(const DestinationConfig& d) {
    auto s = read_destination_secret(d);
    return s ? s->secret : "(none)";
}

std::string restic_password_of(const DestinationConfig& d) { return read_restic_password(d).value_or("(none)"); }

class DestinationCommands : public ::testing::Test {
protected:
    fs::path root() const { return fs::canonical(env_.root()); }
    // The id of the destination the last answer added (the last of its list).
    static std::string last_id(const Json& config) { return config["destinations"].back()["id"]; }

    test::CredEnv env_;
};

TEST_F(DestinationCommands, AddLocalTrimsTheFolderMakesItAndNamesIt) {
    const fs::path folder = root() / "disk" / "nightly";
    auto r = invoke("backup_destination_add_local",
                    Json{{"req", {{"display_name", "   "}, {"path", "  " + folder.string() + " "}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_TRUE(fs::is_directory(folder));
    const Json& d = r.value["destinations"][0];
    EXPECT_TRUE(std::regex_match(d["id"].get<std::string>(), std::regex("local-[0-9]{19}"))) << d["id"];
    EXPECT_EQ(d["display_name"], fmt::format("Local folder ({})", folder.string()));
    EXPECT_EQ(d["kind"], "local_folder");
    EXPECT_EQ(d["bucket_or_path"], folder.string());
    EXPECT_EQ(d["enabled"], true);

    // A name with spaces around text is kept as typed; an existing file is taken as it is.
    test::write_file(root() / "afile", "x");
    r = invoke("backup_destination_add_local", Json{{"req", {{"display_name", " Spare "}, {"path", (root() / "afile").string()}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value["destinations"][1]["display_name"], " Spare ");
    EXPECT_EQ(r.value["destinations"].size(), 2u);

    r = invoke("backup_destination_add_local", Json{{"req", {{"display_name", "x"}, {"path", "  "}}}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.value, "invalid argument: local folder path is required");
}

TEST_F(DestinationCommands, AddShareFilesItsPasswordOnlyWithAUserName) {
    struct Case {
        Json req;
        std::string error;   // empty: answered
        std::string secret;  // what the keyring holds for the new destination afterwards
    } cases[] = {
        {{{"display_name", ""}, {"unc_or_mount", "//nas/b"}, {"username", "amy"}, {"password", "pw 1 "}}, "", "pw 1 "},
        // Without a user name there is no label to file the password under: it is dropped.
        {{{"display_name", ""}, {"unc_or_mount", "//nas/c"}, {"password", "pw"}}, "", "(none)"},
        {{{"display_name", ""}, {"unc_or_mount", "//nas/d"}, {"username", "amy"}, {"password", ""}}, "", "(none)"},
        // The destination is saved first; a blank password then fails the command.
        {{{"display_name", ""}, {"unc_or_mount", "//nas/e"}, {"username", "amy"}, {"password", "   "}},
         "invalid argument: destination secret is empty",
         "(none)"},
        {{{"display_name", ""}, {"unc_or_mount", " "}}, "invalid argument: SMB destination needs a UNC path or a mount point", ""},
    };
    std::size_t saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.req.dump());
        auto r = invoke("backup_destination_add_smb", Json{{"req", c.req}});
        EXPECT_EQ(r.exit_code, c.error.empty() ? 0 : 1) << r.value;
        if (!c.error.empty()) {
            EXPECT_EQ(r.value, c.error);
        }
        if (c.secret.empty()) continue;
        const auto dests = load_sync_config().destinations;
        ASSERT_EQ(dests.size(), ++saved);
        EXPECT_EQ(dests.back().display_name, fmt::format("SMB share ({})", dests.back().bucket_or_path));
        EXPECT_EQ(secret_of(dests.back()), c.secret);
    }
}

TEST_F(DestinationCommands, AddCloudChecksInOrderAndFilesTheSecretKey) {
    auto req = [](Json patch) {
        Json r = {{"display_name", ""}, {"kind", "r2"},       {"bucket", " bk "},      {"region", nullptr},
                  {"endpoint", nullptr}, {"prefix", nullptr}, {"access_key", "AKID"}, {"secret_key", "sk"}};
        r.update(patch);
        return Json{{"req", r}};
    };
    const std::pair<Json, std::string> refusals[] = {
        {req({{"kind", "S3"}}), "invalid argument: unsupported cloud destination kind 'S3'"},
        {req({{"kind", "sftp"}}),
         "invalid argument: This destination type only handles S3-compatible storage (got 'sftp'). Pick that provider's "
         "own destination type instead."},
        {req({{"bucket", "  "}}), "invalid argument: bucket name is required"},
        {req({{"secret_key", " "}}), "invalid argument: both access key and secret key are required for cloud destinations"},
        {req({{"endpoint", "https://AKID:sk@acct.r2.example"}}),
         "invalid argument: destination endpoint must not contain a password; enter it as the destination's secret"},
    };
    for (const auto& [args, text] : refusals) {
        auto r = invoke("backup_destination_add_cloud", args);
        EXPECT_EQ(r.exit_code, 1) << args;
        EXPECT_EQ(r.value, text);
    }
    EXPECT_TRUE(load_sync_config().destinations.empty()) << "a refused request saves nothing";

    auto r = invoke("backup_destination_add_cloud", req(Json::object()));
    ASSERT_EQ(r.exit_code, 0) << r.value;
    const Json& d = r.value["destinations"][0];
    EXPECT_TRUE(std::regex_match(d["id"].get<std::string>(), std::regex("r2-[0-9]{19}"))) << d["id"];
    EXPECT_EQ(d["display_name"], "Cloudflare R2 ( bk )");
    EXPECT_EQ(d["kind"], "cloudflare_r2");
    EXPECT_EQ(d["bucket_or_path"], " bk ");
    EXPECT_EQ(d["username"], "AKID");
    EXPECT_EQ(r.value.dump().find("\"sk\""), std::string::npos) << "the secret key is never answered";
    EXPECT_EQ(test::read_file(sync_config_path()).find("sk\""), std::string::npos);
    EXPECT_EQ(secret_of(configured(last_id(r.value))), "sk");
}

TEST_F(DestinationCommands, CloudCredentialsReplaceTheKeyAndEraseTheOldOne) {
    auto r = invoke("backup_destination_add_cloud",
                    Json{{"req", {{"display_name", "B"}, {"kind", "s3"}, {"bucket", "bk"}, {"access_key", "OLD"}, {"secret_key", "s1"}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    const std::string id = last_id(r.value);
    const DestinationConfig before = configured(id);
    store_restic_password(before, "repo-pw");

    r = invoke("backup_destination_set_cloud_credentials",
               Json{{"req", {{"destination_id", id}, {"access_key", "NEW"}, {"secret_key", "s2"}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value["destinations"][0]["username"], "NEW");
    EXPECT_EQ(secret_of(configured(id)), "s2");
    EXPECT_FALSE(read_destination_secret(before).has_value()) << "the key filed under the old key id is gone";
    EXPECT_EQ(restic_password_of(configured(id)), "repo-pw") << "the restic password follows the new key id";
    EXPECT_FALSE(read_restic_password(before).has_value());

    save_sync_config(SyncConfig{{configured(id), DestinationConfig{.id = "disk", .display_name = "Disk", .bucket_or_path = "/x"},
                                 DestinationConfig{.id = "az", .display_name = "Az", .kind = K::azure_blob, .bucket_or_path = "c"}},
                                {},
                                {}});
    const std::pair<Json, std::string> cases[] = {
        {{{"destination_id", "disk"}, {"access_key", "A"}, {"secret_key", "S"}},
         "invalid argument: this destination kind does not store an access key in the keychain"},
        {{{"destination_id", "nope"}, {"access_key", "A"}, {"secret_key", "S"}}, "invalid argument: no destination 'nope'"},
        {{{"destination_id", "az"}, {"access_key", "acct"}, {"secret_key", "S"}}, ""},
    };
    for (const auto& [req, text] : cases) {
        r = invoke("backup_destination_set_cloud_credentials", Json{{"req", req}});
        EXPECT_EQ(r.exit_code, text.empty() ? 0 : 1) << req;
        if (!text.empty()) {
            EXPECT_EQ(r.value, text);
        }
    }
    EXPECT_EQ(secret_of(configured("az")), "S");

    // A missing key is refused before sync.toml is read, so even a broken file answers it.
    test::write_file(sync_config_path(), "destinations = 3\n");
    r = invoke("backup_destination_set_cloud_credentials",
               Json{{"req", {{"destination_id", id}, {"access_key", "A"}, {"secret_key", ""}}}});
    EXPECT_EQ(r.value, "invalid argument: both access key and secret key are required");
}

TEST_F(DestinationCommands, RemovingADestinationTakesItOutEverywhereAndErasesItsSecrets) {
    auto r = invoke("backup_destination_add_cloud",
                    Json{{"req", {{"display_name", "B"}, {"kind", "b2"}, {"bucket", "bk"}, {"access_key", "K"}, {"secret_key", "s"}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    const std::string id = last_id(r.value);
    r = invoke("sync_secret_set",
               Json{{"req", {{"destinationId", id}, {"kind", "b2"}, {"username", nullptr}, {"secret", "rp"}, {"resticPassword", true}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    const DestinationConfig dest = configured(id);
    ASSERT_EQ(restic_password_of(dest), "rp");
    SyncConfig config = load_sync_config();
    config.groups = {DestinationGroup{"g", "G", {id, "other", id}}};
    config.repo_bindings = {RepoBinding{.repo_path = "/r", .destination_ids = {id}, .enabled = true}};
    save_sync_config(config);

    // Both names of the command erase the secrets (the destination's key and the restic password).
    for (const char* command : {"backup_destination_remove", "sync_destination_remove"}) {
        SCOPED_TRACE(command);
        r = invoke(command, Json{{"id", id}});
        ASSERT_EQ(r.exit_code, 0) << r.value;
        EXPECT_TRUE(r.value["destinations"].empty());
        EXPECT_EQ(r.value["groups"][0]["destination_ids"], Json::array({"other"}));
        EXPECT_EQ(r.value["repo_bindings"][0]["destination_ids"], Json::array());
        EXPECT_FALSE(read_destination_secret(dest).has_value());
        EXPECT_FALSE(read_restic_password(dest).has_value());
        // Put it back for the other command.
        save_sync_config(config);
        store_destination_secret(dest, "s");
        store_restic_password(dest, "rp");
    }

    // An unknown id is no error and writes the file.
    fs::remove(sync_config_path());
    r = invoke("sync_destination_remove", Json{{"id", "nothing"}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value, Json::parse(R"({"destinations":[],"groups":[],"repo_bindings":[]})"));
    EXPECT_TRUE(fs::exists(sync_config_path()));
}

TEST_F(DestinationCommands, TestAndCheckAnswerWithoutMakingAMissingFolder) {
    const fs::path there = root() / "there";
    fs::create_directories(there);
    const fs::path missing = root() / "missing";
    save_sync_config(SyncConfig{{DestinationConfig{.id = "here", .display_name = "Here", .bucket_or_path = there.string()},
                                 DestinationConfig{.id = "gone", .display_name = "Gone", .bucket_or_path = missing.string(), .enabled = true},
                                 DestinationConfig{.id = "box", .display_name = "Box", .kind = K::dropbox, .bucket_or_path = "/b"}},
                                {},
                                {}});
    const std::string unavailable =
        "Dropbox is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or Wasabi instead.";
    struct Case {
        const char* id;
        bool ok;
        std::string message;  // backup_destination_test
        Json check;           // sync_destination_check: its answer, or its error text
    } cases[] = {
        {"here", true, "Here reachable.", true},  // switched off, tested all the same
        {"gone", false, "Gone did not respond. Check the path / endpoint / credentials.", false},
        {"box", false, "Box: " + unavailable, unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto r = invoke("backup_destination_test", Json{{"id", c.id}});
        ASSERT_EQ(r.exit_code, 0) << r.value;
        EXPECT_EQ(r.value, (Json{{"destination_id", c.id}, {"ok", c.ok}, {"message", c.message}}));
        r = invoke("sync_destination_check", Json{{"id", c.id}});
        EXPECT_EQ(r.exit_code, c.check.is_boolean() ? 0 : 1);
        EXPECT_EQ(r.value, c.check);
    }
    EXPECT_FALSE(fs::exists(missing)) << "testing a destination never makes its folder";
    for (const char* command : {"backup_destination_test", "sync_destination_check"}) {
        auto r = invoke(command, Json{{"id", "nope"}});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.value, "invalid argument: no destination 'nope'");
    }
}

TEST_F(DestinationCommands, UpsertValidatesAndReplacesInPlace) {
    auto dest = [](const char* id, const char* name, std::string path) {
        return Json{{"id", id},          {"display_name", name}, {"kind", "web_dav"}, {"bucket_or_path", path},
                    {"endpoint", nullptr}, {"region", nullptr},    {"prefix", nullptr}, {"username", "ann"},
                    {"group", nullptr},    {"enabled", true}};
    };
    ASSERT_EQ(invoke("sync_destination_upsert", Json{{"dest", dest("a", "A", "https://dav.example/a")}}).exit_code, 0);
    ASSERT_EQ(invoke("sync_destination_upsert", Json{{"dest", dest("b", "B", "https://dav.example/b")}}).exit_code, 0);
    auto r = invoke("sync_destination_upsert", Json{{"dest", dest("a", "A2", "https://dav.example/a2")}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    ASSERT_EQ(r.value["destinations"].size(), 2u);
    EXPECT_EQ(r.value["destinations"][0]["display_name"], "A2");
    EXPECT_EQ(r.value["destinations"][0]["kind"], "web_dav");

    // A new user name: the restic password follows it, the old password is erased, not orphaned.
    const DestinationConfig old_b = configured("b");
    store_destination_secret(old_b, "dav-pw");
    store_restic_password(old_b, "repo-pw");
    Json renamed = dest("b", "B", "https://dav.example/b");
    renamed["username"] = "bob";
    ASSERT_EQ(invoke("sync_destination_upsert", Json{{"dest", renamed}}).exit_code, 0);
    EXPECT_EQ(restic_password_of(configured("b")), "repo-pw");
    EXPECT_EQ(secret_of(configured("b")), "(none)") << "a new account needs its own password";
    EXPECT_EQ(secret_of(old_b), "(none)");
    EXPECT_EQ(restic_password_of(old_b), "(none)");
    // The same user name keeps both.
    store_destination_secret(configured("b"), "bob-pw");
    renamed["display_name"] = "B2";
    ASSERT_EQ(invoke("sync_destination_upsert", Json{{"dest", renamed}}).exit_code, 0);
    EXPECT_EQ(secret_of(configured("b")), "bob-pw");
    EXPECT_EQ(restic_password_of(configured("b")), "repo-pw");

    const std::string before = test::read_file(sync_config_path());
    const std::pair<Json, std::string> refusals[] = {
        {dest("  ", "A", "https://dav.example/a"), "invalid argument: destination id cannot be empty"},
        {dest("c", " ", "https://dav.example/c"), "invalid argument: destination display_name cannot be empty"},
        {dest("c", "C", "https://ann:hunter2@dav.example/c"),
         "invalid argument: destination bucket_or_path must not contain a password; enter it as the destination's secret"},
    };
    for (const auto& [d, text] : refusals) {
        r = invoke("sync_destination_upsert", Json{{"dest", d}});
        EXPECT_EQ(r.exit_code, 1) << d;
        EXPECT_EQ(r.value, text);
    }
    EXPECT_EQ(test::read_file(sync_config_path()), before);
    EXPECT_EQ(test::read_file(sync_config_path()).find("hunter2"), std::string::npos);
}

TEST_F(DestinationCommands, SecretSetFilesTheDestinationSecretOrItsResticPassword) {
    save_sync_config(SyncConfig{{DestinationConfig{.id = "dav", .display_name = "Dav", .kind = K::web_dav,
                                                   .bucket_or_path = "https://dav.example/b", .username = "ann"},
                                 DestinationConfig{.id = "disk", .display_name = "Disk", .bucket_or_path = "/srv/b"}},
                                {},
                                {}});
    auto set = [](const char* id, const char* kind, Json user, const char* secret, std::optional<bool> restic = {}) {
        Json req = {{"destinationId", id}, {"kind", kind}, {"username", user}, {"secret", secret}};
        if (restic) req["resticPassword"] = *restic;
        return invoke("sync_secret_set", Json{{"req", req}});
    };
    auto expect_error = [](const test::Invoked<Json>& r, const std::string& text) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.value, text);
    };
    expect_error(set("dav", "aws_s3", "ann", "pw"), "invalid argument: unknown destination kind 'aws_s3'");
    expect_error(set("dav", "webdav", "ann", "   "), "invalid argument: destination secret is empty");
    expect_error(set("nope", "webdav", "ann", "pw"),
                 "invalid argument: no destination 'nope'; add the destination before entering its secret");
    expect_error(set("dav", "ftp", "ann", "pw"), "invalid argument: destination 'dav' is of kind 'webdav', not 'ftp'");
    expect_error(set("dav", "webdav", nullptr, "pw", true),
                 "invalid argument: restic does not support destination kind WebDav natively (yet). Try bundle or "
                 "bare_mirror.");
    expect_error(set("disk", "local", nullptr, " \t", true), "invalid argument: destination secret is empty");

    auto r = set("dav", "webdav", "ann", "dav-pw");
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(secret_of(configured("dav")), "dav-pw");

    // The restic password sits apart from the destination's secret, and a second one replaces it.
    for (const char* password : {"first", "second"}) {
        r = set("disk", "local", nullptr, password, true);
        ASSERT_EQ(r.exit_code, 0) << r.value;
        EXPECT_EQ(restic_password_of(configured("disk")), password);
    }
    EXPECT_EQ(secret_of(configured("disk")), "(none)");
    // The array form takes the flag as its fifth value and can leave it off.
    r = invoke("sync_secret_set", Json{{"req", Json::array({"disk", "local", nullptr, "third", true})}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(restic_password_of(configured("disk")), "third");
    r = invoke("sync_secret_set", Json{{"req", Json::array({"dav", "webdav", "ann", "dav-pw2"})}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(secret_of(configured("dav")), "dav-pw2");
    EXPECT_EQ(restic_password_of(configured("disk")), "third");
}

TEST_F(DestinationCommands, ResticRunsWithThePasswordSetFromTheWindowAndItsReplacement) {
    test::GitRepo repo(root() / "shop");
    repo.commit_file("README", "hi\n", "first");
    const fs::path restic_repo = root() / "restic-repo";
    save_sync_config(SyncConfig{{DestinationConfig{.id = "disk", .display_name = "Disk", .bucket_or_path = restic_repo.string(),
                                                   .enabled = true}},
                                {},
                                {}});
    const Json run = {{"req", {{"repo_path", repo.path().string()}, {"destination_ids", {"disk"}}, {"engine", "restic"}}}};
    auto outcome = [&] {
        auto r = invoke("sync_run_now", run);
        EXPECT_EQ(r.exit_code, 0) << r.value;
        return r.value["outcomes"][0];
    };
    Json o = outcome();
    EXPECT_EQ(o["ok"], false);
    EXPECT_EQ(o["error"], "invalid argument: restic needs a repo password in the keychain");

    auto set = [](const char* password) {
        return invoke("sync_secret_set", Json{{"req", {{"destinationId", "disk"}, {"kind", "local"}, {"username", nullptr},
                                                       {"secret", password}, {"resticPassword", true}}}});
    };
    ASSERT_EQ(set("correct horse").exit_code, 0);
    o = outcome();
    EXPECT_EQ(o["ok"], true) << o;
    EXPECT_EQ(o["key"], "restic://" + restic_repo.string());
    EXPECT_GT(o["bytes"].get<std::uint64_t>(), 0u);

    // Replaced by a password the repository was not made with, restic refuses the repository.
    ASSERT_EQ(set("wrong").exit_code, 0);
    o = outcome();
    EXPECT_EQ(o["ok"], false);
    EXPECT_TRUE(o["error"].get<std::string>().starts_with("restic backup --json -- ")) << o;
    ASSERT_EQ(set("correct horse").exit_code, 0);
    EXPECT_EQ(outcome()["ok"], true);
}

TEST_F(DestinationCommands, RecentEntriesAreTheNewestOfTheDestinationNewestFirst) {
    for (int i = 1; i <= 30; ++i)
        append_manifest_entry(ManifestEntry{.ts = i, .repo_path = "/r", .destination_id = i % 2 ? "odd" : "even",
                                            .key = fmt::format("k{}", i), .ok = true});
    auto keys = [](const Json& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e["key"]);
        return out;
    };
    auto r = invoke("backup_destination_recent", Json{{"destinationId", "odd"}, {"limit", 3}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(keys(r.value), (std::vector<std::string>{"k29", "k27", "k25"}));
    r = invoke("backup_destination_recent", Json{{"destinationId", "even"}, {"limit", 0}});
    EXPECT_EQ(r.value.size(), 15u) << "0 asks for the default of 25, and the destination has 15";
    EXPECT_EQ(r.value[0]["key"], "k30");
    EXPECT_EQ(invoke("backup_destination_recent", Json{{"destinationId", "none"}, {"limit", 5}}).value, Json::array());
    EXPECT_EQ(invoke("backup_destination_recent", Json{{"destinationId", "odd"}, {"limit", -1}}).exit_code, 1);
}

TEST_F(DestinationCommands, KindsListAndListOfTheConfiguration) {
    auto r = invoke("sync_list_destination_kinds");
    ASSERT_EQ(r.exit_code, 0) << r.value;
    ASSERT_EQ(r.value.size(), 19u);
    EXPECT_EQ(r.value[0], (Json{{"id", "local"}, {"display", "Local folder"}, {"requires_credential", false}, {"support_level", "first_class"}}));
    EXPECT_EQ(r.value[5]["id"], "sftp");
    EXPECT_EQ(r.value[5]["requires_credential"], false);
    EXPECT_EQ(r.value[18], (Json{{"id", "storj"}, {"display", "Storj DCS"}, {"requires_credential", true}, {"support_level", "unavailable"}}));

    for (const char* command : {"backup_destination_list", "sync_config_get"}) {
        r = invoke(command);
        EXPECT_EQ(r.value, Json::parse(R"({"destinations":[],"groups":[],"repo_bindings":[]})")) << command;
    }
    EXPECT_FALSE(fs::exists(sync_config_path())) << "reading writes nothing";
}

}  // namespace
}  // namespace qm::sync
