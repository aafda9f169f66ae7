// The Composer project as the PHP panel reads it (which manifest is found, what of it is kept,
// the locked framework version, the unreadable manifest), the toolchain built from the files and
// PATH alone, and the trust decision kept only in the user's own store.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/trust_history_records.hpp"
#include "features/php/composer.hpp"
#include "features/php/toolchain.hpp"
#include "temp_env.hpp"

namespace qm::php {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// The repository under test is a folder inside the temporary environment, not the environment's
// root. That leaves room beside it for files the project must not reach, such as the target of a
// link that leads out. The toolchain tests build on this fixture and add a program folder in the
// same place.
class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // canonical() needs a path that exists, so it is applied to the environment's root before
        // "repo" is added and created. With links already resolved, paths returned by the code
        // under test can be compared with root_ as plain text.
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
    }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        test::write_file(root_ / rel, text);
    }
    // Each call reads the disk again, so a test can change a file and call it repeatedly. Clearing
    // notes_ first means that it holds the notes of the latest read alone.
    ComposerProject read() {
        notes_.clear();
        return read_composer_project(root_, notes_);
    }
    test::TempEnv env_;
    fs::path root_;
    Strings notes_;
};

TEST_F(ComposerTest, TheManifestFoundIsTheRootsOrTheFirstByPathWithinFourFolders) {
    struct Case {
        Strings manifests;  // composer.json files to create, relative
        std::optional<std::string> found;
    };
    // Depth counts the repository folder itself: a/b/c/composer.json is three folders down and is
    // found, while a/b/c/d/composer.json is a fourth and is not. The passed-over folder names
    // match in any letter case and at any level, as Build/x and A/.GIT show.
    const std::vector<Case> cases = {
        {{"web/app/composer.json", "api/composer.json"}, "api/composer.json"},
        // "-" sorts before "/", so a-x comes before a/b.
        {{"a/b/composer.json", "a-x/composer.json"}, "a-x/composer.json"},
        {{"composer.json", "api/composer.json"}, "composer.json"},
        {{"vendor/x/composer.json", "node_modules/x/composer.json", "Build/x/composer.json", "A/.GIT/composer.json"},
         std::nullopt},
        {{"a/b/c/composer.json"}, "a/b/c/composer.json"},
        {{"a/b/c/d/composer.json"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The repository is emptied for each case, because a manifest left from the case before
        // could be found in place of the expected one.
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const std::string& m : c.manifests) write(m, "{}");
        ComposerProject p = read();
        // The trace names a case by its first manifest, so every case needs at least one: front()
        // on an empty list is undefined.
        SCOPED_TRACE(c.manifests.front());
        EXPECT_EQ(p.detected, c.found.has_value());
        EXPECT_EQ(p.composer_json_rel_path, c.found);
        if (!c.found) {
            // Comparing the whole record as JSON checks every field it writes, so nothing may be
            // filled in when no manifest is found.
            EXPECT_EQ(records::to_json(p), records::to_json(ComposerProject{}));
        }
    }

    // A link is used at the root, and passed over by the walk; at the root it is read only while
    // it stays in the repository (one leading out is found but reads as unreadable).
    fs::remove_all(root_);
    // This also brings back root_ itself, which was just removed with its contents.
    fs::create_directories(root_ / "api");
    test::write_file(env_.root() / "elsewhere.json", R"({"name": "acme/linked"})");
    fs::create_symlink(env_.root() / "elsewhere.json", root_ / "api" / "composer.json");
    EXPECT_FALSE(read().detected);
    // The link in api stays in place, so what changes the result from here on is the link at the
    // root.
    fs::create_symlink(env_.root() / "elsewhere.json", root_ / "composer.json");
    EXPECT_TRUE(read().detected);
    EXPECT_EQ(read().package_name, std::nullopt);
    EXPECT_EQ(read().warnings, Strings{"composer.json is unreadable or larger than the scan limit."});
    // Removing a link leaves its target alone. The name has to be free again before a new link can
    // be created there.
    fs::remove(root_ / "composer.json");
    test::write_file(root_ / "conf/inside.json", R"({"name": "acme/inside"})");
    // A relative link target is resolved from the folder that holds the link, so this one points
    // to conf/inside.json in the repository.
    fs::create_symlink("conf/inside.json", root_ / "composer.json");
    EXPECT_EQ(read().package_name, "acme/inside");
}

TEST_F(ComposerTest, MembersOfTheWrongTypeAreDroppedOneByOne) {
    write("composer.json", R"({
        "name": "acme/shop", "type": 3, "license": ["MIT", "GPL-2.0"],
        "require": {"php": 8, "laravel/framework": "^11.0", "ext-json": "*"},
        "require-dev": {"php": "^8.2", "laravel/laravel": "^10"},
        "scripts": {"test": "phpunit", "lint": ["pint --test", 5], "empty": [], " ": "x", "number": 4,
                    "bad\u0007name": "x"},
        "autoload": {"psr-4": {"App\\": "app/", "Other\\": ["../x", "/abs", "C:x", " "],
                               "Lib\\": "lib\\Helpers.php"},
                     "psr-0": "not an object", "classmap": ["database/", 3], "files": "helpers.php"},
        "autoload-dev": 7
    })");
    ComposerProject p = read();
    EXPECT_EQ(p.package_name, "acme/shop");
    EXPECT_EQ(p.project_type, std::nullopt);
    EXPECT_EQ(p.license, Json::parse(R"(["MIT", "GPL-2.0"])"));
    // The number under "require" is not a constraint, so the text under "require-dev" is taken
    // instead.
    EXPECT_EQ(p.php_constraint, "^8.2");
    EXPECT_EQ(p.require, (std::map<std::string, std::string>{{"ext-json", "*"}, {"laravel/framework", "^11.0"}}));
    // The constraint belongs to laravel/framework. The laravel/laravel entry with "^10" is another
    // package and has no say.
    EXPECT_EQ(p.laravel_constraint, "^11.0");
    // One command stays a text, several a list; script_entries always lists them.
    EXPECT_EQ(Json(p.scripts), Json::parse(R"({"lint": ["pint --test"], "test": "phpunit"})"));
    // The manifest names "test" before "lint", yet "test" is the second entry, so the entries are
    // ordered by name. The size is asserted first because the next lines index into the list.
    ASSERT_EQ(p.script_entries.size(), 2u);
    EXPECT_EQ(p.script_entries[1].name, "test");
    EXPECT_EQ(p.script_entries[1].commands, Strings{"phpunit"});
    // "Other\\" disappears altogether: a path that climbs out, an absolute one, one with a drive
    // letter and a blank one are each dropped, and a namespace left without paths is not kept.
    ASSERT_EQ(p.autoload.psr_4.size(), 2u);
    EXPECT_EQ(p.autoload.psr_4[0].namespace_, "App\\");
    EXPECT_EQ(p.autoload.psr_4[0].paths, Strings{"app/"});
    EXPECT_EQ(p.autoload.psr_4[0].package_name, "acme/shop");
    // A single text is accepted where a list is allowed, and its backslash is turned into a slash.
    EXPECT_EQ(p.autoload.psr_4[1].paths, Strings{"lib/Helpers.php"});
    EXPECT_TRUE(p.autoload.psr_0.empty());
    EXPECT_EQ(p.autoload.classmap, Strings{"database/"});
    EXPECT_EQ(p.autoload.files, Strings{"helpers.php"});
    EXPECT_EQ(records::to_json(p.autoload_dev), records::to_json(ComposerAutoload{}));
    // Dropping a member is silent. Warnings and notes are kept for a manifest that could not be
    // read as a whole.
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_TRUE(notes_.empty());

    // A license as one text, and none.
    write("composer.json", R"({"license": "MIT"})");
    // The license keeps the shape it has in the manifest, here a text and above a list, which is
    // why the field holds JSON.
    EXPECT_EQ(read().license, "MIT");
    write("composer.json", R"({"name": "x"})");
    EXPECT_TRUE(read().license.is_null());
}

