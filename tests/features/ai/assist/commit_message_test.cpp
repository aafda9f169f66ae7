// The commit prompt context against real repositories (staged, renamed, binary and unstaged
// files; authors; single commits), cross-checked with `git diff --cached`, `git diff` and
// `git log`; and commit message generation end to end against a scripted provider, with its
// order of checks and the audit entry kept free of a secret seeded in the staged diff.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/utf8.hpp"
#include "error_text.hpp"
#include "features/ai/assist/commit_context.hpp"
#include "features/ai/assist/commit_message.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using test::answering;
using test::app_error_of;
using test::error_of;
using test::GitRepo;
using test::ScriptedProvider;

// `git diff` output rendered as the prompts carry it: file and hunk headers, binary notices and
// end-of-file markers left out, every other line kept with its line end.
std::string hunk_lines(const std::string& patch) {
    std::string out;
    // A `--- a/x` or `+++ b/x` header starts with the same character as a removed or added line,
    // so position decides: nothing is taken until an `@@` line has been met.
    bool in_hunk = false;
    for (const std::string& line : test::split_lines(patch)) {
        if (line.starts_with("diff --git ")) {
            // Closes the hunk of the file before. Without it, the next file's `index`, `---` and
            // `+++` lines would be copied as if they were content.
            in_hunk = false;
        } else if (line.starts_with("@@")) {
            in_hunk = true;
        } else if (in_hunk && !line.starts_with("\\")) {
            // A line end is added even when the file's last line has none, because the marker that
            // says so is dropped above. OneCommitsSubjectBodyAndDiff removes that extra character
            // again.
            out += line + "\n";
        }
    }
    return out;
}

class CommitContextTest : public ::testing::Test {
protected:
    // The members build on one another in this order: `fs::canonical` fails on a path that does
    // not exist, so the environment has to be created before `dir_`, and the repository before
    // `path_`.
    test::TempEnv env_;
    fs::path dir_ = fs::canonical(env_.root());
    GitRepo repo_{dir_ / "repo"};
    std::string path_ = repo_.path().string();
};

TEST_F(CommitContextTest, StagedDiffFollowsTheIndexFileByFile) {
    repo_.write("a.txt", "one\ntwo\nthree\n");
    repo_.write("old.txt", "keep me\nkeep me too\n");
    // The explicit length is needed because a plain literal would end at its first zero byte. That
    // zero byte is also what makes git treat the file as binary.
    repo_.write("img.bin", std::string("\0\1\2", 3));
    repo_.git({"add", "."});
    repo_.git({"commit", "-q", "-m", "base"});

    repo_.write("a.txt", "one\n2\nthree\n");
    repo_.git({"add", "a.txt"});
    // `git mv` updates the index itself, so the rename needs no `add` of its own.
    repo_.git({"mv", "old.txt", "new.txt"});
    repo_.write("img.bin", std::string("\0\3", 2));
    repo_.write("z.txt", "zed\n");
    repo_.git({"add", "img.bin", "z.txt"});
    // Neither a change after staging nor an untracked file is staged.
    repo_.write("a.txt", "one\n2\nthree\nUNSTAGED\n");
    repo_.write("untracked.txt", "u\n");

    const StagedContext context = staged_diff_for_commit(path_);
    EXPECT_EQ(context.paths, test::split_lines(repo_.git({"diff", "--cached", "--name-only"})));
    // The literal list pins what git's own listing is compared with: the renamed file appears
    // under its new name alone, and the paths come in sorted order. The rest of the test reads
    // these paths, hence the assert.
    ASSERT_EQ(context.paths, (std::vector<std::string>{"a.txt", "img.bin", "new.txt", "z.txt"}));

    // A section is a header, the hunk lines and a blank line. For a.txt that gives `--- a.txt
    // ---`, ` one`, `-two`, `+2`, ` three` and an empty line. `--no-renames` together with the
    // single path makes git show new.txt as added.
    std::string expected;
    for (const std::string& path : context.paths)
        expected += "--- " + path + " ---\n" +
                    hunk_lines(repo_.git({"diff", "--cached", "--no-renames", "--", path})) + "\n";
    EXPECT_EQ(context.diff, expected);
    // The renamed file is read from the index alone (wholly added), the binary one has no lines.
    EXPECT_NE(context.diff.find("--- new.txt ---\n+keep me\n+keep me too\n\n"), std::string::npos);
    // Git prints a notice without any `@@` line for a binary file, so the header is followed
    // directly by the blank line that ends the section.
    EXPECT_NE(context.diff.find("--- img.bin ---\n\n"), std::string::npos);
    EXPECT_EQ(context.diff.find("UNSTAGED"), std::string::npos);
}

