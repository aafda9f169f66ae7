// sync.toml on disk (loading, saving, what a damaged file gets) and the in-memory changes and
// look-ups made on it: destination validation, upsert and binding resolution.
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/sync/sync_config.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::sync {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::read_file;
using test::write_file;
using K = DestinationKind;

DestinationConfig dest(std::string id, K kind = K::local_folder, std::string path = "/srv/b") {
    return {std::move(id), "Backups", kind, std::move(path)};
}

class SyncConfigFile : public ::testing::Test {
protected:
    fs::path file() const { return env_.program_config_dir() / "sync.toml"; }
    test::TempEnv env_;
};

TEST_F(SyncConfigFile, FirstUseMakesTheFolderButNoFileAndEmptyFilesReadEmpty) {
    ASSERT_FALSE(fs::exists(env_.program_config_dir()));
    EXPECT_EQ(load_sync_config(), SyncConfig{});
    EXPECT_TRUE(fs::is_directory(env_.program_config_dir()));
    EXPECT_FALSE(fs::exists(file()));

    for (const char* text : {"", "# nothing yet\n", "unknown_top = 3\n"}) {
        write_file(file(), text);
        EXPECT_EQ(load_sync_config(), SyncConfig{}) << text;
    }
}

TEST_F(SyncConfigFile, SavedConfigurationReadsBackEqualInFieldOrderWithoutAbsentKeys) {
    SyncConfig config;
    DestinationConfig s3{"s3-1",
                         "Cloud",
                         K::aws_s3,
                         "bucket",
                         std::string("https://s3.example"),
                         std::nullopt,
                         std::string("team/"),
                         std::string("AKID"),
                         std::string("cloud"),
                         true};
    config.destinations = {dest("local-1"), s3};
    config.groups = {{"g1", "Everything", {"local-1", "s3-1"}}};
    config.repo_bindings = {{"/home/u/proj", {"g1"}, EngineKind::tarball, {"main"}, {"wip/*"}, true},
                            {"/home/u/other", {"local-1"}, EngineKind::bare_mirror, {}, {}, false}};
    save_sync_config(config);
    EXPECT_EQ(load_sync_config(), config);
    EXPECT_EQ(test::mode_of(file()), 0600u);

    const std::string text = read_file(file());
    // Absent optional values leave no key (TOML has no null); present keys come in field order.
    EXPECT_EQ(text.find("region"), std::string::npos) << text;
    auto at = [&](std::string_view key) { return text.find(key); };
    EXPECT_LT(at("destinations"), at("groups"));
    EXPECT_LT(at("groups"), at("repo_bindings"));
    EXPECT_LT(at("bucket_or_path = \"bucket\""), at("endpoint = "));
    EXPECT_LT(at("endpoint = "), at("prefix = "));
    EXPECT_NE(at("kind = \"aws_s3\""), std::string::npos) << text;
    EXPECT_NE(at("engine = \"bare_mirror\""), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
}

TEST_F(SyncConfigFile, DefaultsUnknownKeysAndPositionalRecordsOnLoad) {
    write_file(
        file(),
        "[[destinations]]\nid = \"d1\"\ndisplay_name = \"D\"\nkind = \"web_dav\"\nbucket_or_path = \"https://x\"\n"
        "colour = \"blue\"\n"
        "[[repo_bindings]]\nrepo_path = \"/r\"\ndestination_ids = [\"d1\"]\nengine = \"restic\"\n");
    SyncConfig loaded = load_sync_config();
    ASSERT_EQ(loaded.destinations.size(), 1u);
    EXPECT_FALSE(loaded.destinations[0].enabled);
    EXPECT_EQ(loaded.destinations[0].kind, K::web_dav);
    ASSERT_EQ(loaded.repo_bindings.size(), 1u);
    EXPECT_FALSE(loaded.repo_bindings[0].enabled);
    EXPECT_TRUE(loaded.repo_bindings[0].include_branches.empty());
    EXPECT_EQ(loaded.repo_bindings[0].engine, EngineKind::restic);
    // The unknown key is not kept: the next save drops it.
    save_sync_config(loaded);
    EXPECT_EQ(read_file(file()).find("colour"), std::string::npos);

    // A record may be its values in field order.
    write_file(file(),
               "destinations = [[\"d2\", \"Disk\", \"sftp\", \"h\", \"e\", \"r\", \"p\", \"u\", \"g\", true]]\n");
    DestinationConfig positional{"d2", "Disk", K::sftp, "h", "e", "r", "p", "u", "g", true};
    EXPECT_EQ(load_sync_config().destinations, std::vector<DestinationConfig>{positional});
}

TEST_F(SyncConfigFile, FilesThatDoNotReadFailTheWholeLoad) {
    const std::string head = "[[destinations]]\nid = \"d1\"\ndisplay_name = \"D\"\n";
    struct Case {
        std::string text;
        std::string names;  // what the reader's message must name
    };
    const Case cases[] = {
        {head + "kind = \"s3\"\nbucket_or_path = \"b\"\n", "`s3`"},  // the wire name is not the stored one
        {head + "kind = \"Local_Folder\"\nbucket_or_path = \"b\"\n", "Local_Folder"},
        {head + "kind = \"local_folder\"\n", "bucket_or_path"},
        {head + "kind = \"local_folder\"\nbucket_or_path = \"b\"\nenabled = \"yes\"\n", "enabled"},
        {head + "kind = \"local_folder\"\nbucket_or_path = \"b\"\nprefix = 3\n", "prefix"},
        {"[[repo_bindings]]\nrepo_path = \"/r\"\ndestination_ids = []\nengine = \"Bundle\"\n", "Bundle"},
        {"[[groups]]\nid = \"g\"\ndisplay_name = \"G\"\n", "destination_ids"},
        {"destinations = [", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(file(), c.text);
        AppError e = test::app_error_of([] { (void)load_sync_config(); });
        EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
        EXPECT_TRUE(e.text().starts_with("toml parse error: ")) << e.text();
        EXPECT_NE(e.text().find(c.names), std::string::npos) << e.text();
    }
    // Unknown kinds are answered with the whole list of stored names.
    write_file(file(), head + "kind = \"s3\"\nbucket_or_path = \"b\"\n");
    std::string text = error_of([] { (void)load_sync_config(); });
    EXPECT_NE(text.find("`local_folder`"), std::string::npos) << text;
    EXPECT_NE(text.find("`storj`"), std::string::npos) << text;
}

TEST_F(SyncConfigFile, DamagedFileIsNeverWrittenOverUnseen) {
    const std::string damaged = "[[destinations]]\nid = \"d1\"\nthis is not toml\n";
    write_file(file(), damaged);
    SyncConfig replacement;
    replacement.destinations = {dest("new")};
    AppError e = test::app_error_of([&] { save_sync_config(replacement); });
    EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
    EXPECT_EQ(read_file(file()), damaged);

    bool applied = false;
    e = test::app_error_of([&] { (void)change_sync_config([&](SyncConfig&) { applied = true; }); });
    EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
    EXPECT_FALSE(applied);
    EXPECT_EQ(read_file(file()), damaged);

    // Once the user has mended it, saves go through again.
    fs::remove(file());
    SyncConfig saved = change_sync_config([](SyncConfig& c) { upsert_destination_config(c, dest("d9")); });
    EXPECT_EQ(saved.destinations, std::vector<DestinationConfig>{dest("d9")});
    EXPECT_EQ(load_sync_config(), saved);
}

TEST(SyncDestinationValidation, FirstBrokenRuleIsReportedOnTheTrimmedFields) {
    struct Case {
        std::string id, display, path;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"  ", "D", "/p", "destination id cannot be empty"},
        {"d", "\t", "/p", "destination display_name cannot be empty"},
        {"d", "D", " ", "destination bucket_or_path cannot be empty"},
        {" ", " ", " ", "destination id cannot be empty"},
        {"d", "D", "\u3000\u00a0", "destination bucket_or_path cannot be empty"},
        {" d ", " D ", " /p ", std::nullopt},
    };
    for (const Case& c : cases) {
        DestinationConfig d{c.id, c.display, K::local_folder, c.path};
        EXPECT_EQ(validate_destination_config(d), c.refusal) << c.id << "|" << c.display << "|" << c.path;
        SyncConfig config{{dest("keep")}};
        if (c.refusal) {
            EXPECT_EQ(error_of([&] { upsert_destination_config(config, d); }), "invalid argument: " + *c.refusal);
            EXPECT_EQ(config.destinations, std::vector<DestinationConfig>{dest("keep")});
        }
    }
}

TEST(SyncDestinationUpsert, ReplacesTheFirstExactIdInPlaceElseAppends) {
    SyncConfig config{{dest("a"), dest("b"), dest("b", K::sshfs)}, {{"g", "G", {"gone"}}}, {}};
    DestinationConfig changed = dest("b", K::ftp, "ftp.example");
    upsert_destination_config(config, changed);
    EXPECT_EQ(config.destinations, (std::vector<DestinationConfig>{dest("a"), changed, dest("b", K::sshfs)}));
    // Ids are compared untrimmed: a trailing space is another destination.
    upsert_destination_config(config, dest("a "));
    ASSERT_EQ(config.destinations.size(), 4u);
    EXPECT_EQ(config.destinations.back().id, "a ");
    EXPECT_EQ(config.groups[0].destination_ids, std::vector<std::string>{"gone"});
}

TEST(SyncBindingResolution, GroupsFirstEachDestinationOnceWhereFirstReached) {
    SyncConfig config;
    DestinationConfig off = dest("d3");
    off.enabled = false;
    config.destinations = {dest("d1"), dest("d2"), off, dest("both"), dest("d1", K::sshfs)};
    config.groups = {
        {"g1", "G1", {"d2", "d1"}}, {"both", "Group", {"d2"}}, {"nest", "N", {"g1", "d3"}}, {"empty", "E", {}}};
    struct Case {
        std::vector<std::string> ids;
        std::vector<std::string> resolved;
    };
    const Case cases[] = {
        {{"g1", "d1"}, {"d2", "d1"}},
        {{"d1", "g1"}, {"d1", "d2"}},
        {{"both"}, {"d2"}},  // a group wins over a destination of the same id
        {{"nest"}, {"d3"}},  // groups do not nest; a disabled destination is resolved
        {{"empty", "d1"}, {"d1"}},
        {{"nope", "g9"}, {}},
        {{"d1", "d1", "g1"}, {"d1", "d2"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const DestinationConfig& d : resolve_binding_destinations(config, c.ids)) {
            got.push_back(d.id);
            if (d.id == "d1") { EXPECT_EQ(d.kind, K::local_folder); }  // the first of two with one id
        }
        EXPECT_EQ(got, c.resolved) << ::testing::PrintToString(c.ids);
    }
}

}  // namespace
}  // namespace qm::sync
