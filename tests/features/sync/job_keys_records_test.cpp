// Which field of a sync job a key of sync_jobs.toml names, and the job's state keyword.
#include <gtest/gtest.h>

#include "core/records/toml_reader.hpp"
#include "features/sync/job_keys_records.hpp"

namespace qm::sync {

struct StateHolder {
    SyncJobState state = SyncJobState::active;
};
constexpr auto record_fields(const StateHolder*) {
    return records::record<StateHolder>("StateHolder", records::req("state", &StateHolder::state));
}

namespace {

TEST(SyncJobKeys, OnlyTheFifteenKeysNameFieldsExactly) {
    const char* keys[] = {"id",        "repo_path", "destination_ids", "engine", "schedule",
                          "triggers",  "network",   "selective",       "retention", "state",
                          "resumable", "notify",    "stats",           "display_name", "template_id"};
    for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(sync_job_field_index(keys[i]), i) << keys[i];
    for (const char* other : {"ID", "Repo_path", "repo-path", "destination_id", "template", "", "display_name ",
                              "stateX"})
        EXPECT_EQ(sync_job_field_index(other), std::nullopt) << other;
}

TEST(SyncJobKeys, TheStateKeywordReadsItsThreeWords) {
    auto failure = [](const char* text) -> std::string {
        try {
            records::from_toml_text<StateHolder>(text);
        } catch (const records::ReadError& e) {
            return e.message();
        }
        return "read";
    };
    EXPECT_EQ(records::from_toml_text<StateHolder>(R"(state = "paused")").state, SyncJobState::paused);
    EXPECT_EQ(records::from_toml_text<StateHolder>("[state]\ncancelled = 0\n").state, SyncJobState::cancelled);
    EXPECT_EQ(failure(R"(state = "Paused")"), "unknown variant `Paused`, expected one of `active`, `paused`, `cancelled`");
    EXPECT_EQ(failure("state = {}"), "expected table with exactly 1 entry, found empty table");
    EXPECT_EQ(failure("state = 1"), "wanted string or table");
}

}  // namespace
}  // namespace qm::sync