TEST_F(ComposerTest, PathsAreShownFromTheRepositoryForAManifestInAFolder) {
    // Autoload paths in a manifest are relative to its own folder, so each gains the prefix
    // "api/". For the second one, ".\boot.php" loses its leading dot and backslash and becomes
    // api/boot.php, while "app/" keeps its closing slash.
    write("api/composer.json", R"({"autoload": {"psr-4": {"App\\": "app/"}, "files": [".\\boot.php"]}})");
    write("api/composer.lock", "{}");
    // An empty vendor folder is enough to count as installed, since nothing is put in it here.
    fs::create_directories(root_ / "api/vendor");
    ComposerProject p = read();
    EXPECT_EQ(p.root_rel_path, "api");
    EXPECT_EQ(p.composer_lock_rel_path, "api/composer.lock");
    EXPECT_EQ(p.vendor_dir_rel_path, "api/vendor");
    EXPECT_TRUE(p.installed);
    EXPECT_EQ(p.autoload.psr_4.at(0).paths, Strings{"api/app/"});
    EXPECT_EQ(p.autoload.files, Strings{"api/boot.php"});
    EXPECT_EQ(composer_root(root_, p), root_ / "api");

    // A vendor that is a file is not an installation.
    fs::remove_all(root_ / "api/vendor");
    // The folder had to be removed first, because a file cannot be written where a folder of that
    // name stands.
    write("api/vendor", "");
    p = read();
    EXPECT_FALSE(p.installed);
    EXPECT_EQ(p.vendor_dir_rel_path, std::nullopt);
}

