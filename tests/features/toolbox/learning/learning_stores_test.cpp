// The learner's stores as files: what each reads when it is missing, damaged or holds more than
// its record, what a change writes back (key order, null members), the changes that count
// experience points and progress, and two processes changing one store at once.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_processes.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/toolbox/learning/bug_bash.hpp"
#include "features/toolbox/learning/education_store.hpp"
#include "features/toolbox/learning/mentor.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

class LearningStores : public ::testing::Test {
protected:
    fs::path file(const std::string& logical) const { return env_.program_config_dir() / ("toolbox-" + logical); }
    bool set_aside(const std::string& logical) const { return fs::exists(file(logical).string() + ".invalid"); }
    test::TempEnv env_;
};

const std::string kEducation =
    R"({"xp":7,"daily_cursor":3,"daily_last_ts":-5,"assessments_taken":{"as-rebase":2},)"
    R"("paths_progress":{"lp-beginner":["s2"]},"puzzles_done":["puz-squash-three"],"bugbash_repo":"/r")";

// Each store: its file, what it reads as when empty, a text that holds one more member than the
// record (read as `full`), a text that gives one member twice, a read and a change.
struct StoreCase {
    const char* logical;
    std::string empty;
    std::string with_unknown;
    std::string full;
    std::string twice;
    std::function<std::string()> read;
    std::function<void()> change;
    std::string unknown_key;
};

std::vector<StoreCase> store_cases() {
    return {
        {"education.json",
         R"({"xp":0,"daily_cursor":0,"daily_last_ts":0,"assessments_taken":{},"paths_progress":{},"puzzles_done":[],"bugbash_repo":null})",
         kEducation + R"(,"streak":9})",
         R"({"xp":7,"daily_cursor":3,"daily_last_ts":-5,"assessments_taken":{"as-rebase":2},"paths_progress":{"lp-beginner":["s2"]},"puzzles_done":["puz-squash-three"],"bugbash_repo":"/r"})",
         kEducation + R"(,"xp":8})",
         [] { return records::to_json(education_store_load()); }, [] { xp_grant(1); }, "streak"},
        {"mentor.json", R"({"enabled":false,"hints":[]})",
         R"({"enabled":true,"hints":[{"id":"hint_1","sender_handle":"ann","message":"m","created_ts":5,"acknowledged":false,"read":1}],"theme":"x"})",
         R"({"enabled":true,"hints":[{"id":"hint_1","sender_handle":"ann","message":"m","created_ts":5,"acknowledged":false}]})",
         R"({"enabled":true,"hints":[],"enabled":false})", [] { return records::to_json(mentor_status()); },
         [] { mentor_ack("hint_1"); }, "theme"},
        {"tutorial_progress.json", "[]", "", "", "", [] { return records::to_json(education_tutorial_progress()); },
         [] { education_tutorial_mark_done("t1"); }, ""},
    };
}

TEST_F(LearningStores, EachStoreReadsMissingDamagedAndExtraMembersAsItShould) {
    for (const StoreCase& c : store_cases()) {
        SCOPED_TRACE(c.logical);
        test::TempEnv env;
        const fs::path path = env.program_config_dir() / ("toolbox-" + std::string(c.logical));

        EXPECT_EQ(c.read(), c.empty) << "missing";
        EXPECT_FALSE(fs::exists(path)) << "a read writes nothing";

        for (const char* damaged : {"{\"xp\":", "[1,2]", "{}", "null"}) {
            SCOPED_TRACE(damaged);
            test::write_file(path, damaged);
            EXPECT_EQ(c.read(), c.empty);
            EXPECT_EQ(test::read_file(path.string() + ".invalid"), damaged) << "set aside, kept";
            fs::remove(path.string() + ".invalid");
        }
        if (!c.twice.empty()) {
            test::write_file(path, c.twice);
            EXPECT_EQ(c.read(), c.empty) << "a member given twice";
            fs::remove(path.string() + ".invalid");
        }
        if (!c.with_unknown.empty()) {
            test::write_file(path, c.with_unknown);
            EXPECT_EQ(c.read(), c.full);
            c.change();
            EXPECT_EQ(test::read_file(path).find("\"" + c.unknown_key + "\""), std::string::npos)
                << "an unknown member is dropped at the next save";
            EXPECT_EQ(test::read_file(path).find("\"read\""), std::string::npos);
        }
    }
}

