// A long commit search in the History tab: the user searches every branch of a repository with a
// long history for a word that, but for the newest commit, only the oldest ones hold, sees the count
// of commits searched, stops the search half-way, and then searches for another word: that search
// runs to the end and lists exactly the commits that hold it, in their messages or in the paths
// they changed, and nothing of the stopped one.
#include <fmt/format.h>

#include <set>
#include <sstream>

#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// The history: a first commit with the project's files, then a long run of commits on main, every
// few of them changing a file, and a topic branch, newer than all of them, that only a search of
// every branch reaches. "tokenizer" stands in the messages of the first two commits and of the
// newest on main; "release" in a few messages on main and on the topic branch, and in the path of
// the release notes that a few other commits change. The search walks a few hundred thousand
// commits a second, so the history is long enough for the user to stop it on the way, and shorter
// than the 200,000 commits one search looks at.
constexpr int kMainCommits = 190000;
constexpr int kChangeEvery = 32;
constexpr int kFiles = 300;
constexpr int kTopicFrom = kMainCommits / 4;
constexpr int kTopicCommits = 3;
constexpr std::int64_t kStart = 1600000000;

std::string project_file(int n) { return fmt::format("src/d{}/s{}/f{}.txt", n % 20, n / 20 % 5, n); }

// The message of main's commit `i` (counted from 1, the first).
std::string main_message(int i) {
    if (i == 1) return "Import the tokenizer";
    if (i == 2) return "Teach the tokenizer to read numbers";
    if (i == kMainCommits) return "Note the tokenizer's limits";
    if (i == 5 || i == kMainCommits / 2 || i == kMainCommits - 5) return fmt::format("Prepare release {}", i);
    return fmt::format("Change {}", i);
}
bool changes_release_notes(int i) { return i == 10 || i == kMainCommits / 3 || i == kMainCommits - 10; }

// The whole history as one `git fast-import` stream.
std::string history_stream() {
    std::string s;
    s.reserve(std::size_t{160} * kMainCommits);
    auto out = std::back_inserter(s);
    auto commit = [&](const std::string& ref, int mark, std::int64_t time, const std::string& message, int from) {
        fmt::format_to(out, "commit {}\nmark :{}\ncommitter Ann <ann@example.com> {} +0000\ndata {}\n{}\n", ref, mark,
                       time, message.size() + 1, message);
        if (from > 0) fmt::format_to(out, "from :{}\n", from);
    };
    auto change = [&](const std::string& path, const std::string& body) {
        fmt::format_to(out, "M 100644 inline {}\ndata {}\n{}\n", path, body.size() + 1, body);
    };
    commit("refs/heads/main", 1, kStart, main_message(1), 0);
    for (int f = 0; f < kFiles; ++f) change(project_file(f), "start");
    change("docs/release-notes.md", "nothing yet");
    s += "\n";
    for (int i = 2; i <= kMainCommits; ++i) {
        commit("refs/heads/main", i, kStart + i * 60, main_message(i), i - 1);
        if (i % kChangeEvery == 0) change(project_file(i / kChangeEvery * 7 % kFiles), fmt::format("version {}", i));
        if (changes_release_notes(i)) change("docs/release-notes.md", fmt::format("as of {}", i));
        s += "\n";
    }
    // The topic branch's commits are the newest of all.
    for (int k = 1; k <= kTopicCommits; ++k) {
        commit("refs/heads/topic/cleanup", kMainCommits + k, kStart + (kMainCommits + k) * 60,
               k == 2 ? "Tidy the release script" : fmt::format("Clean up part {}", k), k == 1 ? kTopicFrom : kMainCommits + k - 1);
        change(project_file(k), fmt::format("cleaned {}", k));
        s += "\n";
    }
    return s;
}

// Records what the native side answers the page's searches, through the window test's tap on the
// page's channel: each search call with its number, each answer to one of them, and each
// progress event, in the order they arrive.
constexpr const char* kRecordSearches = R"JS(
if (window.__searchWire) return true;
const wire = (window.__searchWire = { calls: {}, heard: [] });
window.__qm.tap((m) => {
  if (m.kind === 'call' && m.cmd === 'repo_log_search') wire.calls[m.id] = m.args;
  else if (m.kind === 'reply' && wire.calls[m.id])
    wire.heard.push({ reply: m.id, args: wire.calls[m.id], ok: m.ok, value: m.value ?? null, error: m.error ?? null });
  else if (m.kind === 'event' && m.name === 'log_search::progress') wire.heard.push({ progress: m.payload });
});
return true;)JS";