TEST_F(ComposerTest, TheLockGivesTheFrameworkVersionOnlyWhenNoRequirementDoes) {
    struct Case {
        const char* lock;
        std::optional<std::string> constraint;
    };
    // Both package lists are searched, "packages" before "packages-dev", and the version is passed
    // on as written, with its "v". A lock of the wrong shape or one that is not JSON gives no
    // version and raises no error.
    const std::vector<Case> cases = {
        {R"({"packages": [{"name": "acme/x", "version": "1"}, {"name": "laravel/framework", "version": "v11.9.2"}]})",
         "v11.9.2"},
        {R"({"packages": [], "packages-dev": [{"name": "laravel/framework", "version": "v10.0.0"}]})", "v10.0.0"},
        // The first match decides, even without a usable version.
        {R"({"packages": [{"name": "laravel/framework", "version": 11}],
             "packages-dev": [{"name": "laravel/framework", "version": "v10.0.0"}]})",
         std::nullopt},
        {R"({"packages": "no"})", std::nullopt},
        {"[1, 2]", std::nullopt},
        {"not json", std::nullopt},
    };
    // The manifest requires PHP but not the framework, so the result in each case below depends on
    // the lock alone.
    write("composer.json", R"({"require": {"php": "^8.2"}})");
    for (const Case& c : cases) {
        write("composer.lock", c.lock);
        EXPECT_EQ(read().laravel_constraint, c.constraint) << c.lock;
    }
    // A requirement wins over the lock.
    write("composer.json", R"({"require-dev": {"laravel/framework": "^11"}})");
    // A requirement found under "require-dev" alone is enough.
    EXPECT_EQ(read().laravel_constraint, "^11");
    // A manifest that is not an object still gets its lock read.
    write("composer.json", "[]");
    // This puts back the first case's lock, since the loop ended on one that does not parse.
    write("composer.lock", cases[0].lock);
    EXPECT_EQ(read().laravel_constraint, "v11.9.2");
}

TEST_F(ComposerTest, AnUnreadableManifestIsReportedAndStillDetected) {
    // The text is well-formed JSON, so it is the size of about two million bytes that makes it
    // unreadable.
    write("composer.json", "{\"name\": \"" + std::string(2'000'000, 'x') + "\"}");
    write("composer.lock", "{}");
    ComposerProject p = read();
    EXPECT_TRUE(p.detected);
    EXPECT_EQ(p.root_rel_path, ".");
    // The lock is still looked for beside the manifest, although the manifest gave nothing.
    EXPECT_EQ(p.composer_lock_rel_path, "composer.lock");
    EXPECT_EQ(p.package_name, std::nullopt);
    // The failure is told twice: as a warning in the project record, and as a note in the list
    // that the caller passed in.
    EXPECT_EQ(p.warnings, Strings{"composer.json is unreadable or larger than the scan limit."});
    EXPECT_EQ(notes_, Strings{"Could not parse composer.json"});
    // Not UTF-8, or a value followed by more than white space, is unreadable too.
    for (const char* bad : {"{\"name\": \"caf\xe9\"}", "{} {}", "{\"a\": 1,}"}) {
        // The byte E9 opens a longer UTF-8 sequence, which the quote after it breaks. The last
        // text fails on its trailing comma, which strict JSON does not allow.
        write("composer.json", bad);
        EXPECT_EQ(read().warnings.size(), 1u) << bad;
    }
    write("composer.json", "{\"name\": \"ok\"}\n\n");
    EXPECT_EQ(read().package_name, "ok");
}

