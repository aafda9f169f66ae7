// The package store in real folders: state files and their write protocol, staging, the cache,
// switching slots, removal; the sweeps that settle interrupted operations; and the path and
// version helpers the store is built on.
#include <gtest/gtest.h>

#include <compare>

#include "addon_doubles.hpp"
#include "addon_packer.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/package/package_sweeps.hpp"
#include "features/addons/package/package_validation.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// Serves as a folder name under "installed" and as the stem of the state file, so expected paths
// are built from it throughout.
const std::string kId = "acme.tools";
// A fixed identifier for imitating the names that interrupted operations leave behind.
const std::string kUuid = "0b6f8c3e-5d2a-4c1b-9e7f-123456789abc";

// Gives each test its own store in a temporary folder. Members are initialised in the order
// declared: host needs dir and doubles, and p is copied from host, so moving one of them up would
// read a member that does not exist yet.
class PackageStore : public ::testing::Test {
protected:
    TempDir dir;
    TestHostServices doubles;
    PackageHost host{dir.path() / "packages", {}, doubles.verifier, doubles.scanner, doubles.catalog, {}, doubles.clock};
    fs::path p = host.packages_dir;

    // The tests call the store's functions directly, so the folders those work in are made here.
    void SetUp() override {
        for (const char* sub : {"staging", "installed", "state", "quarantine", "cache"}) fs::create_directories(p / sub);
    }

    // Writes a package to "inbox", beside the store and not in it, so the source file never shows
    // up in a store listing. The package carries no signature, hence the true that admits unsigned
    // ones. An empty body leaves LICENSE as TestPackage made it.
    ValidatedPackage validated(const std::string& version, const std::string& body = "") {
        TestPackage package(kId, version);
        if (!body.empty()) package.files["LICENSE"] = body;
        return validate_addon_package(host, package.write(dir.path() / "inbox").string(), true);
    }

    // A version staged, cached and made active, as a first install leaves it.
    InstalledPackageRecord installed(const std::string& version) {
        // Leaves the files in "installed" and the archive in "cache" but writes no state file.
        // Callers pass the returned record to write_package_state to make it the active or the
        // rollback version.
        const auto package = validated(version);
        auto record = stage_package_files(p, package, std::nullopt);
        cache_package_file(p, package);
        return record;
    }

    // Lists files and folders one level deep. Directory iteration has no fixed order, so the names
    // are sorted before they are compared with a list.
    std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(PackageStore, StateFiles) {
    EXPECT_FALSE(read_package_state(p, kId));
    // A folder in the state file's place is no state, without an error.
    fs::create_directories(p / "state" / "acme.tools.json");
    EXPECT_FALSE(read_package_state(p, kId));
    fs::remove(p / "state" / "acme.tools.json");

    const auto record = installed("1.0.0");
    // The record points to the final place under "installed", not to the staging folder the files
    // pass through.
    EXPECT_EQ(record.manifest_path, (p / "installed" / kId / "1.0.0" / "addon.toml").string());
    write_package_state(p, kId, {record, std::nullopt});
    const std::string text = read_file(p / "state" / "acme.tools.json");
    // Two kinds of absence are stored differently: the missing signer of an unsigned package is
    // written as null, while the catalog sequence, staged here as nullopt, leaves no key at all.
    EXPECT_NE(text.find("\"signerKeyId\": null"), std::string::npos);
    EXPECT_EQ(text.find("catalogSequence"), std::string::npos);
    EXPECT_EQ(read_package_state(p, kId), (PackageSlot{record, std::nullopt}));
    // The mask drops the bits outside owner, group and others, so this demands exactly read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(fs::status(p / "state" / "acme.tools.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A leftover backup goes first; after the write only the state file remains.
    write_file(p / "state" / "acme.tools.json.backup", "old");
    // A state with only a rollback slot filled is valid input too.
    write_package_state(p, kId, {std::nullopt, record});
    // Compares the whole listing, so a leftover backup or temporary file would fail here.
    EXPECT_EQ(names(p / "state"), std::vector<std::string>{"acme.tools.json"});

    // Anything after the JSON, or a record of another add-on or a version that cannot be a
    // folder name, makes the state unreadable before a path is built from it.
    write_file(p / "state" / "acme.tools.json", text + " x");
    EXPECT_EQ(app_error_of([&] { read_package_state(p, kId); }).kind(), ErrorKind::Json);
    // The quotes belong to the search text. They make it match a whole value and not the same id
    // or version inside manifest_path, where slashes surround it.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"acme.tools\"", "\"other.tools\""},
                                   {"\"1.0.0\"", "\"../../../x\""}}) {
        std::string changed = text;
        // If the text were not found, replace would throw for a position out of range, so the test
        // cannot go on with an unchanged file.
        changed.replace(changed.find(from), from.size(), to);
        write_file(p / "state" / "acme.tools.json", changed);
        EXPECT_EQ(app_error_of([&] { read_package_state(p, kId); }).kind(), ErrorKind::Json) << to;
    }
    // The id becomes part of a file name, so it is refused as an identifier and no lookup outside
    // the state folder takes place.
    EXPECT_EQ(error_of([&] { read_package_state(p, "../etc"); }), "invalid argument: invalid add-on storage identifier");
}

