// Records that cross the command channel and the bridge: how a bridge body that cannot be read is
// refused, and the written forms of the AI commit assistant's results.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/record.hpp"
#include "features/ai/commit_records.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/bridge/body_reader.hpp"
#include "features/bridge/body_records.hpp"
#include "features/productivity/feed_request_records.hpp"
#include "features/repo/clone/multi_clone_records.hpp"
#include "features/sync/run_request_records.hpp"

namespace qm::bridge {
namespace {

// A body of the bridge's usual shape: text keys, a flag with a default, a number of fixed width
// and a nested list, enough to show where a failure lies.
struct FixtureStep {
    std::string oid;
    std::string summary;
    bool operator==(const FixtureStep&) const = default;
};
// The unnamed pointer argument only carries the type and is never read, so the field list can be
// asked for without an object.
constexpr auto record_fields(const FixtureStep*) {
    using namespace records;
    // Both keys are required: a plan step such as {"oid":"b"} is refused with "missing field
    // `summary`".
    return record<FixtureStep>("FixtureStep", req("oid", &FixtureStep::oid), req("summary", &FixtureStep::summary));
}
struct FixtureBody {
    std::string url;
    std::string destination;
    std::optional<std::string> branch;
    bool shallow = false;
    // Unsigned and 32 bits wide: -1 is refused as an invalid value instead of wrapping to
    // 4294967295. A left-out key gives no value rather than 0.
    std::optional<std::uint32_t> index;
    std::vector<FixtureStep> plan;
    // Lets the tests compare whole bodies, so a value read into the wrong member shows up as well.
    bool operator==(const FixtureBody&) const = default;
};
constexpr auto record_fields(const FixtureBody*) {
    using namespace records;
    // The order here is the position in the array form: ["u","d","main",true,3,[]] fills url first
    // and plan last, so moving a field changes what such arrays mean. A body without a `req` field
    // is refused, a left-out `opt` field stays empty, and a left-out `def` field keeps the
    // member's initial value, such as false for shallow.
    return record<FixtureBody>("FixtureBody",
                               req("url", &FixtureBody::url),
                               req("destination", &FixtureBody::destination),
                               opt("branch", &FixtureBody::branch),
                               def("shallow", &FixtureBody::shallow),
                               opt("index", &FixtureBody::index),
                               def("plan", &FixtureBody::plan));
}

constexpr const char* kJson = "application/json";
// Goes with status 422, for JSON that is well formed but does not fit the record. The tests
// compare refusals in full, so this prefix has to match the reader's wording to the last space.
constexpr const char* k422 = "Failed to deserialize the JSON body into the target type: ";
// Goes with status 400, for text that breaks off, goes on after its end, or holds more array
// elements than the record has fields.
constexpr const char* k400 = "Failed to parse the request body as JSON: ";

// The content type is judged before the body: "{}" sent as application/jsonx gives 415, while the
// same body sent as application/json gives 422 for its missing url.
TEST(BridgeBody, RefusalsCarryTheirStatusAndPlainText) {
    struct Case {
        const char* content_type;
        std::string body;
        int status;
        // Columns count from 1 and tell where reading stopped. In {"url":"u"} the closing brace is
        // character 11, and only there is it known that destination is missing. A duplicate is
        // noticed at the end of the second key: {"url":"u","url" has 16 characters. A wrong value
        // is reported at its own last character, as null ends at 11 in {"url":null.
        std::string text;
    } cases[] = {
        {"", R"({"url":"u","destination":"d"})", 415, "Expected request with `Content-Type: application/json`"},
        {"text/plain", R"({"url":"u","destination":"d"})", 415, "Expected request with `Content-Type: application/json`"},
        {"application/jsonx", "{}", 415, "Expected request with `Content-Type: application/json`"},
        {kJson, "", 400, std::string(k400) + "EOF while parsing a value at line 1 column 0"},
        {kJson, R"({"url":"u")", 400, std::string(k400) + "EOF while parsing an object at line 1 column 10"},
        {kJson, R"({"url":"u","destination":"d"} {})", 400, std::string(k400) + "trailing characters at line 1 column 31"},
        // Extra elements of the array form are a syntax failure of the document.
        {kJson, R"(["u","d",null,false,null,[],7])", 400, std::string(k400) + "trailing characters at line 1 column 29"},
        // Failures of the body as a whole carry no path.
        {kJson, "{}", 422, std::string(k422) + "missing field `url` at line 1 column 2"},
        {kJson, R"({"url":"u"})", 422, std::string(k422) + "missing field `destination` at line 1 column 11"},
        {kJson, R"({"url":"u","url":"v","destination":"d"})", 422,
         std::string(k422) + "duplicate field `url` at line 1 column 16"},
        {kJson, R"(["u"])", 422, std::string(k422) + "invalid length 1, expected struct FixtureBody with 6 elements at line 1 column 5"},
        {kJson, "5", 422, std::string(k422) + "invalid type: integer `5`, expected struct FixtureBody at line 1 column 1"},
        // A failing value inside the body is named by its path.
        {kJson, R"({"url":null,"destination":"d"})", 422,
         std::string(k422) + "url: invalid type: null, expected a string at line 1 column 11"},
        {kJson, R"({"url":"u","destination":"d","index":-1})", 422,
         std::string(k422) + "index: invalid value: integer `-1`, expected u32 at line 1 column 39"},
        {kJson, "{\"url\":\"u\",\"destination\":\"d\",\n \"plan\":[{\"oid\":\"a\",\"summary\":\"s\"},{\"oid\":\"b\"}]}", 422,
         std::string(k422) + "plan[1]: missing field `summary` at line 2 column 46"},
        {kJson, R"({"url":"u","destination":"d","plan":[{"oid":"a","summary":5}]})", 422,
         std::string(k422) + "plan[0].summary: invalid type: integer `5`, expected a string at line 1 column 59"},
    };
    for (const auto& c : cases) {
        auto got = read_body<FixtureBody>(c.content_type, c.body);
        // Must stop the test when the body is read after all, because the lines below take the
        // error out of the result.
        ASSERT_FALSE(got.has_value()) << c.body;
        EXPECT_EQ(got.error().status, c.status) << c.body;
        EXPECT_EQ(got.error().text, c.text) << c.body;
    }
}

TEST(BridgeBody, ReadsTheObjectAndArrayFormsAndSkipsUnknownKeys) {
    // The object body below lists its keys in another order, adds an unknown `extra` and has no
    // plan, yet has to give this same value with an empty plan.
    const FixtureBody want{"u", "d", "main", true, 3, {}};
    // A charset parameter, another letter case and a subtype ending in "+json" all count as JSON.
    for (const char* content_type : {"application/json", "application/json; charset=utf-8", "Application/JSON",
                                     "application/vnd.api+json"}) {
        // The raw string runs over two lines, so the body holds a line break and spaces between
        // keys, which JSON allows.
        auto got = read_body<FixtureBody>(content_type, R"({"extra":{"x":[1]},"destination":"d","url":"u",
                                                           "branch":"main","shallow":true,"index":3})");
        ASSERT_TRUE(got.has_value()) << content_type << ": " << got.error().text;
        EXPECT_EQ(*got, want);
    }
    // All six elements in the order of the field list, with the empty plan written out.
    auto positional = read_body<FixtureBody>(kJson, R"(["u","d","main",true,3,[]])");
    ASSERT_TRUE(positional.has_value()) << positional.error().text;
    EXPECT_EQ(*positional, want);
    // A null branch and a left-out index both end up empty, and shallow keeps its initial false.
    auto defaults = read_body<FixtureBody>(kJson, R"({"url":"u","destination":"d","branch":null})");
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(*defaults, (FixtureBody{"u", "d", std::nullopt, false, std::nullopt, {}}));
}

// "ok", or the status and text of the refusal.
template <class T>
std::string outcome(std::string_view body) {
    // The content type is fixed to JSON, so what varies is the record type and the body. Each
    // instance has the same signature, which lets the table of route bodies below hold them as
    // plain function pointers.
    auto got = read_body<T>("application/json", body);
    if (got) return "ok";
    // Status and text are joined by one space, so a single string comparison checks both: a
    // wrongly typed flag gives "422 Failed to deserialize ...".
    return std::to_string(got.error().status) + " " + got.error().text;
}

TEST(BridgeBody, MergeRequestBodiesKeepTheirDefaultsAndMethodForms) {
    // delete_source is left out here and is expected to be false.
    auto merge = read_body<MergeMrBody>("application/json", R"({"path":"p","number":7,"method":"squash"})");
    ASSERT_TRUE(merge);
    EXPECT_EQ(*merge, (MergeMrBody{"p", 7, forge::MergeMethod::squash, false}));
    // A method may also be written as an object whose one key is the variant and whose value is
    // null; it reads the same as the plain text "rebase".
    auto rebase = read_body<MergeMrBody>("application/json", R"({"path":"p","number":7,"method":{"rebase":null}})");
    ASSERT_TRUE(rebase);
    EXPECT_EQ(rebase->method, forge::MergeMethod::rebase);
    // Keys match exactly: another letter case is an unknown key, and the flag keeps its default.
    auto cased = read_body<MergeMrBody>("application/json",
                                        R"({"path":"p","number":7,"method":"merge","Delete_Source":true})");
    ASSERT_TRUE(cased);
    // "Delete_Source":true is passed over without a refusal, so a misspelt flag has no effect at
    // all.
    EXPECT_FALSE(cased->delete_source);
    // The unknown `note` is skipped, so path and number alone make up the value.
    auto number = read_body<MrNumberBody>("application/json", R"({"path":"p","number":3,"note":"x"})");
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, (MrNumberBody{"p", 3}));
    // A number given as text is not converted. Only the four characters "422 " are compared, since
    // the wording is covered by the next test.
    EXPECT_EQ(outcome<MrNumberBody>(R"({"path":"p","number":"3"})").substr(0, 4), "422 ");
}

