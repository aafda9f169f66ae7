// ide_php_laravel_state through the dispatcher on the hand-written shop: each shape of it (the
// Laravel index, the fallback scanners when a route file is not UTF-8, a version known only from
// the lock) against its expected JSON, projects that are not Laravel applications, the caps, and
// folder links that lead out of the application or loop, and files that are never read through a
// link leading out of the repository.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "command_call.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/ide/trust.hpp"
#include "shop_fixture.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

Ordered expected(const std::string& name) {
    return Ordered::parse(read_file(source_dir() / "tests/features/php/fixtures" / name));
}

class PhpStateTest : public ::testing::Test {
protected:
    void SetUp() override { repo_ = copy_shop(fs::canonical(env_.root()) / "shop"); }
    Ordered state(const fs::path& repo) { return result("ide_php_laravel_state", {{"repoPath", repo.string()}}); }
    Ordered state() { return state(repo_); }
    // What depends on the machine and the moment.
    Ordered normalised(Ordered s) {
        EXPECT_EQ(s["repo_path"], repo_.string());
        EXPECT_TRUE(s["checked_at"].get<std::string>().ends_with("+00:00"));
        s["repo_path"] = "<repo>";
        s["checked_at"] = "<time>";
        s["toolchain"]["php"]["binary_path"] = "<php>";
        return s;
    }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((repo_ / rel).parent_path());
        write_file(repo_ / rel, text);
    }
    TempEnv env_;
    fs::path repo_;
};

TEST_F(PhpStateTest, TheShopFromItsIndexMatchesItsJson) {
    ide::set_ide_trust(repo_, true);
    EXPECT_EQ(normalised(state()), expected("laravel-shop.state.json"));
}

TEST_F(PhpStateTest, ARouteFileThatIsNotUtf8GivesTheFallbackScanners) {
    // Three folders down, the fallback's route list never reads it; the index does, and fails.
    write("routes/legacy/old/broken.php", "<?php // caf\xe9\nRoute::get('/old', fn () => 1);\n");
    Ordered s = state();
    EXPECT_EQ(s["laravel"], expected("laravel-shop.fallback.json"));
    EXPECT_EQ(s["trusted"], false);
    EXPECT_EQ(s["notes"], Ordered::parse(R"(["Enable IDE project trust before running Artisan, tests, analyzers, or formatters."])"));

    // The fallback's own read failure ends the command.
    write("app/Models/Broken.php", "<?php class Broken {} // caf\xe9");
    EXPECT_TRUE(failure("ide_php_laravel_state", {{"repoPath", repo_.string()}}).starts_with("io error: "));
}

TEST_F(PhpStateTest, AVersionKnownOnlyFromTheLock) {
    Json manifest = Json::parse(read_file(repo_ / "composer.json"));
    manifest["require"].erase("laravel/framework");
    write("composer.json", manifest.dump(4));
    write("composer.lock", R"({"packages": [{"name": "symfony/console", "version": "v5.4.53"},
                                             {"name": "laravel/framework", "version": "v11.9.2"}]})");
    Ordered s = state();
    EXPECT_EQ(s["composer"], expected("laravel-shop.lock-only.json"));
    EXPECT_EQ(s["laravel"]["version"], "v11.9.2");
    EXPECT_EQ(s["laravel"]["detected"], true);  // by its artisan file
}

