// Review comments read leniently from a model's answer, the answer records of the standup,
// changelog, pull-request preview, search and release-blocker commands as written, and the
// request records of the AI feature commands as read (required fields, defaults, null, types).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/ai/assist/review_comments.hpp"
#include "features/ai/assist_feature_records.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/ai/commit_request_records.hpp"
#include "features/ai/assist/release_blockers.hpp"
#include "features/ai/assist/search.hpp"

namespace qm::ai {
namespace {

using records::to_json;

// Ten entries go in and six come out. An entry survives when its message is a non-empty string; a
// wrong type in another field does not sink it, that field just falls back to its default.
TEST(ReviewComments, ReadFromTheCommentsArray) {
    // The four dropped entries are the empty message, the plain string, the object without a
    // message and the message 5. Among the kept ones, severity 3 becomes info, and the lines "12",
    // -4 and 12.5 become null. 4294967297 is 2^32 + 1 and reads as 1, its low 32 bits. Severity is
    // lower-cased beyond ASCII, so ÉLEVÉ gives élevé, and a word outside the usual scale is kept.
    const auto comments = nlohmann::json::parse(R"([
        {"message": "only a message"},
        {"severity": "Critical", "file": "a.rs", "line": 12, "message": "m2", "suggestion": "s", "extra": 1},
        {"severity": 3, "line": "12", "message": "m3"},
        {"severity": "HIGH", "line": -4, "message": "m4", "file": 7},
        {"message": ""},
        "a plain string",
        {"severity": "low"},
        {"message": 5},
        {"line": 12.5, "message": "m5"},
        {"line": 4294967297, "message": "m6", "severity": "ÉLEVÉ"}
    ])");
    const auto read = review_comments_from_json(comments);
    // Comparing the written text checks the kept entries, their order and the key order at once.
    // Absent fields are written as null and the unknown key extra is gone.
    EXPECT_EQ(to_json(read),
              R"([{"severity":"info","file":null,"line":null,"message":"only a message","suggestion":null},)"
              R"({"severity":"critical","file":"a.rs","line":12,"message":"m2","suggestion":"s"},)"
              R"({"severity":"info","file":null,"line":null,"message":"m3","suggestion":null},)"
              R"({"severity":"high","file":null,"line":null,"message":"m4","suggestion":null},)"
              R"({"severity":"info","file":null,"line":null,"message":"m5","suggestion":null},)"
              R"({"severity":"élevé","file":null,"line":1,"message":"m6","suggestion":null}])");
    // A value that is not an array, or an array with no usable object in it, gives an empty list
    // and no exception.
    EXPECT_TRUE(review_comments_from_json(nlohmann::json::object()).empty());
    EXPECT_TRUE(review_comments_from_json(nlohmann::json::parse("[1, null, []]")).empty());
}

// The records are compared as text, so renaming, reordering or dropping a key shows up here. An
// unset optional is written as null and an empty list as []; neither key is left out.
TEST(AssistFeatureRecords, WrittenInOrder) {
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {to_json(StandupDraft{{"a"}, {}, {"b", "c"}, "s", "l", std::nullopt}),
         R"({"did_yesterday":["a"],"doing_today":[],"blocked_by":["b","c"],"slack_block":"s","linear_block":"l","used_provider":null})"},
        {to_json(ChangelogDraft{"# x", "keep-a-changelog", "v1", "v2", 3, "openai"}),
         R"({"markdown":"# x","style":"keep-a-changelog","tag_from":"v1","tag_to":"v2","commit_count":3,"used_provider":"openai"})"},
        {to_json(PrDescriptionDraft{"feat", "2 files", "desc", 2, 10, 4}),
         R"({"branch":"feat","diff_summary":"2 files","proposed_description":"desc","file_count":2,"line_count_added":10,"line_count_removed":4})"},
        {to_json(AiSearchNlResult{"q", "nl-literal", {{"/r", "r", "a.rs", 3, "p", 2.5f}}, std::nullopt, {}, "n"}),
         R"({"query":"q","mode":"nl-literal","literal_hits":[{"repo":"/r","repo_name":"r","file":"a.rs","line":3,"preview":"p","score":2.5}],"ai_explanation":null,"ranked":[],"note":"n"})"},
        {to_json(ReleaseBlockersReport{"/r", {{"a.rs", 2, "TODO", "t"}}, "md"}),
         R"({"repo":"/r","blockers":[{"file":"a.rs","line":2,"kind":"TODO","text":"t"}],"summary_markdown":"md"})"},
        {to_json(PathLineCitation{"a/b.rs", 7}), R"({"path":"a/b.rs","line":7})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

// The reader's text without its position, "" when the read succeeds.
template <class T>
std::string failure(const char* text) {
    // T cannot be deduced from the argument, so callers name the record. An exception other than
    // ReadError is not caught here and fails the calling test.
    try {
        (void)records::from_json<T>(text);
        // The empty string stands for success, which lets one table hold accepted and refused
        // requests.
        return {};
    } catch (const records::ReadError& e) {
        std::string what = e.what();
        // The position is cut off so that expected texts do not depend on where in the JSON the
        // reader stopped. A message without a position is returned whole.
        if (auto at = what.find(" at line "); at != std::string::npos) what.resize(at);
        return what;
    }
}

// The rows show how null is treated: an optional such as repo or model accepts it, a string with a
// default refuses it, and so does a defaulted enum, with another message. Values are not converted
// either: "true" and 1 are no booleans.
TEST(AssistRequestRecords, ReadOrRefused) {
    struct Case {
        std::string got;
        std::string expected;
    } cases[] = {
        {failure<RenameReq>(R"({"snippet":"s","provider":"openai"})"), "missing field `symbol`"},
        {failure<RenameReq>(R"({"snippet":"s","symbol":"x","provider":"openai","repo":null})"), ""},
        {failure<DocCommentReq>(R"({"snippet":"s","provider":"p","style":"doxygen"})"), ""},  // the command decides
        {failure<TestGenReq>(R"({"repo":"/r","provider":"p"})"), "missing field `file_rel`"},
        {failure<AiSearchNlReq>(R"({"query":"q","repos":"/r"})"), "invalid type: string \"/r\", expected a sequence"},
        {failure<AiSearchNlReq>(R"({"query":"q","repos":["/r",3]})"), "invalid type: integer `3`, expected a string"},
        {failure<AiBranchNameReq>(R"({"provider":"p"})"), "missing field `seed`"},
        {failure<AiChangelogReq>(R"({"repo":"/r","tag_from":"a","tag_to":"b","provider":"p","style":null})"),
         "invalid type: null, expected a string"},
        {failure<AiCommitSplitReq>(R"({"repo":"/r","provider":"p","style":null})"),
         "expected value"},  // a defaulted field takes no null
        {failure<AiCommitVariantsReq>(R"({"repo":"/r","provider":"p","style":"Gitmoji"})"),
         "unknown variant `Gitmoji`, expected one of `conventional_commits`, `gitmoji`, `plain`, `custom`"},
        {failure<PrInput>(R"({"repo":"/r","base_ref":null,"provider":"p"})"), ""},
        {failure<PrInput>(R"({"repo":"/r"})"), "missing field `provider`"},
        {failure<ReleaseNotesInput>(R"({"repo":"/r","provider":"p","items":[{"body":"b"}]})"), "missing field `title`"},
        {failure<ReviewFileInput>(R"({"repo":"/r","file":"a","provider":"p","use_style_guide":"true"})"),
         "invalid type: string \"true\", expected a boolean"},
        {failure<ReviewDiffInput>(R"({"repo":"/r","provider":"p","use_style_guide":1})"),
         "invalid type: integer `1`, expected a boolean"},
        {failure<ConflictExplainerInput>(R"({"repo":"/r","provider":"p"})"), "missing field `file`"},
        {failure<ConflictResolverInput>(R"({"repo":"/r","file":"f","provider":"p","model":null})"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(AssistRequestRecords, Defaults) {
    const auto split = records::from_json<AiCommitSplitReq>(R"({"repo":"/r","provider":"p"})");
    EXPECT_EQ(split, (AiCommitSplitReq{"/r", "p", std::nullopt, CommitStyle::conventional_commits, std::nullopt}));
    // A null model reads the same as an absent one, and an unknown key is skipped together with
    // its nested value. The absent repos stays unset, which differs from an empty list: the search
    // command takes an empty list as no repositories.
    const auto search = records::from_json<AiSearchNlReq>(R"({"query":"q","model":null,"unknown":{"x":1}})");
    EXPECT_EQ(search, (AiSearchNlReq{"q", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(records::from_json<AiChangelogReq>(R"({"repo":"/r","tag_from":"a","tag_to":"b","provider":"p"})").style,
              "keep-a-changelog");
    const auto notes = records::from_json<ReleaseNotesInput>(R"({"repo":"/r","provider":"p","items":[{"title":"t"}]})");
    // A default also applies inside a list element: the item gave just a title, so its body is
    // empty.
    EXPECT_EQ(notes.items, (std::vector<ReleaseNoteItem>{{"t", ""}}));
    EXPECT_TRUE(records::from_json<ReleaseNotesInput>(R"({"repo":"/r","provider":"p"})").items.empty());
    EXPECT_FALSE(records::from_json<ReviewFileInput>(R"({"repo":"/r","file":"f","provider":"p"})").use_style_guide);
}

}  // namespace
}  // namespace qm::ai