class HistorySearchFlow : public WindowTest {
protected:
    void before_launch() override {
        engine_ = std::make_unique<GitRepo>(code_ / "engine");
        // fast-import grows and shrinks its heap around every object; a pad keeps it from handing
        // memory back each time, which on a long history costs more than the import itself. The
        // objects are stored uncompressed, which halves the import.
        auto made = run_command({"env", "MALLOC_TOP_PAD_=67108864", "git", "-c", "core.compression=0", "fast-import", "--quiet"},
                                engine_->path(), history_stream());
        ASSERT_EQ(made.exit_code, 0) << made.err;
        engine_->git({"reset", "-q", "--hard"});
    }

    json heard() { return wd_->execute("return window.__searchWire.heard;"); }

    // The answer the native side gave to the page's search for `query`, once it has come.
    std::optional<json> answer_to(const std::string& query) {
        for (const json& h : heard())
            if (h.contains("reply") && h["args"]["query"] == query) return h;
        return std::nullopt;
    }

    // The ids of the commits git finds on every branch for the word in a message or a path.
    std::set<std::string> git_finds(const std::string& word) {
        std::set<std::string> ids;
        for (const auto& args : {std::vector<std::string>{"log", "--all", "--format=%H", "-i", "--grep=" + word},
                                 std::vector<std::string>{"log", "--all", "--format=%H", "--", ":(glob)**/*" + word + "*"}}) {
            std::istringstream lines(engine_->git(args));
            for (std::string line; std::getline(lines, line);) ids.insert(line);
        }
        return ids;
    }

    std::unique_ptr<GitRepo> engine_;
};

constexpr const char* kProgress = ".qm-history .qm-search-progress";
constexpr const char* kSummary = ".qm-history > .qm-search-summary";
constexpr const char* kSearchBox = "input[aria-label=\"Search commits\"]";

