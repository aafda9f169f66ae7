// The prompt audit log: an entry's life from pending to its real outcome, abandoned requests that
// never read as successes, secrets kept out of the files, pruning of old day folders, damaged
// entries skipped by the reader, the newest entries first, and private modes.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/foundation.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// 2026-03-31T12:00:00Z.
const system_clock::time_point kMarch31 = sys_days(2026y / March / 31) + hours(12);

// Secrets the redaction knows, and texts that carry them.
const std::string kOpenAiKey = "sk-proj-" + std::string(40, 'a') + "B9";
// It is 20 characters, the prefix plus 16 letters. A replacement must keep a shape the redaction
// recognises, or the tests that look for a marker in its place would fail.
const std::string kAccessKey = "AKIA" + std::string(16, 'Q');

// Apart from the prompt, each field is fixed, so two calls with the same prompt compare equal. The
// pending-entry test relies on that when it rebuilds the request instead of keeping it.
CompletionRequest request_with(std::string prompt) {
    CompletionRequest request;
    request.model = "gpt-5.6";
    request.messages = {{"system", "You write commit messages."}, {"user", std::move(prompt)}};
    request.repo = "/r/app";
    request.feature = "commit_message";
    return request;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder. The
// member order matters: root is built from dir, and log from root.
struct AuditLogTest : ::testing::Test {
    test::TempDir dir;
    system_clock::time_point now = kMarch31;  // the log's clock, moved by hand
    fs::path root = dir.path() / "ai" / "prompts";
    // The lambda captures the fixture and reads now at each call, so a change to now takes effect
    // at the log's next look at the clock.
    AuditLog log{root, [this] { return now; }};

    // The day is the UTC date on which the entry was started, not the date of its last update.
    fs::path entry_file(const std::string& day, const std::string& id) const { return root / day / (id + ".json"); }
    // Parses the file directly instead of asking the log, so a check sees what is really on disk
    // and not what the log's reader makes of it.
    AuditEntry read_entry(const std::string& day, const std::string& id) const {
        return records::from_json<AuditEntry>(test::read_file(entry_file(day, id)));
    }
};

// Two entries are open at once, one completed and one failed, which shows that each update finds
// its own file by id.
TEST_F(AuditLogTest, PendingEntryIsCompletedWithItsRealOutcome) {
    RedactionStats stats{2, {{"openai_key", 2}}};
    const std::string ok = log.start(ProviderKind::open_ai, "gpt-5.6", request_with("fix the parser"), stats, 0.0125);
    const std::string bad = log.start(ProviderKind::anthropic, "claude-sonnet-5", request_with("explain"), {}, 0.5);
    EXPECT_NE(ok, bad);
    EXPECT_EQ(ok.size(), 36u);

    AuditEntry pending = read_entry("2026-03-31", ok);
    EXPECT_EQ(pending.provider, "openai");
    EXPECT_EQ(pending.model, "gpt-5.6");
    EXPECT_EQ(pending.feature, "commit_message");
    EXPECT_EQ(pending.repo, "/r/app");
    EXPECT_EQ(pending.created_at, "2026-03-31T12:00:00+00:00");
    EXPECT_EQ(pending.redaction, stats);
    EXPECT_EQ(pending.request, request_with("fix the parser"));
    // The comparison has no tolerance, so the cost must come through writing and parsing as the
    // same double.
    EXPECT_EQ(pending.estimated_cost_usd, 0.0125);
    EXPECT_EQ(pending.outcome, AuditOutcome::error);  // until the answer comes, never a success
    EXPECT_EQ(pending.error, std::string(kUnfinishedRequest));
    EXPECT_EQ(pending.usage, std::nullopt);

    log.complete(ok, "fix(parser): handle empty input", Usage{0, 0, 0}, 812);
    log.fail(bad, "HTTP 500: upstream down");

    AuditEntry done = read_entry("2026-03-31", ok);
    // Starting from the pending entry and changing only the outcome fields makes the comparison
    // below also prove that complete() left the id, creation time, request, redaction counts and
    // estimated cost alone.
    AuditEntry expected = pending;
    expected.response_text = "fix(parser): handle empty input";
    expected.usage = Usage{0, 0, 0};  // zeros are an object, not null
    expected.latency_ms = 812;
    expected.outcome = AuditOutcome::success;
    expected.error.reset();
    EXPECT_EQ(done, expected);
    // Looks at the raw text, since the parsed entry cannot show how the object is laid out in the
    // file.
    EXPECT_NE(test::read_file(entry_file("2026-03-31", ok)).find("\"usage\": {"), std::string::npos);

    AuditEntry failed = read_entry("2026-03-31", bad);
    EXPECT_EQ(failed.outcome, AuditOutcome::error);
    EXPECT_EQ(failed.error, "HTTP 500: upstream down");
    EXPECT_EQ(failed.response_text, std::nullopt);
    // fail() takes no cost, so the estimate given to start() has to survive the rewrite.
    EXPECT_EQ(failed.estimated_cost_usd, 0.5);
}

TEST_F(AuditLogTest, FormatIsIndentedJsonWithoutTrailingNewline) {
    const std::string id = log.start(ProviderKind::open_ai, "gpt-5.6", request_with("x"), {}, 0);
    const std::string text = test::read_file(entry_file("2026-03-31", id));
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // It fixes the two-space indent and the order of the first two keys.
    EXPECT_EQ(text.rfind("{\n  \"audit_id\": \"" + id + "\",\n  \"provider\": \"openai\",", 0), 0u) << text;
    EXPECT_EQ(text.back(), '}');
}

TEST_F(AuditLogTest, AbandonedRequestNeverReadsAsSuccess) {
    // Started and never completed (the program stopped during the provider call).
    const std::string started = log.start(ProviderKind::open_ai, "gpt-5.6", request_with("a"), {}, 0.1);
    // A caller that writes its own pending entry the older way, as a success with no answer.
    AuditEntry old_style = read_entry("2026-03-31", started);
    // The id is also the file name, so a new id gives a separate file; created_at is still the
    // copied one, which keeps it in the same day folder.
    old_style.audit_id = "old-style";
    old_style.outcome = AuditOutcome::success;
    old_style.error.reset();
    // write() does not store the success as given: the loop below finds this entry on disk as an
    // error with the unfinished text.
    log.write(old_style);
    // And one such file left on disk by an earlier build.
    old_style.audit_id = "from-disk";
    // This bypasses the log, so the file really does say success without an answer, and only the
    // reader can correct it.
    test::write_file(entry_file("2026-03-31", "from-disk"), records::to_json(old_style, {.pretty = true}));

    // The entry "from-disk" is left out because its file still holds the success; it is checked
    // through recent() below.
    for (const std::string& id : {started, std::string("old-style")}) {
        AuditEntry on_disk = read_entry("2026-03-31", id);
        EXPECT_EQ(on_disk.outcome, AuditOutcome::error) << id;
        EXPECT_EQ(on_disk.error, std::string(kUnfinishedRequest)) << id;
    }
    // The clock goes to 13:00 on the same day, so all three entries are still in the current day's
    // folder.
    now += hours(1);  // a later start reads them back
    auto entries = log.recent(10);
    ASSERT_EQ(entries.size(), 3u);
    for (const AuditEntry& entry : entries) {
        EXPECT_EQ(entry.outcome, AuditOutcome::error) << entry.audit_id;
        EXPECT_EQ(entry.error, std::string(kUnfinishedRequest)) << entry.audit_id;
    }
}

TEST_F(AuditLogTest, BlockedRequestLeavesOneEntry) {
    const std::string id =
        log.blocked(ProviderKind::grok, "grok-4.5", request_with("q"), {}, "daily token limit reached");
    // Comparing the whole listing also catches a second entry or a leftover temporary file.
    EXPECT_EQ(test::names_in(root / "2026-03-31"), std::vector<std::string>{id + ".json"});
    AuditEntry entry = read_entry("2026-03-31", id);
    EXPECT_EQ(entry.provider, "grok");
    EXPECT_EQ(entry.outcome, AuditOutcome::blocked);
    EXPECT_EQ(entry.error, "daily token limit reached");
    // The cost of a blocked request is a real zero, while the values that only an answer could
    // supply stay null.
    EXPECT_EQ(entry.estimated_cost_usd, 0.0);
    EXPECT_EQ(entry.response_text, std::nullopt);
    EXPECT_EQ(entry.usage, std::nullopt);
    EXPECT_EQ(entry.latency_ms, std::nullopt);
}

TEST_F(AuditLogTest, SeededSecretsNeverReachTheFiles) {
    // The prompt, the answer and the error text each carry secrets the caller did not redact.
    const std::string ok = log.start(ProviderKind::open_ai, "gpt-5.6",
                                     request_with("deploy with OPENAI=" + kOpenAiKey + " and " + kAccessKey), {}, 0);
    log.complete(ok, "use " + kOpenAiKey + " here", Usage{1, 2, 3}, 5);
    const std::string bad = log.start(ProviderKind::open_ai, "gpt-5.6", request_with("b"), {}, 0);
    log.fail(bad, "HTTP 401: bad key " + kOpenAiKey);
    log.blocked(ProviderKind::open_ai, "gpt-5.6", request_with(kAccessKey), {}, "refused " + kAccessKey);

    // The count guards the loop: with no files to visit, its checks would all pass without testing
    // anything.
    int files = 0;
    // The walk starts at the temporary folder, above the log's root, so a file written beside the
    // log is searched too.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string text = test::read_file(entry.path());
        EXPECT_EQ(text.find(kOpenAiKey), std::string::npos) << entry.path();
        EXPECT_EQ(text.find(kAccessKey), std::string::npos) << entry.path();
        // Requiring a marker shows that the secret was replaced, not that the whole text was
        // dropped.
        EXPECT_NE(text.find("[REDACTED:"), std::string::npos) << entry.path();
    }
    // One file for each id: complete() and fail() rewrite the entry that start() made.
    EXPECT_EQ(files, 3);
    // The marker names the kind of secret, and the words around it stay as they were.
    EXPECT_EQ(read_entry("2026-03-31", ok).response_text, "use [REDACTED:OPENAI_KEY] here");
}