// Runs many route records through the same reader, so that each row pins one rule of one body:
// which keys are required, whether null is taken, how wide a number is, and how a path names the
// failing value.
TEST(BridgeBody, RouteBodiesReadByTheirRules) {
    using Reader = std::string (*)(std::string_view);
    // The form in which outcome() writes a refusal: status, space, prefix. Rows add just the
    // reason, and the rows for a 400 spell their status out.
    const std::string k422s = std::string("422 ") + k422;
    struct Case {
        // A pointer to an outcome<T> instance, which lets records of unrelated types share one
        // table.
        Reader read;
        // The two RemoteSchemeBody rows show that remoteUrl and remote_url name one field: either
        // would do, both together are a duplicate, reported under remote_url. A key in another
        // letter case is unknown instead, so {"Path":"p"} lacks `path`.
        const char* body;
        // List positions in a path count from 0: in files ["a",2] the 2 is files[1]. In the array
        // form of a record the position stands alone, so ["p",7] fails at [1]. The largest u32 is
        // 4294967295, so 4294967296 is refused as one too many and not cut to 0.
        std::string want;
    } cases[] = {
        {outcome<StageBody>, R"({"path":"p"})", k422s + "missing field `files` at line 1 column 12"},
        {outcome<StageBody>, R"({"path":"p","files":[],"extra":5})", "ok"},
        {outcome<StageBody>, R"({"path":"p","files":["a",2]})",
         k422s + "files[1]: invalid type: integer `2`, expected a string at line 1 column 26"},
        {outcome<PushBody>, R"({"force":true})", k422s + "missing field `path` at line 1 column 14"},
        {outcome<PushBody>, R"({"path":"p","force":null})",
         k422s + "force: invalid type: null, expected a boolean at line 1 column 24"},
        {outcome<PushBody>, R"(["p"])", "ok"},
        {outcome<PushBody>, R"(["p",7])", k422s + "[1]: invalid type: integer `7`, expected a boolean at line 1 column 6"},
        {outcome<PushBody>, R"(["p",true,1])", std::string("400 ") + k400 + "trailing characters at line 1 column 11"},
        {outcome<PathBody>, "[]", k422s + "invalid length 0, expected struct PathBody with 1 element at line 1 column 2"},
        {outcome<PathBody>, R"({"Path":"p"})", k422s + "missing field `path` at line 1 column 12"},
        {outcome<PathBody>, R"({"path":"p","path":"p"})", k422s + "duplicate field `path` at line 1 column 18"},
        {outcome<PathOnlyBody>, R"({"extra":"/x"})", "ok"},
        {outcome<PathOnlyBody>, R"({"path":"/x"})", k422s + "missing field `extra` at line 1 column 13"},
        {outcome<RemoteSchemeBody>, R"({"remoteUrl":"u"})", "ok"},
        {outcome<RemoteSchemeBody>, R"({"remoteUrl":"u","remote_url":"u"})",
         k422s + "duplicate field `remote_url` at line 1 column 29"},
        {outcome<RebaseRunBody>,
         R"({"path":"p","base":"b","plan":[{"oid":"o","short_oid":"s","action":"pick","summary":"x","body":""},)"
         R"({"oid":"o","short_oid":"s","action":"pick","body":""}]})",
         k422s + "plan[1]: missing field `summary` at line 1 column 152"},
        {outcome<StashIndexBody>, R"({"path":"p","index":-1})",
         k422s + "index: invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {outcome<StashIndexBody>, R"({"path":"p","index":4294967296})",
         k422s + "index: invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        {outcome<MrNumberBody>, R"({"path":"p","number":1.5})",
         k422s + "number: invalid type: floating point `1.5`, expected i64 at line 1 column 24"},
        {outcome<MergeMrBody>, R"({"path":"p","number":1,"method":"fast"})",
         k422s + "method: unknown variant `fast`, expected one of `merge`, `squash`, `rebase` at line 1 column 38"},
        {outcome<MrNumberBody>, R"({"path":"p","number":1,"number":2})",
         k422s + "duplicate field `number` at line 1 column 31"},
        {outcome<PostMrCommentBody>, R"({"path":"p","number":1})", k422s + "missing field `body` at line 1 column 23"},
        {outcome<PostMrCommentBody>, R"({"path":"p","number":1,"body":"b","client_ref":"x"})", "ok"},
        {outcome<UnifiedListBody>, "{}", "ok"},
        {outcome<UnifiedListBody>, "[]", "ok"},
        {outcome<UnifiedListBody>, R"({"opts":{"limit_per_account":-1}})",
         k422s + "opts.limit_per_account: invalid value: integer `-1`, expected u32 at line 1 column 31"},
        {outcome<AutostartSetBody>, R"({"enabled":"true"})",
         k422s + "enabled: invalid type: string \"true\", expected a boolean at line 1 column 17"},
        {outcome<SyncDestinationBody>, R"({"dest":{"id":"a"}})",
         k422s + "dest: missing field `display_name` at line 1 column 18"},
        {outcome<GitCredRemoveBody>, R"({"url":"u"})", "ok"},
        {outcome<GitCredAddBody>, R"({"url":"u"})", k422s + "missing field `username` at line 1 column 11"},
        {outcome<ai::AiSemanticSearchReq>, R"({"repo":"r","query":"q","top_k":-1})",
         k422s + "top_k: invalid value: integer `-1`, expected usize at line 1 column 34"},
        {outcome<ai::AiQnaReq>, R"(["r","q","p"])", "ok"},
        {outcome<productivity::ActivityFeedReq>, R"({"hours":null})",
         k422s + "hours: invalid type: null, expected u32 at line 1 column 13"},
        {outcome<repo::MultiCloneReq>, R"({"root":"r"})", k422s + "missing field `urls` at line 1 column 12"},
        {outcome<sync::RunRequest>, R"({"repo_path":"r","engine":"tar"})",
         k422s + "engine: unknown variant `tar`, expected one of `bundle`, `bare_mirror`, `restic`, `borg`, `rsync`, "
                 "`tarball` at line 1 column 31"},
    };
    // The body is added to a failure message because the rows have no names of their own.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.body), c.want) << c.body;
}

TEST(BridgeBody, DefaultsOfLeftOutKeys) {
    // A null branch is the same as none, and the flag that is left out becomes false.
    auto clone = read_body<CloneBody>(kJson, R"({"url":"u","destination":"d","branch":null})");
    ASSERT_TRUE(clone);
    EXPECT_EQ(*clone, (CloneBody{"u", "d", std::nullopt, false}));
    auto push = read_body<PushBody>(kJson, R"(["p",true])");
    ASSERT_TRUE(push);
    EXPECT_EQ(*push, (PushBody{"p", true}));
    // An empty opts object is not the same as no opts: the options exist and are filled with their
    // own defaults, such as "open" and 50.
    auto list = read_body<UnifiedListBody>(kJson, R"({"opts":{}})");
    // Checks both the read and the presence of opts, since the next line dereferences the two of
    // them.
    ASSERT_TRUE(list && list->opts);
    EXPECT_EQ(*list->opts, (forge::UnifiedListOptions{{}, "open", std::nullopt, 50}));
    // These three use the plain record reader, which throws ReadError instead of returning a
    // refusal, so an unreadable text would fail the test by exception.
    EXPECT_EQ(records::from_json<repo::MultiCloneReq>(R"({"urls":[],"root":"r"})").parallelism, 3u);
    // An empty query is accepted at this stage, and top_k falls back to 20.
    EXPECT_EQ(records::from_json<ai::AiSemanticSearchReq>(R"({"repo":"r","query":""})").top_k, 20u);
    // An array may stop early when the rest can be left out: here one element suffices, the next
    // two members stay empty and the last is false.
    EXPECT_EQ(records::from_json<sync::RunRequest>(R"(["r"])"), (sync::RunRequest{"r", std::nullopt, std::nullopt, false}));
}