TEST_F(PackageStore, StagingAndCache) {
    const auto package = validated("1.0.0");
    stage_package_files(p, package, 7);
    // A second staging of the version fails after writing, and leaves no staging folder.
    EXPECT_EQ(error_of([&] { stage_package_files(p, package, 7); }),
              "invalid argument: add-on acme.tools version 1.0.0 is already present");
    EXPECT_TRUE(names(p / "staging").empty());
    // Entries keep archive order, LICENSE, addon.toml, component.wasm, so index 2 is the
    // component.
    EXPECT_EQ(read_file(p / "installed" / kId / "1.0.0" / "component.wasm"), package.entries[2].data);

    cache_package_file(p, package);
    // The file name is the digest of the whole archive. Equal archives share one cache file, and
    // different content under the same name can only mean damage or a collision.
    const fs::path cached = p / "cache" / (package.package_digest + ".qvx-addon");
    EXPECT_EQ(read_file(cached), package.archive);
    // The write time is the witness: a rewrite with the same bytes would leave the content equal
    // but could move the time.
    const auto before = fs::last_write_time(cached);
    cache_package_file(p, package);  // the right content already: nothing written
    EXPECT_EQ(fs::last_write_time(cached), before);
    // A cached file whose content does not fit its name is reported, not replaced, and the bytes
    // found there are left alone.
    write_file(cached, "corrupt");
    EXPECT_EQ(error_of([&] { cache_package_file(p, package); }),
              "package cache digest collision or corruption detected");
    EXPECT_EQ(read_file(cached), "corrupt");
}

TEST_F(PackageStore, SwitchingBackAndRemoving) {
    const auto v1 = installed("1.0.0");
    const auto v2 = installed("2.0.0");
    // The first slot is the active version, the second the rollback.
    write_package_state(p, kId, {v2, v1});
    // Restoring swaps the two slots and returns the record that is now active: {v2, v1} becomes
    // {v1, v2}, and the second call turns it back. No version is lost by switching.
    EXPECT_EQ(restore_rollback_slot(host, kId), v1);
    EXPECT_EQ(restore_rollback_slot(host, kId), v2);
    EXPECT_EQ(read_package_state(p, kId), (PackageSlot{v2, v1}));

    // Without the rollback's files the state stays as it was.
    fs::remove_all(p / "installed" / kId / "1.0.0");
    EXPECT_EQ(error_of([&] { restore_rollback_slot(host, kId); }),
              "rollback files for add-on acme.tools version 1.0.0 are missing");
    EXPECT_EQ(read_package_state(p, kId), (PackageSlot{v2, v1}));
    // Here the slot itself is empty, which gives a different error from a slot whose files are
    // gone.
    write_package_state(p, kId, {v2, std::nullopt});
    EXPECT_EQ(error_of([&] { restore_rollback_slot(host, kId); }),
              "invalid argument: add-on acme.tools has no retained rollback version");

    // Removal without a quarantine folder takes the installed versions, the state and the cache.
    host.developer_mode.unsigned_addon_active = true;
    uninstall_package_files(host, kId);
    EXPECT_TRUE(names(p / "installed").empty());
    EXPECT_TRUE(names(p / "state").empty());
    // The state named only 2.0.0 by now, yet the cached archive of 1.0.0 has gone as well.
    EXPECT_TRUE(names(p / "cache").empty());
    EXPECT_TRUE(names(p / "staging").empty());
    EXPECT_FALSE(host.developer_mode.unsigned_addon_active);
    // With the state file gone, a second removal is an error and not a silent success.
    EXPECT_EQ(error_of([&] { uninstall_package_files(host, kId); }),
              "invalid argument: add-on acme.tools has no installed package");
}

