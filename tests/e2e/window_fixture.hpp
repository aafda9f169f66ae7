#pragma once
// The real program started in a virtual display with a private session bus and driven through
// WebDriver: the fixture every end-to-end flow starts from, with three repositories under
// ~/code (alpha with an untracked file) and two workspaces over them.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "axe_scan.hpp"
#include "background.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "webdriver.hpp"

namespace qm::test {

using json = nlohmann::json;
using namespace std::chrono_literals;

inline std::filesystem::path program() { return build_dir() / "bin" / "quillmoor"; }
inline std::filesystem::path invoke_tool() { return build_dir() / "bin" / "quillmoor-invoke"; }
inline std::filesystem::path screenshots() { return build_dir() / "e2e-screenshots"; }

// The reply quillmoor-invoke gives for the same call, in the page's {ok, value|error} form.
inline json invoke_reply(const std::string& name, const std::string& args) {
    auto r = run_command({invoke_tool().string(), name, args});
    json value = json::parse(r.out);
    return r.exit_code == 0 ? json{{"ok", true}, {"value", value}} : json{{"ok", false}, {"error", value}};
}

// Runs a command through the headless driver and returns its value; fails the test otherwise.
inline json invoke_ok(const std::string& name, const json& args) {
    json reply = invoke_reply(name, args.dump());
    EXPECT_TRUE(reply["ok"].get<bool>()) << name << ": " << reply.dump();
    return reply["value"];
}

// The selector of a repository's row in the repository list.
inline std::string repo_row(const std::filesystem::path& repo) { return "[data-repo-path=\"" + repo.string() + "\"]"; }

// True when the text holds the part.
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The page's own invoke (exposed only to a WebDriver session), answering {ok, value|error}.
inline constexpr const char* kPageInvoke = R"JS(
const done = arguments[arguments.length - 1];
const [name, args] = arguments;
window.__qm.invoke(name, args).then(
  (value) => done({ ok: true, value: value === undefined ? null : value }),
  (error) => done({ ok: false, error: String(error) }));
)JS";

// Marks the first element matching the selector whose text holds the given text, so that a
// real click can be sent to it by selector; true when one was found.
inline constexpr const char* kMarkByText = R"JS(
const [selector, text] = arguments;
document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
const hit = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
if (hit) hit.setAttribute('data-e2e', 'target');
return !!hit;
)JS";

// Sets a text field's (lines included) or a select's value the way the user does, so that React
// sees it.
constexpr const char* kSetValue = R"JS(
const [css, value] = arguments;
const e = document.querySelector(css);
if (!e) return false;
const proto = e instanceof HTMLSelectElement ? HTMLSelectElement.prototype
  : e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, value);
e.dispatchEvent(new Event(e instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
return true;)JS";

// Keeps what the page reports as going wrong (uncaught errors, rejections nobody handles, React's
// console errors), so that a failed flow can say what the page went through; installed once per
// page load, so its absence after a failure says the page was loaded anew.
inline constexpr const char* kWatchPage = R"JS(
if (!window.__qmFixtureWatch) {
  const seen = [];
  const keep = (what) => { if (seen.length < 50) seen.push(String(what).slice(0, 2000)); };
  window.addEventListener('error', (e) => keep('error: ' + ((e.error && e.error.stack) || e.message)));
  window.addEventListener('unhandledrejection', (e) => keep('unhandled rejection: ' + ((e.reason && e.reason.stack) || e.reason)));
  const original = console.error;
  console.error = (...a) => { keep('console.error: ' + a.map(String).join(' ')); original.apply(console, a); };
  Object.defineProperty(window, '__qmFixtureWatch', { value: seen });
}
return true;)JS";

