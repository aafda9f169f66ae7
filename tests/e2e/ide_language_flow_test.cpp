// Code intelligence in the IDE tab. A trusted TypeScript repository with its own
// typescript-language-server: the hover on loadUser shows its signature, completion after "p."
// offers parse (resolved with its detail), F12 opens b.ts at the definition and the server's
// TS2322 sits as a marker on line 3. An untrusted copy: Start in the Servers panel shows the
// trust text, and the hover and F12 are answered by the built-in index.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Keys as WebDriver names them.
const std::string kCtrl = "\uE009", kEnd = "\uE010", kEscape = "\uE00C", kEnter = "\uE007", kF12 = "\uE03C";

const char* kA = "import { loadUser, Parser } from './b';\nconst p = new Parser();\nlet n: string = 1;\nloadUser(1);\n";
const char* kB = "export class Parser {\n  parse(text: string): string { return text; }\n}\n\n"
                 "export function loadUser(id: number): string { return String(id); }\n";

class IdeLanguageFlow : public WindowTest {
protected:
    void project(const fs::path& root, bool with_server) {
        write_file(root / "tsconfig.json", R"({"compilerOptions":{"strict":true,"noEmit":true},"include":["src"]})");
        write_file(root / "src/a.ts", kA);
        write_file(root / "src/b.ts", kB);
        if (!with_server) return;
        const fs::path npm = source_dir() / "tests/support/npm/node_modules";
        ASSERT_TRUE(fs::exists(npm / "typescript-language-server")) << "run scripts/setup.sh";
        fs::create_directories(root / "node_modules/.bin");
        fs::create_symlink(npm / "typescript-language-server", root / "node_modules/typescript-language-server");
        fs::create_symlink(npm / "typescript", root / "node_modules/typescript");
        fs::create_symlink(npm / ".bin/typescript-language-server", root / "node_modules/.bin/typescript-language-server");
    }
    void open_ide(const fs::path& root) {
        ASSERT_TRUE(wd_->click("#nav-repos"));
        ASSERT_TRUE(wd_->click(repo_row(root)));
        ASSERT_TRUE(shows(".qm-repo-title h1", [&](const std::string& t) { return t == root.filename().string(); }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
        ASSERT_TRUE(click_text(".ide-tree-entry", "src"));
        ASSERT_TRUE(click_text(".ide-tree-entry", "a.ts"));
        ASSERT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/a.ts"; }));
        ASSERT_TRUE(wait_for([&] { return !texts(".ide-code .view-line").empty(); }));
    }
    // Keys typed into the editor in front (a modifier held until the end of the call).
    bool keys(const std::string& k) { return wd_->type(".ide-code .monaco-editor textarea", k); }
    // Marks the editor's word `word` in the line that starts with `line_start`, for a hover or a
    // click; false when no such word shows.
    bool mark_word(const std::string& line_start, const std::string& word) {
        return wd_->execute(R"JS(
            document.querySelectorAll('[data-e2e-word]').forEach((e) => e.removeAttribute('data-e2e-word'));
            for (const line of document.querySelectorAll('.ide-code .view-line')) {
              if (!line.textContent.replace(/\u00a0/g, ' ').startsWith(arguments[0])) continue;
              for (const span of line.querySelectorAll('span span')) {
                if (span.textContent.replace(/\u00a0/g, ' ').trim() === arguments[1]) { span.setAttribute('data-e2e-word', '1'); span.scrollIntoView({ block: 'center' }); return true; }
              }
            }
            return false;)JS",
                            json::array({line_start, word})) == true;
    }
    // The pointer over a word, or the cursor in it.
    bool hover_word(const std::string& line_start, const std::string& word) {
        return wait_for([&] { return mark_word(line_start, word); }) && wd_->hover("[data-e2e-word]");
    }
    bool click_word(const std::string& line_start, const std::string& word) {
        return wait_for([&] { return mark_word(line_start, word); }) && wd_->click("[data-e2e-word]");
    }
    // The text of the editor line the element matching `css` stands beside, found by position.
    std::string line_beside(const std::string& css) {
        return wd_->execute(R"JS(
            const mark = document.querySelector(arguments[0]);
            if (!mark) return '';
            const top = mark.closest('.view-overlays > div, .view-overlays div[style]')?.getBoundingClientRect().top
                ?? mark.getBoundingClientRect().top;
            for (const line of document.querySelectorAll('.ide-code .view-line')) {
              const r = line.getBoundingClientRect();
              if (Math.abs(r.top - top) < r.height / 2) return line.textContent.replace(/\u00a0/g, ' ');
            }
            return '';)JS",
                            json::array({css}))
            .get<std::string>();
    }
    std::string hover_text() {
        auto t = wd_->text(".monaco-hover:not(.hidden) .monaco-hover-content");
        return t.value_or("");
    }
};