TEST_F(PackageStore, InterruptedStateWritesAreSettled) {
    const auto v1 = installed("1.0.0");
    write_package_state(p, kId, {v1, std::nullopt});
    const std::string state = read_file(p / "state" / "acme.tools.json");
    // Cut between the two renames: only the backup is left. Cut before them: a ".next" file.
    fs::rename(p / "state" / "acme.tools.json", p / "state" / "acme.tools.json.backup");
    // The cut-off JSON is never a candidate for the state; such a file is dropped whatever it
    // holds.
    write_file(p / "state" / ("other.tools.json." + kUuid + ".next"), "{\"act");
    // A backup beside a present state file is only a leftover and is deleted. It is renamed back
    // only when the state file is missing, as for acme.tools above.
    write_file(p / "state" / "other.tools.json.backup", "stale");
    // The content is a record of acme.tools under another add-on's name, and settling raises no
    // error: it goes by file names and leaves the check of contents to read_package_state.
    write_file(p / "state" / "other.tools.json", state);
    settle_package_state_writes(p);
    EXPECT_EQ(names(p / "state"), (std::vector<std::string>{"acme.tools.json", "other.tools.json"}));
    EXPECT_EQ(read_file(p / "state" / "acme.tools.json"), state);
}

TEST_F(PackageStore, InterruptedOperationsAreSettled) {
    const auto v1 = installed("1.0.0");
    write_package_state(p, kId, {v1, std::nullopt});

    // An uninstall cut short before its state moved: put back. After: only waste.
    const fs::path undone = p / "staging" / ("uninstall-" + kId + "-" + kUuid);
    fs::create_directories(undone);
    // Moves the installed versions into staging but leaves the state file in place, which marks
    // the uninstall as not yet committed.
    fs::rename(p / "installed" / kId, undone / "installed");
    const fs::path done = p / "staging" / ("uninstall-gone.tools-" + kUuid);
    fs::create_directories(done / "installed" / "9.0.0");
    // A state.json inside the staging folder means the state had already moved, so the uninstall
    // counts as done and its files are not brought back.
    write_file(done / "state.json", "{}");
    // The ending is not a UUID, so the folder is treated as waste even though it contains
    // "installed".
    const fs::path bad_uuid = p / "staging" / "uninstall-acme.tools-not-a-uuid-at-all-but-36-chars-long";
    fs::create_directories(bad_uuid / "installed");
    fs::create_directories(p / "staging" / ("acme.tools-" + kUuid));  // an interrupted install
    write_file(p / "staging" / ("download-" + kUuid + ".qvx-addon"), "partial");
    // One for each entry placed in staging: the undone uninstall, the finished one, the badly
    // named folder, the cut-off install and the partial download.
    EXPECT_EQ(recover_package_operations(p), 5u);
    EXPECT_TRUE(names(p / "staging").empty());
    EXPECT_TRUE(fs::is_regular_file(p / "installed" / kId / "1.0.0" / "addon.toml"));
    EXPECT_FALSE(fs::exists(p / "installed" / "gone.tools"));

    // Restoring over something that is there fails, and keeps the staging folder.
    fs::create_directories(undone / "installed");
    EXPECT_EQ(error_of([&] { recover_package_operations(p); }),
              "invalid argument: cannot recover interrupted uninstall because " + (p / "installed" / kId).string() +
                  " already exists");
    EXPECT_TRUE(fs::exists(undone));
    // Cleared by hand, since recovery would stop on this folder again.
    fs::remove_all(undone);
    fs::remove_all(p / "staging");
    EXPECT_EQ(recover_package_operations(p), 0u);  // no staging folder
    fs::create_directories(p / "staging");

    // Versions and cache files no state names go; a cache sub-folder stays.
    fs::create_directories(p / "installed" / kId / "0.9.0");
    fs::create_directories(p / "installed" / "orphan.tools" / "1.0.0");
    // One version folder the state does not name, and one add-on without a state, which counts
    // once as a whole folder. Version 1.0.0 is named by the state and stays.
    EXPECT_EQ(prune_orphaned_installed_packages(p), 2u);
    EXPECT_EQ(names(p / "installed"), std::vector<std::string>{kId});
    // This begins with the digest of a package still in use, but the ".next" ending marks an
    // unfinished write, so it goes.
    write_file(p / "cache" / (v1.package_digest + "." + kUuid + ".next"), "partial");
    write_file(p / "cache" / (std::string(64, 'f') + ".qvx-addon"), "unreferenced");
    fs::create_directories(p / "cache" / "folder");
    EXPECT_EQ(prune_package_cache(p), 2u);
    // The digest sorts before "folder" whatever its value, because a hex digit can never reach the
    // "o" in second place.
    EXPECT_EQ(names(p / "cache"), (std::vector<std::string>{v1.package_digest + ".qvx-addon", "folder"}));

    // An unexpected file stops the sweep with an error, so nothing of unknown origin is deleted.
    write_file(p / "installed" / "stray.txt", "x");
    EXPECT_EQ(error_of([&] { prune_orphaned_installed_packages(p); }),
              "invalid argument: installed package root contains a non-directory entry");
}