// What the page shows and went through, for a failed flow's log.
inline constexpr const char* kPageState = R"JS(
const root = document.getElementById('root');
return {
  href: location.href,
  watched: !!window.__qmFixtureWatch,
  reported: window.__qmFixtureWatch || null,
  rootChildren: root ? root.childElementCount : null,
  labelled: [...document.querySelectorAll('section[aria-label], [role="dialog"], nav[aria-label]')].map((e) => e.getAttribute('aria-label')).slice(0, 30),
  focused: document.activeElement ? document.activeElement.outerHTML.slice(0, 300) : null,
  text: document.body ? document.body.innerText.slice(0, 1500) : null,
};)JS";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_fixtures();
        before_launch();
        launch();
    }

    // Ends the program as a user closing it would and starts it again on the same home folder,
    // driven by a new WebDriver session.
    void restart() {
        wd_.reset();
        if (driver_) driver_->stop();
        if (app_) app_->stop();
        launch();
    }

    // Starts the program and its WebDriver, and waits until the page's test hooks answer.
    void launch() {
        ++launches_;
        const std::string log_suffix = launches_ == 1 ? "" : "-" + std::to_string(launches_);
        inspector_port_ = free_port();
        // Every program a flow starts has a loopback bridge of its own, never on the machine's port.
        bridge_port_ = free_port();
        env_.set("QVX_TEST_BRIDGE_PORT", std::to_string(bridge_port_));
        env_.set("RUST_LOG", "info");
        env_.set("NO_COLOR", "1");
        env_.set("QVX_TEST_AUTOMATION", "1");
        env_.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector_port_));
        app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program_.string()},
                                                   env_.root() / ("app" + log_suffix + ".log"));
        ASSERT_TRUE(wait_for([&] { return X11Window::find_by_title("Quillmoor").has_value() || !app_->alive(); }))
            << app_->output();
        ASSERT_TRUE(app_->alive()) << app_->output();
        int driver_port = free_port();
        driver_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(driver_port),
                                     "--target=127.0.0.1:" + std::to_string(inspector_port_)},
            env_.root() / ("driver" + log_suffix + ".log"));
        wd_ = std::make_unique<WebDriver>(driver_port, inspector_port_);
        // Later launches must not try to open a second automation endpoint.
        env_.set("WEBKIT_INSPECTOR_SERVER", std::nullopt);
        env_.set("QVX_TEST_AUTOMATION", std::nullopt);
        // Flows drive the application itself: the list painted with the page is replaced by the
        // application's own once it is up, and a control found on the first may be gone a moment later.
        ASSERT_TRUE(wait_for([&] {
            return wd_->execute("return !!window.__qm && !document.querySelector('[data-first-screen]');") == true;
        })) << "no test hooks";
        wd_->execute(kWatchPage);
    }

    // A driver session ends when the page of any window it reaches dies: a new driver opens a
    // session on window "main"'s page (the one that took a dead one's place).
    void drive_again() {
        wd_.reset();
        if (driver_) driver_->stop();
        const int driver_port = free_port();
        driver_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(driver_port),
                                     "--target=127.0.0.1:" + std::to_string(inspector_port_)},
            env_.root() / ("driver-again-" + std::to_string(++drivers_) + ".log"));
        wd_ = std::make_unique<WebDriver>(driver_port, inspector_port_);
    }

    void TearDown() override {
        if (app_ && HasFailure()) {
            if (wd_) {
                try {
                    std::cerr << "---- the page ----\n" << wd_->execute(kPageState).dump(2) << "\n";
                } catch (const std::exception& e) {
                    std::cerr << "---- the page could not be read: " << e.what() << "\n";
                }
            }
            if (auto win = X11Window::find_by_title("Quillmoor"))
                X11Window::capture_png(*win, screenshots() / "window-failure.png");
            std::cerr << "---- program output ----\n" << app_->output() << "\n";
        }
        wd_.reset();
        if (driver_) driver_->stop();
        if (app_) app_->stop();
    }

    // What a flow puts in place once the fixtures are made and before the program starts.
    virtual void before_launch() {}

    // Three repositories under ~/code (alpha with a new file), two workspaces over them, and the
    // folder as the one root.
    void make_fixtures() {
        code_ = env_.home() / "code";
        alpha_ = std::make_unique<GitRepo>(code_ / "alpha");
        alpha_->commit_file("README.md", "alpha\n", "Start alpha");
        // Written before the program starts, so the first status already counts it.
        alpha_->write("notes.txt", "written outside, committed in the window\n");
        beta_ = std::make_unique<GitRepo>(code_ / "beta");
        beta_->commit_file("README.md", "beta\n", "Start beta");
        gamma_ = std::make_unique<GitRepo>(code_ / "gamma");
        gamma_->commit_file("README.md", "gamma\n", "Start gamma");

        json cfg = invoke_ok("load_config", json::object());
        cfg["roots"] = json::array({code_.string()});
        // A user who has been through the first start: the setup wizard stays out of the way.
        cfg["first_run_dismissed"] = true;
        invoke_ok("save_config", {{"cfg", cfg}});
        auto ws = [](const std::string& id, const std::string& name, std::vector<std::string> repos) {
            return json{{"req", {{"id", id}, {"name", name}, {"included_repos", repos}, {"sort_key", "alpha"}}}};
        };
        invoke_ok("workspace_save", ws("front", "Front end", {(code_ / "alpha").string(), (code_ / "beta").string()}));
        invoke_ok("workspace_save", ws("back", "Back end", {(code_ / "gamma").string()}));
        // The list keeps the sort of its built-in workspace, whose first value is by last commit:
        // the flows read the rows in name order.
        invoke_ok("prod_repo_sort_mode_set", {{"req", {{"workspace_id", "default"}, {"mode", "alpha"}}}});
    }

    json page_invoke(const std::string& name, const json& args = json::object()) {
        return wd_->execute_async(kPageInvoke, json::array({name, args}));
    }

    // Waits until the element's text content (spaces as typed, also where the page draws
    // non-breaking ones) satisfies the condition; on failure says what was there.
    ::testing::AssertionResult shows(const std::string& css, const std::function<bool(const std::string&)>& pred) {
        std::string last = "nothing";
        bool ok = wait_for([&] {
            json t = wd_->execute(R"JS(
                const e = document.querySelector(arguments[0]);
                return e ? e.textContent.replace(/\u00a0/g, ' ') : null;)JS",
                                  json::array({css}));
            if (!t.is_string()) return false;
            last = "\"" + t.get<std::string>() + "\"";
            return pred(t.get<std::string>());
        });
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << css << " shows " << last;
    }

    // The text content of every element matching the selector, in page order.
    json texts(const std::string& css) {
        return wd_->execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);",
                            json::array({css}));
    }

    // Clicks the first element under the selector whose text holds `text`, once it is enabled and
    // has stopped moving: a button that the last keystroke enables is enabled only when the page
    // has drawn again, and one that moves while its view's parts load (a section above it taking
    // its final height) would let the click land where the button was.
    bool click_text(const std::string& selector, const std::string& text) {
        std::string last_place;
        int still = 0;
        if (!wait_for([&] {
                if (wd_->execute(kMarkByText, json::array({selector, text})) != true) return false;
                const json place = wd_->execute(R"JS(
                    const e = document.querySelector('[data-e2e="target"]');
                    if (!e || e.disabled) return null;  // re-drawn since it was marked: mark it again
                    const r = e.getBoundingClientRect();
                    return [r.x, r.y, r.width, r.height].map(Math.round).join(',');)JS");
                if (!place.is_string()) return false;
                still = place.get<std::string>() == last_place ? still + 1 : 0;
                last_place = place.get<std::string>();
                return still >= 3;
            }))
            return false;
        return wd_->click("[data-e2e=\"target\"]");
    }

    // Switches the page's theme as the settings do (a class on the document's root element) and
    // waits until every editor on the page has followed it (the diff editor's gutter shares the
    // editor's class name but not its theme class).
    void set_theme(const std::string& theme) {
        wd_->execute(R"JS(
            const light = arguments[0] === 'light';
            document.documentElement.classList.toggle('dark', !light);
            document.documentElement.classList.toggle('light', light);)JS",
                     json::array({theme}));
        const std::string want = theme == "light" ? "vs" : "vs-dark";
        EXPECT_TRUE(wait_for([&] {
            return wd_->execute(R"JS(
                const all = [...document.querySelectorAll('.monaco-editor:not(.gutter)')];
                return all.every((e) => e.classList.contains(arguments[0]));)JS",
                                json::array({want})) == true;
        })) << "the editors did not take the " << theme << " theme: "
            << wd_->execute("return [...document.querySelectorAll('.monaco-editor')].map((e) => e.className);").dump();
    }

    // "<name>-light.png" and "<name>-dark.png", leaving the page dark.
    // axe-core's findings in both themes where the flow stands, added to `found`.
    void axe_in_both_themes(const std::string& where, std::vector<std::string>& found) {
        for (const char* theme : {"light", "dark"}) {
            set_theme(theme);
            axe_scan(*wd_, where + " (" + theme + ")", found);
        }
    }

    void screenshots_in_both_themes(const std::string& name) {
        set_theme("light");
        screenshot(name + "-light.png");
        set_theme("dark");
        screenshot(name + "-dark.png");
    }

    // Chooses the option with the value in the select, once the select offers it.
    bool choose(const std::string& select_css, const std::string& value) {
        return wait_for([&] {
            return wd_->execute("const s = document.querySelector(arguments[0]); return !!s && [...s.options].some((o) => o.value === arguments[1]);",
                                json::array({select_css, value})) == true &&
                   wd_->execute(kSetValue, json::array({select_css, value})) == true;
        });
    }

    // Resizes the window as the user does and waits until the page has taken the new size.
    void resize_window(int width, int height) {
        auto win = X11Window::find_by_title("Quillmoor");
        ASSERT_TRUE(win);
        ASSERT_TRUE(X11Window::resize(*win, width, height));
        EXPECT_TRUE(wait_for([&] {
            return wd_->execute("return [window.innerWidth, window.innerHeight];", json::array()) == json::array({width, height});
        })) << "the page did not take " << width << "x" << height << ": "
            << wd_->execute("return [window.innerWidth, window.innerHeight];").dump();
    }

    void screenshot(const std::string& name) {
        std::this_thread::sleep_for(300ms);  // let the last paint land
        auto win = X11Window::find_by_title("Quillmoor");
        ASSERT_TRUE(win);
        EXPECT_TRUE(X11Window::capture_png(*win, screenshots() / name));
    }

    TempEnv env_;
    // The program started: the build's, or (set in before_launch) a link to it beside stand-ins of
    // the programs it looks for beside itself.
    std::filesystem::path program_ = program();
    std::filesystem::path code_;
    std::unique_ptr<GitRepo> alpha_, beta_, gamma_;
    int launches_ = 0;
    int drivers_ = 0;
    int inspector_port_ = 0;
    int bridge_port_ = 0;
    std::unique_ptr<BackgroundProcess> app_;
    std::unique_ptr<BackgroundProcess> driver_;
    std::unique_ptr<WebDriver> wd_;
};

}  // namespace qm::test