TEST_F(IdeLanguageFlow, ServersInATrustedRepositoryTheIndexInAnUntrustedOne) {
    const fs::path alpha = code_ / "alpha";
    const fs::path beta = code_ / "beta";
    project(alpha, true);
    project(beta, true);  // a copy, the project's own server included
    invoke_ok("ide_set_read_write_trust", {{"repoPath", alpha.string()}, {"trusted", true}});
    ASSERT_TRUE(wd_->set_window_size(1024, 700));

    open_ide(alpha);
    // The server's TS2322 sits on line 3.
    EXPECT_TRUE(wait_for([&] { return line_beside(".ide-code .squiggly-error") == "let n: string = 1;"; }, 60s))
        << line_beside(".ide-code .squiggly-error");
    // Its hover names the server's code.
    ASSERT_TRUE(hover_word("let n", "n"));
    EXPECT_TRUE(wait_for([&] { return has(hover_text(), "2322") && has(hover_text(), "is not assignable to type 'string'"); }))
        << hover_text();
    ASSERT_TRUE(keys(kEscape));

    // The hover on loadUser: its signature, from the server.
    ASSERT_TRUE(hover_word("loadUser(1)", "loadUser"));
    EXPECT_TRUE(wait_for([&] { return has(hover_text(), "loadUser(id: number): string"); })) << hover_text();
    screenshot("ide-language-hover-dark.png");
    ASSERT_TRUE(keys(kEscape));

    // Completion after "p." offers parse, its detail resolved from the server.
    ASSERT_TRUE(click_word("loadUser(1)", "loadUser"));
    ASSERT_TRUE(keys(kCtrl + kEnd));
    ASSERT_TRUE(keys(kEnter + "p."));
    EXPECT_TRUE(wait_for([&] {
        return !texts(".suggest-widget.visible .monaco-list-row").empty() &&
               has(texts(".suggest-widget.visible .monaco-list-row").dump(), "parse");
    })) << texts(".suggest-widget .monaco-list-row").dump();
    EXPECT_TRUE(wait_for([&] { return has(texts(".suggest-widget.visible").dump(), "Parser.parse(text: string): string"); }))
        << texts(".suggest-widget").dump();
    screenshot("ide-language-completion-dark.png");
    ASSERT_TRUE(keys(kEscape));

    // F12 on loadUser opens b.ts at the definition.
    ASSERT_TRUE(click_word("loadUser(1)", "loadUser"));
    ASSERT_TRUE(keys(kF12));
    EXPECT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/b.ts"; }));
    EXPECT_TRUE(wait_for([&] { return has(line_beside(".ide-code .current-line"), "export function loadUser"); }))
        << line_beside(".ide-code .current-line");

    // The Servers panel lists the running server with its command.
    ASSERT_TRUE(wd_->click("#qm-ide-tab-servers"));
    EXPECT_TRUE(shows("table[aria-label=\"Language servers\"]", [](const std::string& t) {
        return has(t, "running") && has(t, "node_modules/.bin/typescript-language-server --stdio");
    }));
    wd_->execute("document.querySelector('section[aria-label=\"Language servers\"]').scrollIntoView();");
    screenshots_in_both_themes("ide-language-servers");

    // The untrusted copy: no server starts; the built-in index answers.
    open_ide(beta);
    ASSERT_TRUE(wd_->click("#qm-ide-tab-servers"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Start the typescript language server\"]"));
    EXPECT_TRUE(shows("section[aria-label=\"Language servers\"]", [](const std::string& t) {
        return has(t, "IDE project trust is required for external language server start");
    }));
    ASSERT_TRUE(hover_word("loadUser(1)", "loadUser"));
    EXPECT_TRUE(wait_for([&] {
        return has(hover_text(), "function loadUser(id: number): string") && has(hover_text(), "declared at src/b.ts:5:17");
    })) << hover_text();
    ASSERT_TRUE(click_word("loadUser(1)", "loadUser"));
    ASSERT_TRUE(keys(kF12));
    EXPECT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/b.ts"; }));
    EXPECT_TRUE(wait_for([&] { return has(line_beside(".ide-code .current-line"), "export function loadUser"); }))
        << line_beside(".ide-code .current-line");
    ASSERT_TRUE(wd_->click("#qm-ide-tab-servers"));
    EXPECT_TRUE(shows("table[aria-label=\"Language servers\"]", [](const std::string& t) { return has(t, "stopped") && !has(t, "running"); }));
    screenshot("ide-language-untrusted-dark.png");
}

}  // namespace
}  // namespace qm::test
