// The bridge's AI read routes through a real server and client: release blockers, stash names and
// search by meaning of a tracked repository (with the index refresh that search reads), the Git
// tutor, the search in plain words over the tracked repositories, a question about one
// repository and the day's digests, the model being an Ollama-style fake on 127.0.0.1 that keeps
// every prompt.
#include <gtest/gtest.h>

#include <set>

#include "bridge_client.hpp"
#include "features/bridge/routes/confinement.hpp"
#include "fake_ai_server.hpp"
#include "git_repo.hpp"
#include "recording_app.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::GitRepo;

// An Ollama chat answer carrying `content`.
test::FakeAiReply ollama_answer(const std::string& content) {
    return {200, json{{"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}}.dump()};
}

class BridgeAiReads : public test::BridgeClientTest {
protected:
    BridgeAiReads() {
        // Requests for the local Ollama address reach the fake.
        env_.env().set("QVX_TEST_HOST_MAP", "127.0.0.1=127.0.0.1:" + std::to_string(ollama_.port()));
        attach_app();
    }
    void attach_app() {
        std::unique_lock lock(state_->lock);
        state_->app_handle = std::make_shared<test::RecordingApp>();
    }
    void detach_app() {
        std::unique_lock lock(state_->lock);
        state_->app_handle.reset();
    }
    // The "file:line" places of the hits of a reply array.
    static std::set<std::string> places(const json& hits) {
        std::set<std::string> out;
        for (const json& h : hits) out.insert(h["file"].get<std::string>() + ":" + std::to_string(h["line"].get<int>()));
        return out;
    }
    // What `git grep -n -i` finds of `term` in the repository, as "file:line".
    static std::set<std::string> git_grep(const GitRepo& repo, const std::string& term) {
        std::set<std::string> out;
        std::istringstream lines(repo.git({"grep", "-n", "-i", "-e", term}));
        for (std::string line; std::getline(lines, line);) out.insert(line.substr(0, line.find(':', line.find(':') + 1)));
        return out;
    }

    test::FakeAiServer ollama_;
};

TEST_F(BridgeAiReads, ReleaseBlockersOfATrackedRepositoryAsTheClientNamedIt) {
    GitRepo app(code() / "app");
    app.write("src/main.rs", "fn main() {\n    // todo: remove\n}\n");
    app.write("notes.md", "do not merge yet\nall fine here\n");
    const std::string as_sent = (code() / "." / "app").string();

    const auto got = post("/ai/release_blockers", {{"repo", as_sent}});
    ASSERT_EQ(got.status, 200) << got.body;
    EXPECT_EQ(got.body["ok"], true);
    const json& report = got.body["result"];
    EXPECT_EQ(report["repo"], as_sent);
    std::set<std::string> found;
    for (const json& b : report["blockers"])
        found.insert(b["file"].get<std::string>() + ":" + std::to_string(b["line"].get<int>()) + " " +
                     b["kind"].get<std::string>() + " " + b["text"].get<std::string>());
    EXPECT_EQ(found, (std::set<std::string>{"src/main.rs:2 TODO remove", "notes.md:1 DO_NOT_MERGE yet"}));
    EXPECT_EQ(report["summary_markdown"].get<std::string>().rfind("# Release blockers in " + as_sent + "\n\n", 0), 0u);

    // A folder the user does not track is refused before anything is read.
    const fs::path outside = env_.root() / "outside";
    GitRepo stray(outside);
    stray.write("a.rs", "// TODO: leak\n");
    const auto refused = post("/ai/release_blockers", {{"repo", outside.string()}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body["error"], kUntrackedRepoText);
    EXPECT_EQ(post("/ai/release_blockers", {{"repo", "/"}}).status, 403);
}

TEST_F(BridgeAiReads, SearchGivesTheLiteralHitsAndTheModelsRanking) {
    GitRepo alpha(code() / "alpha");
    alpha.write("src/net.rs", "fn connect() {\n    let retry = 3; // retry count\n}\n");
    alpha.write("docs/notes.md", "The retry budget is five attempts.\n");
    GitRepo beta(code() / "beta");
    beta.write("lib/budget.py", "BUDGET = 10\ndef spend(retry_budget):\n    pass\n");

    const auto literal = post("/ai/search", {{"query", "  retry budget "}});
    ASSERT_EQ(literal.status, 200) << literal.body;
    const json& plain = literal.body["result"];
    EXPECT_EQ(plain["query"], "retry budget");
    EXPECT_EQ(plain["mode"], "nl-literal");
    EXPECT_EQ(places(plain["literal_hits"]),
              (std::set<std::string>{"docs/notes.md:1", "lib/budget.py:1", "lib/budget.py:2", "src/net.rs:2"}));
    EXPECT_EQ(plain["ranked"], plain["literal_hits"]);
    EXPECT_TRUE(plain["ai_explanation"].is_null());
    EXPECT_EQ(plain["note"], "No provider selected. Showing literal matches only.");
    EXPECT_EQ(ollama_.request_count(), 0u);

    // Narrowed to one tracked repository; the model's citation moves its hit to the front.
    ollama_.queue(ollama_answer("The count sits at src/net.rs:2."));
    const auto ranked = post("/ai/search", {{"query", "retry budget"},
                                            {"provider", "ollama"},
                                            {"repos", {fs::canonical(alpha.path()).string()}}});
    ASSERT_EQ(ranked.status, 200) << ranked.body;
    const json& ai = ranked.body["result"];
    EXPECT_EQ(places(ai["literal_hits"]), (std::set<std::string>{"docs/notes.md:1", "src/net.rs:2"}));
    EXPECT_EQ(ai["ranked"][0]["file"], "src/net.rs");
    EXPECT_EQ(ai["ai_explanation"], "The count sits at src/net.rs:2.");
    EXPECT_TRUE(ai["note"].is_null());
    ASSERT_EQ(ollama_.request_count(), 1u);
    EXPECT_NE(ollama_.last().body.find("User question: retry budget"), std::string::npos);

    // A failing model leaves the literal hits and says why.
    ollama_.queue({500, R"({"error":"model not loaded"})"});
    const auto failed = post("/ai/search", {{"query", "retry budget"}, {"provider", "ollama"}});
    ASSERT_EQ(failed.status, 200) << failed.body;
    EXPECT_EQ(failed.body["result"]["note"].get<std::string>().rfind("AI rerank failed: ", 0), 0u);
    EXPECT_EQ(failed.body["result"]["ranked"], failed.body["result"]["literal_hits"]);

    struct Refusal {
        json body;
        int status;
        std::string error;
    };
    const std::vector<Refusal> refusals = {
        {{{"query", "   "}}, 400, "query is empty"},
        {{{"query", "retry"}, {"provider", "nosuch"}}, 400, "unknown provider"},
        {{{"query", "retry"}, {"repos", {(env_.root() / "elsewhere").string()}}}, 403, std::string(kUntrackedRepoText)},
    };
    for (const auto& r : refusals) {
        const auto got = post("/ai/search", r.body);
        EXPECT_EQ(got.status, r.status) << r.body;
        EXPECT_EQ(got.body["error"], r.error) << r.body;
    }
    // Nothing matched: the provider is not even looked at.
    EXPECT_EQ(post("/ai/search", {{"query", "zzqqxx"}, {"provider", "nosuch"}}).body["result"]["note"],
              "No literal matches; nothing to send to the AI.");
}

TEST_F(BridgeAiReads, QuestionIsAnsweredFromTheRepositorysOwnLinesWithCitations) {
    GitRepo app(code() / "app");
    const std::string key = "AKIA" + std::string(16, 'Q');
    app.commit_file("src/net.rs", "fn connect() {\n    let retry = 3;\n    // Retry with backoff\n}\n", "net");
    app.commit_file("conf/keys.py", "RETRY_KEY = \"" + key + "\"\n", "keys");
    app.commit_file("README.md", "Nothing to see.\n", "readme");

    ollama_.queue(ollama_answer("See src/net.rs:2, again src/net.rs:2, and lib/other.rs:9."));
    const auto got = post("/ai/qna", {{"repo", app.path().string()}, {"question", " Where is the retry? "},
                                      {"provider", "ollama"}});
    ASSERT_EQ(got.status, 200) << got.body;
    EXPECT_EQ(got.body["result"], (json{{"answer", "See src/net.rs:2, again src/net.rs:2, and lib/other.rs:9."},
                                        {"citations", {{{"file", "src/net.rs"}, {"line", 2}, {"repo", app.path().string()}}}},
                                        {"note", nullptr},
                                        {"question", "Where is the retry?"},
                                        {"used_provider", "ollama"}}));

    // The context shown to the model is what git grep finds of the one search term, and the key
    // in one of its lines never leaves the machine.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const json sent = json::parse(ollama_.last().body);
    std::string user;
    for (const json& m : sent["messages"])
        if (m["role"] == "user") user = m["content"];
    std::set<std::string> context;
    std::istringstream lines(user.substr(user.find("Local context (top file:line hits):\n")));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('[')) context.insert(line.substr(line.find("] ") + 2, line.find("  ") - line.find("] ") - 2));
    EXPECT_EQ(context, git_grep(app, "retry"));
    EXPECT_EQ(ollama_.last().body.find(key), std::string::npos);
    EXPECT_EQ(got.body.dump().find(key), std::string::npos);

    // Nothing matched: the model is asked all the same and the answer says so.
    ollama_.queue(ollama_answer("Probably nowhere."));
    const auto general = post("/ai/qna", {{"repo", app.path().string()}, {"question", "zzqqxx"}, {"provider", "ollama"}});
    ASSERT_EQ(general.status, 200) << general.body;
    EXPECT_EQ(general.body["result"]["answer"],
              "Nothing in app matched this question, so this answer comes from general knowledge, not from your "
              "files.\n\nProbably nowhere.");
    EXPECT_NE(ollama_.last().body.find("(no literal matches; answer from general knowledge with caveats)"),
              std::string::npos);

    const std::size_t asked = ollama_.request_count();
    struct Refusal {
        json body;
        int status;
        std::string error;
    };
    const std::vector<Refusal> refusals = {
        {{{"repo", app.path().string()}, {"question", " \n"}, {"provider", "ollama"}}, 400, "question is empty"},
        {{{"repo", app.path().string()}, {"question", "retry"}, {"provider", "nosuch"}}, 400, "unknown provider"},
        {{{"repo", "/"}, {"question", "retry"}, {"provider", "ollama"}}, 403, std::string(kUntrackedRepoText)},
    };
    for (const auto& r : refusals) {
        const auto refused = post("/ai/qna", r.body);
        EXPECT_EQ(refused.status, r.status) << r.body;
        EXPECT_EQ(refused.body["error"], r.error) << r.body;
    }
    ollama_.queue({500, R"({"error":"model not loaded"})"});
    const auto broken = post("/ai/qna", {{"repo", app.path().string()}, {"question", "retry"}, {"provider", "ollama"}});
    EXPECT_EQ(broken.status, 500) << broken.body;
    EXPECT_EQ(broken.body["ok"], false);
    EXPECT_EQ(ollama_.request_count(), asked + 1) << "only the last request reached the model";

    // Before the window attaches its handle the AI routes answer nothing else.
    detach_app();
    for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
             {"/ai/qna", {{"repo", app.path().string()}, {"question", "retry"}, {"provider", "ollama"}}},
             {"/ai/search", {{"query", "retry"}}}}) {
        const auto early = post(path, body);
        EXPECT_EQ(early.status, 400) << path;
        EXPECT_EQ(early.body, (json{{"error", "app handle not attached yet"}, {"ok", false}})) << path;
    }
    EXPECT_TRUE(state_->audit_ring.empty()) << "reads leave no trace";
}

TEST_F(BridgeAiReads, TutorAndStashNamesNeedNoModel) {
    struct Explained {
        std::string command;
        std::string trimmed;
        bool safe;
    };
    for (const Explained& e : std::vector<Explained>{{"  git status ", "git status", true},
                                                     {"git reset --hard HEAD~1", "git reset --hard HEAD~1", false},
                                                     {"git branch -D old", "git branch -D old", false},
                                                     {"   ", "", false}}) {
        const auto got = post("/ai/tutor", {{"command", e.command}});
        ASSERT_EQ(got.status, 200) << got.body;
        EXPECT_EQ(got.body["result"]["command"], e.trimmed);
        EXPECT_EQ(got.body["result"]["safe_to_run"], e.safe) << e.command;
        EXPECT_FALSE(got.body["result"]["plain_english"].get<std::string>().empty());
    }

    GitRepo app(code() / "app");
    app.commit_file("README.md", "a\n", "first");
    app.write("README.md", "b\n");
    app.write("src/main.rs", "fn main() {}\n");
    const auto named = post("/ai/stash_name", {{"repo", app.path().string()}});
    ASSERT_EQ(named.status, 200) << named.body;
    const json& candidates = named.body["result"]["candidates"];
    ASSERT_EQ(candidates.size(), 4u) << candidates;
    EXPECT_EQ(candidates[0], "wip-README-main");
    EXPECT_EQ(candidates[3], "checkpoint");
    EXPECT_EQ(post("/ai/stash_name", {{"repo", (env_.root() / "elsewhere").string()}}).status, 403);
    EXPECT_EQ(ollama_.request_count(), 0u);
    EXPECT_TRUE(state_->audit_ring.empty()) << "reads leave no trace";
}

TEST_F(BridgeAiReads, SearchByMeaningAfterTheClientRefreshedTheIndex) {
    GitRepo app(code() / "app");
    app.commit_file("src/net.rs", "// the retry budget of a connection\nfn connect() {}\n", "first");
    app.write("src/draw.rs", "// paint the pixels of a picture\nfn paint() {}\n");
    const std::string as_sent = (code() / "." / "app").string();

    const auto early = post("/ai/semantic_search", {{"repo", as_sent}, {"query", "retry budget"}});
    EXPECT_EQ(early.status, 500) << early.body;
    EXPECT_EQ(early.body["error"], "no embeddings cache for this repo");

    const auto refreshed = post("/ai/semantic_refresh", {{"repo", as_sent}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const json& meta = refreshed.body["result"];
    EXPECT_EQ(meta["repo"], as_sent);
    EXPECT_GT(meta["rows"].get<int>(), 0);
    EXPECT_EQ(meta["dim"], 256);
    // Recorded like the changing routes, though no rate window counts it.
    ASSERT_EQ(state_->audit_ring.size(), 1u);
    EXPECT_EQ(state_->audit_ring.front().tool, "ai_semantic_refresh");
    EXPECT_TRUE(state_->audit_ring.front().ok);
    ASSERT_EQ(state_->op_log.size(), 1u);

    const auto hits = post("/ai/semantic_search", {{"repo", as_sent}, {"query", "retry budget"}, {"top_k", 1}});
    ASSERT_EQ(hits.status, 200) << hits.body;
    ASSERT_EQ(hits.body["result"].size(), 1u) << hits.body;
    EXPECT_EQ(hits.body["result"][0]["file"], "src/net.rs");
    EXPECT_EQ(hits.body["result"][0]["repo"], as_sent);

    const auto missing = post("/ai/semantic_refresh", {{"repo", (env_.root() / "elsewhere").string()}});
    EXPECT_EQ(missing.status, 403);
    EXPECT_EQ(ollama_.request_count(), 0u) << "the index is built here, without a model";
}

TEST_F(BridgeAiReads, EndOfDayAndStandupDigestsOfTheTrackedRepositories) {
    GitRepo app(code() / "app");
    app.commit_file("a.txt", "a\n", "Ship the retry budget");

    const auto eod = post("/ai/eod", json::object());
    ASSERT_EQ(eod.status, 200) << eod.body;
    EXPECT_NE(eod.body["result"]["markdown"].get<std::string>().find("Ship the retry budget"), std::string::npos)
        << eod.body;
    EXPECT_TRUE(eod.body["result"]["used_provider"].is_null());

    ollama_.queue(ollama_answer("Yesterday: shipped the retry budget."));
    const auto standup = post("/ai/standup", {{"provider", "ollama"}, {"repos", {app.path().string()}}});
    ASSERT_EQ(standup.status, 200) << standup.body;
    EXPECT_EQ(standup.body["result"]["used_provider"], "ollama");
    EXPECT_EQ(ollama_.request_count(), 1u);
    EXPECT_EQ(post("/ai/standup", {{"repos", {(env_.root() / "elsewhere").string()}}}).status, 403);
    EXPECT_EQ(post("/ai/eod", {{"provider", "nosuch"}}).status, 400);

    detach_app();
    for (const std::string path : {"/ai/eod", "/ai/standup"}) {
        const auto early = post(path, json::object());
        EXPECT_EQ(early.status, 400) << path;
        EXPECT_EQ(early.body["error"], "app handle not attached yet") << path;
    }
    EXPECT_TRUE(state_->audit_ring.empty()) << "digests leave no trace";
}

}  // namespace
}  // namespace qm::bridge