TEST(BridgeBody, BodiesThatCouldNotBeReceived) {
    // Without the second argument the failure counts as a bad request, and the given reason is put
    // into the text.
    EXPECT_EQ(body_not_received("connection reset"), (BodyRejection{400, "Failed to buffer the request body: connection reset"}));
    // With true the status is 413 and the text is fixed; the reason "anything" does not appear in
    // it.
    EXPECT_EQ(body_not_received("anything", true),
              (BodyRejection{413, "Failed to buffer the request body: length limit exceeded"}));
    EXPECT_EQ(kBodyRejectionContentType, "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace qm::bridge

namespace qm::ai {
namespace {

// The same values are written in two key orders: declaration order by default, and alphabetical
// order with sorted_keys. Readers that compare text depend on which of the two they get.
TEST(AiCommitRecords, WrittenInDeclarationOrderOnTheChannelAndSortedOnTheBridge) {
    struct Case {
        // Made with the default options, so the keys follow the record's field list: variants,
        // provider, model, audit_id.
        std::string channel;
        // Sorting reaches into nested objects: inside variants the order tone, subject, body
        // becomes body, subject, tone.
        std::string bridge;
    } cases[] = {
        {records::to_json(CommitVariantSet{{{"terse", "Fix it", ""}}, "openai", "m", "a1"}),
         records::to_json(CommitVariantSet{{{"terse", "Fix it", ""}}, "openai", "m", "a1"}, {.sorted_keys = true})},
    };
    EXPECT_EQ(cases[0].channel,
              R"({"variants":[{"tone":"terse","subject":"Fix it","body":""}],"provider":"openai","model":"m","audit_id":"a1"})");
    EXPECT_EQ(cases[0].bridge,
              R"({"audit_id":"a1","model":"m","provider":"openai","variants":[{"body":"","subject":"Fix it","tone":"terse"}]})");

    // Empty lists stay arrays.
    EXPECT_EQ(records::to_json(CommitSplitPlan{{{"s", "b", {}, "r"}}, "p", "m", "a"}),
              R"({"proposals":[{"subject":"s","body":"b","files":[],"rationale":"r"}],"provider":"p","model":"m","audit_id":"a"})");
    // The score is written as it stands: 140 is neither limited nor refused. The empty
    // suggested_rewrite stays as "" instead of being left out.
    EXPECT_EQ(records::to_json(CommitLintScore{140, true, {}, "", "p", "m", "a"}),
              R"({"score":140,"passes":true,"issues":[],"suggested_rewrite":"","provider":"p","model":"m","audit_id":"a"})");
    // Objects inside a list are sorted too, so message comes before severity, while the list
    // itself keeps its order.
    EXPECT_EQ(records::to_json(CommitLintScore{5, false, {{"warn", "too long"}}, "x", "p", "m", "a"}, {.sorted_keys = true}),
              R"({"audit_id":"a","issues":[{"message":"too long","severity":"warn"}],"model":"m","passes":false,"provider":"p","score":5,"suggested_rewrite":"x"})");
    // Lists of text are written in the order given; "a.md" comes before "b.md" because it was put
    // in first.
    EXPECT_EQ(records::to_json(SmartStagePlan{{{"docs", "Docs", {"a.md", "b.md"}, "why"}}, "p", "m", "a"}),
              R"({"groups":[{"topic":"docs","label":"Docs","files":["a.md","b.md"],"rationale":"why"}],"provider":"p","model":"m","audit_id":"a"})");
    // The eight members are all text, so an exchange of two would still compile. The values differ
    // from each other to make such a swap visible in the output.
    const AiCommitRewordProposal reword{"abc", "old", "ob", "new", "nb", "p", "m", "a"};
    EXPECT_EQ(records::to_json(reword),
              R"({"oid":"abc","original_subject":"old","original_body":"ob","proposed_subject":"new","proposed_body":"nb","provider":"p","model":"m","audit_id":"a"})");
    // The options also apply when the outermost value is a list: the array stays an array and the
    // object in it is sorted.
    EXPECT_EQ(records::to_json(std::vector{reword}, {.sorted_keys = true}),
              R"([{"audit_id":"a","model":"m","oid":"abc","original_body":"ob","original_subject":"old","proposed_body":"nb","proposed_subject":"new","provider":"p"}])");
}

}  // namespace
}  // namespace qm::ai

#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/sync/destination_records.hpp"

namespace qm::sync {
namespace {

// The two element lists as sync.toml holds them.
struct FixtureSyncFile {
    // The names of these two members are also the TOML table names, and each element becomes a
    // table of its own.
    std::vector<DestinationGroup> groups;
    std::vector<RepoBinding> repo_bindings;
    bool operator==(const FixtureSyncFile&) const = default;
};
constexpr auto record_fields(const FixtureSyncFile*) {
    using namespace records;
    // Both lists are `def` fields, so a file with neither table reads as two empty lists. Their
    // order here is the order of the tables in the written text.
    return record<FixtureSyncFile>("FixtureSyncFile",
                                   def("groups", &FixtureSyncFile::groups),
                                   def("repo_bindings", &FixtureSyncFile::repo_bindings));
}

TEST(SyncElementRecords, EngineIsNullInJsonAndLeftOutOfTomlAndBothReadBack) {
    // The two bindings are opposites: engine empty and set, each list filled in one and empty in
    // the other, enabled true and false. Each form of a value is thus written and read at least
    // once.
    const RepoBinding unbound{"/r", {"d1"}, std::nullopt, {}, {"wip"}, true};
    const RepoBinding bound{"/r", {}, EngineKind::bare_mirror, {"main"}, {}, false};
    const DestinationGroup empty_group{"g", "Group", {}};

    // JSON keeps the key and writes null, so a reader sees that an engine could have been there.
    EXPECT_EQ(records::to_json(unbound),
              R"({"repo_path":"/r","destination_ids":["d1"],"engine":null,"include_branches":[],"exclude_branches":["wip"],"enabled":true})");
    // Sorted output orders the keys by name and nothing else: enabled comes before engine because
    // "a" comes before "i" at the fourth letter.
    EXPECT_EQ(records::to_json(bound, {.sorted_keys = true}),
              R"({"destination_ids":[],"enabled":false,"engine":"bare_mirror","exclude_branches":[],"include_branches":["main"],"repo_path":"/r"})");
    EXPECT_EQ(records::to_json(empty_group), R"({"id":"g","display_name":"Group","destination_ids":[]})");
    EXPECT_EQ(records::to_json(empty_group, {.sorted_keys = true}), R"({"destination_ids":[],"display_name":"Group","id":"g"})");

    // Both bindings have the repo_path "/r". They have to stay two elements in their given order;
    // nothing merges them by path.
    const FixtureSyncFile file{{empty_group}, {unbound, bound}};
    // TOML has no null, so the writer has to leave an empty engine out altogether.
    const std::string toml = records::to_toml(file);
    // Compared to the last character, with one empty line between tables and none at the end. The
    // first binding goes from destination_ids straight to include_branches, where the second has
    // its engine line.
    EXPECT_EQ(toml,
              "[[groups]]\n"
              "id = \"g\"\n"
              "display_name = \"Group\"\n"
              "destination_ids = []\n"
              "\n"
              "[[repo_bindings]]\n"
              "repo_path = \"/r\"\n"
              "destination_ids = [\"d1\"]\n"
              "include_branches = []\n"
              "exclude_branches = [\"wip\"]\n"
              "enabled = true\n"
              "\n"
              "[[repo_bindings]]\n"
              "repo_path = \"/r\"\n"
              "destination_ids = []\n"
              "engine = \"bare_mirror\"\n"
              "include_branches = [\"main\"]\n"
              "exclude_branches = []\n"
              "enabled = false\n");
    // A key that is not there gives back the empty engine, so the TOML form loses nothing.
    EXPECT_EQ(records::from_toml_text<FixtureSyncFile>(toml), file);
    // Reading null has to give an empty engine as well, not a refusal.
    EXPECT_EQ(records::from_json<RepoBinding>(records::to_json(unbound)), unbound);
}

TEST(SyncElementRecords, ReadingFailures) {
    // A required key is missed at the closing brace, character 22 of {"destination_ids":[]}. An
    // unknown engine is noticed at the end of its text, column 56. Variants match exactly, so
    // "Bundle" is not "bundle".
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"destination_ids":[]})", "missing field `repo_path` at line 1 column 22"},
        {R"({"repo_path":"/r"})", "missing field `destination_ids` at line 1 column 18"},
        {R"({"repo_path":"/r","destination_ids":[],"engine":"Bundle"})",
         "unknown variant `Bundle`, expected one of `bundle`, `bare_mirror`, `restic`, `borg`, `rsync`, `tarball` at line 1 column 56"},
    };
    for (const auto& c : cases) {
        try {
            records::from_json<RepoBinding>(c.json);
            // Reached only when the text was read without an error, which is a failure for each of
            // these rows.
            ADD_FAILURE() << c.json;
        } catch (const records::ReadError& e) {
            // Compared as C strings, because EXPECT_EQ on two char pointers would compare
            // addresses. what() includes the position, unlike message(), which later helpers use.
            EXPECT_STREQ(e.what(), c.text) << c.json;
        }
    }
    // display_name is left out. Only the exception's type is checked here, not its text.
    EXPECT_THROW(records::from_json<DestinationGroup>(R"({"id":"g","destination_ids":[]})"), records::ReadError);
}

TEST(SyncElementRecords, DestinationKindListHasNineteenRowsInKindOrder) {
    const auto kinds = destination_kind_list();
    // Must stop the test if the list is short, since front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(kinds.size(), 19u);
    EXPECT_EQ(records::to_json(kinds.front()),
              R"({"id":"local","display":"Local folder","requires_credential":false,"support_level":"first_class"})");
    EXPECT_EQ(records::to_json(kinds.back()),
              R"({"id":"storj","display":"Storj DCS","requires_credential":true,"support_level":"unavailable"})");
    // Folds the whole list into one text, so that order, names, credential marks and support
    // levels are checked together and a failure shows the full list.
    std::string ids;
    // A star marks a kind that requires a credential, and the letter after the colon is the first
    // one of its support level. The last row, storj with "unavailable", becomes "storj*:u".
    for (const auto& k : kinds) ids += k.id + (k.requires_credential ? "*" : "") + ":" + k.support_level.substr(0, 1) + " ";
    EXPECT_EQ(ids,
              "local:f smb:f sshfs:l webdav*:l ftp*:l sftp:l s3*:f b2*:f r2*:f wasabi*:f azure_blob*:u gcs*:u "
              "dropbox*:u gdrive*:u onedrive*:u icloud*:u mega*:u pcloud*:u storj*:u ");
}

}  // namespace
}  // namespace qm::sync

#include "features/analytics/delight_records.hpp"
#include "features/backup/mirroring_records.hpp"

