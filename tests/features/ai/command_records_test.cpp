// The request and result records of the core commands as they cross the command channel and
// the bridge: the published front-end state and operation log, the shell-extension status, the
// forge host request, the AI commit requests, the integration, deploy and registry records, the
// batch operation (with its forced-push test), the routing requests and provider catalog entry,
// and the security-event spool status with its sentence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/records/record.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/commit_request_records.hpp"
#include "features/ai/routing_request_records.hpp"
#include "features/ai/usage_records.hpp"
#include "features/bridge/ui_state_records.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/integrations/deploy_records.hpp"
#include "features/integrations/provider_exchange_records.hpp"
#include "features/repo/batch/batch_op_records.hpp"
#include "features/settings/shell_extension_records.hpp"
#include "features/telemetry/spool_status_records.hpp"

namespace qm {
namespace {

// The reader's text without its position, "" when the read succeeds.
template <class T>
std::string failure(const char* text) {
    // Only ReadError is caught. An exception of another type leaves the helper and makes the
    // calling test fail instead of passing for a message. The parsed value is thrown away, so
    // callers that care about field contents read the text again themselves.
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        std::string what = e.what();
        if (auto at = what.find(" at line "); at != std::string::npos) what.resize(at);
        return what;
    }
}

// One row of a table: the text that was produced and the text that is wanted. `got` owns its
// string, while `expected` only points at one, so a row built from a local std::string needs that
// string to outlive the expect_all call.
struct Case {
    std::string got;
    const char* expected;
};

// The rows are evaluated while the argument list is built, so every failure() call in a table has
// run before the first comparison. EXPECT_EQ does not stop the loop, so one run reports all the
// rows that differ, each with its zero-based index. Inserting a row shifts the numbers after it.
void expect_all(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// ---- front-end state and operation log -------------------------------------------------------

TEST(FrontEndStateRecords, BadInputsAndTheirTexts) {
    using bridge::LogEntry;
    using bridge::McpUiState;
    // Eleven nulls in the positional form, one short of the 12 fields. Each null fits its field,
    // so the error can only come from the length.
    const std::string eleven = "[" + std::string("null,null,null,null,null,null,null,null,null,null,null") + "]";
    // An empty object is a valid McpUiState, because absent keys are allowed there, but an array
    // has to supply all 12 positions. The exit code 2147483648 is one more than the largest 32-bit
    // signed value (2147483647), which shows that the reader refuses it instead of wrapping to a
    // negative number. The LogEntry array stops after its seven required values and is refused as
    // well, although exit_code and error may be left out of an object.
    expect_all({
        {failure<McpUiState>("{}"), ""},
        {failure<McpUiState>(R"({"view":"repos","log_open":"yes"})"), "invalid type: string \"yes\", expected a boolean"},
        {failure<McpUiState>(eleven.c_str()), "invalid length 11, expected struct McpUiState with 12 elements"},
        {failure<LogEntry>(R"({"id":"a","ts":1.5,"repo":"r","op":"o","stage":"s","stdout":"","stderr":""})"),
         "invalid type: floating point `1.5`, expected i64"},
        {failure<LogEntry>(
             R"({"id":"a","ts":1,"repo":"r","op":"o","stage":"s","stdout":"","stderr":"","exit_code":2147483648})"),
         "invalid value: integer `2147483648`, expected i32"},
        {failure<LogEntry>(R"({"id":"a","ts":1,"repo":"r","op":"o","stage":"s","stderr":""})"), "missing field `stdout`"},
        {failure<LogEntry>(R"(["a",1,"r","o","s","",""])"), "invalid length 7, expected struct LogEntry with 9 elements"},
    });
    // Leaves out exit_code and error, which must come back as empty optionals and not as 0 or "".
    // The negative ts shows that the field is signed. The keys `stdout` and `stderr` are stored in
    // stdout_text and stderr_text.
    const auto entry = records::from_json<LogEntry>(R"({"id":"a","ts":-3,"repo":"r","op":"o","stage":"s","stdout":"x","stderr":"y"})");
    EXPECT_EQ(entry.ts, -3);
    EXPECT_EQ(entry.stdout_text, "x");
    EXPECT_FALSE(entry.exit_code.has_value());
    EXPECT_FALSE(entry.error.has_value());
}

// Whole strings are compared, so a renamed, dropped or reordered key breaks the test. Optional
// fields without a value are written as null and not skipped.
TEST(FrontEndStateRecords, WrittenWithEveryKeyInOrder) {
    bridge::McpUiState state;
    state.view = "repos";
    // An explicit false must be written as false. It is a different state from the null that the
    // untouched optional flags give.
    state.log_open = false;
    EXPECT_EQ(records::to_json(state),
              R"({"view":"repos","selected_repo":null,"selected_repo_name":null,"current_tab":null,"search":null,)"
              R"("status_filter":null,"log_open":false,"settings_open":null,"help_open":null,"palette_open":null,)"
              R"("batch_running":null,"last_updated":null})");
    // Members are filled by position, so their order in the struct matters here. The timestamp
    // does not fit in 32 bits, and the trailing nullopt is the error.
    bridge::LogEntry entry{"id1", 1700000000000, "/r", "push", "done", "out", "err", 1, std::nullopt};
    const std::string text = records::to_json(entry);
    EXPECT_EQ(text, R"({"id":"id1","ts":1700000000000,"repo":"/r","op":"push","stage":"done","stdout":"out",)"
                    R"("stderr":"err","exit_code":1,"error":null})");
    // Reads the written text back, so the writer and the reader have to agree on the key names,
    // including the two that differ from their member names.
    const auto back = records::from_json<bridge::LogEntry>(text);
    EXPECT_EQ(back.exit_code, 1);
    EXPECT_EQ(back.stderr_text, "err");
}

// ---- shell extension, forge host request ------------------------------------------------------

TEST(DesktopAndForgeHostRecords, ShellExtensionStatusOnLinux) {
    // A default-constructed status already is the complete answer: false flags and a null path,
    // with no key left out.
    EXPECT_EQ(records::to_json(settings::ShellExtensionStatus{}),
              R"({"registered":false,"dll_path":null,"dll_present":false})");
}

TEST(DesktopAndForgeHostRecords, ForgeHostRequestReadsAsTheCommandNeeds) {
    using forge::AddForgeHostReq;
    // The first row passes a has_token key that the request does not have, and it is ignored.
    // Kinds match exactly, so `GitLab` and the empty string both fail with the full list. For "{}"
    // the first missing required field is named, host before kind. A repeated key is an error; the
    // later value does not win. An array needs all three positions, even though token may be
    // absent from an object, and a fourth element is reported as trailing characters.
    expect_all({
        {failure<AddForgeHostReq>(R"({"host":"git.example","kind":"gitea","has_token":true})"), ""},
        {failure<AddForgeHostReq>(R"({"kind":"gitea"})"), "missing field `host`"},
        {failure<AddForgeHostReq>("{}"), "missing field `host`"},
        {failure<AddForgeHostReq>(R"({"host":"h","kind":"GitLab"})"),
         "unknown variant `GitLab`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {failure<AddForgeHostReq>(R"({"host":"h","kind":"forgejo"})"),
         "unknown variant `forgejo`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {failure<AddForgeHostReq>(R"({"host":"h","kind":""})"),
         "unknown variant ``, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {failure<AddForgeHostReq>(R"({"host":"h","kind":"gitea","token":5})"),
         "invalid type: integer `5`, expected a string"},
        {failure<AddForgeHostReq>(R"({"host":null,"kind":"gitea"})"), "invalid type: null, expected a string"},
        {failure<AddForgeHostReq>(R"({"host":"h","host":"i","kind":"gitea"})"), "duplicate field `host`"},
        {failure<AddForgeHostReq>(R"(["h","gitea"])"), "invalid length 2, expected struct AddForgeHostReq with 3 elements"},
        {failure<AddForgeHostReq>(R"(["h","gitea",null,1])"), "trailing characters"},
    });
    // Absent, null and blank are three different requests to the command: keep, keep, remove.
    EXPECT_FALSE(records::from_json<AddForgeHostReq>(R"({"host":"h","kind":"gitea","token":null})").token);
    EXPECT_FALSE(records::from_json<AddForgeHostReq>(R"(["h","gitea",null])").token);
    // The two spaces must arrive untouched. If the reader trimmed them or turned blank into
    // absent, a request to remove the token would look like a request to keep it.
    EXPECT_EQ(records::from_json<AddForgeHostReq>(R"({"host":"h","kind":"gitea","token":"  "})").token, "  ");
    // The listed hosts never carry a token.
    std::vector<state::ForgeHost> hosts(1);
    hosts[0].host = "git.example";
    hosts[0].kind = state::ForgeKind::gitea;
    hosts[0].has_token = true;
    // The token is set on purpose: the exact comparison below fails if the writer ever emits it.
    // has_token is still written, so a reader of the list can tell that one is stored.
    hosts[0].token = "secret";
    EXPECT_EQ(records::to_json(hosts), R"([{"host":"git.example","kind":"gitea","has_token":true}])");
    // An empty list is written as an empty array, not as null.
    EXPECT_EQ(records::to_json(std::vector<state::ForgeHost>{}), "[]");
}

// ---- AI commit requests ----------------------------------------------------------------------

TEST(AiCommitRequestRecords, BadInputsAndTheirTexts) {
    using namespace ai;
    const char* styles = "expected one of `conventional_commits`, `gitmoji`, `plain`, `custom`";
    // Kept in a named local because the table row stores only its c_str() pointer, which must stay
    // valid until expect_all returns.
    const std::string plain = std::string("unknown variant `Plain`, ") + styles;
    // A null is not the same as an absent key for `style`: left out it takes a default, but null
    // fails with "expected value", while an optional such as `partial` accepts null. Arrays are
    // refused when they end before the last required field, as in the five-element reword request
    // that lacks its oid, and also when they run past the last field. An empty oids list and an
    // unknown key both read without error, so a check for an empty list cannot rely on the reader.
    expect_all({
        {failure<AiCommitGenerateReq>(R"({"repo":"/r"})"), "missing field `provider`"},
        {failure<AiCommitGenerateReq>(R"({"repo":"/r","provider":"openai","style":null})"),
         "expected value"},
        {failure<AiCommitGenerateReq>(R"({"repo":"/r","provider":"openai","style":"Plain"})"), plain.c_str()},
        {failure<AiCommitGenerateReq>(R"(["/r"])"), "invalid length 1, expected struct AiCommitGenerateReq with 7 elements"},
        {failure<AiCommitGenerateReq>(R"(["/r","openai",null,"plain",null,false,null,1])"),
         "trailing characters"},
        {failure<AiCommitRewordReq>(R"({"repo":"/r","provider":"openai"})"), "missing field `oid`"},
        {failure<AiCommitRewordReq>(R"(["/r","openai",null,"plain",null])"),
         "invalid length 5, expected struct AiCommitRewordReq with 6 elements"},
        {failure<AiCommitLintReq>(R"({"provider":"openai"})"), "missing field `message`"},
        {failure<AiCommitLintReq>(R"({"provider":"openai","message":"fix"})"), ""},
        {failure<AiCommitBulkRewordReq>(R"({"repo":"/r","provider":"p","oids":"abc"})"),
         "invalid type: string \"abc\", expected a sequence"},
        {failure<AiCommitBulkRewordReq>(R"({"repo":"/r","provider":"p","oids":[]})"), ""},
        {failure<AiCommitFromIssueReq>(
             R"({"repo":"/r","provider":"p","issue_id":7,"issue_title":"t","issue_description":"d"})"),
         "invalid type: integer `7`, expected a string"},
        {failure<AiCommitInlineReq>(R"({"repo":"/r","provider":"p","partial":null})"), ""},
        {failure<AiCommitSmartStageReq>(R"(["/r"])"), "invalid length 1, expected struct AiCommitSmartStageReq with 3 elements"},
        {failure<AiCommitVariantsReq>(R"({"provider":"p"})"), "missing field `repo`"},
        {failure<AiCommitSplitReq>(R"({"repo":"/r","provider":"p","extra":1})"), ""},
    });
}

TEST(AiCommitRequestRecords, DefaultsOfTheShortForms) {
    using namespace ai;
    // The record both short forms below must equal. The style falls back to conventional_commits,
    // the flag to false and the optionals to empty.
    const AiCommitGenerateReq defaults{"/r", "openai", std::nullopt, CommitStyle::conventional_commits, std::nullopt,
                                       false, std::nullopt};
    EXPECT_EQ(records::from_json<AiCommitGenerateReq>(R"({"repo":"/r","provider":"openai","model":null})"), defaults);
    // Two of seven positions are enough here, because the remaining ones all have defaults.
    // AddForgeHostReq differs: its array is refused even when only the optional last element is
    // absent.
    EXPECT_EQ(records::from_json<AiCommitGenerateReq>(R"(["/r","openai"])"), defaults);
    // The required message sits in the sixth position, so the optional ones before it have to be
    // held open with null. Style, in the fourth, has to be a real variant.
    const auto lint = records::from_json<AiCommitLintReq>(R"([null,"openai",null,"gitmoji",null,"msg"])");
    EXPECT_FALSE(lint.repo);
    EXPECT_EQ(lint.style, CommitStyle::gitmoji);
    EXPECT_EQ(lint.message, "msg");
    // A proposal for a commit without a body keeps every key, the body as the empty string.
    EXPECT_EQ(records::to_json(RewordProposal{"abc", "fix", "", "fix: x", "", "openai", "m", "aud"}),
              R"({"oid":"abc","original_subject":"fix","original_body":"","proposed_subject":"fix: x",)"
              R"("proposed_body":"","provider":"openai","model":"m","audit_id":"aud"})");
}

// ---- integrations ----------------------------------------------------------------------------

TEST(IntegrationRecords, RequestsAndTheirTexts) {
    using namespace integrations;
    // The reader checks presence and type, not content: empty strings and a locator of two spaces
    // both pass. In the deploy list request only branch may be absent; the token is required.
    // RegistryLatestRequest needs its first two positions and refuses a fifth.
    expect_all({
        {failure<KnowledgeExportRequest>(R"({"provider_id":"obsidian","repo_path":"/r","title":"t"})"),
         "missing field `body_md`"},
        {failure<KnowledgeExportRequest>(R"({"provider_id":"o","repo_path":"","title":"","body_md":"","note":1})"), ""},
        {failure<KnowledgeExportRequest>(R"(["o","/r"])"),
         "invalid length 2, expected struct KnowledgeExportRequest with 4 elements"},
        {failure<ObservabilityLinkRequest>(R"(["sentry","r"])"),
         "invalid length 2, expected struct ObservabilityLinkRequest with 3 elements"},
        {failure<ObservabilityLinkRequest>(R"({"provider_id":"s","provider_id":"t","repo_remote":"","subject":""})"),
         "duplicate field `provider_id`"},
        {failure<DeployListRequest>(R"({"provider_id":"vercel","project_locator":"p"})"), "missing field `token`"},
        {failure<DeployListRequest>(R"({"provider_id":"v","project_locator":"p","token":"t","branch":3})"),
         "invalid type: integer `3`, expected a string"},
        {failure<DeployBindRequest>(R"({"repo_path":"/r","provider_id":"v","project_locator":"  ","x":1})"), ""},
        {failure<RegistryLatestRequest>(R"(["npm"])"), "invalid length 1, expected struct RegistryLatestRequest with 4 elements"},
        {failure<RegistryLatestRequest>(R"(["npm","left-pad",null,null,1])"),
         "trailing characters"},
    });
    // The parentheses around the braced value are needed. The preprocessor does not treat braces
    // as grouping, so without them each comma inside would start a new EXPECT_EQ argument.
    EXPECT_EQ(records::from_json<ObservabilityLinkRequest>(R"(["sentry","git@x:r.git","abc"])"),
              (ObservabilityLinkRequest{"sentry", "git@x:r.git", "abc"}));
    EXPECT_EQ(records::from_json<RegistryLatestRequest>(R"(["npm","left-pad"])"),
              (RegistryLatestRequest{"npm", "left-pad", std::nullopt, std::nullopt}));
    // Branch comes before token in the struct, so the expected value needs an explicit nullopt in
    // third place, although the JSON names its fields.
    EXPECT_EQ(records::from_json<DeployListRequest>(R"({"provider_id":"v","project_locator":"p","branch":null,"token":"t"})"),
              (DeployListRequest{"v", "p", std::nullopt, "t"}));
    EXPECT_EQ(records::from_json<DeployBindRequest>(R"(["/r","v","  "])").project_locator, "  ");
}

TEST(IntegrationRecords, ResultsCarryEveryKeyInOrder) {
    using namespace integrations;
    // The last two members are left to their defaults and must appear as null. The family is
    // written under the key `kind`.
    EXPECT_EQ(records::to_json(IntegrationProviderDescriptor{"vercel", "Vercel", IntegrationFamily::deploy, true}),
              R"({"id":"vercel","display":"Vercel","kind":"deploy","enabled":true,"installed":null,"configured_locator":null})");
    // Here installed is a definite false, which must stay distinct from the null above, where
    // nothing is known about installation.
    EXPECT_EQ(records::to_json(IntegrationProviderDescriptor{"1password", "1Password CLI", IntegrationFamily::secrets, true,
                                                             false, "op://v/i"}),
              R"({"id":"1password","display":"1Password CLI","kind":"secrets","enabled":true,"installed":false,)"
              R"("configured_locator":"op://v/i"})");
    EXPECT_EQ(records::to_json(KnowledgeExportResult{"/notes/a.md", 12, "note"}),
              R"({"destination":"/notes/a.md","bytes":12,"subject":"note"})");
    EXPECT_EQ(records::to_json(ObservabilityLinkResult{"Sentry", "release", "https://s/x", false}),
              R"({"provider":"Sentry","subject":"release","url":"https://s/x","verified":false})");
    EXPECT_EQ(records::to_json(SecretsPullReply{true}), R"({"resolved":true})");
    // Only the first five members are given. The url, inspector_url and created_at that follow are
    // empty by default and still get their keys.
    EXPECT_EQ(records::to_json(DeploymentInfo{"vercel", "web", std::nullopt, std::nullopt, DeployState::canceled}),
              R"({"provider":"vercel","project":"web","branch":null,"commit":null,"state":"canceled","url":null,)"
              R"("inspector_url":null,"created_at":null})");
    EXPECT_EQ(records::to_json(DetectedPackage{"docker", "org/img", std::nullopt}),
              R"({"ecosystem":"docker","name":"org/img","local_version":null})");
    EXPECT_EQ(records::to_json(RegistryLatestResult{"npm", "x", "1.2.0", "2026-01-01T00:00:00Z", std::nullopt, false}),
              R"({"ecosystem":"npm","name":"x","published_version":"1.2.0","published_at":"2026-01-01T00:00:00Z",)"
              R"("web_url":null,"matches_local":false})");

    // Versions are compared as plain text, with no version arithmetic: "1.2" does not match
    // "1.2.0", and a leading "v" is not stripped. If either side is absent the answer is false.
    struct Versions {
        std::optional<std::string> local, published;
        bool match;
    } versions[] = {
        {"1.2", "1.2", true}, {"1.2", "1.2.0", false}, {"v1.2", "1.2", false}, {std::nullopt, "1.2", false},
        {"1.2", std::nullopt, false},
    };
    for (const auto& v : versions) EXPECT_EQ(versions_match(v.local, v.published), v.match);
}

TEST(IntegrationRecords, InstalledFlagFromTheEnvironment) {
    // A variable counts as installed only when it holds something besides whitespace. " my-org "
    // passes with its outer spaces, "  " and a tab with a newline do not, and neither do the bytes
    // ff fe, which are not valid UTF-8.
    struct EnvCase {
        const char* value;  // nullptr: unset
        std::optional<bool> installed;
    } cases[] = {{nullptr, false}, {"  ", false}, {"\t\n", false}, {"my-org", true}, {" my-org ", true},
                 {"\xff\xfe", false}};
    for (const auto& c : cases) {
        // The last argument makes setenv replace the value left by the previous row. Without it,
        // the later rows would all see the first value that was set. The environment belongs to
        // the whole process, so the variable is removed again after the loop.
        if (c.value) ::setenv("QVX_SENTRY_ORG", c.value, 1);
        else ::unsetenv("QVX_SENTRY_ORG");
        EXPECT_EQ(integrations::provider_installed_from_env("sentry"), c.installed) << (c.value ? c.value : "unset");
    }
    ::unsetenv("QVX_SENTRY_ORG");
    // No variable for these, whatever the environment holds; the id is matched exactly.
    ::setenv("QVX_OBSIDIAN_VAULT", "/vault", 1);
    EXPECT_EQ(integrations::provider_installed_from_env("obsidian"), true);
    // An empty optional means that no variable is tied to this id, whereas false means that the
    // variable exists for it but is unset or unusable. Callers must keep the three answers apart.
    EXPECT_EQ(integrations::provider_installed_from_env("Obsidian"), std::nullopt);
    EXPECT_EQ(integrations::provider_installed_from_env("datadog"), std::nullopt);
    EXPECT_EQ(integrations::provider_installed_from_env("apple_notes"), std::nullopt);
    ::unsetenv("QVX_OBSIDIAN_VAULT");
}

// ---- batch operation -------------------------------------------------------------------------

TEST(BatchOpRecords, BadInputsAndTheirTexts) {
    using repo_batch::BatchOp;
    // The kind decides which fields are required, so `rebase` alone fails on the missing kind. In
    // the array form the kind comes first and is not counted: ["pull",true] has length 1 against
    // the 2 fields of Pull. A bare string is not accepted, even for a kind without fields.
    expect_all({
        {failure<BatchOp>(R"({"kind":"pull","rebase":true})"), "missing field `ff_only`"},
        {failure<BatchOp>(R"({"rebase":true})"), "missing field `kind`"},
        {failure<BatchOp>(R"({"kind":"Pull","rebase":true,"ff_only":false})"),
         "unknown variant `Pull`, expected one of `fetch`, `pull`, `push`, `commit_push`, `stash_push`, `stash_pop`, "
         "`switch_branch`, `custom`"},
        {failure<BatchOp>(R"({"kind":"push","force":1,"only_ahead":false})"), "invalid type: integer `1`, expected a boolean"},
        {failure<BatchOp>(R"("fetch")"), "invalid type: string \"fetch\", expected internally tagged enum BatchOp"},
        {failure<BatchOp>(R"({"kind":"fetch","kind":"pull"})"), "duplicate field `kind`"},
        {failure<BatchOp>(R"({"kind":"custom","args":"push"})"), "invalid type: string \"push\", expected a sequence"},
        {failure<BatchOp>(R"(["pull",true])"), "invalid length 1, expected struct variant BatchOp::Pull with 2 elements"},
        {failure<BatchOp>(R"(["fetch",1])"), "trailing characters"},
    });
    // Accepted forms with the operation they must produce. In the first row a `rebase` of the
    // wrong type stands before the kind and does no harm, because fetch has no such field. The
    // kind may therefore come anywhere in an object. The second row swaps the keys: rebase false
    // and ff_only true must still give BatchPull{false, true}.
    struct Good {
        const char* text;
        BatchOp op;
    } good[] = {
        {R"({"rebase":1,"kind":"fetch","extra":[]})", repo_batch::BatchFetch{}},
        {R"({"ff_only":true,"kind":"pull","rebase":false})", repo_batch::BatchPull{false, true}},
        {R"(["push",true,false])", repo_batch::BatchPush{true, false}},
        {R"({"kind":"commit_push","message":"m"})", repo_batch::BatchCommitPush{"m"}},
        {R"({"kind":"stash_push","include_untracked":true})", repo_batch::BatchStashPush{true}},
        {R"(["stash_pop"])", repo_batch::BatchStashPop{}},
        {R"({"kind":"switch_branch","branch":"dev","create_if_missing":true})", repo_batch::BatchSwitchBranch{"dev", true}},
        {R"(["custom",["gc","--auto"]])", repo_batch::BatchCustom{{"gc", "--auto"}}},
    };
    for (const auto& g : good) EXPECT_EQ(records::from_json<BatchOp>(g.text), g.op) << g.text;
}

TEST(BatchOpRecords, ForcedCustomPush) {
    using repo_batch::BatchCustom;
    // The first argument must be exactly "push", so a fetch with a "+" refspec and "Push" are both
    // not forced. After it, a refspec starting with "+" or a listed flag is enough, and the lease
    // variant counts too. Flags match whole, so "--mirrored" is not taken for "--mirror". An empty
    // argument is passed over, and the "+x" after it is still found. An empty list gives false.
    struct ForceCase {
        std::vector<std::string> args;
        bool forced;
    } cases[] = {
        {{"push", "origin", "+main"}, true},
        {{"push", "origin", "main"}, false},
        {{"push", "--force-with-lease"}, true},
        {{"push", "--force"}, true},
        {{"push", "-f"}, true},
        {{"push", "--mirror"}, true},
        {{"push", "--mirrored"}, false},
        {{"push", "-fu"}, false},
        {{"push", "", "+x"}, true},
        {{"fetch", "origin", "+refs/heads/*:refs/remotes/origin/*"}, false},
        {{"Push", "-f"}, false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(repo_batch::is_forced_custom_push(BatchCustom{c.args}), c.forced);
    // The built-in push is a separate kind with its own flags, and this test answers false for it.
    // Code that wants to catch every forced push has to look at BatchPush as well.
    EXPECT_FALSE(repo_batch::is_forced_custom_push(repo_batch::BatchPush{true, false}));
}

// ---- AI routing ------------------------------------------------------------------------------

TEST(AiRoutingRecords, BadInputsAndTheirTexts) {
    using namespace ai;
    // The routing rules spell this provider `open_ai`, while the resolve request below takes
    // "openai" as free text. The two spellings are not interchangeable in a rule.
    const char* variants =
        "expected one of `zorv_ai_core`, `open_ai`, `codex_local`, `claude_local`, `grok_local`, `anthropic`, `grok`, "
        "`ollama`, `open_router`, `gemini`, `mistral`, `lm_studio`, `custom`, `azure_open_ai`";
    const std::string openai = std::string("unknown variant `openai`, ") + variants;
    // A provider may also be given as an object with a single key and a null value, which reads
    // like the plain string. `rules` may be absent but not null. The resolve request requires only
    // its default provider and model, yet an array has to reach the third position to supply both.
    expect_all({
        {failure<RoutingConfig>(R"({"rules":null})"), "invalid type: null, expected a sequence"},
        {failure<RoutingRule>(R"({"feature":"commit","provider":"openai","model":"m"})"), openai.c_str()},
        {failure<RoutingRule>(R"({"feature":"commit","provider":{"open_ai":null},"model":"m"})"), ""},
        {failure<RoutingRule>(R"(["commit","open_ai","m",null,1])"), "trailing characters"},
        {failure<FallbackLink>(R"({"provider":"lm_studio"})"), "missing field `model`"},
        {failure<AiRoutingResolveRequest>(R"({"default_provider":"openai"})"), "missing field `default_model`"},
        {failure<AiRoutingResolveRequest>(R"({"default_provider":"openai","default_model":"m"})"), ""},
        {failure<AiRoutingResolveRequest>(R"([null,"openai"])"),
         "invalid length 2, expected struct AiRoutingResolveRequest with 4 elements"},
    });
    EXPECT_EQ(records::from_json<AiRoutingResolveRequest>(R"(["review","openai","m"])"),
              (AiRoutingResolveRequest{"review", "openai", "m", std::nullopt}));
}

TEST(AiRoutingRecords, WrittenForms) {
    using namespace ai;
    // Both lists are absent from the input and come out as empty arrays, so a written
    // configuration can be read back, which null would prevent.
    const auto empty = records::from_json<RoutingConfig>("{}");
    EXPECT_EQ(records::to_json(empty), R"({"rules":[],"fallback_chain":[]})");
    const auto rule = records::from_json<RoutingRule>(R"(["commit","open_ai","gpt"])");
    EXPECT_EQ(records::to_json(rule), R"({"feature":"commit","provider":"open_ai","model":"gpt","note":null})");
    EXPECT_EQ(records::to_json(AiRoutingResolution{"openai", "gpt", std::nullopt, std::nullopt}),
              R"({"provider":"openai","model":"gpt","base_url":null,"rule_matched":null})");
    // The three support flags and the vault-key flag are not set here and must be written as
    // false, so a new catalog entry claims none of these abilities unless it says so.
    AiProviderDescriptor d{"lmstudio", "LM Studio", "lmstudio", false, false, "local-model", true,
                           ProviderAuthentication::local_runtime, ProviderBilling::local_compute};
    EXPECT_EQ(records::to_json(d),
              R"({"id":"lmstudio","display":"LM Studio","kind":"lmstudio","has_global_key":false,"is_first_class":false,)"
              R"("default_model":"local-model","auto_detected":true,"authentication":"local_runtime",)"
              R"("billing":"local_compute","accepts_vault_key":false,"supports_reasoning_control":false,)"
              R"("supports_speed_control":false,"supports_temperature_control":false})");
}

// ---- security-event spool status ---------------------------------------------------------------

TEST(SpoolStatusRecord, SummaryFollowsTheFirstConditionThatHolds) {
    using telemetry::SecurityEventSpoolStatus;
    // Sets just the three values that the rows vary. The other members keep their defaults.
    auto status = [](std::uint64_t pending, std::uint64_t dropped, std::optional<std::string> error) {
        SecurityEventSpoolStatus s;
        s.pending = pending;
        s.overflow_dropped_total = dropped;
        s.last_error = std::move(error);
        return s;
    };
    // The order of the checks matters. Dropped events come first, so 2 pending, 1 dropped and an
    // HTTP 503 mention the drop and not the error, and 0 pending with 5 dropped is not called up
    // to date. Next, nothing pending means up to date, even with an old "timeout" still recorded.
    // Only then does an error choose between the last-error text and the plain retry text.
    struct SummaryCase {
        SecurityEventSpoolStatus s;
        const char* text;
    } cases[] = {
        {status(0, 0, std::nullopt), "Security event delivery is up to date."},
        {status(0, 0, "timeout"), "Security event delivery is up to date."},
        {status(3, 0, std::nullopt),
         "3 security event(s) are stored safely and will retry authenticated delivery automatically."},
        {status(3, 0, "HTTP 503"), "3 security event(s) are stored. Last delivery error: HTTP 503"},
        {status(0, 5, std::nullopt),
         "0 security event(s) are stored for authenticated delivery. 5 older event(s) were discarded after the local "
         "spool reached capacity."},
        {status(2, 1, "HTTP 503"),
         "2 security event(s) are stored for authenticated delivery. 1 older event(s) were discarded after the local "
         "spool reached capacity."},
    };
    for (const auto& c : cases) EXPECT_EQ(telemetry::spool_status_summary(c.s), c.text);

    // The counts are zero, just as for an empty spool, so `available` and the summary are what
    // tell the two apart. The summary here is a sentence of its own, not one of those in the table
    // above.
    const auto unavailable = telemetry::unavailable_spool_status();
    EXPECT_EQ(records::to_json(unavailable),
              R"({"pending":0,"capacity":256,"retrying":0,"overflow_dropped_total":0,"undelivered_dropped_total":0,)"
              R"("next_retry_at":null,)"
              R"("last_delivery_at":null,"last_error":null,"available":false,"summary":"Security event delivery status )"
              R"(is temporarily unavailable. Local Git remains fully usable."})");
}

}  // namespace
}  // namespace qm