// Adds a program folder beside the repository and makes it the whole PATH. A test places tools in
// bin_ or under root_ and then calls chain() to see which of them are found.
class ToolchainTest : public ComposerTest {
protected:
    void SetUp() override {
        // The base setup has to run first, because it creates the repository folder that the tests
        // fill.
        ComposerTest::SetUp();
        bin_ = fs::canonical(env_.root()) / "bin";
        fs::create_directories(bin_);
        fs::create_symlink("/usr/bin/php", bin_ / "php");
        // Only this folder is searched, so what the machine has installed plays no part.
        env_.set("PATH", bin_.string());
    }
    // The path is used as given, so the same helper serves the repository and the folder outside
    // it. The execute bits are what make the script count as a program.
    void executable(const fs::path& path) {
        fs::create_directories(path.parent_path());
        test::write_file(path, "<?php\n");
        ::chmod(path.c_str(), 0755);
    }
    // Reads the project afresh before building, so files and PATH have to be in place before the
    // call. The artisan path is given from the repository, and without one the chain has no
    // artisan tool.
    PhpToolchain chain(std::optional<std::string> artisan = std::nullopt) {
        ComposerProject p = read();
        return build_php_toolchain(root_, p, artisan);
    }
    fs::path bin_;
};

TEST_F(ToolchainTest, EachToolIsFoundInVendorBinByItsConfigurationOrOnPath) {
    write("composer.json", "{}");
    // Only the .bat form exists, yet the command expected below names vendor/bin/phpstan without
    // the ending.
    executable(root_ / "vendor/bin/phpstan.bat");
    write("psalm.xml.dist", "<psalm/>");
    write("psalm-baseline.xml", "<files/>");
    executable(bin_ / "pint");
    // A PATH folder inside the repository never counts.
    executable(root_ / "tools/pest");
    // bin_ stays first so that php and pint are still found. The closing colon adds an empty
    // entry, which by Unix custom means the current folder.
    env_.set("PATH", bin_.string() + ":" + (root_ / "tools").string() + ":");

    PhpToolchain c = chain();
    EXPECT_EQ(c.phpstan->source, "vendor_bin");
    EXPECT_TRUE(c.phpstan->available);
    EXPECT_EQ(c.phpstan->command, (Strings{"php", "vendor/bin/phpstan"}));
    // Psalm is in neither vendor/bin nor PATH. Its configuration file alone makes it available and
    // gives the source.
    EXPECT_EQ(c.psalm->source, "config");
    EXPECT_TRUE(c.psalm->available);
    EXPECT_EQ(c.psalm->config_rel_path, "psalm.xml.dist");
    EXPECT_TRUE(c.psalm->notes.empty());
    // One baseline list serves both analysers.
    EXPECT_EQ(c.phpstan->baseline_rel_path, "psalm-baseline.xml");
    EXPECT_EQ(c.psalm->baseline_rel_path, "psalm-baseline.xml");
    EXPECT_EQ(c.psalm->default_args, (Strings{"--output-format=json", "--no-progress"}));
    // Found only on PATH: run by php from where it was found.
    EXPECT_EQ(c.pint->source, "PATH");
    EXPECT_TRUE(c.pint->available);
    EXPECT_EQ(c.pint->command, (Strings{"php", (bin_ / "pint").string()}));
    EXPECT_EQ(c.pint->dry_run_args, Strings{"--test"});
    // PATH is the last place looked, so it is also the source of a tool found nowhere. The command
    // then falls back to the place where Composer would install it.
    EXPECT_EQ(c.pest->source, "PATH");
    EXPECT_FALSE(c.pest->available);
    EXPECT_EQ(c.pest->command, (Strings{"php", "vendor/bin/pest"}));
    EXPECT_EQ(c.pest->notes, Strings{"Install pestphp/pest with Composer to enable this tool."});
    EXPECT_EQ(c.php_cs_fixer->dry_run_args, (Strings{"fix", "--dry-run", "--format=json"}));
    EXPECT_EQ(c.php_cs_fixer->fix_args, Strings{"fix"});

    // The path reported is that of the link in bin_, not of the program it points to.
    EXPECT_EQ(c.php->binary_path, (bin_ / "php").string());
    EXPECT_TRUE(c.php->available);
    // Composer counts as present with a manifest, whether or not the program is installed.
    EXPECT_EQ(c.composer->source, "composer.json");
    EXPECT_TRUE(c.composer->available);
    EXPECT_EQ(c.tools.size(), 8u);
    // The ninth tool is artisan. Giving its path is enough to list it, as no such file was written
    // here.
    EXPECT_EQ(chain("artisan").tools.size(), 9u);
}

