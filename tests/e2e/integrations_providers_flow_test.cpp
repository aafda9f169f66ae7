// The provider families in the real program: alpha publishes @acme/widget 2.1.0, Settings →
// Integrations → Registries finds it and the npm registry (a server on 127.0.0.1 under its host)
// answers 2.2.0, no match; the 1Password tool (a stand-in on the program's PATH that prints a
// secret) resolves op://v/i/f without the secret reaching the page; and a note exported to a
// Logseq graph lands as its page.
#include <filesystem>

#include "forge_window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
const std::string kSecret = "e2e-secret-value-5521";

class IntegrationProvidersFlow : public ForgeWindowTest {
protected:
    void before_launch() override {
        alpha_->write("package.json", R"({"name": "@acme/widget", "version": "2.1.0"})");
        ca_.write_pem(env_.root() / "ca.pem");
        npm_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"registry.npmjs.org"});
        npm_->on("GET", "/@acme%2Fwidget/latest", {200, R"({"name":"@acme/widget","version":"2.2.0"})"});
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
            env_.set(name, std::nullopt);
        env_.set("no_proxy", "127.0.0.1,localhost");
        env_.set("QVX_TEST_EXTRA_CA", (env_.root() / "ca.pem").string());
        env_.set("QVX_TEST_HOST_MAP", "registry.npmjs.org=127.0.0.1:" + std::to_string(npm_->port()));

        const fs::path bin = env_.root() / "bin";
        fs::create_directories(bin);
        fs::create_symlink(QM_SECRETS_TOOL_STUB, bin / "op");
        const char* path = std::getenv("PATH");
        env_.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
        env_.set("STUB_OUT", kSecret + "\n");
        env_.set("STUB_LOG", (env_.root() / "op.log").string());

        graph_ = env_.root() / "graph";
        fs::create_directories(graph_);
        env_.set("QVX_LOGSEQ_GRAPH", graph_.string());
    }

    std::unique_ptr<FakeForge> npm_;
    fs::path graph_;
};

TEST_F(IntegrationProvidersFlow, RegistryVersionSecretCheckAndNoteExport) {
    const std::string alpha = (code_ / "alpha").string();
    resize_window(1024, 700);  // a laptop's window
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-integrations"));

    // Registries: the package alpha declares, then its latest version.
    ASSERT_TRUE(wd_->click("#integrations-tab-registries"));
    ASSERT_TRUE(set_by_label("Detect packages", "Repository", alpha));
    ASSERT_TRUE(click_text("form[aria-label=\"Detect packages\"] button", "Detect packages"));
    const std::string row = "li[aria-label=\"npm @acme/widget\"]";
    ASSERT_TRUE(shows(row, [](const std::string& t) { return has(t, "here 2.1.0"); }));
    ASSERT_TRUE(click_text(row + " button", "Check latest"));
    EXPECT_TRUE(shows(row + " [role=\"status\"]",
                      [](const std::string& t) { return has(t, "Latest 2.2.0") && has(t, "no match"); }));
    // At 1024 pixels the tabs, the row and its button fit without scrolling sideways.
    EXPECT_EQ(wd_->execute(R"JS(
        const page = document.querySelector('.int-page');
        const button = [...document.querySelectorAll(arguments[0] + ' button')].pop();
        const tabs = [...document.querySelectorAll('[id^="integrations-tab-"]')];
        return page.scrollWidth <= page.clientWidth && button.getBoundingClientRect().right <= window.innerWidth &&
               tabs.every((t) => t.getBoundingClientRect().right <= window.innerWidth);)JS",
                           nlohmann::json::array({row})),
              true);
    screenshots_in_both_themes("integrations-registries");
    ASSERT_EQ(npm_->requests().size(), 1u);
    EXPECT_EQ(npm_->requests()[0].header("User-Agent"), "quillmoor/3.0.3");

    // Secrets: 1Password's tool runs; the locator resolves and the secret stays out of the page.
    ASSERT_TRUE(wd_->click("#integrations-tab-secrets"));
    const std::string op = "form[aria-label=\"1Password CLI\"]";
    ASSERT_TRUE(shows(op + " h3", [](const std::string& t) { return has(t, "installed") && !has(t, "not"); }));
    ASSERT_TRUE(set_by_label("1Password CLI", "Locator", "op://v/i/f"));
    ASSERT_TRUE(click_text(op + " button", "Test"));
    EXPECT_TRUE(shows(op + " [role=\"status\"]", [](const std::string& t) { return has(t, "The locator resolves."); }));
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), kSecret));
    EXPECT_TRUE(has(read_file(env_.root() / "op.log"), "op\x1fread\x1fop://v/i/f\x1f"));

    // Knowledge: a note exported to the Logseq graph becomes its page.
    ASSERT_TRUE(wd_->click("#integrations-tab-knowledge"));
    const std::string form = "Export a note";
    // The tools are listed once the page has read them.
    ASSERT_TRUE(shows("form[aria-label=\"Export a note\"] select", [](const std::string& t) { return has(t, "Logseq"); }));
    ASSERT_TRUE(set_by_label(form, "Tool", "logseq"));
    ASSERT_TRUE(set_by_label(form, "Repository", alpha));
    ASSERT_TRUE(set_by_label(form, "Title", "Release: Q3 / Plan?"));
    ASSERT_TRUE(set_by_label(form, "Note (Markdown)", "Ship it\nthen rest"));
    ASSERT_TRUE(click_text("form[aria-label=\"Export a note\"] button", "Export"));
    const fs::path page = graph_ / "pages" / "qvx-alpha-release__q3___plan.md";
    EXPECT_TRUE(shows("form[aria-label=\"Export a note\"] [role=\"status\"]",
                      [&](const std::string& t) { return has(t, "Wrote " + page.string()); }))
        << texts("form[aria-label=\"Export a note\"] [role=\"alert\"]").dump();
    EXPECT_EQ(read_file(page), "- Release: Q3 / Plan?\n  - Ship it\n    then rest\n");
}

}  // namespace
}  // namespace qm::test