TEST_F(PhpStateTest, AProjectThatIsNotLaravelGetsTheEmptyView) {
    const fs::path tool = fs::canonical(env_.root()) / "tool";
    fs::create_directories(tool / "routes");
    write_file(tool / "composer.json", R"({"name": "acme/tool", "autoload": {"psr-4": {"Acme\\": "src/"}}})");
    write_file(tool / "routes/web.php", "<?php Route::get('/x', fn () => 1);");
    write_file(tool / ".env", "APP_NAME=Tool");
    Ordered s = state(tool);
    EXPECT_EQ(s["laravel"], Ordered::parse(R"({"detected": false, "version": null, "app_name": null,
        "environment": null, "base_path_rel_path": null, "artisan_rel_path": null, "route_files": [], "routes": [],
        "controllers": [], "models": [], "migrations": [], "blade_templates": [], "artisan_commands": [],
        "notes": [], "truncated": false})"));
    EXPECT_TRUE(s["notes"].empty());
    EXPECT_EQ(s["toolchain"]["artisan"], nullptr);
    EXPECT_EQ(s["toolchain"]["tools"].size(), 8u);
    EXPECT_EQ(s["psr4_namespaces"].size(), 1u);

    // No manifest, but an artisan file: a Laravel application without a version or PSR-4 map.
    const fs::path bare = fs::canonical(env_.root()) / "bare";
    fs::create_directories(bare);
    write_file(bare / "artisan", "<?php\n");
    s = state(bare);
    EXPECT_EQ(s["laravel"]["detected"], true);
    EXPECT_EQ(s["laravel"]["base_path_rel_path"], ".");
    EXPECT_EQ(s["laravel"]["version"], nullptr);
    EXPECT_EQ(s["laravel"]["notes"], Ordered::parse(R"(["No Laravel routes were parsed from routes/*.php.",
        "No PSR-4 namespace map was found in composer.json."])"));
    EXPECT_EQ(s["notes"], Ordered::parse(R"(["No composer.json found in the scan depth.",
        "Enable IDE project trust before running Artisan, tests, analyzers, or formatters."])"));
    // An artisan that is a folder is not one.
    fs::remove(bare / "artisan");
    fs::create_directories(bare / "artisan");
    EXPECT_EQ(state(bare)["laravel"]["detected"], false);
}

TEST_F(PhpStateTest, TheApplicationInABackendFolder) {
    const fs::path mono = fs::canonical(env_.root()) / "mono";
    copy_shop(mono / "backend");
    Ordered s = state(mono);
    EXPECT_EQ(s["composer"]["root_rel_path"], "backend");
    EXPECT_EQ(s["laravel"]["base_path_rel_path"], "backend");
    EXPECT_EQ(s["laravel"]["artisan_rel_path"], "backend/artisan");
    EXPECT_EQ(s["laravel"]["route_files"].front(), "backend/routes/api.php");
    EXPECT_EQ(s["laravel"]["controllers"].front()["rel_path"], "backend/app/Http/Controllers/Admin/PageController.php");
    EXPECT_EQ(s["toolchain"]["artisan"]["command"], Ordered::parse(R"(["php", "backend/artisan", "list"])"));
    EXPECT_EQ(s["toolchain"]["phpunit"]["cwd_rel_path"], "backend");
}

TEST_F(PhpStateTest, ListsStopAtTheirCapFromEitherSource) {
    const fs::path big = fs::canonical(env_.root()) / "big";
    auto generate = [&](int controllers, int routes) {
        fs::remove_all(big);
        fs::create_directories(big / "app/Http/Controllers");
        fs::create_directories(big / "routes");
        write_file(big / "artisan", "<?php\n");
        for (int i = 0; i < controllers; ++i)
            write_file(big / fmt::format("app/Http/Controllers/C{:04}Controller.php", i),
                       fmt::format("<?php\nclass C{:04}Controller\n{{\n    public function index() {{}}\n}}\n", i));
        std::string lines = "<?php\n";
        for (int i = 0; i < routes; ++i) lines += fmt::format("Route::get('/r{}', [C0000Controller::class, 'index']);\n", i);
        write_file(big / "routes/web.php", lines);
    };
    auto fallback = [&] {
        fs::create_directories(big / "routes/legacy/old");
        write_file(big / "routes/legacy/old/broken.php", "\xff");
    };
    struct Case {
        int controllers, routes;
        bool use_fallback;
        std::size_t listed_controllers, listed_routes;
        bool truncated;
    };
    for (const Case& c : std::vector<Case>{{1501, 10, false, 1500, 10, false},
                                           {10, 1500, false, 10, 1500, true},
                                           {10, 1499, false, 10, 1499, false},
                                           {1500, 10, true, 1500, 10, false},
                                           {1501, 10, true, 1500, 10, true},
                                           {10, 1501, true, 10, 1500, true}}) {
        SCOPED_TRACE(fmt::format("{} controllers, {} routes{}", c.controllers, c.routes, c.use_fallback ? ", fallback" : ""));
        generate(c.controllers, c.routes);
        if (c.use_fallback) fallback();
        Ordered s = state(big);
        EXPECT_EQ(s["laravel"]["controllers"].size(), c.listed_controllers);
        EXPECT_EQ(s["laravel"]["routes"].size(), c.listed_routes);
        EXPECT_EQ(s["laravel"]["truncated"], c.truncated);
        EXPECT_EQ(s["truncated"], c.truncated);
    }
}

TEST_F(PhpStateTest, LinksOutOfTheApplicationOrInACycleEnd) {
    fs::create_symlink("/", repo_ / "app/Models/root");
    fs::create_symlink(repo_ / "app", repo_ / "app/Models/cycle");
    fs::create_symlink("..", repo_ / "app/Models/up");
    fs::create_symlink(repo_ / "app/Http/Controllers", repo_ / "app/Models/controllers");
    Ordered s = state();
    Strings models;
    for (const auto& m : s["laravel"]["models"]) models.push_back(m["rel_path"]);
    // The links that stay inside the application lead to app/ and its folders: each is listed
    // once (the three models, seven controllers, three commands), "/" never.
    EXPECT_EQ(models.size(), 3u + 7u + 3u);
    EXPECT_EQ(std::count(models.begin(), models.end(), "app/Models/Post.php"), 1);
    for (const std::string& m : models) EXPECT_TRUE(m.starts_with("app/Models/")) << m;
}

TEST_F(PhpStateTest, RepositoryPathsAreCheckedFirst) {
    EXPECT_EQ(failure("ide_php_laravel_state", Json::object()),
              "invalid args `repoPath` for command `ide_php_laravel_state`: command ide_php_laravel_state missing "
              "required key repoPath");
    EXPECT_EQ(failure("ide_php_laravel_state", {{"repoPath", "  "}}), "invalid argument: repo_path is required");
    EXPECT_TRUE(failure("ide_php_laravel_state", {{"repoPath", (repo_ / "composer.json").string()}})
                    .starts_with("repo not found at"));
    // Blanks around a path are not part of it.
    EXPECT_EQ(result("ide_php_laravel_state", {{"repoPath", " " + repo_.string() + " "}})["repo_path"], repo_.string());
}

// The manifest, the lock, the .env file and a folder the index lists can each be a link a clone
// carries, leading out of the repository: none is read through (the manifest reads as
// unreadable, the rest as absent), and a FIFO in the .env file's place is never waited on.
TEST_F(PhpStateTest, NothingIsReadThroughALinkLeadingOutOfTheRepository) {
    const fs::path outside = fs::canonical(env_.root()) / "outside";
    const std::string secret(kPrivateText);
    Json manifest = Json::parse(read_file(repo_ / "composer.json"));
    Json leaking = manifest;
    leaking["name"] = secret;
    write_file(outside / "composer.json", leaking.dump(4));
    write_file(outside / "composer.lock", R"({"packages": [{"name": "laravel/framework", "version": ")" + secret + R"("}]})");
    write_file(outside / ".env", "APP_NAME=\"" + secret + "\"\nAPP_ENV=" + secret + "\n");
    write_file(outside / "Models/Leak.php", "<?php\nnamespace App\\Models;\nclass Leak {\n    protected $table = '" + secret + "';\n}\n");
    const fs::path lock = repo_ / "composer.lock";
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"the manifest a link to a file outside",
         [&] {
             fs::remove(repo_ / "composer.json");
             fs::create_symlink(outside / "composer.json", repo_ / "composer.json");
         }},
        {"the lock a link to a file outside",
         [&] {
             Json without = manifest;
             without["require"].erase("laravel/framework");
             write("composer.json", without.dump(4));
             fs::remove(lock);
             fs::create_symlink(outside / "composer.lock", lock);
         }},
        {"the .env file a link to a file outside",
         [&] {
             fs::remove(repo_ / ".env");
             fs::create_symlink(outside / ".env", repo_ / ".env");
         }},
        {"the models folder a link to a folder outside",
         [&] {
             fs::remove_all(repo_ / "app/Models");
             fs::create_symlink(outside / "Models", repo_ / "app/Models");
         }},
        {"the models folder a link outside, read by the fallback scanners",
         [&] {
             write("routes/legacy/old/broken.php", "\xff");
             fs::remove_all(repo_ / "app/Models");
             fs::create_symlink(outside / "Models", repo_ / "app/Models");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(repo_);
        repo_ = copy_shop(repo_);
        c.plant();
        const std::string answer = state().dump();
        EXPECT_EQ(answer.find(secret), std::string::npos) << answer;
    }
    // The manifest is still found, and reads as unreadable.
    fs::remove_all(repo_);
    repo_ = copy_shop(repo_);
    fs::remove(repo_ / "composer.json");
    fs::create_symlink(outside / "composer.json", repo_ / "composer.json");
    EXPECT_EQ(state()["composer"]["warnings"],
              Ordered::parse(R"(["composer.json is unreadable or larger than the scan limit."])"));

    fs::remove(repo_ / ".env");
    const fs::path fifo = make_fifo(repo_ / ".env");
    const Ordered s = without_hanging({fifo}, [&] { return state(); });
    EXPECT_EQ(s["laravel"]["detected"], true);
}

// The index reads each model where the gate judged it: while the models folder trades places with
// a link to a private folder, the private model never shows.
TEST_F(PhpStateTest, AModelRacedByAFolderSwappedForALinkIsNeverReadThroughIt) {
    const fs::path outside = fs::canonical(env_.root()) / "private";
    write_file(outside / "Leak.php", "<?php\nnamespace App\\Models;\nclass Leak {\n    protected $table = '" +
                                         std::string(kPrivateText) + "';\n}\n");
    // A refusal (the walk meeting a folder where it had just seen a link) counts as no answer.
    const ReaderRace race = race_reader(
        repo_ / "app/Models", outside,
        [&] {
            const Wire w = call("ide_php_laravel_state", {{"repoPath", repo_.string()}});
            if (!w.ok) throw std::runtime_error(w.text);
            return w.text;
        },
        100);
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::test
