/*
 * Checks the secret scanner at three levels: plain text, the git objects a push would send, and
 * the files of a folder. The text tests pin down rule names, positions and snippets, and the other
 * two levels report findings of the same type. The push tests share a fixture with a work
 * repository whose first commit has already reached origin, so a finding must come from what a
 * test adds afterwards. Several of them build up repository state step by step, and their checks
 * hold only in the written order.
 */
#include "features/security/secrets/secret_scan.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;

// Credential-shaped samples, assembled from pieces so that no scanner mistakes this file for a leak.
const std::string kAws = std::string("AKIA") + "IOSFODNN7EXAMPLE";
// A second prefix for the same rule: four letters and sixteen characters, reported as
// aws_access_key like the first sample.
const std::string kAws2 = std::string("ASIA") + "Z2Y3X4W5V6U7T8S9";
const std::string kGithub = std::string("ghp") + "_" + std::string(36, 'a');
const std::string kFineGrained = std::string("github") + "_pat_" + std::string(82, 'B');
const std::string kSlack = std::string("xox") + "b-1234567890-abcdefghij";
const std::string kGitlab = std::string("glpat") + "-" + std::string(20, 'x');
// This shape also satisfies the openai_key rule, so one such key gives two findings wherever it
// appears.
const std::string kAnthropic = std::string("sk-") + "ant-" + std::string(40, 'k');
const std::string kOpenai = std::string("sk-") + std::string(40, 'Q');
const std::string kStripeLive = std::string("pk") + "_live_" + std::string(24, '7');
// The counterpart of the live key with the same length and tail; it must not be reported, which
// shows that "_live_" matters to the rule.
const std::string kStripeTest = std::string("pk") + "_test_" + std::string(24, '7');
const std::string kGoogle = std::string("AIza") + std::string(35, 'g');
// Only the begin marker: the rule fires on it without needing a key body or an end marker.
const std::string kPrivateKey = std::string("-----BEGIN RSA ") + "PRIVATE KEY-----";
const std::string kJwt = std::string("eyJ") + "hbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJlLXBhcnQ";

// Keeps order and repeats, so comparing its result also checks how many findings there were and in
// what sequence.
std::vector<std::string> rules_of(const std::vector<SecretFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.pattern);
    return out;
}

TEST(SecretText, EachRuleFindsItsKindOfCredential) {
    using V = std::vector<std::string>;
    // Within one line findings follow the order of the rules, not of the text: the web token
    // stands before the AWS key in one case, yet aws_access_key is expected first. Near misses
    // expect an empty list, such as a bearer token of 19 characters where 25 and 30 are found.
    const std::vector<std::pair<std::string, V>> cases = {
        {"key=" + kAws, {"aws_access_key"}},
        {"key=" + kAws2, {"aws_access_key"}},
        {"key=" + kAws + "X", {}},  // 17 characters: no word boundary after 16
        {"\xC3\xA9" + kAws, {}},       // a letter of any script touches it: no word boundary
        {std::string("ABIA") + "IOSFODNN7EXAMPLE", {}},  // service bearer token prefix: not listed
        {"token: " + kGithub, {"github_pat"}},
        {"token: " + kFineGrained, {"github_fine_grained"}},
        {"slack " + kSlack, {"slack_token"}},
        {"gitlab " + kGitlab, {"gitlab_pat"}},
        {"ANTHROPIC=" + kAnthropic, {"anthropic_key", "openai_key"}},
        {"OPENAI=" + kOpenai, {"openai_key"}},
        {"stripe " + kStripeLive, {"stripe_key"}},
        {"stripe " + kStripeTest, {}},
        {"google " + kGoogle, {"google_key"}},
        {kPrivateKey + "\nMIIE...\n-----END RSA PRIVATE KEY-----\n", {"private_key_block"}},
        {std::string("-----BEGIN PGP ") + "PRIVATE KEY BLOCK-----", {}},
        {"Authorization: Bearer " + std::string(30, 'z'), {"bearer"}},
        {"bEaReR\t" + std::string(25, 'z'), {"bearer"}},
        {"Bearer " + std::string(19, 'z'), {}},
        {"Authorization: Bearer " + kJwt, {"bearer", "jwt"}},
        {kJwt + " " + kAws, {"aws_access_key", "jwt"}},
        {"nothing to see here", {}},
        {"", {}},
    };
    for (const auto& [text, rules] : cases) EXPECT_EQ(rules_of(scan_text_for_secrets("f", text)), rules) << text;
}

