// What broke: the files a pasted failure names, the suspect commits and the commands, as tables;
// the local and the AI report through their commands against a real repository with recent
// commits (cross-checked with git log) and a scripted provider: the prompt (secrets redacted,
// the five latest commits), the commands taken from the answer and never run, previews read only
// inside the repository.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/ai/assist/what_broke.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

// The first tests feed tables to the pure steps: finding file names in a failure, ranking commits,
// suggesting commands, reading commands from an answer and naming the repository. The
// WhatBrokeTest cases then run both commands on a temporary repository, where the same steps are
// chained: cited files and recent commits give the suspects, and these give the commands and the
// headline. The AI command keeps the local suspects and files but takes its explanation and
// commands from the provider's answer. Citations are flattened to "file:line" so that tables can
// compare them as plain strings.
std::vector<std::string> places(const std::vector<ai::CodeCitation>& found) {
    std::vector<std::string> out;
    for (const auto& c : found) out.push_back(fmt::format("{}:{}", c.file, c.line));
    return out;
}

TEST(ExtractFailurePaths, FindsNamedFilesWithTheirLines) {
    std::string many;
    for (int i = 0; i < 25; ++i) many += fmt::format("f{}.rs ", i);
    std::vector<std::string> first20;
    for (int i = 0; i < 20; ++i) first20.push_back(fmt::format("f{}.rs:1", i));
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"panic at src\\ui\\main.rs:42:7", {"src/ui/main.rs:42"}},
        {"error in App.tsx:12; config.json and index.html", {"App.tsx:12", "config.json:1", "index.html:1"}},
        {"see:src/a.rs", {"src/a.rs:1"}},
        {"v 3.rs on 2024-01.md in release2/3.rs", {"release2/3.rs:1"}},
        {"a.rs:10 a.rs:10 a.rs:20 a.rs", {"a.rs:10", "a.rs:20", "a.rs:1"}},
        {"x.rs:99999999999", {"x.rs:1"}},
        {"lib.cpp util.c main.mjs data.yaml a.rs.bak",
         {"lib.cpp:1", "util.c:1", "main.mjs:1", "data.yaml:1", "a.rs:1"}},
        {"no paths here, only 3.14 and v1.2", {}},
        {many, first20},
    };
    // The root holds none of these files, which shows that a file need not exist to be cited.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(places(ai::extract_failure_paths(text, "/nowhere")), expected) << text;
}

// Author and time are fixed, so commits in the table differ only in what ranking should react to.
git::CommitInfo commit(std::string short_oid, std::string summary) {
    git::CommitInfo c;
    c.short_oid = std::move(short_oid);
    c.summary = std::move(summary);
    c.author_name = "Ann";
    c.timestamp = 100;
    return c;
}

