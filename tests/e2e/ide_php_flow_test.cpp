// The PHP panel of the IDE on the hand-written Laravel shop: its routes list users.index with
// UserController@index, which opens the controller at that method; once trusted, PHPUnit runs
// for real and reports its one failing test, Artisan's route:list runs, and an abbreviation of
// migrate:fresh is refused before the console sees it.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class IdePhpFlow : public WindowTest {};

TEST_F(IdePhpFlow, RoutesOpenTheirActionsPhpUnitRunsAndArtisanRefusesWhatWipes) {
    const fs::path alpha = code_ / "alpha";
    fs::copy(source_dir() / "tests/features/php/fixtures/laravel-shop", alpha,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);

    // On a small laptop screen.
    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    EXPECT_TRUE(shows(".ide-trust", [](const std::string& t) { return has(t, "This repository is not trusted"); }));
    ASSERT_TRUE(wd_->click("#qm-ide-tab-php"));
    EXPECT_TRUE(shows("[aria-label=\"Composer project\"]", [](const std::string& t) { return has(t, "acme/laravel-shop"); }));
    EXPECT_TRUE(shows("section[aria-label=\"PHP\"]", [](const std::string& t) {
        return has(t, "Enable IDE project trust before running Artisan, tests, analyzers, or formatters.");
    }));

    // The routes, and the controller action behind one of them.
    ASSERT_TRUE(wd_->click("#qm-php-tab-routes"));
    EXPECT_TRUE(shows("ul[aria-label=\"Routes\"]", [](const std::string& t) {
        return has(t, "users.index") && has(t, "UserController@index");
    }));
    screenshot("ide-php-routes-dark.png");
    ASSERT_TRUE(wd_->type("input[aria-label=\"Filter Routes\"]", "users.index"));
    ASSERT_TRUE(click_text("ul[aria-label=\"Routes\"] button", "UserController@index"));
    EXPECT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "app/Http/Controllers/UserController.php"; }));
    // The cursor stands on the method's line.
    EXPECT_TRUE(shows(".ide-code .active-line-number", [](const std::string& t) { return t == "13"; }));

    // Trusted, PHPUnit runs: one of the shop's two tests fails.
    ASSERT_TRUE(wd_->click("button[role=\"switch\"][aria-label=\"Trust this repository\"]"));
    EXPECT_TRUE(shows(".ide-trust", [](const std::string& t) { return has(t, "You trust this repository"); }));
    ASSERT_TRUE(wd_->click("#qm-php-tab-tools"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Run PHPUnit\"]"));
    // PHPUnit's own lines stay out of the log: a CI reads PHPUnit's closing lines.
    const auto phpunit_output = [&] {
        json t = texts("[aria-label=\"PHPUnit output\"]");
        return t.empty() ? std::string() : t[0].get<std::string>();
    };
    EXPECT_TRUE(wait_for([&] {
        const std::string t = phpunit_output();
        return has(t, "PHPUnit: exit code 1") && has(t, "Failures: 1");
    })) << "the panel did not show PHPUnit's exit code 1 with one failure";
    screenshot("ide-php-phpunit-dark.png");

    // Artisan: an abbreviation of migrate:fresh is refused, route:list runs.
    ASSERT_TRUE(wd_->click("#qm-php-tab-commands"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Artisan command\"]", "migrate:fres"));
    ASSERT_TRUE(click_text("form[aria-label=\"Run an Artisan command\"] button", "Run Artisan"));
    EXPECT_TRUE(shows("[aria-label=\"Artisan\"]", [](const std::string& t) {
        return has(t, "Artisan command 'migrate:fres' is blocked because it can destroy or rewrite project state");
    }));
    EXPECT_FALSE(fs::exists(alpha / "storage/artisan-ran"));
    ASSERT_TRUE(click_text("ul[aria-label=\"Artisan commands\"] button", "route:list"));
    ASSERT_TRUE(click_text("form[aria-label=\"Run an Artisan command\"] button", "Run Artisan"));
    EXPECT_TRUE(shows("[aria-label=\"artisan route:list output\"]", [](const std::string& t) {
        return has(t, "exit code 0") && has(t, "users.index");
    }));
    EXPECT_TRUE(fs::exists(alpha / "storage/artisan-ran/route_list"));
    screenshots_in_both_themes("ide-php-artisan");
}

}  // namespace
}  // namespace qm::test