// What no other rule (and no outgoing-text redactor) would catch is still found: a lone JSON
// web token, a private key's begin marker without its end.
TEST(SecretText, EveryMatchIsReportedWithoutAPreCheckHidingIt) {
    EXPECT_EQ(rules_of(scan_text_for_secrets("f", "session=" + kJwt)), std::vector<std::string>{"jwt"});
    EXPECT_EQ(rules_of(scan_text_for_secrets("f", kPrivateKey + "\n")), std::vector<std::string>{"private_key_block"});
}

TEST(SecretText, FindingsCarryPlaceSnippetAndSeverity) {
    // The second line starts with three section signs of two bytes each. The key is expected at
    // column 4, so columns count characters from 1; counting bytes would give 7.
    auto findings = scan_text_for_secrets("conf/app.env", "ab\n\xC2\xA7\xC2\xA7\xC2\xA7" + kAws + "\n" + kAnthropic);
    ASSERT_EQ(findings.size(), 3u);
    // The snippet shows the first four and last four characters around dots, so a report does not
    // repeat the whole credential.
    EXPECT_EQ(findings[0], (SecretFinding{"conf/app.env", 2, 4, "aws_access_key", "AKIA...MPLE", "high"}));
    EXPECT_EQ(findings[1].pattern, "anthropic_key");
    EXPECT_EQ(findings[2].pattern, "openai_key");
    EXPECT_EQ(findings[1].line, 3u);
    // Two rules matched the same key, so both findings point at the same place.
    EXPECT_EQ(findings[2].column, findings[1].column);
    EXPECT_EQ(findings[1].snippet, "sk-a...kkkk");
    EXPECT_EQ(scan_text_for_secrets("f", kAws).front().column, 1u);
    EXPECT_EQ(scan_text_for_secrets("f", "x " + kSlack).front().severity, "medium");
    // A name that is not a rule gets the lowest severity instead of an error.
    EXPECT_EQ(secret_severity("no_such_rule"), "low");
    EXPECT_EQ(records::to_json(findings[0]),
              R"({"file":"conf/app.env","line":2,"column":4,"pattern":"aws_access_key","snippet":"AKIA...MPLE","severity":"high"})");
    // Bytes that are not UTF-8 do not stop the scan.
    EXPECT_EQ(rules_of(scan_text_for_secrets("f", "\xff " + kAws)), std::vector<std::string>{"aws_access_key"});
}

// env_ comes first because both repositories live under its root. After construction, origin holds
// the first commit and main tracks it, so a scan of main starts out empty.
class OutgoingObjects : public ::testing::Test {
protected:
    OutgoingObjects() : remote_(env_.root() / "remote.git", true), work_(env_.root() / "work") {
        // An empty global configuration takes the place of the developer's own, so personal git
        // settings cannot affect the commits and pushes that follow.
        test::write_file(env_.root() / "gitconfig", "");
        env_.set("GIT_CONFIG_GLOBAL", (env_.root() / "gitconfig").string());
        work_.commit_file("README", "hello\n", "first");
        work_.git({"remote", "add", "origin", remote_.path().string()});
        work_.git({"push", "-q", "-u", "origin", "main"});
    }
    // Takes a short branch name and expands it to a full ref. The destination may be a remote's
    // name or a repository path.
    std::vector<SecretFinding> scan(const std::string& branch, const std::string& to = "origin") {
        return scan_diff_for_secrets(work_.path().string(), OutgoingRange{"refs/heads/" + branch, to});
    }

    test::TempEnv env_;
    GitRepo remote_;
    GitRepo work_;
};