TEST(RankSuspectCommits, GivesEachRelatedCommitItsReasons) {
    // The first citation has a folder and a capital letter, which lets the table show that
    // matching uses the bare file name and ignores case.
    const std::vector<ai::CodeCitation> files = {{"/r", "src/Parser.rs", 3, "", 1.0F}, {"/r", "lexer.rs", 1, "", 1.0F}};
    struct Case {
        std::string summary;
        std::string text;
        std::string reason;  // empty: no suspect
    };
    // Reasons are joined in a fixed order: the id found in the log, then the file, then words in
    // the subject. "parser" without its extension does not match Parser.rs. Of two named files
    // only the first cited is reported, spelled as in the citation. The word "fix" matches inside
    // other words, so "prefix handling" counts as a fix commit.
    const std::vector<Case> cases = {
        {"Revert bugfix in parser", "boom",
         "revert commit; an earlier change was undone here; explicit fix commit; was the previous one breaking "
         "things?"},
        {"Revert bugfix in parser", "BOOM at ABCD1234",
         "failure log mentions abcd1234; revert commit; an earlier change was undone here; explicit fix commit; was "
         "the previous one breaking things?"},
        {"tidy parser.rs and LEXER.RS", "boom", "subject mentions Parser.rs"},
        {"prefix handling", "boom", "explicit fix commit; was the previous one breaking things?"},
        {"Merged wip", "boom", "work-in-progress commit; may be incomplete; merge commit; check both sides"},
        {"Bump deps", "boom", "dependency bump; a library version changed"},
        {"rewrite history", "boom", "history rewrite; hashes around here have moved"},
        {"Add feature", "boom", ""},
    };
    for (const auto& c : cases) {
        const auto found =
            ai::rank_suspect_commits({commit("abcd1234", "Add docs"), commit("abcd1234", c.summary)}, files, c.text);
        if (c.reason.empty()) {
            // Nothing matched: the most recent commit stands alone as the place to start.
            ASSERT_EQ(found.size(), 1u) << c.summary;
            EXPECT_EQ(found[0].summary, "Add docs");
            EXPECT_EQ(found[0].reason, "most recent commit; start bisect here");
            continue;
        }
        // The last suspect is the commit with the case's own summary, whether or not "Add docs"
        // was matched too.
        const std::string& last = found.back().reason;
        EXPECT_EQ(last, c.reason) << c.summary;
    }
    // Without commits there is nothing to start from, so the "most recent commit" entry is not
    // made up.
    EXPECT_TRUE(ai::rank_suspect_commits({}, files, "boom").empty());
}

TEST(SuggestTriageCommands, DependOnFilesAndSuspects) {
    const std::vector<ai::CodeCitation> files = {{"/r", "src/a.rs", 3, "", 1.0F}};
    const ai::SuspectCommit a{"aaaa1111", "s", "Ann", 1, "r"};
    const ai::SuspectCommit b{"bbbb2222", "s", "Ann", 1, "r"};
    // Two suspects give a bisect line with the first as bad and the second as good.
    EXPECT_EQ(ai::suggest_triage_commands(files, {a, b}),
              (std::vector<std::string>{"git log -p -- src/a.rs",
                                        "git bisect start && git bisect bad aaaa1111 && git bisect good bbbb2222",
                                        "git log --oneline -n 20"}));
    // A single suspect cannot bound a bisect, so it is shown with git show instead.
    EXPECT_EQ(ai::suggest_triage_commands({}, {a}),
              (std::vector<std::string>{"git show aaaa1111", "git log --oneline -n 20"}));
    // The plain log command closes the list even when nothing else is known.
    EXPECT_EQ(ai::suggest_triage_commands({}, {}), (std::vector<std::string>{"git log --oneline -n 20"}));
}

TEST(WhatBrokeAnswerCommands, TakesDashedGitLinesUpToSix) {
    // Leading spaces and dashes are stripped, and the rest must start with lowercase "git ". Star
    // bullets, numbered items, backquoted commands and "Git log" are therefore ignored. When no
    // line qualifies, two default commands are returned, as in the second case. Of eight matching
    // lines the first six are kept. A destructive command is passed through unchanged, since the
    // result is only text.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Cause...\n- git log -p -- src/a.rs\n  -- git bisect start\n* git show HEAD\nGit log",
         {"git log -p -- src/a.rs", "git bisect start"}},
        {"1. git log\n`git show`\n", {"git log -p -n 5", "git bisect start"}},
        {"git 1\ngit 2\ngit 3\ngit 4\ngit 5\ngit 6\ngit 7\ngit 8",
         {"git 1", "git 2", "git 3", "git 4", "git 5", "git 6"}},
        {"git reset --hard HEAD~3", {"git reset --hard HEAD~3"}},
    };
    for (const auto& [answer, commands] : cases) EXPECT_EQ(ai::what_broke_answer_commands(answer), commands) << answer;
}