TEST(PackagePaths, StorageIdsJoinsAndRemovals) {
    // The longest accepted id has 126 + 2 = 128 characters; long_id below has 129.
    for (const std::string& ok : std::vector<std::string>{"a.b", "acme.tools-2", std::string(126, 'a') + ".b"})
        EXPECT_EQ(error_of([&] { validate_addon_storage_id(ok); }, "passes"), "passes") << ok;
    const std::string long_id = std::string(127, 'a') + ".b";
    // The first two lack a dot, and the others contain an upper-case letter, an underscore or one
    // character too many.
    for (const std::string& bad : std::vector<std::string>{"ab", "acme", "Acme.tools", "acme_tools.x", long_id})
        EXPECT_EQ(error_of([&] { validate_addon_storage_id(bad); }, "passes"),
                  "invalid argument: invalid add-on storage identifier")
            << bad;

    TempDir dir;
    EXPECT_EQ(join_package_path(dir.path(), "lib/x.wasm"), dir.path() / "lib" / "x.wasm");
    // The same path rule as for archive entries applies before the parts are joined, so ".." or an
    // absolute path cannot lead out of the root.
    for (const char* unsafe : {"a/../b", "/etc/x", "a\\b"})
        EXPECT_EQ(error_of([&] { join_package_path(dir.path(), unsafe); }),
                  std::string("invalid argument: unsafe or non-normalized ZIP path ") + unsafe);

    EXPECT_NO_THROW(remove_tree_if_present(dir.path() / "missing"));
    fs::create_directories(dir.path() / "target" / "kept");
    // A link to a folder must lose only the link; following it would delete the contents of the
    // target.
    fs::create_directory_symlink(dir.path() / "target", dir.path() / "link");
    remove_tree_if_present(dir.path() / "link");
    // symlink_status looks at the link itself. Plain exists() follows links and would also report
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
    EXPECT_TRUE(fs::is_directory(dir.path() / "target" / "kept"));
    write_file(dir.path() / "file", "x");
    EXPECT_EQ(app_error_of([&] { remove_tree_if_present(dir.path() / "file"); }).kind(), ErrorKind::Io);
}

TEST(PackagePaths, VersionsAndTheirOrder) {
    // Suffixes after "-" or "+" do not enter the triple, and leading zeros are accepted, so
    // "01.002.3" gives {1, 2, 3}.
    for (const char* text : {"1.2.3", "1.2.3-beta.1", "1.2.3+build.7", "1.2.3-rc+exp.sha", "01.002.3"})
        EXPECT_EQ(parse_package_version(text), (VersionTriple{1, 2, 3})) << text;
    // The largest 64-bit value is kept exactly. One more, in the list below, is refused and does
    // not wrap round to 0.
    EXPECT_EQ(parse_package_version("18446744073709551615.0.0")[0], 18446744073709551615ull);
    // In "1.2-3.4" the suffix starts at the dash, which leaves only the two numbers of "1.2".
    for (const char* text : {"1.2", "1.2.3.4", "1..3", "1.2.x", " 1.2.3", "1.2-3.4", "", "18446744073709551616.0.0"})
        EXPECT_EQ(error_of([&] { parse_package_version(text); }), "invalid argument: package version is not semantic")
            << text;

    // Parts are compared as numbers: as text, "10" would sort before "2".
    EXPECT_EQ(compare_addon_versions("2.0.0", "10.0.0"), std::strong_ordering::less);
    EXPECT_EQ(compare_addon_versions("1.10.0", "1.9.0"), std::strong_ordering::greater);
    // When the numbers are equal, the suffix still decides, and the result is the one plain text
    // order gives: the longer "1.2.3-rc.1" ranks above "1.2.3", and "+b" above "+a". Equal
    // therefore means the same text here, not just the same triple.
    EXPECT_EQ(compare_addon_versions("1.2.3-rc.1", "1.2.3"), std::strong_ordering::greater);
    EXPECT_EQ(compare_addon_versions("1.2.3+b", "1.2.3+a"), std::strong_ordering::greater);
    EXPECT_EQ(compare_addon_versions("1.2.3", "1.2.3"), std::strong_ordering::equal);
    EXPECT_EQ(error_of([] { compare_addon_versions("1.2", "1.2.0"); }), "invalid argument: package version is not semantic");
}

}  // namespace
}  // namespace qm::test