TEST_F(CommitContextTest, StagedDiffStopsAtTheBudgetOnACharacterBoundary) {
    // One big file: its diff is cut to the room left after its header and marked.
    std::string big;
    while (big.size() < 100000) big += "\xC3\xA9\xC3\xA9\xC3\xA9 line\n";
    // Each line is 12 bytes, three two-byte characters and ` line` with its end, and 13 in the
    // diff with the leading `+`. The loop stops at 100008 bytes, well over the budget of 60000.
    repo_.write("big.txt", big);
    repo_.git({"add", "big.txt"});
    const StagedContext one = staged_diff_for_commit(path_);
    const std::string header = "--- big.txt ---\n";
    const std::string full = hunk_lines(repo_.git({"diff", "--cached", "--", "big.txt"}));
    // The header takes 16 bytes, which leaves 59984. With 13 bytes a line, that offset is the
    // second byte of a two-byte character (59984 = 4614 * 13 + 2), so the loop below steps back
    // once to 59983 and the kept text ends with a lone `+`.
    std::size_t keep = 60000 - header.size();
    while ((static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80) --keep;
    // The budget covers the header and the diff but not the marker: 16 + 59983 + 13 gives 60012
    // bytes in total.
    EXPECT_EQ(one.diff, header + full.substr(0, keep) + "\n[truncated]\n");
    EXPECT_TRUE(utf8::is_valid(one.diff));

    // Many small files: every path is listed, diffs stop at the first file that starts past the
    // budget.
    repo_.git({"rm", "-q", "--cached", "big.txt"});
    // The two-digit numbers make git's path order the same as the order of creation, so the listed
    // paths can be compared with `names` directly.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        const std::string name = fmt::format("f{:02}.txt", i);
        // In the diff a file takes 2519 bytes: 16 for the header, 2502 for the added line and 1
        // for the blank line. The 24th file starts at 23 * 2519 = 57937, under the budget, and a
        // 25th would start past it.
        std::string content(2500, 'x');
        content += '\n';
        repo_.write(name, content);
        names.push_back(name);
    }
    // The pattern does not match big.txt, which is still in the working folder, so it stays out of
    // the index.
    repo_.git({"add", "f*.txt"});
    const StagedContext many = staged_diff_for_commit(path_);
    EXPECT_EQ(many.paths, names);
    // Counts the unbroken run of files from the first one on. The loop ends at the first name
    // without a header and remembers where the last header found begins.
    std::size_t shown = 0;
    std::size_t before_last_header = 0;
    for (const std::string& name : names) {
        const auto at = many.diff.find("--- " + name + " ---\n");
        if (at == std::string::npos) break;
        before_last_header = at;
        ++shown;
    }
    EXPECT_GT(shown, 20u);
    EXPECT_LT(shown, names.size());
    // The two bounds belong together: the last file shown began inside the budget, and the text
    // did reach the budget, so the listing did not stop early.
    EXPECT_LT(before_last_header, 60000u);
    EXPECT_GE(many.diff.size(), 60000u);
    EXPECT_EQ(many.diff.find("--- " + names[shown] + " ---"), std::string::npos);
}

TEST_F(CommitContextTest, StagedDiffOfNothingAndOfNoRepository) {
    repo_.commit_file("a.txt", "a\n", "base");
    repo_.write("a.txt", "changed but not staged\n");
    // An empty index is not an error here: the result is simply empty. Turning that into a message
    // for the user is left to the generation step.
    EXPECT_EQ(staged_diff_for_commit(path_), StagedContext{});
    // The folder is a sibling of the repository, not inside it, so looking upwards from it does
    // not lead to `repo_`.
    fs::create_directories(dir_ / "plain");
    EXPECT_EQ(app_error_of([&] { staged_diff_for_commit((dir_ / "plain").string()); }).kind(),
              ErrorKind::RepoNotFound);
}

