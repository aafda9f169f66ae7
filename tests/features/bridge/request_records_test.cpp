// What a few bridge routes read from their request and put in their reply: the body of
// "/run_batch", the query of the expiring-accounts route, a rebase plan step of "/rebase/run",
// and the directory listing value of "/browse_dir" with its keys sorted.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/bridge/query_records.hpp"
#include "features/repo/batch/batch_records.hpp"
#include "features/repo/files/repo_files.hpp"
#include "git/model/merge.hpp"

namespace qm {
namespace {

// Gives the reader's message when the text is refused and an empty string when it is accepted, so
// an expected "" in the tables below means that the text parses. Only ReadError is caught; another
// exception would fail the test.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

TEST(BridgeRequestRecords, ExpiringAccountsQuery) {
    using bridge::ExpiringQuery;
    using bridge::read_expiring_query;
    // A null error marks a query that must be accepted, and only then is days compared. Unknown
    // names, an empty part between two "&" and a name without "=" are passed over, and
    // "windowdays" counts as unknown because case matters. "%2B7" decodes to "+7", so a leading
    // plus is accepted. A repeated windowDays is refused even when both values agree.
    struct Case {
        const char* query;
        std::optional<std::int64_t> days;
        const char* error;
    } cases[] = {
        {"", std::nullopt, nullptr},
        {"windowDays=30", 30, nullptr},
        {"other=1&windowDays=-3&&x", -3, nullptr},
        {"window%44ays=%2B7", 7, nullptr},  // names and values are percent-decoded
        {"windowdays=5", std::nullopt, nullptr},
        {"windowDays=1&windowDays=1", std::nullopt, "duplicate field `windowDays`"},
        {"windowDays=", std::nullopt, "cannot parse integer from empty string"},
        {"windowDays=7d", std::nullopt, "invalid digit found in string"},
        {"windowDays=99999999999999999999", std::nullopt, "number too large to fit in target type"},
    };
    for (const auto& c : cases) {
        const auto got = read_expiring_query(c.query);
        if (c.error) {
            ASSERT_FALSE(got.has_value()) << c.query;
            EXPECT_EQ(got.error(), c.error) << c.query;
        } else {
            // The streamed got.error() is evaluated only when the assertion fails, that is, when
            // there is an error to read.
            ASSERT_TRUE(got.has_value()) << c.query << ": " << got.error();
            EXPECT_EQ(got->windowDays, c.days) << c.query;
        }
    }
}

TEST(BridgeRequestRecords, RunBatchBody) {
    using repo_batch::RunBatchBody;
    const auto fetch = records::from_json<RunBatchBody>(R"({"op":{"kind":"fetch"}})");
    // Paths left out stay distinct from an empty list.
    EXPECT_EQ(fetch.paths, std::nullopt);
    // A record may also come as an array with its fields in order, here op and then paths. The
    // unknown "extra" key inside op is ignored.
    EXPECT_EQ(records::from_json<RunBatchBody>(R"([{"kind":"stash_pop","extra":1},["/a"]])").paths,
              std::vector<std::string>{"/a"});
    // Kind names match by exact case, so "Pull" is unknown. A pull needs both of its flags: with
    // rebase alone, ff_only is reported missing. The empty array is refused for its length and not
    // for a missing op.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<RunBatchBody>(R"({"paths":["/a"]})"), "missing field `op`"},
        {failure<RunBatchBody>(R"({"op":{"rebase":true}})"), "missing field `kind`"},
        {failure<RunBatchBody>(R"({"op":{"kind":"Pull"}})"),
         "unknown variant `Pull`, expected one of `fetch`, `pull`, `push`, `commit_push`, `stash_push`, `stash_pop`, "
         "`switch_branch`, `custom`"},
        {failure<RunBatchBody>(R"({"op":{"kind":"pull","rebase":true}})"), "missing field `ff_only`"},
        {failure<RunBatchBody>(R"({"op":{"kind":"fetch"},"op":{"kind":"fetch"}})"), "duplicate field `op`"},
        {failure<RunBatchBody>("[]"), "invalid length 0, expected struct RunBatchBody with 2 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(BridgeRequestRecords, RebaseStepAndDirectoryListing) {
    // The unknown key "x" is ignored, so that text parses. The object with two oids also lacks
    // other fields, yet the duplicate is what gets reported, as it is met while the keys are still
    // being read. In array form all five values must be there.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<git::RebaseStep>(R"({"oid":"a","action":"pick","summary":"s","body":"b"})"),
         "missing field `short_oid`"},
        {failure<git::RebaseStep>(R"({"oid":"a","short_oid":"a","action":"pick","summary":"s","body":"b","x":1})"), ""},
        {failure<git::RebaseStep>(R"({"oid":"a","oid":"a"})"), "duplicate field `oid`"},
        {failure<git::RebaseStep>(R"(["a","a","pick","s","b"])"), ""},
        {failure<git::RebaseStep>(R"(["a","a","pick","s"])"), "invalid length 4, expected struct RebaseStep with 5 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    const repo_files::DirListing listing{"src", {{"a.c", "src/a.c", false, 12, 1700000000}}};
    // Sorting applies at both levels: "entries" comes before "rel_path", and each entry's keys are
    // in alphabetical order as well, whatever order the records declare them in.
    EXPECT_EQ(records::to_json(listing, {.sorted_keys = true}),
              R"({"entries":[{"is_dir":false,"modified":1700000000,"name":"a.c","rel_path":"src/a.c","size":12}],)"
              R"("rel_path":"src"})");
}

}  // namespace
}  // namespace qm
