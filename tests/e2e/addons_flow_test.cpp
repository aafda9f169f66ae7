// The Add-ons view in the window: developer mode turned on for a stated time after confirming the
// risk, an unsigned package checked and installed from its file, its required capability approved
// on turning it on, then an update, a rollback and a quarantine, at the smallest window size.
// A database workbench query on a SQLite file; and a signed add-on installed from the signed
// extension list of a connected account and updated there, its HTTP workbench sending a request
// to a server on this machine.
#include <memory>

#include "addon_packer.hpp"
#include "core/platform/process.hpp"
#include "fake_account_service.hpp"
#include "features/account/resource_download.hpp"
#include "local_server.hpp"
#include "private_keyring.hpp"
#include "signed_catalog.hpp"
#include "wasm_sections.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The page labels a card with the manifest's name, so this selector depends on the name that
// echo() sets.
const std::string kCard = "article[aria-label=\"Echo\"]";

// Both versions share one id, so the second package is an update of the first and not another
// add-on. The capability is marked required and limited to one scope, and the package report is
// later checked for both.
TestPackage echo(const std::string& version) {
    TestPackage p("acme.echo", version);
    p.manifest.name = "Echo";
    p.manifest.capabilities = {{addons::CapabilityId::GitRead, true, {"selected-repository"}}};
    return p;
}