TEST_F(CommitContextTest, ContributorsAreTheNewestDistinctAuthorsOfTheBranch) {
    EXPECT_TRUE(recent_contributors_block(path_).empty());  // no commits yet
    // A missing folder gives an empty list where the staged diff reports RepoNotFound, so a prompt
    // can be built without authors.
    EXPECT_TRUE(recent_contributors_block((dir_ / "missing").string()).empty());

    std::vector<std::string> authors = {"Ann <ann@x>", "Bob <bob@x>", "Ann <ann@x>", "ann <ann@x>", "Ann <ANN@x>"};
    for (int i = 0; i < 10; ++i) authors.push_back(fmt::format("P{} <p{}@x>", i, i));
    // Ann is both the oldest and the newest author. This shows that a repeated author takes the
    // place of the newest commit, not of the first one made.
    authors.push_back("Ann <ann@x>");
    for (const std::string& author : authors)
        repo_.git({"commit", "-q", "--allow-empty", "-m", "c", "--author=" + author});

    const std::vector<std::string> got = recent_contributors_block(path_);
    std::vector<std::string> expected;
    // The limit of 25 covers all 16 commits. The linear search keeps git's newest-first order,
    // which a sorted set would lose.
    for (const std::string& line : test::split_lines(repo_.git({"log", "-25", "--format=%an <%ae>"}))) {
        if (std::find(expected.begin(), expected.end(), line) == expected.end()) expected.push_back(line);
    }
    // There are 14 distinct authors, and the first eight are Ann and then P9 down to P3. With
    // fewer than eight, `resize` would pad the list with empty strings instead of cutting it.
    expected.resize(8);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.front(), "Ann <ann@x>");
    EXPECT_EQ(got[1], "P9 <p9@x>");
}

TEST_F(CommitContextTest, OneCommitsSubjectBodyAndDiff) {
    const std::string root = repo_.commit_file("a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n", "init");
    repo_.write("a.txt", "1\n2\n3\nFOUR\n5\n6\n7\n8\n");
    repo_.write("tail.txt", "no newline at the end");
    repo_.write("b.bin", std::string("\0bin", 4));
    repo_.git({"add", "."});
    repo_.git({"commit", "-q", "-m", "feat: change a\n\nWhy it changed.\n"});

    // The blanks and the line end around the revision are trimmed before it is resolved.
    const CommitContext head = commit_diff_for_oid(path_, " HEAD \n");
    EXPECT_EQ(head.subject, "feat: change a");
    EXPECT_EQ(head.body, "Why it changed.\n");
    const std::string patch = repo_.git({"diff", "-U2", "--no-renames", "HEAD~1", "HEAD"});
    // Without a line end the last line is kept as stored, so the next file's lines follow it.
    std::string expected = hunk_lines(patch);
    // `hunk_lines` ended this line with a character the file does not have. Finding the line first
    // and asserting on it keeps the `erase` below from working on a bad position.
    const auto tail = expected.find("+no newline at the end\n");
    ASSERT_NE(tail, std::string::npos);
    expected.erase(tail + std::string("+no newline at the end").size(), 1);
    EXPECT_EQ(head.diff, expected);
    EXPECT_NE(head.diff.find(" 2\n 3\n-4\n+FOUR\n 5\n 6\n"), std::string::npos);

    // There is no parent to compare with, so the diff is empty even though the commit added a.txt.
    EXPECT_EQ(commit_diff_for_oid(path_, root), (CommitContext{"init", "", ""}));  // a root commit

    // When the first paragraph spans two lines, the subject joins them with a space and the body
    // holds the whole message, first paragraph included. With a one-line subject, as above, the
    // body starts after it.
    repo_.git({"commit", "-q", "--allow-empty", "-m", "line one\nline two\n\nthe body"});
    EXPECT_EQ(commit_diff_for_oid(path_, "HEAD"),
              (CommitContext{"line one line two", "line one\nline two\n\nthe body\n", ""}));
}