TEST_F(AuditLogTest, FirstWriteOfTheDayPrunesExpiredFoldersOnly) {
    // On 2026-03-31 this folder is 31 days old and goes, while 2026-03-01 is 30 days old and
    // stays, so the pair pins the limit. The subfolder shows that removal is recursive.
    fs::create_directories(root / "2026-02-28" / "old");
    // "2026-02-30" has the form of a date but is not in the calendar, so like "notes" it must be
    // left alone.
    for (const char* kept : {"2026-03-01", "notes", "2026-02-30"}) fs::create_directories(root / kept);
    // The name is an expired date, but only real folders may be pruned.
    test::write_file(root / "2020-01-01", "a plain file");
    fs::create_directories(dir.path() / "elsewhere-2020");
    // A link with an expired name must neither be removed nor followed: both it and its target are
    // checked below.
    fs::create_directory_symlink(dir.path() / "elsewhere-2020", root / "2020-01-02");

    log.start(ProviderKind::open_ai, "gpt-5.6", request_with("x"), {}, 0);
    EXPECT_EQ(test::names_in(root),
              (std::vector<std::string>{"2020-01-01", "2020-01-02", "2026-02-30", "2026-03-01", "2026-03-31", "notes"}));
    EXPECT_TRUE(fs::exists(dir.path() / "elsewhere-2020"));

    // A second write the same day removes nothing.
    fs::create_directories(root / "2026-01-01");
    // 2026-01-01 is 89 days old, so a pruning pass would take it. It survives because the pass
    // runs on the day's first write, not on each one.
    log.start(ProviderKind::open_ai, "gpt-5.6", request_with("y"), {}, 0);
    EXPECT_TRUE(fs::exists(root / "2026-01-01"));
}