class AddonsFlow : public WindowTest {
protected:
    fs::path first_, second_;
    void before_launch() override {
        first_ = echo("1.0.0").write(env_.home() / "packages");
        second_ = echo("1.1.0").write(env_.home() / "packages");
    }
    // Repeats until the script reports that the value was set, so a field that is still being
    // rendered is waited for instead of failing the step.
    bool set(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
    bool card_shows(const std::string& part) {
        return shows(kCard, [&](const std::string& t) { return has(t, part); });
    }
};

// One card is followed through its states: disabled after the install, enabled at 1.0.0, then
// 1.1.0, back to 1.0.0, and quarantined. The card's text is awaited between these steps because
// the next button acts on the state just reached.
TEST_F(AddonsFlow, InstallApproveUpdateRollBackAndQuarantine) {
    resize_window(1024, 700);
    ASSERT_TRUE(click_text("#nav-addons", "Add-ons"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Install from a file"));

    // Developer mode: the button waits for the risk to be confirmed; then it counts down.
    ASSERT_TRUE(set("input[aria-label=\"Developer mode minutes\"]", "10"));
    ASSERT_TRUE(wait_for([&] { return wd_->click(".addons-risk input"); }));
    ASSERT_TRUE(click_text("section[aria-label=\"Developer mode\"] button", "Turn on developer mode"));
    // Ten minutes may read 10:00 or already 9:59 by the time the text is fetched, so both are
    // accepted.
    EXPECT_TRUE(shows("section[aria-label=\"Developer mode\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "for another 9:") || has(t, "for another 10:"); }));

    ASSERT_TRUE(set("input[aria-label=\"Package file\"]", first_.string()));
    ASSERT_TRUE(click_text("button", "Check package"));
    EXPECT_TRUE(shows("[aria-label=\"Package report\"]", [](const std::string& t) {
        return has(t, "unsigned developer package") && has(t, "Limited to: selected-repository") && has(t, "required");
    }));
    screenshot("addons-install-report.png");
    ASSERT_TRUE(click_text("button", "Install Echo"));
    ASSERT_TRUE(card_shows("disabled"));

    // Turning it on asks for the required capability first.
    ASSERT_TRUE(wait_for([&] { return wd_->click(kCard + " [role=\"switch\"]"); }));
    ASSERT_TRUE(click_text(".qm-dialog button", "Approve and turn on"));
    ASSERT_TRUE(card_shows("enabled"));
    EXPECT_TRUE(card_shows("Approved: read Git history and changes"));
    screenshot("addons-installed.png");

    ASSERT_TRUE(click_text(kCard + " button", "Update from a file"));
    // Scoped to the dialog because the field on the install tab carries the same label.
    ASSERT_TRUE(set(".qm-dialog input[aria-label=\"Package file\"]", second_.string()));
    ASSERT_TRUE(click_text(".qm-dialog button", "Update"));
    ASSERT_TRUE(card_shows("1.1.0"));
    ASSERT_TRUE(click_text(kCard + " button", "Roll back"));
    ASSERT_TRUE(card_shows("1.0.0"));

    ASSERT_TRUE(click_text(kCard + " button", "Quarantine"));
    ASSERT_TRUE(click_text(".qm-dialog button", "Quarantine"));
    ASSERT_TRUE(card_shows("quarantined"));

    // What the window did is what the host keeps.
    const json listed = page_invoke("addon_registry_list");
    ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
    bool found = false;
    // Other add-ons in the list are passed over. The result stays false if acme.echo is missing,
    // and the version shows that the rollback was stored and that the quarantine left 1.0.0 in
    // place.
    for (const auto& a : listed["value"]["addons"])
        if (a["id"] == "acme.echo") found = a["state"] == "quarantined" && a["manifest"]["version"] == "1.0.0";
    EXPECT_TRUE(found) << listed.dump();
}

// An add-on with a database command, and a repository holding a SQLite file.
class AddonsDatabaseFlow : public WindowTest {
protected:
    fs::path package_, repo_;
    void before_launch() override {
        TestPackage p("acme.tables", "1.0.0");
        p.manifest.name = "Tables";
        // These two are named again in the command's own requirements and, as database.connect and
        // secret.use, in the approval that the test sends. A change here needs the same change
        // there.
        p.manifest.capabilities = {{addons::CapabilityId::DatabaseConnect, true, {"sqlite"}},
                                   {addons::CapabilityId::SecretUse, true, {"database-workbench"}}};
        auto& command = p.manifest.commands.at(0);
        command.id = "acme.tables.analyse";
        command.title = "Analyse tables";
        command.accepts_input = true;
        command.required_capabilities = {addons::CapabilityId::DatabaseConnect, addons::CapabilityId::SecretUse};
        command.database_source = addons::DatabaseSource{"schema"};
        package_ = p.write(env_.home() / "packages");
        repo_ = GitRepo(env_.home() / "data").path();
        fs::create_directories(repo_ / "db");
        // The sqlite3 command-line program builds the file from SQL on its standard input, so it
        // must be installed where the flow runs. The two rows inserted are the ones the query
        // later shows as lamp and desk and counts as 2 rows.
        process::Command sqlite{"sqlite3", {(repo_ / "db" / "shop.db").string()}};
        sqlite.input = "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO items VALUES (1, 'lamp'), (2, 'desk');";
        const auto made = process::run(sqlite);
        ASSERT_TRUE(made && made->exit_code == 0);
    }
    bool set(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
    void ok(const std::string& name, const json& args) {
        const json r = page_invoke(name, args);
        ASSERT_TRUE(r["ok"].get<bool>()) << name << ": " << r.dump();
    }
};

TEST_F(AddonsDatabaseFlow, SqliteWorkbenchQuery) {
    // The add-on installed and approved as the first flow does it in the window.
    ok("addon_package_enable_developer_mode", {{"durationMinutes", 10}, {"acknowledgedRisk", true}});
    // Developer mode has to be on before this call because the package is unsigned. Approval then
    // comes before enabling because both capabilities are marked required.
    ok("addon_package_install", {{"packagePath", package_.string()}});
    ok("addon_registry_set_permissions", {{"addonId", "acme.tables"}, {"approvedCapabilities", {"database.connect", "secret.use"}}});
    ok("addon_registry_set_enabled", {{"addonId", "acme.tables"}, {"enabled", true}});

    resize_window(1024, 700);
    ASSERT_TRUE(click_text("#nav-addons", "Add-ons"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Database"));
    ASSERT_TRUE(click_text("button", "New profile"));
    // The trailing space turns whatever is appended into a descendant selector, so
    // "input[name=...]" finds the field inside this form.
    const std::string form = "form[aria-label=\"Database profile\"] ";
    ASSERT_TRUE(set(form + "select[name=\"driver\"]", "sqlite"));
    ASSERT_TRUE(set(form + "input[name=\"name\"]", "shop"));
    // The path is relative to the repository entered with the query: db/shop.db under repo_ is the
    // file that the fixture built.
    ASSERT_TRUE(set(form + "input[name=\"sqlitePath\"]", "db/shop.db"));
    ASSERT_TRUE(click_text(form + "button", "Save profile"));
    ASSERT_TRUE(shows("li[aria-label=\"Profile shop\"]", [](const std::string& t) { return has(t, "db/shop.db"); }));

    const std::string query = "section[aria-label=\"Query\"] ";
    ASSERT_TRUE(set(query + "input[name=\"repository\"]", repo_.string()));
    ASSERT_TRUE(set(query + "textarea[name=\"sql\"]", "SELECT name FROM items ORDER BY id"));
    ASSERT_TRUE(click_text(query + "button", "Run"));
    EXPECT_TRUE(shows(query + "table[aria-label=\"Query result\"]",
                      [](const std::string& t) { return has(t, "name") && has(t, "lamp") && has(t, "desk"); }));
    EXPECT_TRUE(shows(query + "[role=\"status\"]", [](const std::string& t) { return has(t, "2 rows"); }));
    screenshot("addons-database-query.png");

    // A statement that writes is refused with the host's own words.
    ASSERT_TRUE(set(query + "textarea[name=\"sql\"]", "DELETE FROM items"));
    ASSERT_TRUE(click_text(query + "button", "Run"));
    EXPECT_TRUE(shows(query + ".qm-error",
                      [](const std::string& t) { return has(t, "Only one read-only SELECT or WITH query is allowed."); }));
}

// The echo component with a command that checks an HTTP API: the workbench sends the request, the
// add-on answers the summary it was given.
TestPackage probe(const std::string& version) {
    using addons::CapabilityId;
    TestPackage p("acme.probe", version);
    p.manifest.name = "Probe";
    // Stripped as a publisher does before signing: the signed road refuses debug sections.
    p.files["component.wasm"] = strip_custom_sections(read_file(build_dir() / "wasm-components" / "echo.wasm"));
    p.manifest.capabilities = {{CapabilityId::SecretUse, true, {"http-contract"}},
                               {CapabilityId::EvidenceWrite, true, {}},
                               {CapabilityId::WorkspaceRead, true, {"selected-repository"}},
                               {CapabilityId::NetworkDomain, true, {"localhost"}}};
    auto& check = p.manifest.commands.at(0);
    check.id = "acme.probe.check";
    check.title = "Check the API";
    check.accepts_input = true;
    check.required_capabilities = {CapabilityId::SecretUse, CapabilityId::EvidenceWrite, CapabilityId::NetworkDomain,
                                   CapabilityId::WorkspaceRead};
    check.http_source = addons::HttpSource{"exchange", "probe-history"};
    return p;
}

// Two servers take part: the account service, which hands out the extension list and the signed
// packages, and api_, which receives the workbench's request. Packages are stored in the order of
// their versions, so packages_[0] is 1.0.0 and packages_[1] is 1.1.0.
class SignedAddonFlow : public KeyringWindowTest {
protected:
    const std::string card_ = "article[aria-label=\"Probe\"]";
    const std::string private_catalog_{account::kAccountCatalogPath};
    std::unique_ptr<FakeAccountService> service_;
    std::vector<SignedPackage> packages_;
    // The two-byte body "ok" is what the add-on's result later reports as "Response: 2 bytes".
    LocalServer api_{[](httplib::Server& s) {
        s.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    }};

    // The service has to exist before the base SetUp runs, since before_launch() is reached
    // through it and already uses service_.
    void SetUp() override {
        service_ = std::make_unique<FakeAccountService>(&env_);
        KeyringWindowTest::SetUp();
    }
    // The base goes first, in the reverse order of SetUp, so that the service outlives whatever
    // the base still has running.
    void TearDown() override {
        KeyringWindowTest::TearDown();
        service_.reset();
    }
    // The device connected to the account, and two signed versions of the probe served by it,
    // before the window starts.
    void before_launch() override {
        // The start opens the request, the service then approves it, and a single poll collects
        // the result. Polled before the decision, it could not report the device as connected.
        invoke_ok("website_account_authorization_start", json::object());
        service_->decide(FakeAccountService::Decision::approved);
        ASSERT_EQ(invoke_ok("website_account_authorization_poll", json::object())["connected"], true);
        const std::vector<std::pair<std::string, std::string>> versions = {
            {"1.0.0", "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e"},
            {"1.1.0", "/api/v1/account/extensions/packages/7c9e6679-7425-40de-944b-e07fc1f90ae7"}};
        for (const auto& [version, target] : versions) {
            // The digest is taken from one probe(version) and the signed package is made from
            // another, so probe() must build the same content twice for the same version.
            // Otherwise the digest would not fit the package.
            const std::string content = test_package_content_digest(probe(version));
            packages_.push_back(sign_test_package(probe(version), content, env_.root() / "signed", target));
            service_->resource_answer(target, {200, packages_.back().bytes});
        }
        // The list names 1.0.0 alone at first, although both versions can already be downloaded.
        // The update appears once the test replaces this answer with a list of both, signed with 8
        // where this one has 7.
        service_->resource_answer(private_catalog_, {200, sign_test_catalog("private", 7, {packages_[0]})});
    }
    bool set(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }
    ::testing::AssertionResult card_shows(const std::string& part) {
        return shows(card_, [&](const std::string& t) { return has(t, part); });
    }
};

TEST_F(SignedAddonFlow, InstallAndUpdateFromTheCatalogThenSendAWorkbenchRequest) {
    resize_window(1024, 700);
    ASSERT_TRUE(click_text("#nav-addons", "Add-ons"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Catalog"));
    ASSERT_TRUE(click_text(card_ + " button", "Install 1.0.0"));
    ASSERT_TRUE(card_shows("installed 1.0.0"));

    // A newer version in the list: the refresh offers the update, which the account downloads.
    service_->resource_answer(private_catalog_, {200, sign_test_catalog("private", 8, packages_)});
    ASSERT_TRUE(click_text("[aria-label=\"Signed extension list\"] .settings-row button", "Refresh"));
    ASSERT_TRUE(click_text(card_ + " button", "Update to 1.1.0"));
    ASSERT_TRUE(card_shows("installed 1.1.0"));
    // The download of 1.1.0 is counted by its own address, so the earlier one of 1.0.0 does not
    // add to it.
    EXPECT_EQ(service_->requests_to(packages_[1].target).size(), 1u);
    screenshot("addons-catalog-updated.png");

    // Turned on with its capabilities approved.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Installed"));
    // Clicked after the update, so the approval is given to 1.1.0, the version installed by then.
    ASSERT_TRUE(wait_for([&] { return wd_->click(card_ + " [role=\"switch\"]"); }));
    ASSERT_TRUE(click_text(".qm-dialog button", "Approve and turn on"));
    ASSERT_TRUE(card_shows("enabled"));

    // The workbench: an environment whose base address is a server on this machine, one request.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "HTTP"));
    const std::string envs = "section[aria-label=\"Environments\"]";
    ASSERT_TRUE(set(envs + " .qm-field input", "local"));
    ASSERT_TRUE(click_text(envs + " button", "Add variable"));
    ASSERT_TRUE(set("input[aria-label=\"Variable 1 name\"]", "BASE"));
    ASSERT_TRUE(set("input[aria-label=\"Variable 1 value\"]", "http://localhost:" + std::to_string(api_.port())));
    ASSERT_TRUE(click_text(envs + " button", "Save environment"));
    ASSERT_TRUE(shows(envs + " select", [](const std::string& t) { return has(t, "local"); }));

    const std::string request = "section[aria-label=\"Request\"]";
    // The text after ### names the request, and the next field picks it by that name.
    ASSERT_TRUE(set(request + " textarea", "### health\nGET {{BASE}}/health\n"));
    ASSERT_TRUE(set(request + " input[list]", "health"));
    ASSERT_TRUE(click_text(request + " button", "Send"));
    EXPECT_TRUE(shows("[aria-label=\"Add-on result\"]", [](const std::string& t) {
        return has(t, "Live exchange") && has(t, "Request: health") && has(t, "Environment: local") && has(t, "Status: 200") &&
               has(t, "Response: 2 bytes");
    }));
    // This wording holds because the flow sends a single request; with a second Send before this
    // point, the latest run would no longer be the first.
    EXPECT_TRUE(shows("section[aria-label=\"History\"]", [](const std::string& t) {
        return has(t, "Status: 200 · This is the first captured run for this request and environment.");
    }));
    screenshot("addons-http-workbench.png");
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The echo add-on (the real component, which answers its arguments as its values and its command
// id as its message) offers its command through a form; the runner in the Add-ons view runs it
// with the text entered and shows what came back.
class AddonRunnerFlow : public WindowTest {
protected:
    std::filesystem::path package_;
    void before_launch() override {
        TestPackage p("acme.echo", "1.0.0");
        p.manifest.name = "Echo";
        p.manifest.commands.at(0).accepts_input = true;
        addons::UiField text{"text", "Text", addons::UiFieldKind::text, true, {}};
        // The form is tied to its command by id: acme.echo.run must be the id of the package's
        // first command, and the same text comes back as the message in the result. The one field
        // is marked required, which the page shows as "Text (required)".
        p.manifest.ui_contributions = {addons::UiContribution{"acme.echo.form", addons::UiContributionKind::Form, "Say it back",
                                                              addons::UiPlacement::CommandPalette, "acme.echo.run", {}, {text}}};
        p.files["component.wasm"] = read_file(build_dir() / "wasm-components" / "echo.wasm");
        // Stops here when the component was not built, with a message that says so, instead of
        // failing much later when the window checks or runs the package.
        ASSERT_FALSE(p.files["component.wasm"].empty()) << "the component fixtures are built before the window flows";
        package_ = p.write(env_.home() / "packages");
    }
};

TEST_F(AddonRunnerFlow, RunsTheEchoCommandFromItsFormAndShowsTheResult) {
    resize_window(1024, 700);
    ASSERT_TRUE(click_text("#nav-addons", "Add-ons"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Install from a file"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"input[aria-label=\"Developer mode minutes\"]", "10"})) == true; }));
    ASSERT_TRUE(wait_for([&] { return wd_->click(".addons-risk input"); }));
    ASSERT_TRUE(click_text("section[aria-label=\"Developer mode\"] button", "Turn on developer mode"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"input[aria-label=\"Package file\"]", package_.string()})) == true; }));
    ASSERT_TRUE(click_text("button", "Check package"));
    ASSERT_TRUE(click_text("button", "Install Echo"));
    const std::string card = "article[aria-label=\"Echo\"]";
    ASSERT_TRUE(shows(card, [](const std::string& t) { return has(t, "disabled"); }));
    // No dialog is answered here, unlike in the first flow: before_launch() adds no required
    // capability to this package, and the switch is expected to lead straight to enabled.
    ASSERT_TRUE(wait_for([&] { return wd_->click(card + " [role=\"switch\"]"); }));
    ASSERT_TRUE(shows(card, [](const std::string& t) { return has(t, "enabled"); }));

    ASSERT_TRUE(click_text("[role=\"tab\"]", "Run commands"));
    // The id is put together from "addon-run-", the add-on's id acme.echo, a hyphen, the form's id
    // acme.echo.form and "-title". Renaming either id in before_launch() means changing this
    // selector.
    const std::string form = "section[aria-labelledby=\"addon-run-acme.echo-acme.echo.form-title\"]";
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "Say it back") && has(t, "Text (required)"); }));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({form + " .addons-run-form input", "hello from the window"})) == true; }));
    ASSERT_TRUE(click_text(form + " button", "Run"));
    // The component answers with its arguments, so the field's id "text" and the entered value
    // both come back. That shows the input went from the form to the command and the answer
    // returned to the page.
    EXPECT_TRUE(shows(form + " [aria-label=\"Command result\"]", [](const std::string& t) {
        return has(t, "acme.echo.run") && has(t, "text") && has(t, "hello from the window");
    }));
    screenshot("addons-run-command.png");
}

}  // namespace
}  // namespace qm::test