namespace qm::records {
namespace {

// The reading of records held by TOML settings files: what each TOML type gives where a record
// (or the mirror direction) is expected, with the bare reason and the line of the failing value.
TEST(TomlEntryReaders, EachTomlTypeWhereARecordIsExpected) {
    // The keys of a mirror without its direction and without braces, so that each case can add a
    // direction and close the inline table itself.
    constexpr const char* kMirror = R"(id = "m", repo_path = "/r", target_url = "u", role = "standard")";
    struct Case {
        const char* file;  // "sync" (sync_policies.toml), "analytics" or "ux"
        // A date-time counts as a table with none of the record's keys: goals, whose keys can all
        // be left out, reads from it, while a mirror fails for its missing `id`. An empty text
        // reads too, because these files need no key.
        std::string text;
        // For an array, the length named is the zero-based position of the first element that may
        // not be left out. [["t"]] and [["t","j",[1]]] therefore both give 3: positions 1 and 2
        // have defaults and position 3 has none.
        std::string reason;  // empty: reads
        std::size_t line = 1;
    } cases[] = {
        {"analytics", "goals = 5", "invalid type: integer `5`, expected struct WeeklyGoals"},
        {"analytics", "goals = 1979-05-27T07:32:00Z", ""},
        {"analytics", "goals = { commits = 3 }", ""},
        {"analytics", "goals = [3, 2, 60]", ""},
        {"analytics", "goals = \"x\"", "invalid type: string \"x\", expected struct WeeklyGoals"},
        {"analytics", "goals = 1.5", "invalid type: floating point `1.5`, expected struct WeeklyGoals"},
        {"analytics", "", ""},
        {"ux", "", ""},
        {"ux", "recently_closed = [true]", "invalid type: boolean `true`, expected struct ClosedTab"},
        {"sync", "mirrors = [1979-05-27T07:32:00Z]", "missing field `id`"},
        {"sync", "throttle_rules = [[\"t\", \"j\", [1]]]", "invalid length 3, expected struct ThrottleRule with 7 elements"},
        {"sync", "throttle_rules = [[\"t\"]]", "invalid length 3, expected struct ThrottleRule with 7 elements"},
        {"sync", "throttle_rules = [[\"t\", \"j\", [1], 60, 120, 64, false, \"x\", 9]]", ""},
        {"sync", "tier_policies = 7", "invalid type: integer `7`, expected a sequence"},
        {"sync", "tier_policies = { repo_path = \"/r\" }", "invalid type: map, expected a sequence"},
        {"sync", "\n[[tier_policies]]\nhot = []\n", "missing field `repo_path`", 2},
        {"sync", std::string("mirrors = [{ ") + kMirror + ", direction = \"two_way\" }]", ""},
        {"sync", std::string("mirrors = [{ ") + kMirror + ", direction = { two_way = {} } }]", ""},
        {"sync", std::string("mirrors = [{ ") + kMirror + ", direction = \"Two_way\" }]",
         "unknown variant `Two_way`, expected `one_way` or `two_way`"},
        {"sync", std::string("mirrors = [{ ") + kMirror + ", direction = { one_way = 1, two_way = 2 } }]",
         "wanted exactly 1 element, more than 1 element"},
        {"sync", std::string("mirrors = [{ ") + kMirror + ", direction = 1 }]", "wanted string or table"},
    };
    for (const auto& c : cases) {
        try {
            // As a string_view the comparisons below go by the text; comparing the char pointers
            // themselves would compare addresses.
            std::string_view file = c.file;
            if (file == "sync") (void)from_toml_text<backup::BackupMirroringStore>(c.text);
            else if (file == "analytics") (void)from_toml_text<analytics::AnalyticsFile>(c.text);
            else (void)from_toml_text<analytics::UxPrefsFile>(c.text);
            // Reached only after a successful read. A row that should have failed is reported
            // here, because its reason is not empty.
            EXPECT_EQ(c.reason, "") << c.text;
        } catch (const ReadError& e) {
            // message() is the reason alone, without a position, so the line is checked separately
            // below.
            EXPECT_EQ(e.message(), c.reason) << c.text;
            EXPECT_EQ(e.line(), c.line) << c.text;
        }
    }
}

TEST(TomlEntryReaders, ValuesReadByKeyAndByPosition) {
    using analytics::AnalyticsFile;
    using analytics::WeeklyGoals;
    // The two goals that are left out become 0, not some preset value.
    EXPECT_EQ(from_toml_text<AnalyticsFile>("goals = { commits = 3 }").goals, (WeeklyGoals{3, 0, 0}));
    // The same three numbers by position, in the order of the field list.
    EXPECT_EQ(from_toml_text<AnalyticsFile>("goals = [3, 2, 60]").goals, (WeeklyGoals{3, 2, 60}));
    // A date without a time is treated like a date-time: no known key in it, so all goals stay at
    // their defaults.
    EXPECT_EQ(from_toml_text<AnalyticsFile>("goals = 1979-05-27").goals, WeeklyGoals{});
    EXPECT_EQ(from_toml_text<AnalyticsFile>(""), AnalyticsFile{});

    // Nine elements for a record of seven. From TOML the surplus "x" and 9 are dropped, whereas a
    // JSON body with too many elements is refused.
    const auto store =
        from_toml_text<backup::BackupMirroringStore>("throttle_rules = [[\"t\", \"j\", [1], 60, 120, 64, false, \"x\", 9]]");
    // Must stop the test on an empty list, since the next line takes the first element.
    ASSERT_EQ(store.throttle_rules.size(), 1u);
    EXPECT_EQ(store.throttle_rules[0], (backup::ThrottleRule{"t", "j", {1}, 60, 120, 64, false}));
}

}  // namespace
}  // namespace qm::records

#include "core/error/app_error.hpp"
#include "features/addons/registry_entry_records.hpp"
#include "temp_env.hpp"

