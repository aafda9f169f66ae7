// The smart-rules records and their files: the defaults a missing, blank or empty file stands
// for, the reading rules (required keys, widths, positional form), the exact stored text, where
// the files live, and changes from many threads at once that lose nothing.
#include "features/automation/smart/rules_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/hashing.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;

class RulesStore : public ::testing::Test {
protected:
    fs::path dir() const { return env_.program_config_dir() / "smart-rules"; }
    // The raw text is written past the store, possibly before the store has made its folder, so
    // the parents are created first.
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        test::write_file(path, text);
    }
    test::TempEnv env_;
};

TEST_F(RulesStore, BlankAndEmptyFilesReadAsDifferentDefaults) {
    const fs::path file = repo_smart_rules_path("/r");
    // A missing file stands for the record as C++ constructs it, which is not the same as the
    // values used for keys missing from a file.
    EXPECT_EQ(load_repo_smart_rules(file), RepoPolicyStore{});  // no file at all
    // Text of only white space counts like no file, so the threshold is the constructed 0.
    write(file, " \n\t\n");
    EXPECT_EQ(load_repo_smart_rules(file).count_push_threshold, 0u);
    // An empty object is really read, and each missing key takes its reading default, here 5 and
    // 60. The two sets of defaults are separate, so changing one leaves the other as it was.
    write(file, "{}");
    const RepoPolicyStore read = load_repo_smart_rules(file);
    EXPECT_EQ(read.count_push_threshold, 5u);
    EXPECT_EQ(read.archive_stale_days, 60u);
    // Loading by file does not fill in the repository path; saving does.
    EXPECT_EQ(read.repo, "");
    EXPECT_FALSE(read.flow_doc);
    EXPECT_FALSE(read.count_push_anchor_commit);
}

