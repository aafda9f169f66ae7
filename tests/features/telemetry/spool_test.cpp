// The security-event spool's generations on disk: which one is read, what a write leaves, and the
// start-up recovery.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/telemetry/spool.hpp"
#include "temp_env.hpp"
#include "files.hpp"

namespace qm::telemetry {
namespace {
namespace fs = std::filesystem;
using test::names_in;
using test::read_file;
using test::TempEnv;
using test::write_file;

SecurityEventPayload payload(const std::string& id) {
    return {1, id, "vault_locked", "info", "3.0.3", "direct", "linux", "idle", "vault", "2024-05-01T10:00:00Z"};
}

// A valid state file of a generation holding one event named after it.
std::string state_text(std::uint64_t generation, std::uint8_t contract = 1, std::optional<std::uint64_t> inner = {}) {
    SpoolState s;
    s.contract_version = contract;
    s.generation = inner.value_or(generation);
    s.events = {SpoolEntry{payload("ev-" + std::to_string(generation)), 0, 0}};
    return records::to_json(s);
}

class Spool : public ::testing::Test {
protected:
    SpoolPaths paths() { return security_event_spool_paths(); }
    fs::path dir() { return env_.data_home() / "quillmoor" / "security" / "event-spool"; }
    TempEnv env_;
};

TEST_F(Spool, LivesUnderTheDataFolderAndStartsEmpty) {
    EXPECT_EQ(paths().dir, dir());
    EXPECT_EQ(paths().legacy, dir() / "pending-events.json");
    EXPECT_EQ(paths().capacity, 256u);
    recover_security_event_spool();
    EXPECT_TRUE(fs::is_directory(dir()));
    EXPECT_TRUE(names_in(dir()).empty());  // nothing is written until something changes

    SpoolState s = read_security_event_spool(paths());
    EXPECT_EQ(s.generation, 0u);
    EXPECT_TRUE(s.events.empty());
    EXPECT_FALSE(s.read_generation);
}

TEST_F(Spool, ItsFoldersArePrivate) {
    ::mode_t old_mask = ::umask(022);
    recover_security_event_spool();
    ::umask(old_mask);
    for (const fs::path& made : {dir(), dir().parent_path(), dir().parent_path().parent_path()})
        EXPECT_EQ(test::expect_mode_of(made), 0700u) << made;
}

// A write the process did not live to finish leaves its temporary file under the name every
// store's save gives it; the start-up recovery removes those of processes that are gone, as the
// start-up does in the program's other folders.
TEST_F(Spool, RecoveryRemovesTheTemporaryFilesOfInterruptedWrites) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    fs::create_directories(dir());
    const std::string left = ".state-3.json.tmp-" + std::to_string(gone) + "-0-1f";
    const std::string running = ".state-4.json.tmp-" + std::to_string(::getpid()) + "-0-2e";
    write_file(dir() / left, "partial");
    write_file(dir() / running, "partial");
    write_file(dir() / "state-2.json", state_text(2));

    recover_security_event_spool();
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{running, "state-2.json"}));
    EXPECT_EQ(read_security_event_spool(paths()).read_generation, 2u);
}

TEST_F(Spool, OnlyStateFileNamesWithAGenerationCount) {
    fs::create_directories(dir());
    for (const char* name : {"state-.json", "state--1.json", "state-a.json", "state-1x.json", "state-+.json",
                             "state-99999999999999999999.json", "state-2.json.tmp", ".state-4-abc.tmp", "other.json"})
        write_file(dir() / name, "{}");
    write_file(dir() / "state-+3.json", "{}");
    write_file(dir() / "state-18446744073709551615.json", "{}");
    auto files = list_spool_state_files(dir());
    std::vector<std::uint64_t> generations;
    for (const auto& [gen, path] : files) generations.push_back(gen);
    std::sort(generations.begin(), generations.end());
    EXPECT_EQ(generations, (std::vector<std::uint64_t>{3, 18446744073709551615u}));
}