TEST_F(ToolchainTest, WithoutAManifestOrPhpNothingIsAvailable) {
    // The link was the only php on PATH, so the search now finds none.
    fs::remove(bin_ / "php");
    PhpToolchain c = chain();
    EXPECT_FALSE(c.php->available);
    EXPECT_EQ(c.php->binary_path, std::nullopt);
    EXPECT_EQ(c.composer->source, "PATH");
    EXPECT_FALSE(c.composer->available);
    EXPECT_EQ(c.artisan, std::nullopt);
    EXPECT_EQ(c.phpunit->notes, Strings{"Install phpunit/phpunit with Composer to enable this tool."});
    EXPECT_EQ(c.phpunit->cwd_rel_path, ".");
    EXPECT_TRUE(c.phpunit->test_paths.empty());
    // Describing php itself asks for no trust, while phpunit, which would run the project's code,
    // does.
    EXPECT_FALSE(c.php->requires_trust);
    EXPECT_TRUE(c.phpunit->requires_trust);
}

TEST_F(ToolchainTest, AProjectInABackendFolderIsDescribedFromTheRepository) {
    write("backend/composer.json", "{}");
    write("backend/phpstan.neon", "");
    write("backend/artisan", "<?php\n");
    fs::create_directories(root_ / "backend/tests");
    fs::create_directories(root_ / "backend/app");
    PhpToolchain c = chain("backend/artisan");
    for (const PhpToolDescriptor& d : c.tools) EXPECT_EQ(d.cwd_rel_path, "backend") << d.id;
    EXPECT_EQ(c.phpstan->config_rel_path, "backend/phpstan.neon");
    // Folders that exist are listed from the repository, with tests ahead of app.
    EXPECT_EQ(c.phpunit->test_paths, (Strings{"backend/tests", "backend/app"}));
    EXPECT_EQ(c.artisan->command, (Strings{"php", "backend/artisan", "list"}));
    EXPECT_EQ(c.artisan->config_rel_path, "backend/artisan");
}

TEST_F(ToolchainTest, TheDisplayedCommandQuotesOnlyWhatHoldsWhiteSpace) {
    executable(bin_ / "with space/phpunit");
    // bin_ has to stay on PATH behind the new folder, since that is where php is found.
    env_.set("PATH", (bin_ / "with space").string() + ":" + bin_.string());
    PhpToolchain c = chain();
    EXPECT_EQ(c.phpunit->display_command, "php \"" + (bin_ / "with space/phpunit").string() + "\"");
    // The relative path of a folder to itself would be empty, so a dot is shown. A path outside
    // the root is shown unchanged.
    EXPECT_EQ(rel_display_path_or_dot(root_, root_), ".");
    EXPECT_EQ(rel_display_path_or_dot(root_, "/elsewhere/x"), "/elsewhere/x");
}

TEST_F(ComposerTest, OnlyTheUsersOwnDecisionWithBothFlagsTrusts) {
    EXPECT_FALSE(php_project_trusted(root_));
    // A repository cannot vouch for itself.
    write(".qvx/ide-trust.json", R"({"trusted": true, "read_write_trusted": true})");
    EXPECT_FALSE(php_project_trusted(root_));

    // The store's place is worked out from the repository path but lies in the user's
    // configuration, so the repository's own file has no influence on it.
    const fs::path store = ide::ide_trust_user_config_path(root_);
    fs::create_directories(store.parent_path());
    // Each call overwrites the same file, so the decision last stored is the one that counts.
    auto stored = [&](bool trusted, bool read_write) {
        test::write_file(store, records::to_json(ide::IdeTrustRecord{1, root_.string(), trusted, read_write,
                                                                     "2026-01-01T00:00:00+00:00"}));
    };
    stored(true, false);
    EXPECT_FALSE(php_project_trusted(root_));
    stored(true, true);
    EXPECT_TRUE(php_project_trusted(root_));
    EXPECT_NO_THROW(require_php_trust(root_, "PHP tool runs"));
    // A damaged store file counts as no trust, with the words of an untrusted project.
    test::write_file(store, R"({"trusted": true})");
    // The file is valid JSON but lacks the record's other fields, so a record that cannot be read
    // in full gives no trust, although "trusted" is true.
    EXPECT_FALSE(php_project_trusted(root_));
    try {
        require_php_trust(root_, "Artisan commands");
        // Reached only when nothing was thrown, which has to fail the test.
        ADD_FAILURE() << "trusted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "invalid argument: IDE project trust is required for Artisan commands");
    }
    // Setting trust replaces the damaged file and stores both flags, as the check after it needs
    // both.
    ide::set_ide_trust(root_, true);
    EXPECT_TRUE(php_project_trusted(root_));
}

}  // namespace
}  // namespace qm::php