TEST_F(CommitContextTest, RevisionsThatNameNoCommit) {
    repo_.commit_file("a.txt", "a\n", "init");
    const fs::path leak = dir_ / "leak.txt";
    struct Case {
        std::string revision;
        ErrorKind kind;
        std::string starts;
    };
    // The second case shows the trimmed text in the message, hence the empty quotes. The last one
    // does resolve, but to a tree and not to a commit, so it fails later and with another kind.
    // Prefixes are compared because the rest is the detail of the lookup.
    const Case cases[] = {
        {"nope", ErrorKind::Invalid, "invalid argument: could not resolve oid 'nope': "},
        {"  ", ErrorKind::Invalid, "invalid argument: could not resolve oid '': "},
        // An option-looking revision is never read as an option.
        {"--output=" + leak.string(), ErrorKind::Invalid, "invalid argument: could not resolve oid '--output="},
        {"HEAD^{tree}", ErrorKind::Git, "git error: "},
    };
    for (const Case& c : cases) {
        const AppError error = app_error_of([&] { commit_diff_for_oid(path_, c.revision); });
        EXPECT_EQ(error.kind(), c.kind) << c.revision;
        EXPECT_TRUE(error.text().starts_with(c.starts)) << error.text();
    }
    EXPECT_FALSE(fs::exists(leak));
    fs::create_directories(dir_ / "plain");
    EXPECT_EQ(app_error_of([&] { commit_diff_for_oid((dir_ / "plain").string(), "HEAD"); }).kind(),
              ErrorKind::RepoNotFound);
}

TEST_F(CommitContextTest, CommitDiffStopsAfterTheLineThatReachesTheBudget) {
    repo_.commit_file("a.txt", "a\n", "init");
    std::string big;
    // Numbered lines make each one different, so a skipped or repeated line would show in the
    // comparison with git's output.
    for (int i = 0; big.size() < 90000; ++i) big += fmt::format("line {} of many\n", i);
    repo_.commit_file("big.txt", big, "big");
    const std::string diff = commit_diff_for_oid(path_, "HEAD").diff;
    EXPECT_GE(diff.size(), 60000u);
    // The numbers stay at four digits, so a diff line has at most 19 bytes and the line that
    // crosses the budget cannot add more than that. Unlike the staged diff, this one ends on a
    // whole line and carries no marker.
    EXPECT_LT(diff.size(), 60000u + 40);
    EXPECT_TRUE(diff.ends_with(" of many\n"));
    // `--format=` leaves out the commit header, so git's output is the patch alone, and the
    // shortened diff must be an exact prefix of it.
    EXPECT_EQ(diff, hunk_lines(repo_.git({"show", "-U2", "--format=", "HEAD"})).substr(0, diff.size()));
}

// ---- generation ----------------------------------------------------------------------------------

class CommitGenerationTest : public CommitContextTest {
protected:
    // This answer serves the calls for which a test has queued nothing. The override is declared
    // after the provider it is given, so it is destroyed before it.
    ScriptedProvider ollama_{answering(ProviderKind::ollama, "feat: default answer")};
    ProviderOverride installed_{ProviderKind::ollama, ollama_};

    AiCommitGenerateReq request(std::string provider = "ollama") const {
        AiCommitGenerateReq req;
        req.repo = path_;
        req.provider = std::move(provider);
        return req;
    }
    CommitSuggestion generate(const AiCommitGenerateReq& req) { return generate_commit_message(nullptr, req); }
    // Message 0 is the system prompt and message 1 the user's. `at` throws when the call was not
    // made, so the test fails instead of reading past the end.
    std::string user_prompt(std::size_t call = 0) const {
        return ollama_.seen().at(call).request.messages.at(1).content;
    }
};

