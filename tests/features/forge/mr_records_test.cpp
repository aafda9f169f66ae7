// Reading merge requests, comments and pipeline jobs from forge replies, and their written form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/forge/mr_records.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// Malformed text, or text that is not an array, makes the JSON library throw, so a broken fixture
// ends the test at once. Elements keep whatever type they have, which lets a test put a string or
// a number where an object belongs.
std::vector<json> items(const char* array_text) { return json::parse(array_text).get<std::vector<json>>(); }

// Draft is true when either draft or work_in_progress is the boolean true, so false plus true
// gives true, while the text "yes" counts as false. Mergeable takes a boolean member first and
// otherwise compares merge_status with can_be_merged: "checking" gives false, and a boolean true
// stands even beside cannot_be_merged. With neither a boolean nor a status text it stays empty.
TEST(MrRecords, GitlabListDerivesDraftAndMergeableFromTheirFallbacks) {
    struct Case {
        const char* mr;
        bool draft;
        // Three outcomes: true, false and not known. An empty optional must not be confused with
        // false.
        std::optional<bool> mergeable;
        std::optional<std::string> merge_status;
    } cases[] = {
        {R"({"draft":false,"work_in_progress":true})", true, std::nullopt, std::nullopt},
        {R"({"draft":true})", true, std::nullopt, std::nullopt},
        {R"({"work_in_progress":"yes"})", false, std::nullopt, std::nullopt},
        {R"({"merge_status":"can_be_merged"})", false, true, "can_be_merged"},
        {R"({"merge_status":"cannot_be_merged"})", false, false, "cannot_be_merged"},
        {R"({"merge_status":"checking"})", false, false, "checking"},
        {R"({"mergeable":true,"merge_status":"cannot_be_merged"})", false, true, "cannot_be_merged"},
        {R"({"mergeable":null,"merge_status":5})", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row goes in as a list of one, and at(0) throws if the reader drops the entry. The
        // row's JSON is added to the failure texts, since the rows have no names.
        const MergeRequest mr = parse_gitlab_merge_requests({json::parse(c.mr)}).at(0);
        EXPECT_EQ(mr.draft, c.draft) << c.mr;
        EXPECT_EQ(mr.mergeable, c.mergeable) << c.mr;
        EXPECT_EQ(mr.merge_status, c.merge_status) << c.mr;
    }
    // The reply to creating one reads its own members only.
    const MergeRequest created =
        gitlab_created_merge_request(json::parse(R"({"work_in_progress":true,"merge_status":"can_be_merged"})"));
    // work_in_progress is true in this reply and is not consulted, unlike in the list reader.
    EXPECT_FALSE(created.draft);
    // can_be_merged is copied to merge_status but does not set mergeable, which needs its own
    // boolean in this reader.
    EXPECT_EQ(created.mergeable, std::nullopt);
    EXPECT_EQ(created.merge_status, "can_be_merged");

    // Null or mistyped members give their defaults: text "", nullable members null.
    EXPECT_EQ(gitlab_created_merge_request(json::parse(
                  R"({"iid":3,"description":null,"draft":true,"mergeable":false,"has_conflicts":true,"author":{"username":"bob"},)"
                  R"("merge_status":null,"source_branch":7})")),
              (MergeRequest{.forge = RemoteForgeKind::git_lab, .number = 3, .draft = true, .author = "bob",
                            .mergeable = false, .has_conflicts = true}));
    // A fractional iid is not rounded: -1.5 gives number 0. Neither the text "yes" nor the number
    // 0 is taken as a boolean, so both nullable members stay empty and the record equals one with
    // only its forge set.
    EXPECT_EQ(gitlab_created_merge_request(json::parse(R"({"iid":-1.5,"has_conflicts":"yes","mergeable":0})")),
              MergeRequest{.forge = RemoteForgeKind::git_lab});
}

TEST(MrRecords, GithubPullRequestsMapEveryMember) {
    // The second entry has 7.0, which JSON parsing stores as floating point, so its number reads
    // as 0; its head is text where an object belongs. The third number, 9223372036854775808, is
    // one above the largest signed 64-bit value and also reads as 0 instead of wrapping to a
    // negative.
    auto prs = parse_github_pull_requests(items(R"([
      {"number":7,"title":"T","body":null,"state":"open","draft":true,"head":{"ref":"feat"},"base":{"ref":"main"},
       "user":{"login":"amy"},"created_at":"c","updated_at":"u","html_url":"w","mergeable":false,
       "mergeable_state":"dirty"},
      {"number":7.0,"mergeable":null,"head":"feat","user":null},
      {"number":9223372036854775808,"mergeable":true},
      "not an object"])"));
    // An entry that is not an object still yields a record, so positions in the result match
    // positions in the input. The assertion stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(prs.size(), 4u);
    // Values stand in declared member order, so moving a member of MergeRequest shifts them; the
    // last three are mergeable, merge_status and has_conflicts. The input has no conflict member:
    // mergeable false with the state "dirty" comes out as has_conflicts true.
    EXPECT_EQ(prs[0], (MergeRequest{RemoteForgeKind::git_hub, 7, "T", "", "open", true, "feat", "main", "amy", "c", "u",
                                    "w", false, "dirty", true}));
    // Equality with a near-empty record also shows that a null mergeable leaves has_conflicts
    // empty.
    EXPECT_EQ(prs[1], MergeRequest{.forge = RemoteForgeKind::git_hub});
    EXPECT_EQ(prs[2].number, 0);
    // A mergeable of true is enough to settle this as false rather than empty, even with no
    // mergeable_state.
    EXPECT_EQ(prs[2].has_conflicts, false);
    EXPECT_EQ(prs[3], MergeRequest{.forge = RemoteForgeKind::git_hub});
}

TEST(MrRecords, CommentsAndNotesTakeTheirAuthorFromTheForgesOwnPlace) {
    // system is true in the first input and false in the result: this reader does not take the
    // flag from a GitHub comment. An id given as text, "4", reads as 0, and a null user leaves the
    // author empty and the avatar null.
    auto gh = parse_github_pr_comments(items(R"([
      {"id":3,"user":{"login":"amy","avatar_url":"a.png"},"body":"hi","created_at":"c","updated_at":"u","system":true},
      {"id":"4","user":null,"body":5}])"));
    EXPECT_EQ(gh, (std::vector<MrComment>{{3, "amy", "a.png", "hi", "c", "u", false}, {0, "", std::nullopt, "", "", "", false}}));

    // The third note carries user.login, GitHub's place for the name, and its author stays empty.
    // system must be a boolean: the text "true" gives false.
    auto gl = parse_gitlab_mr_notes(items(R"([
      {"id":1,"author":{"username":"bob","avatar_url":null},"body":"first","system":false},
      {"id":2,"author":{"username":"gitlab-bot"},"body":"added 1 commit","system":true},
      {"id":3,"user":{"login":"amy"},"system":"true"}])"));
    EXPECT_EQ(gl, (std::vector<MrComment>{{1, "bob", std::nullopt, "first", "", "", false},
                                         {2, "gitlab-bot", std::nullopt, "added 1 commit", "", "", true},
                                         {3, "", std::nullopt, "", "", "", false}}));
}

TEST(MrRecords, StateWordsOfBothForges) {
    // Matching is exact: "Failed", and "success " with its trailing blank, come back unchanged, as
    // does an unknown word such as "weird". Empty text turns into "none"; the waiting kinds,
    // manual among them, become "pending", and skipped becomes "canceled".
    struct Case {
        const char* in;
        const char* out;
    } gitlab[] = {{"", "none"},          {"failed", "failed"},   {"success", "success"}, {"running", "running"},
                  {"manual", "pending"}, {"created", "pending"}, {"waiting_for_resource", "pending"},
                  {"skipped", "canceled"}, {"cancelled", "canceled"}, {"Failed", "Failed"}, {"weird", "weird"},
                  {"pending", "pending"}, {"preparing", "pending"}, {"scheduled", "pending"},
                  {"canceled", "canceled"}, {"Success", "Success"}, {"success ", "success "}};
    for (const auto& c : gitlab) EXPECT_EQ(normalize_pipeline_status(c.in), c.out) << c.in;

    // The conclusion counts only once the status is exactly "completed": in_progress with failure
    // is still "running", and an empty status is "none" despite its conclusion. A completed run
    // with a null or empty conclusion is a success. An unlisted conclusion such as startup_failure
    // passes through as its own word, not as "failed".
    struct RunCase {
        const char* status;
        std::optional<std::string> conclusion;
        const char* out;
    } github[] = {
        {"", "failure", "none"},
        {"queued", std::nullopt, "pending"},
        {"pending", std::nullopt, "pending"},
        {"in_progress", std::nullopt, "running"},
        {"completed", std::nullopt, "success"},
        {"completed", "", "success"},
        {"completed", "success", "success"},
        {"completed", "neutral", "success"},
        {"completed", "failure", "failed"},
        {"completed", "cancelled", "canceled"},
        {"Completed", "failure", "Completed"},
        {"in_progress", "failure", "running"},
        {"completed", "timed_out", "failed"},
        {"completed", "stale", "failed"},
        {"completed", "action_required", "failed"},
        {"completed", "skipped", "canceled"},
        {"completed", "startup_failure", "startup_failure"},
        {"waiting", std::nullopt, "waiting"},
    };
    for (const auto& c : github) EXPECT_EQ(normalize_check_run_status(c.status, c.conclusion), c.out) << c.status;
}

TEST(MrRecords, TheOverallStateIsTheWorstKnownWord) {
    // The jobs differ only in their state; name, address and duration are the same in each.
    auto jobs = [](std::vector<std::string> states) {
        std::vector<MrPipelineJob> out;
        for (auto& s : states) out.push_back({"j", s, "", std::nullopt});
        return out;
    };
    // Failed beats running whether it stands first or last, running and pending each beat success,
    // and success beats canceled. Words outside the known set are passed over, so "waiting" with
    // "success" gives success, and "startup_failure" alone gives "none", the same as an empty
    // list.
    struct Case {
        std::vector<std::string> states;
        const char* overall;
    } cases[] = {
        {{"running", "success", "failed"}, "failed"},
        {{"running", "success"}, "running"},
        {{"pending", "success"}, "pending"},
        {{"canceled", "success"}, "success"},
        {{"success", "canceled"}, "success"},
        {{"failed", "running"}, "failed"},
        {{"pending", "pending"}, "pending"},
        {{"canceled"}, "canceled"},
        {{"waiting"}, "none"},
        {{"waiting", "success"}, "success"},
        {{"canceled", "startup_failure"}, "canceled"},
        {{"startup_failure"}, "none"},
        {{}, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(aggregate_pipeline_status(jobs(c.states)), c.overall) << c.overall;
}

// The difference is cut to whole seconds, not the two stamps: 00.900 to 02.100 is 1.2 s and gives
// 1, where cutting the stamps first would give 2. The sign is judged before the cut, so 0.5 to
// 0.25, a difference of -0.25 s, gives nothing rather than 0. Offsets are applied: 12:00 at +02:00
// is 10:00 UTC, five seconds before 10:00:05Z. A stamp without an offset, or on a day that does
// not exist, gives nothing.
TEST(MrRecords, CheckRunDurationsAreWholeSecondsOrNothing) {
    struct Case {
        // JSON values rather than strings, so that a row can hold null for a missing end.
        json started;
        json completed;
        std::optional<double> duration;
    } cases[] = {
        {"2024-05-01T10:00:00.900Z", "2024-05-01T10:00:02.100Z", 1.0},
        {"2024-05-01T10:00:00Z", "2024-05-01T10:01:30.700Z", 90.0},
        {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:05Z", 5.0},
        {"2024-05-01T10:00:00.5Z", "2024-05-01T10:00:00.25Z", std::nullopt},
        {"2024-05-01T10:00:05Z", "2024-05-01T10:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00Z", nullptr, std::nullopt},
        {"2024-05-01T10:00:00", "2024-05-01T10:00:09", std::nullopt},
        {"", "2024-05-01T10:00:09Z", std::nullopt},
        {"2024-02-30T10:00:00Z", "2024-03-01T10:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        // A braced list whose elements are pairs starting with a string becomes a JSON object, not
        // an array of arrays.
        json run = {{"name", "build"}, {"status", "completed"}, {"started_at", c.started}, {"completed_at", c.completed}};
        EXPECT_EQ(forge_mr_pipeline_shared_step({run}).at(0).duration, c.duration) << run.dump();
    }
}

TEST(MrRecords, GitlabJobsTakeAnyNumberAsTheirDuration) {
    // Whole and fractional numbers both count, so 12 becomes 12.0, while the text "12" gives no
    // duration. The bare 7 still yields a job with empty texts; its state is "none" because a
    // missing status is treated like an empty one.
    auto jobs = parse_pipeline_jobs(items(R"([
      {"name":"a","status":"success","web_url":"u","duration":12.5},
      {"name":"b","status":"manual","duration":12},
      {"name":"c","duration":null},
      {"name":"d","duration":"12"},
      7])"));
    EXPECT_EQ(jobs, (std::vector<MrPipelineJob>{{"a", "success", "u", 12.5},
                                                {"b", "pending", "", 12.0},
                                                {"c", "none", "", std::nullopt},
                                                {"d", "none", "", std::nullopt},
                                                {"", "none", "", std::nullopt}}));
}

TEST(MrRecords, WrittenFormsKeepEveryKeyInOrder) {
    // The comparison is on text, so a reordered key fails here even though the JSON would mean the
    // same. Empty optionals are written as null rather than left out.
    EXPECT_EQ(records::to_json(std::vector<MergeRequest>{{.forge = RemoteForgeKind::git_lab, .number = -2}}),
              R"([{"forge":"git_lab","number":-2,"title":"","description":"","state":"","draft":false,)"
              R"("source_branch":"","target_branch":"","author":"","created_at":"","updated_at":"","web_url":"",)"
              R"("mergeable":null,"merge_status":null,"has_conflicts":null}])");
    EXPECT_EQ(records::to_json(std::vector<MrComment>{}), "[]");
    EXPECT_EQ(records::to_json(MrComment{1, "a", std::nullopt, "b", "c", "u", true}),
              R"({"id":1,"author":"a","author_avatar_url":null,"body":"b","created_at":"c","updated_at":"u","system":true})");
    EXPECT_EQ(records::to_json(MrApprovals{1, {"Amy", "bob"}, false, true}),
              R"({"required":1,"approved_by":["Amy","bob"],"can_approve":false,"approved":true})");
    // JSON has no way to write infinity, so the duration of job b becomes null, just like the
    // missing one of job c.
    EXPECT_EQ(records::to_json(MrPipeline{"failed", "w",
                                          {{"a", "failed", "u", 12.5},
                                           {"b", "success", "", std::numeric_limits<double>::infinity()},
                                           {"c", "none", "", std::nullopt}}}),
              R"({"state":"failed","web_url":"w","jobs":[{"name":"a","state":"failed","web_url":"u","duration":12.5},)"
              R"({"name":"b","state":"success","web_url":"","duration":null},)"
              R"({"name":"c","state":"none","web_url":"","duration":null}]})");
    // The second job is default-built and shows that empty texts are written, not omitted.
    EXPECT_EQ(records::to_json(std::vector<ForgePipelineJob>{{"7", "build", "success", "test", "u"}, {}}),
              R"([{"id":"7","name":"build","status":"success","stage":"test","web_url":"u"},)"
              R"({"id":"","name":"","status":"","stage":"","web_url":""}])");
    // A job that ran for no time still has a duration, written with its fraction.
    EXPECT_EQ(records::to_json(MrPipelineJob{"z", "success", "", 0.0}),
              R"({"name":"z","state":"success","web_url":"","duration":0.0})");
    // An empty job list keeps its key, with an empty array as its value.
    EXPECT_EQ(records::to_json(MrPipeline{"none", "", {}}), R"({"state":"none","web_url":"","jobs":[]})");
}

// A name must match in exact lower case. The object form needs exactly one key that is a known
// method, with null as its value: {"rebase":null} reads as rebase, while a value of 1, a second
// key or no key at all is refused.
TEST(MrRecords, MergeMethodsAreReadAsNamesOrAsAnObjectHoldingOneName) {
    struct Case {
        const char* text;
        std::optional<MergeMethod> method;  // none: refused
    } cases[] = {
        {R"("merge")", MergeMethod::merge},
        {R"("squash")", MergeMethod::squash},
        {R"("rebase")", MergeMethod::rebase},
        {R"({"rebase":null})", MergeMethod::rebase},
        {R"("fast_forward")", std::nullopt},
        {R"("Merge")", std::nullopt},
        {R"({"fast_forward":null})", std::nullopt},
        {R"({"rebase":1})", std::nullopt},
        {R"({"rebase":null,"merge":null})", std::nullopt},
        {R"({})", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        // Starts empty, so a read that throws ReadError leaves the value that means refused.
        // Another kind of exception is not caught and fails the test.
        std::optional<MergeMethod> got;
        try {
            got = records::from_json<MergeMethod>(c.text);
        } catch (const records::ReadError&) {
        }
        EXPECT_EQ(got, c.method) << c.text;
    }
}

}  // namespace
}  // namespace qm::forge