namespace qm::addons {
namespace {

// The end of the refusal for an unknown key, which lists the known keys in the order of the field
// list. A key added to the manifest has to be added here at the same place.
constexpr std::string_view kManifestKeys =
    "one of `schemaVersion`, `id`, `name`, `version`, `publisherId`, `description`, `compatibility`, "
    "`entryComponent`, `platforms`, `capabilities`, `commands`, `uiContributions`, `source`, `license`, "
    "`privacyUrl`, `supportUrl`, `files`";

// A manifest with every key, `{X}` standing for text put in place by a case.
std::string manifest_json(std::string_view replace_from = {}, std::string_view replace_to = {}) {
    // The keys stand in the order in which a manifest is written, and the optional commandId is
    // spelled out as null. A later test relies on this and compares written output with this very
    // text.
    std::string m = R"({"schemaVersion":"1.0.0","id":"acme.lint","name":"Lint","version":"1.2.0","publisherId":"acme",)"
                    R"("description":"d","compatibility":{"minimumHostApi":"1.0.0","maximumHostApi":"1.0.0"},)"
                    R"("entryComponent":"lint.wasm","platforms":["linux"],)"
                    R"("capabilities":[{"id":"git.read","required":true,"scopes":[]}],)"
                    R"("commands":[{"id":"acme.lint.run","title":"Run","description":"Runs","acceptsInput":false,"requiredCapabilities":["git.read"]}],)"
                    R"("uiContributions":[{"id":"u","kind":"panel","title":"T","placement":"leftPanel","commandId":null,)"
                    R"("requiredCapabilities":[],"fields":[{"id":"f","label":"F","kind":"select","required":true,)"
                    R"("options":[{"value":"a","label":"A"}]}]}],)"
                    R"("source":{"repositoryUrl":"https://example.invalid/r","commit":"abc"},)"
                    R"("license":{"spdx":"MIT","file":"LICENSE"},"privacyUrl":"p","supportUrl":"s",)"
                    R"("files":[{"path":"lint.wasm","sha256":"00"}]})";
    if (!replace_from.empty()) {
        // Finds the first occurrence only, so the text of a case has to be long enough to hit the
        // intended place: "label":"A"} reaches the option, not the field labelled "F".
        auto at = m.find(replace_from);
        // Catches a case whose text no longer occurs in the manifest; it would otherwise test the
        // unchanged manifest without anyone noticing.
        EXPECT_NE(at, std::string::npos) << replace_from;
        // The check above does not stop the helper, and replace() at npos would throw
        // std::out_of_range.
        if (at != std::string::npos) m.replace(at, replace_from.size(), replace_to);
    }
    return m;
}

std::string read_failure(auto read) {
    try {
        // Takes any callable, so the caller chooses the record type and the reader. An exception
        // that is not a ReadError passes through and fails the test.
        read();
        return "reads";
    } catch (const records::ReadError& e) {
        // The reason without its position, because columns would shift with each change to the
        // long manifest text.
        return e.message();
    }
}

// Manifests are stricter than bridge bodies: an unknown key is refused at the top and in nested
// records alike. An empty files list is accepted, commandId may be left out, but scopes may not,
// even if there are none.
TEST(AddonManifestRecords, ReadingFailuresAndDefaults) {
    struct Case {
        // The text to look for in the full manifest and what to put in its place; an empty `to`
        // removes a key. A row changes one place, so the refusal has one cause.
        std::string_view from, to;
        // When two names are possible the message joins them with "or"; with more it starts with
        // "one of". A nested record can also be an array, so ["1.0.0","1.0.0"] reads as
        // compatibility while a single element does not.
        std::string want;
    } cases[] = {
        {R"("privacyUrl":"p",)", "", "missing field `privacyUrl`"},
        {R"("files":[{"path":"lint.wasm","sha256":"00"}])", R"("files":[])", "reads"},
        {R"("platforms":["linux"])", R"("platforms":["Linux"])",
         "unknown variant `Linux`, expected one of `windows`, `macos`, `linux`"},
        {R"("schemaVersion":"1.0.0",)", R"("schemaVersion":"1.0.0","homepage":"h",)",
         "unknown field `homepage`, expected " + std::string(kManifestKeys)},
        {R"("file":"LICENSE"})", R"("file":"LICENSE","x":1})", "unknown field `x`, expected `spdx` or `file`"},
        {R"("label":"A"})", R"("label":"A","x":1})", "unknown field `x`, expected `value` or `label`"},
        {R"("scopes":[])", R"("scopes":[],"extra":1)", "unknown field `extra`, expected one of `id`, `required`, `scopes`"},
        {R"(,"scopes":[])", "", "missing field `scopes`"},
        {R"("commandId":null,)", "", "reads"},
        {R"("commit":"abc")", R"("commit":null)", "invalid type: null, expected a string"},
        {R"("required":true,"scopes")", R"("required":"yes","scopes")", "invalid type: string \"yes\", expected a boolean"},
        {R"({"minimumHostApi":"1.0.0","maximumHostApi":"1.0.0"})", R"(["1.0.0","1.0.0"])", "reads"},
        {R"({"minimumHostApi":"1.0.0","maximumHostApi":"1.0.0"})", R"(["1.0.0"])",
         "invalid length 1, expected struct AddonCompatibility with 2 elements"},
        {R"("placement":"leftPanel")", R"("placement":"left")",
         "unknown variant `left`, expected one of `commandPalette`, `repositoryMenu`, `settings`, `statusBar`, "
         "`leftPanel`, `rightPanel`, `bottomPanel`"},
        {R"("acceptsInput":false,)", "", "missing field `acceptsInput`"},
    };
    // The change is shown as "from -> to" on failure, since the whole manifest would hide it.
    for (const auto& c : cases)
        EXPECT_EQ(read_failure([&] { (void)records::from_json<AddonManifest>(manifest_json(c.from, c.to)); }), c.want)
            << c.from << " -> " << c.to;
}

TEST(AddonManifestRecords, WrittenInDeclarationOrderWithTheDefaultsSpelledOut) {
    const AddonManifest m = records::from_json<AddonManifest>(manifest_json());
    // The fixture has no repositoryPath, so the "." comes from the default.
    EXPECT_EQ(m.source.repository_path, ".");
    EXPECT_EQ(m.ui_contributions.at(0).command_id, std::nullopt);
    // Absent and null commandId read alike; both are written as null, the source path as ".".
    EXPECT_EQ(records::from_json<AddonManifest>(manifest_json(R"("commandId":null,)", "")), m);
    const std::string written = records::to_json(m);
    // The expected text is the input with repositoryPath put in before commit. This holds because
    // the fixture already has the written key order and no spaces.
    EXPECT_EQ(written, manifest_json(R"("commit":"abc")", R"("repositoryPath":".","commit":"abc")"));
    EXPECT_EQ(records::from_json<AddonManifest>(written), m);
}

TEST(AddonManifestRecords, ImportFile) {
    test::TempDir dir;
    const auto path = dir.path() / "manifest.json";
    // Gives "ok" when the imported manifest equals the fixture, compared by written form, or else
    // the error text. Paths are passed as text, as the import takes them.
    auto import = [](const std::string& p) -> std::string {
        try {
            return records::to_json(read_manifest_import_file(p)) == records::to_json(
                records::from_json<AddonManifest>(manifest_json())) ? "ok" : "differs";
        } catch (const AppError& e) {
            return e.what();
        }
    };
    const std::string m = manifest_json();
    // Spaces after the document are valid JSON whitespace, so a file can be brought to an exact
    // size without changing its value. The size may not be below m.size(), or the unsigned
    // subtraction would wrap.
    auto padded = [&](std::size_t size) { return m + std::string(size - m.size(), ' '); };

    // Exactly the limit, 1,048,576 bytes, is still accepted; one byte more is refused for its size
    // before its content matters.
    test::write_file(path, padded(kManifestImportLimit));
    EXPECT_EQ(import(path.string()), "ok");
    test::write_file(path, padded(kManifestImportLimit + 1));
    EXPECT_EQ(import(path.string()), "invalid argument: add-on manifest exceeds the 1048576 byte limit");
    // The column follows from the length: the manifest takes m.size() characters, the space is the
    // next one, and the brace at m.size() + 2 is the first that does not belong.
    test::write_file(path, m + " {}");
    EXPECT_EQ(import(path.string()), "json error: trailing characters at line 1 column " + std::to_string(m.size() + 2));
    test::write_file(path, manifest_json(R"("privacyUrl":"p",)", ""));
    // rfind with start 0 can match only at the beginning, which makes it a "starts with" test. The
    // column is left open because it depends on the manifest's length.
    EXPECT_EQ(import(path.string()).rfind("json error: missing field `privacyUrl` at line 1 column ", 0), 0u);
    // The byte 0xff occurs in no valid UTF-8 text. It is reported as a failure to read the file,
    // not as a JSON error.
    test::write_file(path, m + "\xff");
    EXPECT_EQ(import(path.string()).rfind("io error: ", 0), 0u);
    // A folder is refused as a wrong argument, while a path that does not exist, below, is an io
    // error.
    EXPECT_EQ(import(dir.path().string()), "invalid argument: manifest path must reference a JSON file");
    // A path of nothing but spaces and tabs counts as none.
    EXPECT_EQ(import("  \t"), "invalid argument: manifest path is required");
    EXPECT_EQ(import((dir.path() / "missing.json").string()), "io error: No such file or directory");
}

std::string entry_json(std::string_view tail) {
    // The tail is put right before the closing brace, so it has to be empty or start with a comma.
    // The base has no failure, package, blockReason or rollbackAvailable, which leaves a case free
    // to add them without making a duplicate.
    return R"({"id":"acme.lint","manifest":)" + manifest_json() +
           R"(,"manifestPath":"/m.json","state":"disabled","enabled":false,"approvedCapabilities":["git.read"],)"
           R"("compatibility":{"compatible":true,"hostApiVersion":"1.0.0","currentPlatform":"linux","reason":"odd"},)"
           R"("installedAt":"2026-01-02T03:04:05.006Z","updatedAt":"2026-01-02T03:04:05.006Z")" +
           std::string(tail) + "}";
}

TEST(AddonRegistryEntryRecords, ReadingFailuresAndDefaults) {
    // The entry itself skips unknown keys such as `notes`, but its package refuses `x`. Leaving
    // rollbackAvailable out is fine, while null is not a boolean.
    struct Case {
        std::string text;
        // The first failure in reading order is the one reported. {"id":"a","state":"Enabled"}
        // lacks many keys, yet the bad state is named, because missing keys are looked for only
        // when the object ends.
        std::string want;
    } cases[] = {
        {entry_json(""), "reads"},
        {entry_json(R"(,"notes":"kept nowhere","failure":null)"), "reads"},
        {entry_json(R"(,"package":{"packageDigest":"a","contentDigest":"b","trust":"signed","x":1})"),
         "unknown field `x`, expected one of `packageDigest`, `contentDigest`, `trust`, `signerKeyId`"},
        {entry_json(R"(,"package":{"packageDigest":"a","contentDigest":"b","trust":"Signed"})"),
         "unknown variant `Signed`, expected `signed` or `developerUnsigned`"},
        {entry_json(R"(,"blockReason":"expired")"), "unknown variant `expired`, expected `catalogExpired`"},
        {entry_json(R"(,"rollbackAvailable":null)"), "invalid type: null, expected a boolean"},
        {R"({"id":"a","state":"Enabled"})",
         "unknown variant `Enabled`, expected one of `enabled`, `disabled`, `blocked`, `failed`, `quarantined`"},
        {R"({"failure":{"code":"c","message":"m","recoverable":true}})", "missing field `occurredAt`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_failure([&] { (void)records::from_json<AddonRegistryEntry>(c.text); }), c.want) << c.text;

    // Includes the leading comma, so that the manifest is still valid JSON once this piece is cut
    // out.
    const std::string no_files = R"(,"files":[{"path":"lint.wasm","sha256":"00"}])";
    std::string broken = entry_json("");
    // If the text were not found, erase() would throw std::out_of_range, so the case cannot run on
    // an unchanged entry.
    broken.erase(broken.find(no_files), no_files.size());
    // A manifest inside an entry is read by the same rules as one on its own: files may be empty
    // but has to be there.
    EXPECT_EQ(read_failure([&] { (void)records::from_json<AddonRegistryEntry>(broken); }), "missing field `files`");

    // The schema version is a u32: 4294967295 is its largest value and reads, one more is refused,
    // and so are -1 and 1.5. Migrations refuse unknown keys, and the array form needs all three
    // elements.
    struct Lifecycle {
        const char* text;
        std::string want;
    } lifecycles[] = {
        {R"({"stateSchemaVersion":4294967295,"activeExtensionVersion":"1","migrations":[]})", "reads"},
        {R"({"stateSchemaVersion":4294967296,"activeExtensionVersion":"1","migrations":[]})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"stateSchemaVersion":-1,"activeExtensionVersion":"1","migrations":[]})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"stateSchemaVersion":1.5,"activeExtensionVersion":"1","migrations":[]})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"({"stateSchemaVersion":1,"activeExtensionVersion":"1","migrations":[{"fromVersion":"1","toVersion":"2","migratedAt":"t","by":"x"}]})",
         "unknown field `by`, expected one of `fromVersion`, `toVersion`, `migratedAt`"},
        {R"([1,"1"])", "invalid length 2, expected struct AddonLifecycleMetadata with 3 elements"},
    };
    for (const auto& c : lifecycles)
        EXPECT_EQ(read_failure([&] { (void)records::from_json<AddonLifecycleMetadata>(c.text); }), c.want) << c.text;
    EXPECT_EQ(read_failure([] { (void)records::from_json<CatalogHold>("{}"); }), "missing field `resumeEnabled`");
    // With a single known key the message names just that key, without "one of" or "or".
    EXPECT_EQ(read_failure([] { (void)records::from_json<CatalogHold>(R"({"resumeEnabled":true,"x":1})"); }),
              "unknown field `x`, expected `resumeEnabled`");
}

TEST(AddonRegistryEntryRecords, WrittenFormLeavesOutOnlyPackageAndBlockReason) {
    // `notes` is skipped on reading and is not kept, so it has to be gone from the written form
    // below.
    const AddonRegistryEntry plain = records::from_json<AddonRegistryEntry>(entry_json(R"(,"notes":1)"));
    EXPECT_FALSE(plain.rollback_available);
    EXPECT_EQ(plain.compatibility.reason, "odd");  // read as written, no consistency check
    const std::string written = records::to_json(plain);
    // Written separately rather than taken from manifest_json(), because writing adds the
    // repositoryPath that the input does not have.
    const std::string manifest = records::to_json(plain.manifest);
    // The empty failure is written as null and rollbackAvailable as false, although the input had
    // neither. The empty package and block reason leave no key behind.
    EXPECT_EQ(written,
              R"({"id":"acme.lint","manifest":)" + manifest +
                  R"(,"manifestPath":"/m.json","state":"disabled","enabled":false,"approvedCapabilities":["git.read"],)"
                  R"("compatibility":{"compatible":true,"hostApiVersion":"1.0.0","currentPlatform":"linux","reason":"odd"},)"
                  R"("failure":null,"installedAt":"2026-01-02T03:04:05.006Z","updatedAt":"2026-01-02T03:04:05.006Z",)"
                  R"("rollbackAvailable":false})");
    EXPECT_EQ(records::from_json<AddonRegistryEntry>(written), plain);

    AddonRegistryEntry full = plain;
    // Once a package is there, its own empty signerKeyId is written as null; leaving out applies
    // to the package as a whole.
    full.package = AddonPackageMetadata{"a", "b", PackageTrust::DeveloperUnsigned, std::nullopt};
    full.block_reason = AddonBlockReason::CatalogExpired;
    full.failure = AddonFailure{"package_integrity_failed", "m", false, "t"};
    const std::string full_text = records::to_json(full);
    // The search text spans three neighbours, so it also checks that package stands between
    // failure and installedAt.
    EXPECT_NE(full_text.find(R"("failure":{"code":"package_integrity_failed","message":"m","recoverable":false,"occurredAt":"t"},)"
                             R"("package":{"packageDigest":"a","contentDigest":"b","trust":"developerUnsigned","signerKeyId":null},)"
                             R"("installedAt")"),
              std::string::npos)
        << full_text;
    // The closing brace belongs to the search text: blockReason and rollbackAvailable have to be
    // the last two keys.
    EXPECT_NE(full_text.find(R"("blockReason":"catalogExpired","rollbackAvailable":false})"), std::string::npos);
    EXPECT_EQ(records::from_json<AddonRegistryEntry>(full_text), full);

    // The array form: eleven values suffice, ten do not.
    nlohmann::json values = nlohmann::json::array();
    // ordered_json keeps the keys as written. The plain json type sorts them by name, which would
    // put the values at wrong positions.
    const auto parsed = nlohmann::ordered_json::parse(written);
    // The written entry has eleven keys. Without rollbackAvailable ten values remain, and the null
    // put in for package makes eleven. Block reason and rollbackAvailable, the last two of the
    // thirteen, can be left out.
    for (const auto& [key, value] : parsed.items())
        if (key != "rollbackAvailable") {
            // Going through text turns the ordered value into the plain json type that the array
            // holds. Nested objects may be re-sorted by this, which is harmless because their keys
            // are read by name.
            values.push_back(nlohmann::json::parse(value.dump()));
            if (key == "failure") values.push_back(nullptr);  // package: its element must be there
        }
    EXPECT_EQ(records::from_json<AddonRegistryEntry>(values.dump()), plain);
    // Drops updatedAt, the last required element. Positions 0 to 9 are then filled and position 10
    // is the first one missing, hence "invalid length 10".
    values.erase(values.size() - 1);
    EXPECT_EQ(read_failure([&] { (void)records::from_json<AddonRegistryEntry>(values.dump()); }),
              "invalid length 10, expected struct AddonRegistryEntry with 13 elements");

    // An empty list of add-ons stays an array.
    EXPECT_EQ(records::to_json(AddonRegistryList{"1.0.0", SupportedPlatform::Linux, {}}),
              R"({"hostApiVersion":"1.0.0","currentPlatform":"linux","addons":[]})");
    EXPECT_EQ(records::to_json(AddonLifecycleMetadata{1, "1.2.0", {{"1.0.0", "1.2.0", "t"}}}),
              R"({"stateSchemaVersion":1,"activeExtensionVersion":"1.2.0","migrations":[{"fromVersion":"1.0.0","toVersion":"1.2.0","migratedAt":"t"}]})");
}

}  // namespace
}  // namespace qm::addons

#include "features/forge/tool_request_records.hpp"

namespace qm::forge {
namespace {

template <class T>
std::string read_text(std::string_view json) {
    // Reads JSON text directly into T and gives the bare reason, or "reads". The signature is the
    // same for all T, so instances can stand in one table.
    try {
        (void)records::from_json<T>(json);
        return "reads";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// Covers requests that accept short arrays and ones that do not, and text and number keys that are
// easily confused, such as a pipeline_id that has to be text next to a job_id that has to be a
// number.
TEST(ForgeToolRequests, ReadingFailuresAndAcceptedForms) {
    using Reader = std::string (*)(std::string_view);
    struct Case {
        Reader read;
        // A key that may be left out need not accept null: ReleaseDeleteReq reads from ["a","r"]
        // without a tag, but "tag":null is refused. The limit of ReleaseListReq, in contrast,
        // takes null.
        const char* json;
        // Two spellings of the same service are in use: GraphQlSaveReq knows `github`, while
        // ForgeMigrationRequest knows `git_hub` and refuses `github`. The list in each message
        // shows which set applies.
        std::string want;
    } cases[] = {
        {read_text<OrgsReposReq>, R"(["acc","org"])", "reads"},
        {read_text<OrgsReposReq>, R"({"account_id":"acc"})", "missing field `org`"},
        {read_text<PipelineRetryReq>, R"({"repo_path":"r","job_id":0})", "reads"},
        {read_text<PipelineRetryReq>, R"({"repo_path":"r","job_id":-1})", "invalid value: integer `-1`, expected u64"},
        {read_text<PipelineJobsReq>, R"({"repo_path":"r","pipeline_id":5})", "invalid type: integer `5`, expected a string"},
        {read_text<PipelineWatchReq>, "{}", "reads"},
        {read_text<ReleaseListReq>, R"({"account_id":"a","repo":"r","limit":null})", "reads"},
        {read_text<ReleaseListReq>, R"({"account_id":"a","repo":"r","limit":-1})", "invalid value: integer `-1`, expected u32"},
        {read_text<ReleaseDeleteReq>, R"({"account_id":"a","repo":"r","tag":null})", "invalid type: null, expected a string"},
        {read_text<ReleaseDeleteReq>, R"(["a","r"])", "reads"},
        {read_text<TransferExecuteReq>, R"({"account_id":"a","repo":"r","new_owner":"o"})", "missing field `confirm`"},
        {read_text<AutomergeReq>, R"({"account_id":"a","repo":"r","enabled":1})", "invalid type: integer `1`, expected a boolean"},
        {read_text<BranchProtectionSetReq>, R"({"account_id":"a","repo":"r","branch":"b"})", "missing field `protection`"},
        {read_text<BranchProtectionSetReq>, R"({"account_id":"a","repo":"r","branch":"b","protection":{}})", "reads"},
        {read_text<GraphQlSaveReq>, R"({"name":"n","query":"q","provider":"GitHub"})",
         "unknown variant `GitHub`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {read_text<ForgeMigrationRequest>, R"(["/r","git_hub","u","codeberg","v"])", "reads"},
        {read_text<ForgeMigrationRequest>, R"(["/r","github","u","codeberg","v"])",
         "unknown variant `github`, expected one of `git_hub`, `git_lab`, `gitea`, `bitbucket`, `forgejo`, `codeberg`, `other`"},
        {read_text<WebhookDeliveriesReq>, R"({"account_id":"a","repo":"r","hook_id":12})", "invalid type: integer `12`, expected a string"},
        {read_text<LicenseGetReq>, R"({"id":"mit","year":"2026"})", "invalid type: string \"2026\", expected i32"},
        {read_text<WatchReq>, R"(["a","r"])", "invalid length 2, expected struct WatchReq with 3 elements"},
        {read_text<DevcontainerReq>, "[]", "invalid length 0, expected struct DevcontainerReq with 1 element"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;

    // The variables are kept as the JSON value that was sent, without a record of their own.
    const auto run = records::from_json<GraphQlRunReq>(R"({"account_id":"a","query":"q","variables":{"n":1}})");
    EXPECT_EQ(run.variables, nlohmann::json::parse(R"({"n":1})"));
    // An explicit null gives no variables at all, not a JSON null held in the optional.
    EXPECT_EQ(records::from_json<GraphQlRunReq>(R"({"account_id":"a","query":"q","variables":null})").variables, std::nullopt);
    // The two elements left out become an empty text and 0.
    EXPECT_EQ(records::from_json<ReleaseDeleteReq>(R"(["a","r"])"), (ReleaseDeleteReq{"a", "r", "", 0}));
    EXPECT_EQ(records::from_json<PipelineWatchReq>("{}"), PipelineWatchReq{});
    // The sixth element is optional. Given as true it sets the first of the three flags, and the
    // two after it stay false.
    EXPECT_EQ(records::from_json<ForgeMigrationRequest>(R"(["/r","git_hub","u","codeberg","v",true])"),
              (ForgeMigrationRequest{"/r", MigrationForge::git_hub, "u", MigrationForge::codeberg, "v", true, false, false}));
}

}  // namespace
}  // namespace qm::forge

namespace qm::ai {

// Command arguments arrive already parsed: read them the way the dispatcher does.
template <class T>
std::string read_arg(const char* json) {
    // nlohmann parses the text first and the record reader then works on values, so there is no
    // line or column to report. Malformed JSON throws nlohmann's own exception, which is not
    // caught here; the cases therefore have to be valid JSON.
    try {
        (void)records::from_value<T>(nlohmann::json::parse(json));
        return "reads";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

namespace {

// Concentrates on how short an array may be, which depends on which elements have defaults and not
// merely on how many there are.
TEST(AiRequestRecords, ShortestArraysDefaultsAndRefusals) {
    using Reader = std::string (*)(const char*);
    struct Case {
        Reader read;
        // Null and absence differ by field: RenameReq takes null for its first element, while the
        // style of AiChangelogReq may be left out but not be null.
        const char* json;
        // The length in a message is the zero-based position of the first element that has to be
        // there. For RenameReq "[]" gives 1, since position 0 can be left out; DocCommentReq with
        // two elements gives 3, since position 2 can. Too many elements give another text: six for
        // InlineCompletionsReq end in "expected fewer elements in array".
        std::string want;
    } cases[] = {
        {read_arg<ChangedFilesReq>, R"(["r"])", "reads"},
        {read_arg<ChangedFilesReq>, "[]", "invalid length 0, expected struct ChangedFilesReq with 2 elements"},
        {read_arg<ReadFileReq>, R"(["r"])", "invalid length 1, expected struct ReadFileReq with 3 elements"},
        {read_arg<ReadFileReq>, R"({"repo":"r","file_rel":"f","max_bytes":-5})", "invalid value: integer `-5`, expected usize"},
        {read_arg<TestApplyReq>, R"(["r","t"])", "invalid length 2, expected struct TestApplyReq with 4 elements"},
        {read_arg<RenameReq>, "[]", "invalid length 1, expected struct RenameReq with 5 elements"},
        {read_arg<RenameReq>, R"([null,"s","x"])", "invalid length 3, expected struct RenameReq with 5 elements"},
        {read_arg<RenameReq>, R"([null,"s","x","p"])", "reads"},
        {read_arg<DocCommentReq>, R"([null,"s"])", "invalid length 3, expected struct DocCommentReq with 5 elements"},
        {read_arg<TestGenReq>, R"(["r","f"])", "invalid length 3, expected struct TestGenReq with 5 elements"},
        {read_arg<InlineCompletionsReq>, R"(["r","p",null,null,3,1])", "invalid length 6, expected fewer elements in array"},
        {read_arg<AiChangelogReq>, R"({"repo":"r","tag_from":"a","tag_to":"b","provider":"p","style":null})",
         "invalid type: null, expected a string"},
        {read_arg<ReviewFileInput>, R"({"repo":"r","file":"f","provider":"p","use_style_guide":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {read_arg<ReleaseNotesInput>, R"({"repo":"r","provider":"p","items":[{"body":"b"}]})", "missing field `title`"},
        {read_arg<ConflictExplainerInput>, R"({"repo":"r","provider":"p"})", "missing field `file`"},
        {read_arg<AiSearchNlReq>, R"({"query":"q","model":null,"unknown":[1]})", "reads"},
        {read_arg<PrInput>, R"({"repo":"r"})", "missing field `provider`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;

    // The backup flag defaults to true, so a caller has to switch it off explicitly.
    EXPECT_EQ(records::from_json<DocApplyReq>(R"(["r","f","text"])").backup, true);
    EXPECT_EQ(records::from_json<InlineCompletionsReq>(R"(["r","p"])").count, 3u);
    EXPECT_EQ(records::from_json<AiChangelogReq>(R"({"repo":"r","tag_from":"a","tag_to":"b","provider":"p"})").style,
              "keep-a-changelog");
    // The body of a note is optional and becomes an empty text, while its title is required.
    const auto notes = records::from_json<ReleaseNotesInput>(R"({"repo":"r","provider":"p","items":[{"title":"t"}]})");
    EXPECT_EQ(notes.items, (std::vector<ReleaseNoteItem>{{"t", ""}}));
    // Leaving items out is the same as sending an empty list.
    EXPECT_EQ(records::from_json<ReleaseNotesInput>(R"({"repo":"r","provider":"p"})").items.size(), 0u);
}

}  // namespace
}  // namespace qm::ai

#include "features/analytics/report_request_records.hpp"
#include "features/insights/viz_request_records.hpp"

namespace qm::insights {
namespace {

// Uses ai::read_arg, so these requests too are read from parsed values and their messages carry no
// position.
TEST(VizAndReportRequests, RequiredKeysDefaultsAndArrays) {
    using Reader = std::string (*)(const char*);
    struct Case {
        Reader read;
        // Empty lists are accepted: opened_timestamps may be [], but its elements have to be whole
        // numbers, so 1.5 is refused. The contents of NotebookDiffReq are text that holds JSON, as
        // in "b":"{}".
        const char* json;
        // DragTagReq has six fields, of which the last three can be left out: three elements read,
        // and two fail at position 2. Values in an array follow the same number rules as values
        // under keys, so -4 is refused for a u32.
        std::string want;
    } cases[] = {
        {ai::read_arg<PrAgingReq>, R"({"now_ts":10,"opened_timestamps":[]})", "reads"},
        {ai::read_arg<PrAgingReq>, R"({"opened_timestamps":[1]})", "missing field `now_ts`"},
        {ai::read_arg<PrAgingReq>, R"({"now_ts":1,"opened_timestamps":[1.5]})", "invalid type: floating point `1.5`, expected i64"},
        {ai::read_arg<NotebookDiffReq>, R"({"b":"{}"})", "missing field `a`"},
        {ai::read_arg<CsvDiffReq>, R"({"a":"x","b":"y","delimiter":null,"has_header":null})", "reads"},
        {ai::read_arg<RebaseApplyReq>, R"({"path":"p","base":"b","entries":[{"oid":"o"}]})", "missing field `action`"},
        {ai::read_arg<DragTagReq>, R"(["p","o","v1"])", "reads"},
        {ai::read_arg<DragTagReq>, R"(["p","o"])", "invalid length 2, expected struct DragTagReq with 6 elements"},
        {ai::read_arg<analytics::ReportRequest>, R"(["r","csv","/o",true,true,false,4,30])", "reads"},
        {ai::read_arg<analytics::ReportRequest>, R"({"repo":"r","format":"csv","out_path":"/o","include_velocity":true,"include_churn":true,"include_cycle":false,"weeks":4})",
         "missing field `churn_days`"},
        {ai::read_arg<analytics::ReportRequest>, R"(["r","csv","/o",true,true,false,-4,30])", "invalid value: integer `-4`, expected u32"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;
    // The three elements that are left out stay empty, which differs from being empty texts.
    EXPECT_EQ(records::from_json<DragTagReq>(R"(["p","o","v1"])"), (DragTagReq{"p", "o", "v1", std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace qm::insights

#include "features/backup/snapshot_request_records.hpp"
#include "features/sync/destination_request_records.hpp"

namespace qm::backup {
namespace {

// Brings together the requests of two namespaces, sync and backup, which are read by the same
// rules.
TEST(BackupAndSyncRequests, RequiredKeysDefaultsAndArrays) {
    using Reader = std::string (*)(const char*);
    struct Case {
        Reader read;
        // Key spelling differs between records: SecretSetRequest wants destinationId and treats
        // destination_id as unknown, while the other requests here use destination_id.
        const char* json;
        // battery_pct is a u8, so 256 is one above the largest value, 255. The range is that of
        // the type: the reader does not limit a percentage to 100. An engine of null is accepted,
        // a dry_run of null is not.
        std::string want;
    } cases[] = {
        {ai::read_arg<sync::BackupBroadcastRequest>, R"({"repo_path":"r","destination_ids":["d"],"engine":null})", "reads"},
        {ai::read_arg<sync::BackupBroadcastRequest>, R"({"repo_path":"r","destination_ids":["d"],"dry_run":null})",
         "invalid type: null, expected a boolean"},
        {ai::read_arg<sync::BackupBroadcastRequest>, R"({"repo_path":"r"})", "missing field `destination_ids`"},
        {ai::read_arg<sync::AddSmbBackupRequest>, R"(["n","//host/share"])", "reads"},
        {ai::read_arg<sync::CloudBackupCredentialsRequest>, R"({"destination_id":"d","access_key":"a"})", "missing field `secret_key`"},
        {ai::read_arg<sync::RestoreRequest>, R"({"destination_id":"d","key":"k"})", "missing field `target_dir`"},
        {ai::read_arg<sync::SecretSetRequest>, R"({"destination_id":"d","kind":"s3","secret":"x"})", "missing field `destinationId`"},
        {ai::read_arg<sync::SecretSetRequest>, R"({"destinationId":"d","kind":"s3","secret":"x","username":null})", "reads"},
        {ai::read_arg<BundleRestoreRequest>, R"(["b","t"])", "invalid length 2, expected struct BundleRestoreRequest with 3 elements"},
        {ai::read_arg<QrSnapshotRequest>, R"({"repo_path":"r","max_bytes":-1})", "invalid value: integer `-1`, expected u64"},
        {ai::read_arg<TimeMachineRequest>, R"({"since_ms":1})", "missing field `repo_path`"},
        {ai::read_arg<UsbStartRequest>, R"(["r","/mnt"])", "reads"},
        {ai::read_arg<PowerHints>, R"({"battery_pct":256})", "invalid value: integer `256`, expected u8"},
        {ai::read_arg<PowerHints>, "{}", "reads"},
        {ai::read_arg<PowerHints>, R"([true,false,50,"home","x"])", "invalid length 5, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;
    // The size limit falls back to 2048 when the array ends after the path.
    EXPECT_EQ(records::from_json<QrSnapshotRequest>(R"(["r"])").max_bytes, 2048u);
    // Both time bounds stay empty, which is not the same as 0, and the last member falls back to
    // 256.
    EXPECT_EQ(records::from_json<TimeMachineRequest>(R"({"repo_path":"r"})"),
              (TimeMachineRequest{"r", std::nullopt, std::nullopt, 256}));
    // One element is enough, and the others become false, 0 and an empty text. A battery reading
    // that was not sent therefore looks the same as one of 0.
    EXPECT_EQ(records::from_json<PowerHints>(R"([true])"), (PowerHints{true, false, 0, ""}));
}

}  // namespace
}  // namespace qm::backup

#include "features/forge/account_request_records.hpp"

namespace qm::forge {
namespace {

// Most of the rows are about arrays, because a missing or surplus element there moves the meaning
// of the ones after it.
TEST(ForgeAccountRequests, RequiredKeysAndArrayForms) {
    using Reader = std::string (*)(const char*);
    struct Case {
        Reader read;
        // AccountCloneReq accepts null for its fourth and fifth elements but does not let them be
        // left out: ["s","n","l"] fails at position 3 already, before the required token at
        // position 5.
        const char* json;
        // preferred_port is a u16, so 70000 is above the largest value, 65535, and is refused
        // rather than wrapped. An account given by key has its own required keys, and `label` is
        // named when it is not there.
        std::string want;
    } cases[] = {
        {ai::read_arg<RepoIdentitySetReq>, R"(["/r"])", "invalid length 1, expected struct RepoIdentitySetReq with 2 elements"},
        {ai::read_arg<RepoIdentityClearReq>, "[]", "invalid length 0, expected struct RepoIdentityClearReq with 1 element"},
        {ai::read_arg<RepoIdentitySetReq>, R"(["/r","a","x"])", "invalid length 3, expected fewer elements in array"},
        {ai::read_arg<AccountCloneReq>, R"(["s","n","l",null,null,"t"])", "reads"},
        {ai::read_arg<AccountCloneReq>, R"(["s","n","l"])", "invalid length 3, expected struct AccountCloneReq with 6 elements"},
        {ai::read_arg<AccountCloneReq>, R"({"source_account_id":"s","new_account_id":"n","new_label":"l"})", "missing field `new_token`"},
        {ai::read_arg<ForgejoStubReq>, R"(["h","a","l","u"])", "invalid length 4, expected struct ForgejoStubReq with 5 elements"},
        {ai::read_arg<AccountSetActiveReq>, R"({"provider":"forgejo","host":"h","account_id":"a"})",
         "unknown variant `forgejo`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {ai::read_arg<OAuthBeginRequest>, R"({"provider":"github","host":"h","client_id":"c","preferred_port":70000})",
         "invalid value: integer `70000`, expected u16"},
        {ai::read_arg<OAuthBeginRequest>, R"({"provider":"github","host":"h"})", "missing field `client_id`"},
        {ai::read_arg<AccountUpsertReq>, R"({"account":{"id":"a","provider":"github","host":"h","username":"u"},"token":null})",
         "missing field `label`"},
        {ai::read_arg<AccountUpsertReq>, R"({"account":{"id":"a","provider":"github","host":"h","username":"u","label":"l"}})", "reads"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;
}

TEST(ForgeAccountRequests, SetActiveArrayCarriesTheAccountBeforeTheHost) {
    // By position the account "work" comes second and the host third, while the struct below takes
    // the host first. Both are text, so confusing the two orders would compile; the values differ
    // to make it show.
    EXPECT_EQ(records::from_json<AccountSetActiveReq>(R"(["github","work","ghe.test:8443"])"),
              (AccountSetActiveReq{state::ForgeKind::github, "ghe.test:8443", "work"}));
}

}  // namespace
}  // namespace qm::forge

#include "features/ai/provider_request_records.hpp"
#include "features/autocommit/release_request_records.hpp"
#include "features/integrations/message_request_records.hpp"
#include "features/productivity/slot_request_records.hpp"
#include "features/security/ssh_request_records.hpp"
#include "features/advanced/wizard_request_records.hpp"

namespace qm::productivity {
namespace {

// Gathers small requests from several features in one table: slots, orders, AI models, releases,
// keys, messages and the setup wizard.
TEST(SettingsAndIntegrationRequests, RequiredKeysDefaultsAndArrays) {
    using Reader = std::string (*)(const char*);
    struct Case {
        Reader read;
        // A single text is not taken for a list of one, so roots "/r" is refused. An empty object
        // reads for the wizard and the issue tracker, which have no required key.
        const char* json;
        // A slot is a u8, so 300 is above 255 and refused. In CutReleaseReq notes may be null but
        // push may not: an optional value takes null, a flag with a default does not.
        std::string want;
    } cases[] = {
        {ai::read_arg<HotkeySlotSetReq>, R"([3,"/r"])", "reads"},
        {ai::read_arg<HotkeySlotSetReq>, R"({"slot":300,"repo_path":"/r"})", "invalid value: integer `300`, expected u8"},
        {ai::read_arg<RepoOrderSetReq>, R"({"order":[]})", "missing field `workspace_id`"},
        {ai::read_arg<RepoSortModeSetReq>, R"(["w"])", "invalid length 1, expected struct RepoSortModeSetReq with 2 elements"},
        {ai::read_arg<ai::ProviderModelSetReq>, R"(["openai","m"])", "reads"},
        {ai::read_arg<ai::ProviderModelSetReq>, R"({"provider":"openai"})", "missing field `model`"},
        {ai::read_arg<autocommit::CutReleaseReq>, R"({"repo":"r","version":"v1","push":null})", "invalid type: null, expected a boolean"},
        {ai::read_arg<autocommit::CutReleaseReq>, R"({"repo":"r","version":"1.0","notes":null})", "reads"},
        {ai::read_arg<security::GenerateRequest>, R"({"kind":"ed25519"})", "missing field `filename`"},
        {ai::read_arg<integrations::IssueTrackerQuery>, "{}", "reads"},
        {ai::read_arg<integrations::IssueTrackerQuery>, R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
        {ai::read_arg<integrations::SlackMessage>, R"({"channel":"#c"})", "missing field `text`"},
        {ai::read_arg<advanced::WizardSubmitRequest>, "{}", "reads"},
        {ai::read_arg<advanced::WizardSubmitRequest>, R"({"mode":"normal","enable_ai":null})", "invalid type: null, expected a boolean"},
        {ai::read_arg<advanced::WizardSubmitRequest>, R"([[],null,null,[],true,"pro"])", "reads"},
        {ai::read_arg<advanced::WizardSubmitRequest>, R"({"roots":"/r"})", "invalid type: string \"/r\", expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;
    // Not sending a limit means 50, not unlimited.
    EXPECT_EQ(records::from_json<integrations::IssueTrackerQuery>("{}").limit, 50u);
    // The blocks are passed on as the JSON that was sent; their inner shape is not checked here.
    const auto slack = records::from_json<integrations::SlackMessage>(R"({"text":"t","blocks":[{"type":"divider"}]})");
    EXPECT_EQ(slack.blocks, nlohmann::json::parse(R"([{"type":"divider"}])"));
}

}  // namespace
}  // namespace qm::productivity

#include "features/addons/workbench_request_records.hpp"

namespace qm::addons {
namespace {

// The strict counterpart of the requests above: a key that is not known is an error, and an array
// has to be complete.
TEST(AddonWorkbenchRequests, UnknownKeysRefusedAndEveryElementNeeded) {
    using Reader = std::string (*)(const char*);
    struct Case {
        Reader read;
        // Keys are in camel case and variants match exactly, so the mode "Query" is refused where
        // "query" reads.
        const char* json;
        // DatabaseExportRequest holds a whole run request, and the nested run needs its rowLimit
        // just as one sent alone does. HttpRunRequest refuses a null environmentName, so a caller
        // always has to give a text.
        std::string want;
    } cases[] = {
        {ai::read_arg<DatabaseRunRequest>, R"(["p","select 1","explain",10])", "reads"},
        {ai::read_arg<DatabaseRunRequest>, R"(["p","select 1","query"])", "invalid length 3, expected struct DatabaseRunRequest with 4 elements"},
        {ai::read_arg<DatabaseRunRequest>, R"({"profileName":"p","sql":"s","mode":"Query","rowLimit":1})",
         "unknown variant `Query`, expected `query` or `explain`"},
        {ai::read_arg<DatabaseRunRequest>, R"({"profileName":"p","sql":"s","mode":"query","rowLimit":1,"x":1})",
         "unknown field `x`, expected one of `profileName`, `sql`, `mode`, `rowLimit`"},
        {ai::read_arg<DatabaseExportRequest>, R"({"run":{"profileName":"p","sql":"s","mode":"query"},"destinationPath":"/o.csv"})",
         "missing field `rowLimit`"},
        {ai::read_arg<HttpRunRequest>, R"({"requestName":"r","environmentName":null})", "invalid type: null, expected a string"},
        {ai::read_arg<HttpRunRequest>, R"({"requestName":"r","environmentName":"e","extra":1})",
         "unknown field `extra`, expected `requestName` or `environmentName`"},
        {ai::read_arg<TrustedCatalogReportRequest>, R"({"addonId":"a","reason":"other","details":"d"})", "reads"},
        {ai::read_arg<TrustedCatalogReportRequest>, R"({"addonId":"a","reason":"other"})", "missing field `details`"},
    };
    // The JSON identifies the row, since several rows use the same record type.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.want) << c.json;
}

}  // namespace
}  // namespace qm::addons