TEST(WhatBrokeRepoName, IsTheLastPlainComponent) {
    // A trailing slash is ignored. Paths that end in no real name, such as "/", "." and "a/..",
    // give "repo", and so does a name that is not valid UTF-8: the byte E9 alone is an incomplete
    // sequence.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/proj", "proj"}, {"/home/u/proj/", "proj"}, {"/", "repo"},          {".", "repo"},
        {"a/..", "repo"},         {"proj", "proj"},          {"/x/caf\xE9", "repo"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(ai::what_broke_repo_name(path), name) << path;
}

// Fixture with one repository and a scripted provider installed for the ollama kind, so that
// commands which ask for that provider reach ollama_ instead of a real service.
class WhatBrokeTest : public ::testing::Test {
protected:
    WhatBrokeTest() : repo_(env_.root() / "proj") {}

    // Reports carry the resolved path, which differs from repo_.path() when the temporary folder
    // lies behind a symbolic link.
    std::string path() const { return fs::canonical(repo_.path()).string(); }
    // The newest commits as git lists them: full id, summary.
    std::vector<std::pair<std::string, std::string>> git_log(int n) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& line : split_lines(repo_.git({"log", fmt::format("-n{}", n), "--format=%H %s"}))) {
            // An empty line must be skipped, because substr(41) throws when the string is shorter
            // than that.
            if (line.empty()) continue;
            // The id takes characters 0 to 39 and the space is at 40, so the summary starts at 41.
            out.emplace_back(line.substr(0, 40), line.substr(41));
        }
        return out;
    }
    Ordered args(const std::string& text) const {
        return {{"repo", repo_.path().string()}, {"failureText", text}, {"provider", "ollama"}};
    }

    // Declaration order matters here: repo_ is built from env_.root(), and installed_ takes
    // ollama_. Destruction runs in reverse, so the override goes before its provider and the
    // repository before its folder.
    TempEnv env_;
    GitRepo repo_;
    // This answer is used when a test queues none. Its single git line is what the command list of
    // such a report contains.
    ScriptedProvider ollama_{answering(K::ollama, "The parser broke.\n- git log -p -- src/parser.rs\n")};
    ai::ProviderOverride installed_{K::ollama, ollama_};
};