TEST_F(OutgoingObjects, ReadsWhatTheDestinationDoesNotHold) {
    EXPECT_TRUE(scan("main").empty());
    work_.commit_file("config.env", "A=1\nB=2\nKEY=" + kAws + "\n", "add config");
    // Uncommitted text is not part of the push.
    work_.write("notes.txt", kGithub + "\n");
    auto found = scan("main");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, "config.env");
    EXPECT_EQ(found[0].line, 3u);
    EXPECT_EQ(found[0].pattern, "aws_access_key");

    // Once the leak has left, a commit that deletes it finds nothing.
    work_.git({"push", "-q", "origin", "main"});
    // The new version of the file has no key, and the old version is already at origin. A scan
    // that read the removed lines of a diff would wrongly report the key here.
    work_.commit_file("config.env", "A=1\nB=2\n", "remove key");
    EXPECT_TRUE(scan("main").empty());

    // A branch the destination does not have: what it brings beyond what the destination holds,
    // whatever other remotes hold.
    work_.git({"checkout", "-q", "-b", "feature"});
    work_.commit_file("f.txt", "tok " + kGitlab + "\n", "feature work");
    GitRepo mirror(env_.root() / "mirror.git", true);
    work_.git({"push", "-q", mirror.path().string(), "feature"});
    // The fetch creates a tracking ref for another remote that already holds the token. Leaving
    // out what any tracking ref reaches would hide the token from the origin scan, so only the
    // destination asked about may count.
    work_.git({"fetch", "-q", mirror.path().string(), "feature:refs/remotes/mirror/feature"});
    EXPECT_EQ(rules_of(scan("feature")), std::vector<std::string>{"gitlab_pat"});
    EXPECT_TRUE(scan("feature", mirror.path().string()).empty()) << "a destination that holds it already";
    // HEAD is on feature, so naming it instead of the branch has to give the same result.
    EXPECT_EQ(rules_of(scan_diff_for_secrets(work_.path().string(), OutgoingRange{"HEAD", "origin"})),
              std::vector<std::string>{"gitlab_pat"});
    // A deletion sends nothing.
    EXPECT_TRUE(scan_diff_for_secrets(work_.path().string(), OutgoingRange{"", "origin"}).empty());

    // The text of a commit and of a tag goes too.
    work_.git({"commit", "-q", "--allow-empty", "-m", "deploy with " + kSlack});
    work_.git({"tag", "-a", "v1", "-m", "key " + kAws});
    auto texts = scan_diff_for_secrets(work_.path().string(), OutgoingRange{"refs/tags/v1", "origin"});
    std::vector<std::string> files;
    for (const auto& f : texts) files.push_back(f.file);
    // Sorting makes the check independent of the order in which objects are read. The opening
    // parenthesis sorts before "f", which puts the commit and the tag ahead of f.txt.
    std::sort(files.begin(), files.end());
    std::string commit = work_.git({"rev-parse", "HEAD"});
    // Drops the newline that git prints after the hash, which would otherwise end up inside the
    // expected name.
    commit.pop_back();
    EXPECT_EQ(files, (std::vector<std::string>{"(commit " + commit + ")", "(tag v1)", "f.txt"}));
}

// One push of two branches sends their shared objects once: the second is not charged with what
// the first already brought.
TEST_F(OutgoingObjects, AnObjectIsReadOnceForOnePush) {
    work_.commit_file("config.env", "KEY=" + kAws + "\n", "add config");
    // The new branch points at the same commit as main, so the two ranges share every object.
    work_.git({"branch", "later"});
    // The object remembers what earlier ranges brought, so the order of the calls counts: main is
    // charged with the key, and later then has nothing new. The one-off function further down
    // starts without that memory and reports the key for later by itself.
    OutgoingScan scan(work_.path().string());
    EXPECT_EQ(rules_of(scan.findings({"refs/heads/main", "origin"})), std::vector<std::string>{"aws_access_key"});
    EXPECT_TRUE(scan.findings({"refs/heads/later", "origin"}).empty());
    EXPECT_EQ(scan.findings({"refs/heads/main", "origin"}).size(), 1u) << "a range asked again answers as before";
    EXPECT_EQ(rules_of(scan_diff_for_secrets(work_.path().string(), {"refs/heads/later", "origin"})),
              std::vector<std::string>{"aws_access_key"});
}