TEST_F(HistorySearchFlow, ALongSearchShowsHowFarItIsStopsHalfWayAndTheNextRunsToTheEnd) {
    const int total = kMainCommits + kTopicCommits;
    ASSERT_EQ(trimmed(engine_->git({"rev-list", "--all", "--count"})), std::to_string(total));
    const std::string repo = (code_ / "engine").string();
    ASSERT_TRUE(wd_->click(repo_row(code_ / "engine")));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(shows(".qm-repo-view .qm-tab-panel", [](const std::string& t) { return has(t, "Note the tokenizer's limits"); }));
    ASSERT_TRUE(wd_->click(".qm-history-bar .qm-check input[type=\"checkbox\"]"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return document.querySelector('.qm-history-bar .qm-check input').checked;") == true; }));
    ASSERT_TRUE(wd_->execute(kRecordSearches) == true);

    // A word only the oldest commits and the newest on main hold: the search goes through the
    // whole history, and says how far it is while it does.
    ASSERT_TRUE(wd_->type(kSearchBox, "tokenizer"));
    ASSERT_TRUE(click_text(".qm-history-search button", "Search"));
    // The count of commits searched as soon as the view shows it, and where the Stop button is
    // then: the user aims at it at once.
    const json seen = wd_->execute_async(R"JS(
        const [css, done] = arguments;
        const counted = () => {
          const e = document.querySelector(css);
          const stop = [...document.querySelectorAll('.qm-history-search button')].find((b) => b.textContent === 'Stop');
          if (!e || !stop || !/Searched [\d,.\s]+ commits of every branch/.test(e.textContent)) return null;
          const r = stop.getBoundingClientRect();
          return { text: e.textContent, x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
        };
        if (counted()) return done(counted());
        const watch = new MutationObserver(() => {
          if (!counted()) return;
          watch.disconnect();
          done(counted());
        });
        watch.observe(document.body, { subtree: true, childList: true, characterData: true });)JS",
                                          json::array({kProgress}));
    ASSERT_TRUE(seen.is_object()) << "no count of commits searched: " << seen.dump();
    ASSERT_TRUE(wd_->click_at(seen["x"].get<int>(), seen["y"].get<int>()));
    EXPECT_TRUE(has(seen["text"].get<std::string>(), "1 match so far")) << seen.dump();

    // The view says the search was stopped, and still does once the stopped search has answered:
    // neither finished nor failed, no progress and no list of matches.
    EXPECT_TRUE(shows(kSummary, [](const std::string& t) { return has(t, "The search was stopped."); }));
    std::optional<json> stopped;
    ASSERT_TRUE(wait_for([&] { return (stopped = answer_to("tokenizer")).has_value(); })) << heard().dump();
    ASSERT_TRUE((*stopped)["ok"].get<bool>()) << stopped->dump();
    EXPECT_TRUE(shows(kSummary, [](const std::string& t) { return has(t, "The search was stopped."); }));
    EXPECT_TRUE(shows(".qm-history-search", [](const std::string& t) { return has(t, "Search") && !has(t, "Stop"); }));
    EXPECT_EQ(wd_->execute("return !!document.querySelector(arguments[0]);", json::array({kProgress})), false);
    EXPECT_EQ(texts(".qm-history .qm-error"), json::array());
    EXPECT_EQ(wd_->execute("return !!document.querySelector('[aria-label^=\"Matching commits\"]');"), false);

    // The native side ended the walk half-way, with the one match it had come to, and sent no
    // progress after its answer.
    const json& partial = (*stopped)["value"];
    EXPECT_EQ(partial["truncated"], true) << partial.dump();
    EXPECT_LT(partial["scanned"].get<int>(), total) << partial.dump();
    ASSERT_EQ(partial["matched"], 1) << partial.dump();
    EXPECT_EQ(partial["commits"][0]["summary"], "Note the tokenizer's limits");
    const std::string stopped_id = (*stopped)["args"]["search_id"].get<std::string>();
    json wire = heard();
    int counts = 0, last = 0;
    bool after_answer = false;
    for (const json& h : wire) {
        if (h.contains("reply") && h["args"]["search_id"] == stopped_id && h["args"]["query"] == "tokenizer") after_answer = true;
        if (!h.contains("progress") || h["progress"]["search_id"] != stopped_id) continue;
        EXPECT_FALSE(after_answer) << "progress after the answer: " << wire.dump();
        const int scanned = h["progress"]["scanned"].get<int>();
        EXPECT_GT(scanned, last) << wire.dump();
        EXPECT_LE(scanned, partial["scanned"].get<int>()) << wire.dump();
        EXPECT_EQ(h["progress"]["matched"], 1) << wire.dump();
        last = scanned;
        ++counts;
    }
    EXPECT_GE(counts, 1) << wire.dump();

    // It answers the next command at once.
    json head = page_invoke("repo_log", {{"path", repo}, {"limit", 1}});
    ASSERT_TRUE(head["ok"].get<bool>()) << head.dump();
    EXPECT_EQ(head["value"][0]["summary"], "Note the tokenizer's limits");
    screenshot("history-search-stopped.png");

    // Another word runs to the end: every commit that holds it on any branch, in a message or in
    // a path it changed, and nothing of the stopped search.
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({kSearchBox, "release"})) == true);
    ASSERT_TRUE(click_text(".qm-history-search button", "Search"));
    const std::set<std::string> expected = git_finds("release");
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_TRUE(shows(kSummary, [](const std::string& t) { return has(t, "8 matching commits of ") && has(t, "searched on every branch."); }));
    const std::string list = "[role=\"listbox\"][aria-label=\"Matching commits\"]";
    ASSERT_TRUE(wait_for([&] { return texts(list + " [data-oid] .qm-commit-subject").size() == expected.size(); }))
        << texts(list + " [data-oid] .qm-commit-subject").dump();
    json oids = wd_->execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute('data-oid'));",
                             json::array({list + " [data-oid]"}));
    EXPECT_EQ(oids.get<std::set<std::string>>(), expected) << oids.dump();
    const json subjects = texts(list + " [data-oid] .qm-commit-subject");
    EXPECT_EQ(subjects[0], "Tidy the release script") << subjects.dump();
    EXPECT_EQ(subjects[subjects.size() - 1], "Import the tokenizer") << subjects.dump();
    for (const json& s : subjects) EXPECT_FALSE(has(s.get<std::string>(), "tokenizer's")) << subjects.dump();
    std::optional<json> whole = answer_to("release");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->at("value")["truncated"], false);
    EXPECT_EQ(whole->at("value")["scanned"], total);
    screenshot("history-search-finished.png");
}

}  // namespace
}  // namespace qm::test