TEST_F(LearningStores, TheEducationStoreIsWrittenInItsOrderWithMapsSortedByBytes) {
    assessment_submit("a", 1);
    assessment_submit("B", 2);
    learning_path_mark("lp-b", "s1");
    learning_path_mark("Lp-A", "s9");
    EXPECT_EQ(test::read_file(file("education.json")), R"({
  "xp": 0,
  "daily_cursor": 0,
  "daily_last_ts": 0,
  "assessments_taken": {
    "B": 2,
    "a": 1
  },
  "paths_progress": {
    "Lp-A": [
      "s9"
    ],
    "lp-b": [
      "s1"
    ]
  },
  "puzzles_done": [],
  "bugbash_repo": null
})");
    // The two daily values no command uses are written back as read.
    std::string text = test::read_file(file("education.json"));
    text.replace(text.find("\"daily_cursor\": 0"), 17, "\"daily_cursor\": 4294967295");
    test::write_file(file("education.json"), text);
    xp_grant(5);
    const EducationStore read = education_store_load();
    EXPECT_EQ(read.daily_cursor, 4294967295u);
    EXPECT_EQ(read.xp, 5u);
}

TEST_F(LearningStores, TheBugBashRepositoryReadsNullWhenAbsentAndKeepsAnEmptyText) {
    std::string without = kEducation + "}";
    without.replace(without.find(R"(,"bugbash_repo":"/r")"), 20, "");
    test::write_file(file("education.json"), without);
    EXPECT_EQ(education_store_load().xp, 7u) << "the file reads without the member";
    EXPECT_EQ(bug_bash_current_state().configured_repo, std::nullopt);
    bug_bash_set_repo("");
    EXPECT_EQ(bug_bash_current_state().configured_repo, std::optional<std::string>(""));
    EXPECT_NE(test::read_file(file("education.json")).find(R"("bugbash_repo": "")"), std::string::npos);
    EXPECT_EQ(education_store_load().xp, 7u) << "the repository is set, nothing else";
}