TEST_F(CommitGenerationTest, StagedChangeToSuggestionWithTheSecretKeptOutOfProviderAndFiles) {
    repo_.git({"commit", "-q", "--allow-empty", "-m", "base", "--author=Ann <ann@x>"});
    const std::string secret = "AKIA" + std::string(16, 'Q');
    repo_.write("config.py", "KEY = \"" + secret + "\"\n");
    repo_.git({"add", "config.py"});
    // The answer exercises the whole clean-up: the fence goes, `read the key.` loses its full
    // stop, the middle paragraph becomes the body and the trailer moves to the footers.
    ollama_.queue(answering(ProviderKind::ollama,
                            "```text\nfeat(config): read the key.\n\nExplain why.\n\n"
                            "Co-Authored-By: Ann <ann@x>\n```"));

    AiCommitGenerateReq req = request();
    req.include_co_authors = true;
    req.issue_context = "  Issue 9: keys\n";
    const CommitSuggestion got = generate(req);

    ASSERT_EQ(ollama_.calls(), 1u);
    // A copy, so that the reference `user` below stays valid until the end of the test.
    const CompletionRequest sent = ollama_.seen()[0].request;
    EXPECT_EQ(sent.model, "llama3.1:8b");
    ASSERT_EQ(sent.messages.size(), 2u);
    EXPECT_EQ(sent.messages[0], (Message{"system", std::string(kCommitMessageSystemPrompt)}));
    EXPECT_EQ(sent.messages[1].role, "user");
    EXPECT_EQ(sent.feature, "ai-commit-msg");
    EXPECT_EQ(sent.repo, path_);
    EXPECT_EQ(sent.max_tokens, 450u);
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(sent.stop, std::nullopt);
    EXPECT_EQ(sent.template_id, std::nullopt);

    const std::string& user = sent.messages[1].content;
    EXPECT_TRUE(user.starts_with(commit_style_instruction(CommitStyle::conventional_commits, std::nullopt)));
    // Together with the next check this fixes the order of the blocks: style, issue, authors,
    // staged diff. The issue text arrives trimmed at both ends.
    EXPECT_NE(user.find("\n\nRelated issue context (use it for the body):\nIssue 9: keys\n\nRecent authors"),
              std::string::npos);
    EXPECT_NE(user.find("): Ann <ann@x>\n\nStaged diff:\n--- config.py ---\n+KEY = "), std::string::npos);
    EXPECT_EQ(user.find(secret), std::string::npos);
    EXPECT_NE(user.find("[REDACTED:"), std::string::npos);

    EXPECT_EQ(got.subject, "feat(config): read the key");
    EXPECT_EQ(got.body, "Explain why.");
    EXPECT_EQ(got.footers, std::vector<std::string>{"Co-Authored-By: Ann <ann@x>"});
    EXPECT_EQ(got.provider, "ollama");
    EXPECT_EQ(got.model, "llama3.1:8b");
    ASSERT_FALSE(got.audit_id.empty());

    // The flag keeps the loop honest: if no entry had the suggestion's id, none of the checks
    // inside would run and the test would pass without having compared anything.
    bool found = false;
    for (const AuditEntry& entry : ai_audit_log().recent(10)) {
        if (entry.audit_id != got.audit_id) continue;
        found = true;
        EXPECT_EQ(entry.feature, "ai-commit-msg");
        EXPECT_EQ(entry.repo, path_);
        // The log holds the prompt as it was sent, after redaction, not the text built from the
        // diff.
        EXPECT_EQ(entry.request.messages.at(1).content, user);
    }
    EXPECT_TRUE(found);
    // config.py in the repository does contain the secret, so this scan works only as long as the
    // home folder does not include the repository.
    for (const auto& file : fs::recursive_directory_iterator(env_.home())) {
        if (!file.is_regular_file()) continue;
        EXPECT_EQ(test::read_file(file.path()).find(secret), std::string::npos) << file.path();
    }
}