TEST_F(Spool, AHalfWrittenNewestGenerationIsPassedOverAndReplaced) {
    fs::create_directories(dir());
    write_file(dir() / "state-6.json", state_text(6));
    std::string full = state_text(7);
    write_file(dir() / "state-7.json", full.substr(0, full.size() / 2));  // the crash came mid-write
    write_file(dir() / ".state-9-0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e.tmp", "partial");

    SpoolState s = read_security_event_spool(paths());
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].payload.event_id, "ev-6");
    EXPECT_EQ(s.read_generation, 6u);
    EXPECT_EQ(s.highest_generation, 7u);

    // The next write goes above the damaged number, removes it, and keeps its predecessor.
    s.events.push_back(SpoolEntry{payload("ev-new"), 0, 0});
    write_security_event_spool_state(dir(), s);
    EXPECT_EQ(s.generation, 8u);
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{".state-9-0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e.tmp",
                                                          "state-6.json", "state-8.json"}));
    SpoolState again = read_security_event_spool(paths());
    EXPECT_EQ(again.read_generation, 8u);
    ASSERT_EQ(again.events.size(), 2u);
    EXPECT_EQ(again.events[1].payload.event_id, "ev-new");
    EXPECT_EQ(read_file(dir() / "state-8.json").find('\n'), std::string::npos);  // compact

    // One more write leaves the newest and its predecessor only.
    write_security_event_spool_state(dir(), again);
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{".state-9-0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e.tmp",
                                                          "state-8.json", "state-9.json"}));
}

TEST_F(Spool, StatesOfAnotherContractOrGenerationAreSkipped) {
    fs::create_directories(dir());
    write_file(dir() / "state-3.json", state_text(3));
    write_file(dir() / "state-4.json", state_text(4, 1, 3));  // says it is generation 3
    write_file(dir() / "state-5.json", state_text(5, 2));     // a contract this build does not know
    EXPECT_EQ(read_security_event_spool(paths()).read_generation, 3u);

    // None valid: an error, and nothing is repaired or removed.
    fs::remove(dir() / "state-3.json");
    try {
        (void)read_security_event_spool(paths());
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "The local security event spool could not be read safely.");
    }
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"state-4.json", "state-5.json"}));

    // The spool's own operations do not stay stuck on them: the damaged files are moved aside,
    // kept for inspection, and the spool goes on empty.
    recover_security_event_spool();
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"state-4.json.damaged", "state-5.json.damaged"}));
    EXPECT_EQ(read_security_event_spool(paths()).generation, 0u);
}

TEST_F(Spool, TheLegacyOutboxIsMigratedOnce) {
    fs::create_directories(dir());
    std::vector<SecurityEventPayload> legacy;
    for (int i = 0; i < 300; ++i) legacy.push_back(payload("legacy-" + std::to_string(i)));
    write_file(paths().legacy, records::to_json(legacy));

    recover_security_event_spool();
    EXPECT_EQ(names_in(dir()), std::vector<std::string>{"state-1.json"});
    SpoolState s = read_security_event_spool(paths());
    ASSERT_EQ(s.events.size(), 256u);
    EXPECT_EQ(s.events.front().payload.event_id, "legacy-44");
    EXPECT_EQ(s.events.back().payload.event_id, "legacy-299");
    EXPECT_EQ(s.overflow_dropped_total, 44u);
    EXPECT_EQ(s.events.front().attempts, 0u);
    EXPECT_EQ(s.events.front().next_attempt_at, 0);

    // A legacy file that is not a list of events stays, and the error says why.
    TempEnv other;
    fs::create_directories(paths().dir);
    write_file(paths().legacy, R"([{"event_id":"x"}])");
    try {
        recover_security_event_spool();
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Json);
        EXPECT_NE(e.text().find("missing field `contract_version`"), std::string::npos) << e.text();
    }
    EXPECT_TRUE(fs::exists(paths().legacy));
    EXPECT_EQ(names_in(paths().dir), std::vector<std::string>{"pending-events.json"});
}

}  // namespace
}  // namespace qm::telemetry