// A push with several push URLs goes to each: only what all of them hold is left out.
TEST_F(OutgoingObjects, EveryPushUrlCounts) {
    GitRepo second(env_.root() / "second.git", true);
    work_.commit_file("config.env", "KEY=" + kAws + "\n", "add config");
    work_.git({"push", "-q", "origin", "main"});
    EXPECT_TRUE(scan("main").empty());
    // Once a push URL is set, git stops pushing to the fetch URL, so the original address has to
    // be added again next to the second. The second repository is still empty, so the key counts
    // as outgoing although the first one holds it.
    work_.git({"remote", "set-url", "--add", "--push", "origin", remote_.path().string()});
    work_.git({"remote", "set-url", "--add", "--push", "origin", second.path().string()});
    EXPECT_EQ(rules_of(scan("main")), std::vector<std::string>{"aws_access_key"});
}

TEST_F(OutgoingObjects, EveryKindOfCredentialIsFoundInOutgoingCommits) {
    // No separate OpenAI sample is listed, because the Anthropic key already triggers that rule.
    // Adding one would report openai_key twice and break the comparison.
    const std::vector<std::string> samples = {kAws,   kGithub,     kFineGrained,           kSlack,
                                              kGitlab, kAnthropic, kStripeLive,            kGoogle,
                                              kPrivateKey, "Authorization: Bearer " + std::string(24, 'b'), kJwt};
    std::string text;
    for (const auto& s : samples) text += "x " + s + "\n";
    work_.commit_file("leaks.txt", text, "many kinds");
    std::vector<std::string> found = rules_of(scan("main"));
    std::sort(found.begin(), found.end());
    // The expected list comes from the scanner itself, so each rule must fire exactly once. A rule
    // added without a sample here makes this test fail.
    std::vector<std::string> all(secret_rule_names().begin(), secret_rule_names().end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(found, all);
}

TEST_F(OutgoingObjects, TheUsersGitConfigurationCannotChangeWhatIsRead) {
    fs::path marker = env_.root() / "ran";
    fs::path tool = env_.root() / "tool.sh";
    // The script leaves a file behind when it runs, which turns any use of a configured program
    // into something the test can check at the end.
    test::write_file(tool, "#!/bin/sh\ntouch '" + marker.string() + "'\necho\n");
    ::chmod(tool.c_str(), 0755);
    // These settings make git run outside programs or change the layout of its printed output, so
    // a scan that relied on ordinary diff or log output could miss the key or report the wrong
    // text.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"diff.external", tool.string()},
             {"diff.hide.textconv", tool.string()},
             {"filter.hide.smudge", tool.string()},
             {"color.ui", "always"},
             {"diff.noprefix", "true"},
             {"log.showSignature", "true"},
             {"log.date", "no-such-format"},
             {"gpg.program", tool.string()},
         })
        work_.git({"config", key, value});
    // Ties .env files to the "hide" drivers configured above and marks .bin files as binary, which
    // an ordinary diff would not print as text.
    work_.write(".gitattributes", "*.env diff=hide filter=hide\n*.bin binary\n");
    work_.commit_file("app.env", "KEY=" + kAws + "\n", "secret in an attributed file");
    // The explicit length of 2 is needed: built from the literal alone, the string would end at
    // its first zero byte and be empty.
    work_.commit_file("blob.bin", std::string("\0\0", 2) + kGitlab, "secret in a binary file");

    auto found = scan("main");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].file, "app.env");
    EXPECT_EQ(found[0].snippet, "AKIA...MPLE");
    EXPECT_EQ(found[1].file, "blob.bin");
    EXPECT_EQ(found[1].pattern, "gitlab_pat");
    // Checked after the scan: the right findings are not enough if the configured program was run
    // on the way.
    EXPECT_FALSE(fs::exists(marker));
}