TEST_F(CommitGenerationTest, ChecksComeInOrderAndNothingIsSentWhenOneFails) {
    fs::create_directories(dir_ / "plain");
    struct Case {
        std::string provider;
        bool staged;
        std::string repo;
        std::string error;
    };
    // Where a case breaks two rules, the expected text shows which check runs first: provider,
    // repository, then staged changes. The case that stages a file has to come last, since the
    // index stays filled afterwards and the second case needs it empty.
    const Case cases[] = {
        {"Ollama", false, path_, "invalid argument: unknown provider `Ollama`"},
        {"ollama", false, path_, "invalid argument: no staged changes to summarize"},
        {"nope", false, (dir_ / "plain").string(), "invalid argument: unknown provider `nope`"},
        {"ollama", false, (dir_ / "plain").string(), "repo not found at " + (dir_ / "plain").string()},
        {" ollama", true, path_, "invalid argument: unknown provider ` ollama`"},
    };
    for (const Case& c : cases) {
        if (c.staged) {
            repo_.write("s.txt", "s\n");
            repo_.git({"add", "s.txt"});
        }
        AiCommitGenerateReq req = request(c.provider);
        req.repo = c.repo;
        EXPECT_EQ(error_of([&] { generate(req); }), c.error);
    }
    // The issue's own check comes before the provider.
    AiCommitFromIssueReq issue;
    // Both the provider and the issue text are wrong here. The blank title and description are
    // refused while the request is being built, before a provider is looked up.
    issue.repo = path_;
    issue.provider = "nope";
    issue.issue_id = "1";
    issue.issue_title = " ";
    issue.issue_description = "\n";
    EXPECT_EQ(error_of([&] { commit_request_from_issue(issue); }),
              "invalid argument: issue title and description are both empty");
    EXPECT_EQ(ollama_.calls(), 0u);
}

TEST_F(CommitGenerationTest, EngineFailureIsTheEnginesTextUnchanged) {
    repo_.write("s.txt", "s\n");
    repo_.git({"add", "s.txt"});
    // The staged file above lets the call pass its own checks, so the failure comes from the
    // provider.
    ollama_.queue(test::failing(AiError::http(500, "upstream exploded")));
    const AppError error = app_error_of([&] { generate(request()); });
    EXPECT_EQ(error.kind(), ErrorKind::Other);
    EXPECT_EQ(error.text(), "HTTP 500: upstream exploded");
}

TEST_F(CommitGenerationTest, ContributorBlockOnlyWhenAskedAndFound) {
    repo_.write("s.txt", "s\n");
    repo_.git({"add", "s.txt"});
    AiCommitGenerateReq req = request();
    req.include_co_authors = true;  // no commits: no authors, no block, no error
    // A custom style with a blank rule falls back to the free-form instruction, and a blank model
    // to the provider's default.
    req.style = CommitStyle::custom;
    req.custom_rule = "  ";
    req.model = "  ";
    generate(req);
    EXPECT_EQ(user_prompt(0).find("Recent authors"), std::string::npos);
    EXPECT_TRUE(user_prompt(0).starts_with("Free-form, but still imperative"));
    EXPECT_EQ(ollama_.seen()[0].request.model, "llama3.1:8b");

    // Now the branch has an author, so the missing block below is due to the issue request and not
    // to an empty history. The commit also empties the index, which is why another file is staged.
    repo_.git({"commit", "-q", "-m", "base"});
    repo_.write("t.txt", "t\n");
    repo_.git({"add", "t.txt"});
    AiCommitFromIssueReq issue;
    issue.repo = path_;
    issue.provider = "ollama";
    issue.model = " my-model ";
    issue.issue_id = "7";
    issue.issue_title = "Crash";
    issue.issue_description = "";
    const CommitSuggestion got = generate(commit_request_from_issue(issue));
    EXPECT_EQ(user_prompt(1).find("Recent authors"), std::string::npos);  // never for an issue
    EXPECT_NE(user_prompt(1).find("(use it for the body):\nIssue 7: Crash\n\nStaged diff:\n"), std::string::npos);
    // A model name with blanks around it is passed on unchanged. The default replaces only a name
    // that is blank throughout.
    EXPECT_EQ(ollama_.seen()[1].request.model, " my-model ");
    EXPECT_EQ(got.subject, "feat: default answer");
    EXPECT_EQ(got.model, " my-model ");
}

}  // namespace
}  // namespace qm::ai