TEST_F(RulesStore, ReadingRulesOfTheRecords) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    } cases[] = {
        {R"({"triggers":[{"id":"t","kind":"post_ci","workflow_id":"w"}]})", nullptr},
        {R"({"triggers":[{"id":"t","kind":"post_ci"}]})", "missing field `workflow_id`"},
        {R"({"count_push_threshold":-1})", "expected u32"},
        {R"({"count_push_threshold":4294967296})", nullptr},  // checked below: fails
        {R"({"milestone_last_tag_epoch":-5})", nullptr},
        {R"({"repo":"a","repo":"b"})", "duplicate field `repo`"},
        {R"(null)", "struct RepoPolicyStore"},
        {R"({"flow_doc":null,"newer_field":[1,2]})", nullptr},
        {R"({"lint_enabled":true} x)", "trailing"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        // 4294967296 is 2 to the power of 32, one more than a u32 can hold. This case must fail,
        // but its wording is not checked, so it is picked out before the null error would send it
        // to the branch for texts that read.
        if (text.find("4294967296") != std::string::npos) {
            EXPECT_THROW((void)records::from_json<RepoPolicyStore>(text), records::ReadError);
            continue;
        }
        if (!c.error) {
            // These texts read because the epoch is signed, null stands for an absent flow_doc and
            // unknown keys are skipped.
            EXPECT_NO_THROW((void)records::from_json<RepoPolicyStore>(text)) << text;
            continue;
        }
        try {
            (void)records::from_json<RepoPolicyStore>(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const records::ReadError& e) {
            // Only a part of the message is compared, so the text around it may change.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // A trigger without `enabled` is on; a scheduled push without it does not read, nor does the
    // global record that holds it.
    EXPECT_TRUE(records::from_json<TriggerRule>(R"({"id":"t","kind":"k","workflow_id":"w"})").enabled);
    EXPECT_THROW((void)records::from_json<GlobalPolicyStore>(R"({"cron_jobs":[{"id":"c","repo":"r","cron":"* * * * *"}]})"),
                 records::ReadError);
    // The positional form: four values of a job read with the defaults, three do not.
    const auto job = records::from_json<CronPushJob>(R"(["c","/r","* * * * *",true])");
    // The two values left out at the end are the last fire time and the outcome, and these have
    // defaults. The enabled flag has none, which is why three values fail.
    EXPECT_EQ(job.last_fire_epoch, 0);
    EXPECT_FALSE(job.last_outcome);
    try {
        (void)records::from_json<CronPushJob>(R"(["c","/r","* * * * *"])");
        ADD_FAILURE();
    } catch (const records::ReadError& e) {
        // The message names the full count of 6, although 4 values are enough to read.
        EXPECT_NE(std::string(e.what()).find("struct CronPushJob with 6 elements"), std::string::npos) << e.what();
    }
}

TEST_F(RulesStore, TheStoredTextIsIndentedInFieldOrderAndDropsUnknownKeys) {
    RepoPolicyStore rules;
    // The key "a" comes twice inside params. A map keeps the last value, "3", whereas a record
    // field given twice is an error. The trigger has no field "x", so that key is dropped.
    rules.triggers.push_back(records::from_json<TriggerRule>(R"({"id":"t","kind":"file_change","params":{"b":"2","a":"1","a":"3"},"workflow_id":"w","x":1})"));
    // For a node, "x" is a known field holding a floating-point number, so the 3 is stored as 3.0.
    FlowDoc doc{"n", {records::from_json<FlowNode>(R"({"id":"1","kind":"trigger","label":"é","x":3})")}, {}};
    rules.flow_doc = doc;
    // The record's own repo is still empty here; the path passed to the save is what ends up in
    // the file.
    save_repo_smart_rules("/repo", rules);
    const std::string text = test::read_file(repo_smart_rules_path("/repo"));
    EXPECT_TRUE(text.starts_with("{\n  \"repo\": \"/repo\",\n  \"focus_pull_enabled\": false,\n")) << text;
    // The map's keys are written in sorted order, not in the order they were read, so the same
    // rules give the same text.
    EXPECT_NE(text.find("\"params\": {\n        \"a\": \"3\",\n        \"b\": \"2\"\n      },"), std::string::npos) << text;
    EXPECT_NE(text.find("\"label\": \"é\""), std::string::npos);
    EXPECT_NE(text.find("\"x\": 3.0,"), std::string::npos);
    EXPECT_NE(text.find("\"edges\": []"), std::string::npos);
    // This looks for the trigger's dropped key. The node's 3.0 cannot match it by accident.
    EXPECT_EQ(text.find("\"x\": 1"), std::string::npos);
    // The text ends at the brace, without a final line break.
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(load_repo_smart_rules(repo_smart_rules_path("/repo")).triggers.at(0).params.at("a"), "3");
}

TEST_F(RulesStore, FilesAreNamedByTheExactPathBytes) {
    // The name is computed from the path alone. If the computation changed, rules already on disk
    // would no longer be found.
    EXPECT_EQ(repo_smart_rules_path("").filename(), "repo-cbf29ce484222325.json");
    EXPECT_EQ(hashing::fnv1a64("foobar"), 0x85944171f73967e8ULL);
    const fs::path repo = env_.root() / "work";
    fs::create_directories(repo);
    RepoPolicyStore on;
    on.focus_pull_enabled = true;
    save_repo_smart_rules(repo.string(), on);
    // The trailing slash names the same folder but has different bytes, so it gets a file of its
    // own. Callers must spell a path the same way each time to reach the same rules.
    save_repo_smart_rules(repo.string() + "/", on);
    EXPECT_NE(repo_smart_rules_path(repo.string()), repo_smart_rules_path(repo.string() + "/"));
    // Both files are listed although they mean one folder, as the spellings are not merged.
    EXPECT_EQ(load_all_smart_rules().size(), 2u);
    // Files of another name, or of a folder that is gone, are not listed.
    save_global_policy_store({});
    save_repo_smart_rules((env_.root() / "gone").string(), on);
    // This name fits the pattern, but the content does not parse. The listing passes over it,
    // while loading such a file directly throws.
    write(dir() / "repo-broken.json", "{");
    EXPECT_EQ(load_all_smart_rules().size(), 2u);
}

TEST_F(RulesStore, TheOldFolderIsMovedOnceAndAFileInTheWayIsReported) {
    const fs::path product = env_.program_config_dir();
    write(product / "r9u" / "global.json", R"({"stale_pr_days":9})");
    // Loading alone is enough to move the old folder: the value is found and the old name is gone
    // afterwards.
    EXPECT_EQ(load_global_policy_store().stale_pr_days, 9u);
    EXPECT_FALSE(fs::exists(product / "r9u"));

    fs::remove_all(dir());
    // A plain file under the old name is not a rules folder, so it must stay where it is while a
    // new folder is made.
    write(product / "r9u", "a file");
    (void)smart_rules_dir();
    EXPECT_TRUE(fs::is_directory(dir()));
    EXPECT_TRUE(fs::is_regular_file(product / "r9u"));

    fs::remove_all(dir());
    // With a file where the folder belongs, reading falls back to defaults and an empty list, but
    // saving throws, so a caller learns that its change was not kept.
    write(dir(), "not a folder");
    EXPECT_EQ(load_global_policy_store(), GlobalPolicyStore{});
    EXPECT_EQ(test::error_of([] { save_global_policy_store({}); }).rfind("io error: ", 0), 0u);
    EXPECT_TRUE(load_all_smart_rules().empty());
}

TEST_F(RulesStore, NonUtf8IsAnIoErrorAndADamagedFileIsSetAsideByAChange) {
    const fs::path file = repo_smart_rules_path("/r");
    // The byte ff never occurs in valid UTF-8. The JSON around it is well formed, and the io error
    // shows that the encoding is judged before the parsing.
    write(file, "{\"repo\":\"\xff\"}");
    EXPECT_EQ(test::error_of([&] { (void)load_repo_smart_rules(file); }), "io error: stream did not contain valid UTF-8");
    // The text is valid JSON, but the id is a number where a string is needed.
    write(file, "{\"triggers\":[{\"id\":1}]}");
    EXPECT_EQ(test::error_of([&] { (void)load_repo_smart_rules(file); }).rfind("json error: ", 0), 0u);
    // A plain load throws and leaves the file in place. A change moves it aside and still throws,
    // so this change is not applied and the caller has to try again.
    const std::string changed = test::error_of([] { change_repo_smart_rules("/r", [](RepoPolicyStore&) {}); });
    EXPECT_NE(changed.find("the damaged rules file was moved aside to"), std::string::npos) << changed;
    EXPECT_TRUE(fs::exists(file.string() + ".invalid"));
    EXPECT_FALSE(fs::exists(file));
    // The next change starts afresh and the damaged copy stays.
    change_repo_smart_rules("/r", [](RepoPolicyStore& r) { r.lint_enabled = true; });
    // Since the damaged file was moved away, this change started from the state of a missing file.
    EXPECT_TRUE(load_repo_smart_rules(file).lint_enabled);
    EXPECT_TRUE(fs::exists(file.string() + ".invalid"));
}

TEST_F(RulesStore, ChangesFromManyThreadsAtOnceLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kEach = 12;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Reading, changing and writing have to be one step under a lock. If two threads
                // read the same list, each would add its trigger and the later write would drop
                // the earlier one.
                change_repo_smart_rules("/r", [&](RepoPolicyStore& rules) {
                    rules.triggers.push_back({fmt::format("t{}-{}", t, i), "focus_loss", {}, "w", true, 0});
                });
                // Every thread and round has its own key, so a lost change shows up as a smaller
                // map and is not hidden by an overwrite.
                change_global_policy_store([&](GlobalPolicyStore& g) { g.stale_dismissed[fmt::format("{}#{}", t, i)] = 1; });
            }
        });
    }
    // All threads have to finish before the counts are read, and destroying a thread that was not
    // joined would end the program.
    for (auto& th : threads) th.join();
    // 8 threads with 12 changes each make 96 entries in each store.
    EXPECT_EQ(read_repo_smart_rules("/r").triggers.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(load_global_policy_store().stale_dismissed.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(RuleIds, IdsMadeInOneSecondNeverCoincide) {
    std::vector<std::string> taken = {"trig-7", "trig-7-2"};
    auto is_taken = [&](const std::string& id) { return std::find(taken.begin(), taken.end(), id) != taken.end(); };
    // A free number is used without a suffix.
    EXPECT_EQ(fresh_rule_id("trig", 8, is_taken), "trig-8");
    // Suffixes start at 2 and go up until one is free: trig-7 and trig-7-2 are taken, so the
    // result is trig-7-3.
    EXPECT_EQ(fresh_rule_id("trig", 7, is_taken), "trig-7-3");
}

}  // namespace
}  // namespace qm::automation::smart
