// Secret redaction: the seventeen rules, their order, their counts, and texts that must pass as
// they are.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/records/record.hpp"
#include "features/ai/redaction.hpp"

namespace qm::ai {
namespace {

using Counts = std::map<std::string, std::uint32_t>;

// Tokens are assembled at run time so that the source holds no literal credential.
std::string run(char c, std::size_t n) { return std::string(n, c); }
std::string mixed(std::size_t n) {
    static const std::string alphabet = "aB3dE5gH7jK9mN1pQ2sT4vW6yZ8";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[i % alphabet.size()];
    return out;
}

const std::string kAwsSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";  // 40 characters
const std::string kAccessKey = "AKIA" + run('Q', 16);
const std::string kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";

struct Case {
    std::string what;
    std::string input;
    std::string output;
    Counts counts;
};

std::uint32_t sum(const Counts& counts) {
    std::uint32_t total = 0;
    for (const auto& [name, n] : counts) total += n;
    return total;
}

// Runs first in this binary, so the threads race for the patterns' first build.
TEST(RedactSecrets, ThreadsRacingForTheFirstUseAgree) {
    const std::string text = "Authorization: Bearer " + mixed(30) + "\nkey " + kAccessKey;
    std::vector<std::string> outputs(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        threads.emplace_back([&, i] { outputs[i] = redact_secrets(text).first; });
    for (auto& t : threads) t.join();
    for (const auto& out : outputs) EXPECT_EQ(out, "Authorization: [REDACTED:BEARER]\nkey [REDACTED:AWS_ACCESS_KEY]");
}

TEST(RedactSecrets, EveryRuleReplacesExactlyWhatItShould) {
    const std::string pem_body = "MIIEowIBAAKCAQEAx\nQm9keUxpbmVUd28=\n";
    const std::vector<Case> cases = {
        // url_userinfo
        {"clone URL with user and password", "git clone https://dev:pa55w0rd@git.example:8443/org/repo.git?x=1",
         "git clone https://[REDACTED:URL_LOGIN]@git.example:8443/org/repo.git?x=1", {{"url_userinfo", 1}}},
        {"user name alone, up to the last @", "ssh://deploy@ops@host.example/path",
         "ssh://[REDACTED:URL_LOGIN]@host.example/path", {{"url_userinfo", 1}}},
        {"token in the user-info counts only as URL login", "https://x-access:" + mixed(8) + "@gh.example/a",
         "https://[REDACTED:URL_LOGIN]@gh.example/a", {{"url_userinfo", 1}}},
        // aws_access_key and aws_secret
        {"access key id", "id=" + kAccessKey + ".", "id=[REDACTED:AWS_ACCESS_KEY].", {{"aws_access_key", 1}}},
        {"secret assignment, the whole match", "aws_secret_access_key = \"" + kAwsSecret + "\"",
         "[REDACTED:AWS_SECRET]\"", {{"aws_secret", 1}}},
        {"secret inside a longer run leaves no tail", "AWS_SECRET_ACCESS_KEY=" + kAwsSecret + "Tail0/+9",
         "[REDACTED:AWS_SECRET]", {{"aws_secret", 1}}},
        {"access key id then its secret", kAccessKey + " " + kAwsSecret,
         "[REDACTED:[REDACTED:AWS_SECRET]", {{"aws_access_key", 1}, {"aws_secret", 1}}},
        // vendor tokens
        {"github classic, two of them", "a ghp_" + mixed(36) + " b gho_" + mixed(36),
         "a [REDACTED:GITHUB_PAT] b [REDACTED:GITHUB_PAT]", {{"github_pat", 2}}},
        {"github fine-grained", "t=github_pat_" + mixed(82), "t=[REDACTED:GITHUB_FINE_GRAINED_PAT]",
         {{"github_fine_grained", 1}}},
        {"slack", "xoxb-1234567890-abcdefXYZ!", "[REDACTED:SLACK_TOKEN]!", {{"slack_token", 1}}},
        // The shortest match any rule but the URL login has: a short text is not skipped past it.
        {"slack, shortest", "xoxb-1234567890", "[REDACTED:SLACK_TOKEN]", {{"slack_token", 1}}},
        {"shorter than any secret", "xoxb-123456789", "xoxb-123456789", {}},
        {"gitlab", "glpat-" + mixed(20) + "_-x", "[REDACTED:GITLAB_PAT]", {{"gitlab_pat", 1}}},
        {"anthropic wins over openai", "sk-ant-api03-" + mixed(40), "[REDACTED:ANTHROPIC_KEY]", {{"anthropic_key", 1}}},
        {"openai", "OPENAI: sk-proj-" + mixed(40) + " end", "OPENAI: [REDACTED:OPENAI_KEY] end", {{"openai_key", 1}}},
        {"stripe live and restricted", "sk_live_" + mixed(24) + " rk_test_" + mixed(20),
         "[REDACTED:STRIPE_KEY] [REDACTED:STRIPE_KEY]", {{"stripe_key", 2}}},
        {"google", "key=AIza" + mixed(35), "key=[REDACTED:GOOGLE_API_KEY]", {{"google_key", 1}}},
        // private_key_block
        {"RSA block to its end line",
         "k:\n-----BEGIN RSA PRIVATE KEY-----\n" + pem_body + "-----END RSA PRIVATE KEY-----\nafter",
         "k:\n[REDACTED:PRIVATE_KEY_BLOCK]\nafter", {{"private_key_block", 1}}},
        {"kinds need not agree; nearest end line",
         "-----BEGIN PRIVATE KEY-----\n" + pem_body +
             "-----END EC PRIVATE KEY-----\nmid\n-----BEGIN ENCRYPTED PRIVATE KEY-----\n" +
             pem_body + "-----END ENCRYPTED PRIVATE KEY-----",
         "[REDACTED:PRIVATE_KEY_BLOCK]\nmid\n[REDACTED:PRIVATE_KEY_BLOCK]", {{"private_key_block", 2}}},
        {"end line cut off", "pasted:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\nAAAABG5vbmU",
         "pasted:\n[REDACTED:PRIVATE_KEY_BLOCK]", {{"private_key_block", 1}}},
        {"PGP key block armour",
         "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGV" + mixed(30) +
             "\n=Ab12\n-----END PGP PRIVATE KEY BLOCK-----\n",
         "[REDACTED:PRIVATE_KEY_BLOCK]\n", {{"private_key_block", 1}}},
        // env_pair_high_entropy
        {"export with quotes; final line feed consumed", "export API_TOKEN=\"" + mixed(24) + "\"\n",
         "export API_TOKEN=[REDACTED:HIGH_ENTROPY]", {{"env_pair_high_entropy", 1}}},
        {"carriage return consumed, line feed kept", "  DB_PASSWORD = '" + mixed(30) + "'\r\nNEXT=1",
         "  DB_PASSWORD = [REDACTED:HIGH_ENTROPY]\nNEXT=1", {{"env_pair_high_entropy", 1}}},
        {"one line feed consumed before an empty line", "SESSION_SECRET=" + mixed(26) + "\n\nnext",
         "SESSION_SECRET=[REDACTED:HIGH_ENTROPY]\nnext", {{"env_pair_high_entropy", 1}}},
        {"added and removed diff lines",
         "@@ -1 +1 @@\n-API_TOKEN=" + mixed(28) + "\n+API_TOKEN=" + run('z', 30) + "\n context",
         "@@ -1 +1 @@\n-API_TOKEN=[REDACTED:HIGH_ENTROPY]\n+API_TOKEN=[REDACTED:HIGH_ENTROPY]\n context",
         {{"env_pair_high_entropy", 2}}},
        // authorization values and web tokens
        {"bearer", "Authorization: Bearer " + mixed(20), "Authorization: [REDACTED:BEARER]", {{"bearer", 1}}},
        {"bearer with a web token counts as bearer", "authorization: bearer " + kJwt,
         "authorization: [REDACTED:BEARER]",
         {{"bearer", 1}}},
        {"basic", "Authorization: Basic dXNlcjpwYXNzd29yZDEyMw==", "Authorization: [REDACTED:BASIC_AUTH]",
         {{"basic_auth", 1}}},
        {"web token", "token " + kJwt + " end", "token [REDACTED:JWT] end", {{"jwt", 1}}},
        // several rules in one text
        {"mixed text keeps its order",
         "url https://u:p@h.example x ghp_" + mixed(36) + "\nexport STRIPE=sk_test_" + mixed(24),
         "url https://[REDACTED:URL_LOGIN]@h.example x [REDACTED:GITHUB_PAT]\nexport STRIPE=[REDACTED:STRIPE_KEY]",
         {{"url_userinfo", 1}, {"github_pat", 1}, {"stripe_key", 1}}},
        {"bytes that are not UTF-8 do not shield a secret", "\xff ghp_" + mixed(36),
         "\xEF\xBF\xBD [REDACTED:GITHUB_PAT]", {{"github_pat", 1}}},
        // A rule that ignores case folds letters outside ASCII too: the long s is an s.
        {"a letter folded from outside ASCII", "Authorization: Ba\xC5\xBFic dXNlcjpwYXNzd29yZDEyMw==",
         "Authorization: [REDACTED:BASIC_AUTH]", {{"basic_auth", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [out, stats] = redact_secrets(c.input);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(stats.by_pattern, c.counts);
        EXPECT_EQ(stats.total_matches, sum(c.counts));
        if (out != c.input) {
            EXPECT_TRUE(may_hold_secret(c.input)) << "a text the rules change is never passed by";
        }
    }
}

TEST(RedactSecrets, TextsNoRuleLooksAtAreToldApartWithoutASearch) {
    // What most of a reply holds: ids, names, addresses, words.
    for (const std::string text : {"", "0123456789abcdef0123456789abcdef01234567", "Ada Quill", "ada@example.com",
                                   "modified", "Refactor the parser; no credentials here.", "src/features/a.cpp"}) {
        EXPECT_FALSE(may_hold_secret(text)) << text;
        EXPECT_EQ(redact_secrets(text).first, text);
    }
    // Anything that may change is looked at: a URL, bytes that are not UTF-8, a rule's piece.
    for (const std::string text : {"https://h.example/", "caf\xe9", "x=y but long enough", "BEARER of news here",
                                   "eyJ and more text after"})
        EXPECT_TRUE(may_hold_secret(text)) << text;
}

TEST(RedactSecrets, TextsWithoutSecretsPassUnchanged) {
    const std::vector<std::string> texts = {
        "",
        "Refactor the parser; no credentials here.\n",
        "mail dev@example.com, remote git@git.example:org/repo.git",
        "https://git.example/org/repo.git",
        "ghp_" + mixed(37),                       // one character too many for a classic token
        "github_pat_" + mixed(81),                // one too few for a fine-grained token
        "pk_test_" + mixed(24),                   // test publishable keys are public
        "sk-" + mixed(31),                        // too short for a secret key
        "api_token=" + mixed(30),                 // lower-case name
        "KEY=" + mixed(30),                       // name of three characters
        "API_TOKEN=" + mixed(23),                 // value of 23 characters
        "API_TOKEN=" + mixed(30) + " # rotated",  // more text after the value
        "aws_secret_access_key=" + mixed(39),     // value too short
        "Bearer short-token",
        "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n-----END PUBLIC KEY-----",
        "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQENBF" + mixed(20) + "\n-----END PGP PUBLIC KEY BLOCK-----",
        "a.b.c eyJ.short.jwt",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto [out, stats] = redact_secrets(text);
        EXPECT_EQ(out, text);
        EXPECT_EQ(stats, RedactionStats{});
    }
    EXPECT_EQ(records::to_json(redact_secrets("").second), R"({"total_matches":0,"by_pattern":{}})");
}

TEST(RedactSecrets, StatsOfSeveralMessagesAddUp) {
    RedactionStats request;
    const std::vector<std::string> messages = {"first glpat-" + mixed(20),
                                               "second glpat-" + mixed(24) + " and Bearer " + mixed(22)};
    for (const std::string& message : messages)
        add_redaction_stats(request, redact_secrets(message).second);
    EXPECT_EQ(request.total_matches, 3u);
    EXPECT_EQ(request.by_pattern, (Counts{{"bearer", 1}, {"gitlab_pat", 2}}));
    EXPECT_EQ(records::to_json(request), R"({"total_matches":3,"by_pattern":{"bearer":1,"gitlab_pat":2}})");
}

// A key file changed in place reaches a diff without its armour lines: its hunk lines go, as does
// any hunk line that is one long base64 run (a key's body in a file not named as one); other
// lines and the diff's own headers stay.
TEST(RedactSecrets, KeyFilesChangedInPlaceLoseTheirLinesInADiff) {
    const std::string head = "diff --git a/keys/id_ed25519 b/keys/id_ed25519\n"
                             "index 3b18e51..a9c1f2e 100600\n"
                             "--- a/keys/id_ed25519\n"
                             "+++ b/keys/id_ed25519\n"
                             "@@ -3,3 +3,3 @@\n";
    const std::string app = "diff --git a/src/app.js b/src/app.js\n"
                            "--- a/src/app.js\n"
                            "+++ b/src/app.js\n"
                            "@@ -1,2 +1,3 @@\n";
    const std::string diff = head + " " + mixed(30) + "\n-" + mixed(29) + "\n+" + mixed(28) + "\n\\ No newline at end of file\n" +
                             app + " const x = 1;\n+" + mixed(70) + "\n+const y = 2;\n";
    const std::string line = "[REDACTED:PRIVATE_KEY_LINE]";
    auto [out, stats] = redact_secrets(diff);
    EXPECT_EQ(out, head + " " + line + "\n-" + line + "\n+" + line + "\n\\ No newline at end of file\n" + app +
                       " const x = 1;\n+" + line + "\n+const y = 2;\n");
    EXPECT_EQ(stats.by_pattern, (Counts{{"private_key_file", 4}}));

    // Key files by their names; a public key and other files keep their lines.
    const struct {
        const char* path;
        bool key;
    } names[] = {{"id_rsa", true}, {"a/b/ID_ECDSA", true}, {"certs/server.pem", true}, {"tls/site.key", true},
                 {"win/putty.ppk", true}, {"id_rsa.pub", false}, {"src/keys.c", false}, {"docs/id.md", false}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.path);
        const std::string one = std::string("diff --git a/") + n.path + " b/" + n.path + "\n@@ -1 +1 @@\n-old line\n+new line\n";
        EXPECT_EQ(redact_secrets(one).first == one, !n.key);
    }
}

// A long key body must neither exhaust memory nor make the rule give up and let it through.
TEST(RedactSecrets, KeyBodiesOfAnyLengthAreRedactedWhole) {
    std::string body;
    while (body.size() < (8u << 20)) body += mixed(64) + "\n";
    auto [cut, cut_stats] = redact_secrets("log:\n-----BEGIN RSA PRIVATE KEY-----\n" + body);
    EXPECT_TRUE(cut == "log:\n[REDACTED:PRIVATE_KEY_BLOCK]");  // no diff of megabytes on failure
    EXPECT_EQ(cut_stats.total_matches, 1u);

    auto [whole, whole_stats] =
        redact_secrets("-----BEGIN EC PRIVATE KEY-----\n" + body + "-----END EC PRIVATE KEY-----\nafter");
    EXPECT_TRUE(whole == "[REDACTED:PRIVATE_KEY_BLOCK]\nafter");
    EXPECT_EQ(whole_stats.total_matches, 1u);
}

}  // namespace
}  // namespace qm::ai