TEST_F(LearningStores, ExperiencePointsAndProgressCountAsTheCourseSays) {
    EXPECT_EQ(xp_grant(0), 0u);
    EXPECT_TRUE(fs::exists(file("education.json"))) << "a grant of 0 still writes";
    EXPECT_EQ(xp_grant(150), 150u);
    EXPECT_EQ(xp_level_of(150), 2u);

    puzzle_mark_done("puz-squash-three");
    puzzle_mark_done("puz-squash-three");
    puzzle_mark_done("");
    EducationStore s = education_store_load();
    EXPECT_EQ(s.xp, 300u) << "75 once per puzzle";
    EXPECT_EQ(s.puzzles_done, (std::vector<std::string>{"puz-squash-three", ""}));

    EXPECT_EQ(learning_path_mark("lp-beginner", "s2"), (std::vector<std::string>{"s2"}));
    EXPECT_EQ(learning_path_mark("lp-beginner", "s1"), (std::vector<std::string>{"s2", "s1"}));
    EXPECT_EQ(learning_path_mark("lp-beginner", "s1"), (std::vector<std::string>{"s2", "s1"}));

    assessment_submit("as-rebase", 2);
    assessment_submit("as-rebase", 1);
    assessment_submit("as-none", 0);
    s = education_store_load();
    EXPECT_EQ(s.assessments_taken, (std::map<std::string, std::uint32_t>{{"as-none", 0}, {"as-rebase", 1}}))
        << "a lower score replaces a higher one; 0 is kept";
    EXPECT_EQ(s.xp, 300u) << "assessments and path steps grant nothing";

    EXPECT_EQ(education_tutorial_mark_done("t1"), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(education_tutorial_mark_done("t3"), (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(education_tutorial_mark_done("t1"), (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(test::read_file(file("tutorial_progress.json")), "[\n  \"t1\",\n  \"t3\"\n]");
}

TEST_F(LearningStores, CountersStopAtTheLargestValueInsteadOfWrapping) {
    struct Case {
        std::uint32_t start, add, want;
    } cases[] = {{10, 4294967295u, 4294967295u}, {4294967290u, 10, 4294967295u}, {4294967221u, 75, 4294967295u},
                 {4294967220u, 75, 4294967295u}, {1, 2, 3}};
    for (const Case& c : cases) EXPECT_EQ(saturating_add(c.start, c.add), c.want) << c.start << " + " << c.add;

    xp_grant(4294967221u);
    puzzle_mark_done("p");
    EXPECT_EQ(education_store_load().xp, 4294967295u);
    EXPECT_EQ(xp_level_of(4294967295u), 42949673u);

    EXPECT_EQ(bug_bash_record(0, 0).bugs_found, 0u);
    EXPECT_EQ(test::read_file(file("bugbash.json")), "{\n  \"fixed\": 0,\n  \"found\": 0\n}");
    bug_bash_record(3, 1);
    const BugBashState s = bug_bash_record(2, 2);
    EXPECT_EQ(s.bugs_found, 5u);
    EXPECT_EQ(s.bugs_fixed, 3u);
    test::write_file(file("bugbash.json"), R"({"found":4294967290,"fixed":1,"streak":2,"fixed":7})");
    const BugBashState full = bug_bash_record(100, 4294967295u);
    EXPECT_EQ(full.bugs_found, 4294967295u) << "a full count stays full";
    EXPECT_EQ(full.bugs_fixed, 4294967295u);
    EXPECT_NE(test::read_file(file("bugbash.json")).find("\"streak\": 2"), std::string::npos)
        << "other counters are kept";
    for (const char* bad : {R"({"found":-1})", R"({"found":"3"})", R"({"found":4294967296})"}) {
        test::write_file(file("bugbash.json"), bad);
        EXPECT_EQ(bug_bash_current_state().bugs_found, 0u) << bad;
        fs::remove(file("bugbash.json").string() + ".invalid");
    }
}

TEST_F(LearningStores, MentorHintsAreKeptAndAcknowledgedOnce) {
    mentor_set_enabled(false);
    const MentorHint a = mentor_send_hint("ann", "Try git switch");
    const MentorHint b = mentor_send_hint("", "");
    EXPECT_NE(a.id, b.id);
    for (const auto& id : {a.id, b.id}) {
        ASSERT_EQ(id.size(), 37u);
        EXPECT_EQ(id.substr(0, 5), "hint_");
        EXPECT_EQ(id[5 + 12], '4');
        EXPECT_NE(std::string("89ab").find(id[5 + 16]), std::string::npos) << id;
    }
    EXPECT_EQ(std::to_string(a.created_ts).size(), 13u);
    mentor_ack(a.id);
    mentor_ack(a.id);
    mentor_ack("hint_none");
    const MentorStore s = mentor_status();
    EXPECT_FALSE(s.enabled);
    ASSERT_EQ(s.hints.size(), 2u);
    EXPECT_TRUE(s.hints[0].acknowledged);
    EXPECT_FALSE(s.hints[1].acknowledged);
    EXPECT_EQ(s.hints[1].sender_handle, "");
    // One hint without a member makes the whole file unreadable.
    std::string text = test::read_file(file("mentor.json"));
    const std::string member = ",\n      \"acknowledged\": true";
    ASSERT_NE(text.find(member), std::string::npos) << text;
    text.replace(text.find(member), member.size(), "");
    test::write_file(file("mentor.json"), text);
    EXPECT_EQ(mentor_status(), MentorStore{});
}

TEST_F(LearningStores, TwoProcessesChangingOneStoreAtOnceLoseNothing) {
    constexpr int kGrants = 100;
    EXPECT_EQ(test::run_in_children(2,
                                    [](int) {
                                        for (int i = 0; i < kGrants; ++i) xp_grant(1);
                                    }),
              2);
    EXPECT_EQ(education_store_load().xp, 200u);

    EXPECT_EQ(test::run_in_children(2,
                                    [](int i) {
                                        for (int n = 0; n < 10; ++n)
                                            mentor_send_hint("mentor-" + std::to_string(i), std::to_string(n));
                                    }),
              2);
    const auto hints = mentor_status().hints;
    EXPECT_EQ(hints.size(), 20u);
    EXPECT_EQ(std::count_if(hints.begin(), hints.end(), [](const MentorHint& h) { return h.sender_handle == "mentor-1"; }),
              10);

    EXPECT_EQ(test::run_in_children(2,
                                    [](int i) {
                                        for (int n = 0; n < 10; ++n) {
                                            education_tutorial_mark_done("p" + std::to_string(i) + "-" + std::to_string(n));
                                            bug_bash_record(1, 0);
                                        }
                                    }),
              2);
    EXPECT_EQ(education_tutorial_progress().size(), 20u);
    EXPECT_EQ(bug_bash_current_state().bugs_found, 20u);
}

}  // namespace
}  // namespace qm::toolbox