TEST_F(AuditLogTest, RequestCrossingMidnightIsStillCompleted) {
    now = sys_days(2026y / March / 31) + hours(23) + minutes(59) + seconds(59);
    const std::string id = log.start(ProviderKind::open_ai, "gpt-5.6", request_with("x"), {}, 0);
    // The clock is now 00:00:01 on April 1. complete() gets only the id, so it has to find the
    // entry in the previous day's folder.
    now += seconds(2);
    log.complete(id, "done", Usage{1, 1, 2}, 2000);
    EXPECT_EQ(read_entry("2026-03-31", id).outcome, AuditOutcome::success);
    // The new day's folder appears during complete(), although the entry itself stays under March
    // 31.
    EXPECT_TRUE(fs::is_directory(root / "2026-04-01"));
}

TEST_F(AuditLogTest, UpdateErrorsLeaveFilesUnchanged) {
    try {
        log.complete("no-such-id", "x", {}, 1);
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW so
        // that the error's kind can be checked as well.
        ADD_FAILURE() << "a missing entry was completed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
    }
    const std::string id = log.start(ProviderKind::open_ai, "gpt-5.6", request_with("x"), {}, 0);
    test::write_file(entry_file("2026-03-31", id), "{ not json");
    try {
        log.fail(id, "boom");
        ADD_FAILURE() << "a damaged entry was updated";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Json);
    }
    // The entry is parsed before anything is written, so a failed parse leaves the damaged bytes
    // for inspection.
    EXPECT_EQ(test::read_file(entry_file("2026-03-31", id)), "{ not json");
    // An id is a file name, never a path.
    for (const char* id_text : {"../escape", "..", ""}) {
        // "../escape" would leave the folder, and an empty id would name a file called just
        // ".json".
        EXPECT_THROW(log.fail(id_text, "x"), AppError) << id_text;
    }
}