TEST_F(WhatBrokeTest, LocalReportCorrelatesTheFailureWithRecentCommits) {
    repo_.commit_file("README.md", "hello\n", "Initial import");
    // Twelve unrelated commits show that the report leaves out commits without a reason once
    // others have one.
    for (int i = 0; i < 12; ++i) repo_.commit_file(fmt::format("n{}.txt", i), "x\n", fmt::format("Add note {}", i));
    // The spaces around the second line check that the preview is trimmed.
    repo_.commit_file("src/parser.rs", "fn parse() {\n    let depth = 0;   \n}\n", "Rework parser.rs tokens");
    repo_.commit_file("Cargo.toml", "[package]\n", "Bump deps");
    const auto log = git_log(12);

    const std::string text = "\n  error: test failed at src/parser.rs:2:5\nthread panicked at lexer.rs\n";
    const Ordered report = result("ai_what_broke_paste", {{"repo", repo_.path().string()}, {"failureText", text}});
    // Ordered keeps the members in the order they were written, so this pins their sequence as
    // well as their names.
    EXPECT_EQ(keys_of(report),
              (std::vector<std::string>{"repo", "headline", "explanation", "likely_files", "suspect_commits",
                                        "suggested_commands", "used_provider", "generated_at"}));
    EXPECT_EQ(report["repo"], path());
    EXPECT_TRUE(report["used_provider"].is_null());
    // The exact time is not known to the test, so only a lower bound is checked.
    EXPECT_GT(report["generated_at"].get<std::int64_t>(), 1'600'000'000);
    EXPECT_EQ(report["likely_files"],
              Ordered::parse(fmt::format(
                  R"([{{"repo":"{0}","file":"src/parser.rs","line":2,"preview":"let depth = 0;","score":1.0}},)"
                  R"({{"repo":"{0}","file":"lexer.rs","line":1,"preview":"","score":1.0}}])",
                  path())));
    // Reports show the first eight characters of an id.
    const std::string bump = log[0].first.substr(0, 8);
    const std::string rework = log[1].first.substr(0, 8);
    ASSERT_EQ(report["suspect_commits"].size(), 2u);
    // Suspects follow the history, newest first, so the dependency bump precedes the commit that
    // names the file.
    EXPECT_EQ(report["suspect_commits"][0]["short_oid"], bump);
    EXPECT_EQ(report["suspect_commits"][0]["reason"], "dependency bump; a library version changed");
    EXPECT_EQ(report["suspect_commits"][1]["short_oid"], rework);
    EXPECT_EQ(report["suspect_commits"][1]["summary"], log[1].second);
    EXPECT_EQ(report["suspect_commits"][1]["author"], "Test User");
    EXPECT_EQ(report["suspect_commits"][1]["reason"], "subject mentions parser.rs");
    EXPECT_EQ(report["headline"],
              fmt::format("2 suspect commit(s) overlap files named in the failure: {}, {}", bump, rework));
    // Only the first cited file gets its own log command; lexer.rs gets none.
    EXPECT_EQ(report["suggested_commands"],
              Ordered::array({"git log -p -- src/parser.rs",
                              fmt::format("git bisect start && git bisect bad {} && git bisect good {}", bump, rework),
                              "git log --oneline -n 20"}));
    EXPECT_EQ(
        report["explanation"],
        fmt::format("Local correlation pass (no AI provider used):\n\nFailure headline: error: test failed at "
                    "src/parser.rs:2:5\n\nFiles named in the failure (2):\n  - src/parser.rs:2\n  - lexer.rs:1\n\n"
                    "Suspect commits:\n  - {}  Bump deps  (dependency bump; a library version changed)\n"
                    "  - {}  Rework parser.rs tokens  (subject mentions parser.rs)\n\nNext: run the suggested git "
                    "commands, or click a citation chip to open the file.",
                    bump, rework));
    // The scripted provider is installed throughout, so a zero count proves that the local command
    // does not ask it.
    EXPECT_EQ(ollama_.calls(), 0u);
}

TEST_F(WhatBrokeTest, LocalReportWithoutHistoryOrPaths) {
    // A plain folder without a git repository. The report is still made, with an empty suspect
    // list in place of an error.
    const fs::path plain = env_.root() / "plain";
    fs::create_directories(plain);
    // At 300 characters the line is longer than the headline in the explanation may be; it is cut
    // to 200 and followed by "...".
    const std::string long_line(300, 'e');
    const Ordered report =
        result("ai_what_broke_paste", {{"repo", plain.string()}, {"failureText", long_line + "\nmore"}});
    EXPECT_EQ(report["headline"],
              "No file paths were found in the pasted output. Tail of the log may need more lines.");
    EXPECT_EQ(report["suspect_commits"], Ordered::array());
    EXPECT_EQ(report["suggested_commands"], Ordered::array({"git log --oneline -n 20"}));
    EXPECT_EQ(
        report["explanation"],
        "Local correlation pass (no AI provider used):\n\nFailure headline: " + std::string(200, 'e') +
            "...\n\nNo file paths were extracted from the pasted output. Paste more of the log (especially the "
            "stack trace lines) and try again.\nNo commits jumped out as a likely cause. Try widening the commit "
            "window or enabling an AI provider for a deeper read.\nNext: run the suggested git commands, or click "
            "a citation chip to open the file.");
    // Text made only of spaces, tabs and newlines counts as empty and is refused, unlike text that
    // merely names no files.
    EXPECT_EQ(failure("ai_what_broke_paste", {{"repo", plain.string()}, {"failureText", " \n\t "}}),
              "invalid argument: failure text is empty");
}

TEST_F(WhatBrokeTest, PreviewsAreReadOnlyInsideTheRepository) {
    repo_.commit_file("src/a.rs", "inside\n", "Initial import");
    // The file sits beside the repository folder, so both its absolute path and ../outside.rs lead
    // to it.
    const fs::path outside = env_.root() / "outside.rs";
    std::ofstream(outside) << "secret line\n";
    // The link lies inside the repository but its target does not, so checking the link's own path
    // would not be enough.
    fs::create_symlink(outside, repo_.path() / "link.rs");
    // /dev/zero never ends, so reading it whole would not return.
    fs::create_symlink("/dev/zero", repo_.path() / "zero.rs");
    // Opening a pipe for reading normally waits for a writer. There is none here, so an attempt to
    // preview it could hang the test.
    ASSERT_EQ(::mkfifo((repo_.path() / "pipe.rs").c_str(), 0600), 0);
    const std::string text = fmt::format(
        "{0}/src/a.rs:1 {1}:1 ../outside.rs:1 link.rs:1 zero.rs:1 pipe.rs:1 src/a.rs:9", path(), outside.string());
    const Ordered report = result("ai_what_broke_paste", {{"repo", repo_.path().string()}, {"failureText", text}});
    std::vector<std::string> previews;
    for (const auto& f : report["likely_files"]) previews.push_back(f["preview"]);
    EXPECT_EQ(previews, (std::vector<std::string>{"inside", "", "", "", "", "", ""}));
}

TEST_F(WhatBrokeTest, AiReportSendsRedactedFailureAndRecentCommits) {
    // With the parser commit this makes eight commits, three more than the prompt may hold.
    for (int i = 0; i < 7; ++i) repo_.commit_file("f.txt", fmt::format("{}\n", i), fmt::format("Change {}", i));
    repo_.commit_file("src/parser.rs", "fn parse() {}\n", "Fix parser");
    // The uncommitted edit gives the scripted commands something to destroy: a checkout would
    // revert it, and a hard reset would drop the newest commit too.
    repo_.write("src/parser.rs", "changed\n");
    const auto log = git_log(5);
    const std::string key = "sk-proj-" + std::string(20, 'A') + std::string(20, '7');
    // log[2] is "Change 5", whose summary matches no rule, so only its id in the text can make it
    // a suspect. The outer spaces and the newline are expected to be trimmed in the prompt.
    const std::string text =
        fmt::format("  OPENAI_API_KEY={} failed in src/parser.rs:1 at {}\n", key, log[2].first.substr(0, 8));

    ollama_.queue(answering(K::ollama, "It broke.\n- git reset --hard HEAD~1\n- git checkout -- .\n"));
    const Ordered report = result("ai_what_broke_paste_ai",
                                  {{"repo", repo_.path().string()}, {"failureText", text}, {"provider", "ollama"}});
    EXPECT_EQ(report["explanation"], "It broke.\n- git reset --hard HEAD~1\n- git checkout -- .\n");
    EXPECT_EQ(report["suggested_commands"], Ordered::array({"git reset --hard HEAD~1", "git checkout -- ."}));
    // The commands are only text: the repository and its work tree are as they were.
    EXPECT_EQ(git_log(5), log);
    EXPECT_EQ(repo_.git({"status", "--porcelain"}), " M src/parser.rs\n");
    EXPECT_EQ(report["used_provider"], "ollama");
    // The local pass saw the pasted text, short id included; the newest commit is a fix.
    ASSERT_EQ(report["suspect_commits"].size(), 2u);
    // Index 0 is "Fix parser", which comes first because it is newer.
    EXPECT_EQ(report["suspect_commits"][1]["reason"],
              fmt::format("failure log mentions {}", log[2].first.substr(0, 8)));
    EXPECT_EQ(report["headline"], "AI walkthrough generated; 2 suspect commit(s) flagged by local correlation.");
    EXPECT_EQ(report["likely_files"][0]["file"], "src/parser.rs");

    // The provider records what it received, so the checks below see the request after redaction
    // and defaults.
    const ai::CompletionRequest sent = ollama_.seen().at(0).request;
    // The call named no model, so the default is filled in. An empty string is handled differently
    // and is sent as given, as the last test shows.
    EXPECT_EQ(sent.model, "llama3.1:8b");
    EXPECT_EQ(sent.feature, "ai-what-broke");
    EXPECT_EQ(sent.repo, path());
    EXPECT_EQ(sent.max_tokens, 700u);
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(
        sent.messages.at(0).content,
        "You diagnose CI failures and stack traces by correlating them with recent commits. Be specific, concise, "
        "and actionable.");
    std::string commits;
    // Lines are joined with newlines between them and none after the last; id, summary and author
    // are set apart by two spaces.
    for (const auto& [oid, summary] : log)
        commits += fmt::format("{}{}  {}  (Test User)", commits.empty() ? "" : "\n", oid.substr(0, 8), summary);
    const std::string user = sent.messages.at(1).content;
    // The whole message is compared, so only the key is replaced: the variable name before it and
    // the commit id after it must survive.
    EXPECT_EQ(
        user,
        fmt::format("Repository: proj\nRecent commits:\n{}\n\nFailure output:\nOPENAI_API_KEY=[REDACTED:OPENAI_KEY] "
                    "failed in src/parser.rs:1 at {}\n\nIdentify likely cause. Then list:\n- 1 paragraph "
                    "explanation\n- bullet list of likely files\n- bullet list of suggested git commands to "
                    "investigate (git log -p, git bisect, etc.)",
                    commits, log[2].first.substr(0, 8)));
    EXPECT_EQ(user.find(key), std::string::npos);
}

TEST_F(WhatBrokeTest, AiReportChecksTextThenProviderAndPassesEngineFailures) {
    const fs::path empty_repo = repo_.path();  // no commits yet
    // Both the text and the provider are wrong here, and the message shows that the text is
    // checked first.
    EXPECT_EQ(failure("ai_what_broke_paste_ai",
                      {{"repo", empty_repo.string()}, {"failureText", "   "}, {"provider", "nope"}}),
              "invalid argument: failure text is empty");
    // Provider names are case-sensitive, so "Ollama" is unknown although "ollama" is installed.
    EXPECT_EQ(failure("ai_what_broke_paste_ai",
                      {{"repo", empty_repo.string()}, {"failureText", "x"}, {"provider", "Ollama"}}),
              "invalid argument: unknown provider");
    EXPECT_EQ(ollama_.calls(), 0u);

    // A repository without commits is accepted: there are no suspects, and the commit list in the
    // prompt is simply empty.
    const Ordered report =
        result("ai_what_broke_paste_ai",
               {{"repo", empty_repo.string()}, {"failureText", "boom"}, {"provider", "ollama"}, {"model", ""}});
    EXPECT_EQ(report["headline"], "AI walkthrough generated; 0 suspect commit(s) flagged by local correlation.");
    EXPECT_EQ(report["suggested_commands"], Ordered::array({"git log -p -- src/parser.rs"}));
    // Index 0 is this call's request, since the two refused calls above never reached the
    // provider.
    const ai::CompletionRequest sent = ollama_.seen().at(0).request;
    EXPECT_EQ(sent.model, "");
    EXPECT_TRUE(
        sent.messages.at(1).content.starts_with("Repository: proj\nRecent commits:\n\n\nFailure output:\nboom\n"));

    // A failed request becomes the command's error, and no local report is returned in its place.
    ollama_.queue(failing(ai::AiError::transport("connection refused")));
    EXPECT_EQ(failure("ai_what_broke_paste_ai",
                      {{"repo", empty_repo.string()}, {"failureText", "boom"}, {"provider", "ollama"}}),
              "transport error: connection refused");
}

}  // namespace
}  // namespace qm::test