// A scan that cannot read what is sent never counts as clean.
TEST_F(OutgoingObjects, AScanThatCannotRunSaysWhy) {
    // Hands back the error's text, so each case below can check which step failed.
    auto why = [&](const OutgoingRange& range) {
        return test::error_of([&] { scan_diff_for_secrets(work_.path().string(), range); });
    };
    EXPECT_TRUE(why({"refs/heads/no-such-branch", "origin"}).starts_with("the secret scan could not run: git rev-list failed: "));
    EXPECT_TRUE(why({"refs/heads/main", (env_.root() / "nowhere").string()})
                    .starts_with("the secret scan could not run: the remote could not be asked what it holds: "));
    // Refused by name before use, since git rev-list would take --all as an option and list every
    // ref instead of one revision.
    EXPECT_EQ(why({"--all", "origin"}), "the secret scan could not run: --all is no revision");
    // This has to be the last case: with PATH set to a folder that was never created, git cannot
    // be found, and later git commands would fail for the same reason.
    env_.set("PATH", (env_.root() / "empty").string());
    EXPECT_TRUE(why({"HEAD", "origin"}).starts_with("the secret scan could not run: "));
}

TEST(SecretFolder, WalksTextFilesAndSkipsTheRest) {
    test::TempDir dir;
    fs::path root = dir.path() / "tree";
    test::write_file(root / "a.txt", "key " + kAws + "\n");
    test::write_file(root / "node_modules" / "x.txt", kAws);
    test::write_file(root / "sub" / ".git" / "config", kAws);
    test::write_file(root / "sub" / "build", kAws);  // skipped by name, files too
    test::write_file(root / "img.PNG", kAws);        // counted, not read
    // The key sits behind 3 MiB of filler and is not reported, yet the file counts as scanned with
    // its full size.
    test::write_file(root / "big.txt", std::string(3 * 1024 * 1024, 'a') + kAws);
    test::write_file(root / "empty.txt", "");
    fs::create_symlink(root / "a.txt", root / "link.txt");

    // A limit of 0 does not mean that no file is read: three are counted and the result is not
    // truncated.
    SecretScanSummary s = scan_repo_files_for_secrets(root.string(), 0);
    ASSERT_EQ(s.findings.size(), 1u);
    EXPECT_EQ(s.findings[0].file, (root / "a.txt").string());
    EXPECT_EQ(s.files_scanned, 3u);
    // Five of the entries above are left out of the scanned count, but only one is counted as
    // skipped, so this number is no total of everything passed over.
    EXPECT_EQ(s.files_skipped, 1u);
    EXPECT_EQ(s.bytes_scanned, fs::file_size(root / "a.txt") + fs::file_size(root / "img.PNG") + fs::file_size(root / "big.txt"));
    EXPECT_FALSE(s.truncated);

    // A single file is scanned alone.
    SecretScanSummary one = scan_repo_files_for_secrets((root / "a.txt").string(), 0);
    EXPECT_EQ(one.files_scanned, 1u);
    EXPECT_EQ(one.findings.size(), 1u);

    // A missing path is an error and not an empty summary, which could be mistaken for a folder
    // without secrets.
    EXPECT_EQ(test::error_of([&] { scan_repo_files_for_secrets((root / "missing").string(), 0); }),
              "invalid argument: path '" + (root / "missing").string() + "' does not exist");
}

TEST(SecretFolder, StopsAtTheFileLimit) {
    test::TempDir dir;
    for (const char* name : {"1.txt", "2.txt"}) test::write_file(dir.path() / name, "text\n");
    // Reaching the limit exactly is not truncation. The flag is set once a further file is left
    // over, as 3.txt is below, while the count stays at 2.
    SecretScanSummary exact = scan_repo_files_for_secrets(dir.path().string(), 2);
    EXPECT_EQ(exact.files_scanned, 2u);
    EXPECT_FALSE(exact.truncated);
    test::write_file(dir.path() / "3.txt", "text\n");
    SecretScanSummary more = scan_repo_files_for_secrets(dir.path().string(), 2);
    EXPECT_EQ(more.files_scanned, 2u);
    EXPECT_TRUE(more.truncated);
}

}  // namespace
}  // namespace qm::security