TEST_F(AuditLogTest, RecentReturnsTheNewestFirstAndSkipsDamagedEntries) {
    std::vector<std::string> ids;
    for (int day = 0; day < 3; ++day) {
        // Day 0 is March 29 and day 2 is March 31, so ids is filled from oldest to newest and
        // ids[5] is the latest.
        now = kMarch31 - days(2 - day);
        for (int i = 0; i < 2; ++i) {
            // The two entries of a day fall at 12:00:01.5 and 12:00:03, one with a fraction and
            // one without.
            now += milliseconds(1500);  // fractional seconds must order correctly
            ids.push_back(log.start(ProviderKind::open_ai, "gpt-5.6", request_with(std::to_string(ids.size())), {}, 0));
        }
    }
    test::write_file(root / "2026-03-30" / "damaged.json", "{\"audit_id\": 7");
    test::write_file(root / "2026-03-30" / "notes.txt", "not an entry");
    // An empty file in the newest folder is met before older days are read, so it must neither
    // stop the search nor use up the limit.
    test::write_file(root / "2026-03-31" / "empty.json", "");

    auto ids_of = [](const std::vector<AuditEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.audit_id);
        return out;
    };
    // Two entries come from March 31 and the third from March 30, so the search has to continue
    // into an older folder once the newest is used up.
    EXPECT_EQ(ids_of(log.recent(3)), (std::vector<std::string>{ids[5], ids[4], ids[3]}));
    EXPECT_EQ(ids_of(log.recent(100)), (std::vector<std::string>{ids[5], ids[4], ids[3], ids[2], ids[1], ids[0]}));
    EXPECT_TRUE(log.recent(0).empty());
    // A root that was never created reads as an empty log, not as an error.
    EXPECT_TRUE(AuditLog(dir.path() / "missing").recent(5).empty());
}

// Uses the free functions over the program's own log, not the fixture's, so TempEnv must exist
// before the first of them runs.
TEST(AuditLogFolders, PrivateModesInTheUsersDataFolder) {
    test::TempEnv env;
    const std::string id = new_ai_audit_entry(ProviderKind::open_ai, "gpt-5.6", request_with("x"), {}, "over budget");
    const fs::path ai = env.program_data_dir() / "ai";
    const fs::path day = ai_audit_day_dir();
    EXPECT_EQ(day.parent_path(), ai / "prompts");
    EXPECT_EQ(test::expect_mode_of(ai, 0777), 0700u);
    EXPECT_EQ(test::expect_mode_of(ai / "prompts", 0777), 0700u);
    EXPECT_EQ(test::expect_mode_of(day, 0777), 0700u);
    EXPECT_EQ(test::expect_mode_of(day / (id + ".json"), 0777), 0600u);

    const std::string pending = ai_audit_log().start(ProviderKind::open_ai, "gpt-5.6", request_with("y"), {}, 0);
    ai_audit_append(pending, "ok", Usage{1, 1, 2}, 3);
    // The mode is checked again after an update, because rewriting a file could give it wider
    // permissions than the first write did.
    EXPECT_EQ(test::expect_mode_of(day / (pending + ".json"), 0777), 0600u);
    ai_audit_record_failure(pending, "later failure");
    // A failure can be recorded even on an entry that already succeeded. Asking for one entry also
    // shows that the pending one is newer than the blocked one.
    EXPECT_EQ(ai_audit_log().recent(1).at(0).error, "later failure");
}

}  // namespace
}  // namespace qm::ai
