// The automation store's records and file: what the reader refuses and with which text, what it
// fills in, the written form, and how automation.json is loaded, set aside and saved.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/automation/workflow_records.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::TempEnv;
using test::write_file;

template <class T>
std::string read_error(std::string_view text) {
    try {
        (void)records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "reads";
}

TEST(AutomationRecords, TheReaderRefusesWithTheReadingRulesTexts) {
    const struct {
        const char* what;
        std::string error;
        const char* expected;
    } cases[] = {
        {"a workflow without yaml",
         read_error<AutomationStore>(R"({"workflows":[{"id":"w","name":"n","created_ts":1,"updated_ts":2}]})"),
         "missing field `yaml`"},
        {"a watcher without path", read_error<AutomationStore>(R"({"watchers":[{"id":"x","workflow_id":"w"}]})"),
         "missing field `path`"},
        {"a watcher in the developer toolbox's shape",
         read_error<AutomationStore>(
             R"({"watchers":[{"id":"x","kind":"file","target":"/t","event":"change","workflow_id":"w","enabled":true,"last_fired_ts":null}]})"),
         "missing field `path`"},
        {"enabled null", read_error<Schedule>(R"({"id":"s","workflow_id":"w","cron":"* * * * *","enabled":null})"),
         "invalid type: null, expected a boolean"},
        {"a schedule array of three texts", read_error<Schedule>(R"(["s","w","* * * * *"])"),
         "invalid length 4, expected struct Schedule with 7 elements"},
        {"a watcher array ending after path", read_error<WatcherRule>(R"(["x","w","/p"])"),
         "invalid length 4, expected struct WatcherRule with 8 elements"},
        {"a run without steps_ok",
         read_error<RunRecord>(R"({"id":"r","workflow_id":"w","workflow_name":"n","started_ts":1,"trigger":"cron",)"
                               R"("success":true,"step_count":1,"steps_failed":0})"),
         "missing field `steps_ok`"},
        {"a run without id names id first", read_error<RunRecord>(R"({"trigger":"cron"})"), "missing field `id`"},
        {"a negative step count",
         read_error<RunRecord>(R"(["r","w","n",1,null,"cron",true,-1,0,0,null])"),
         "invalid value: integer `-1`, expected u32"},
        {"run_log null", read_error<AutomationStore>(R"({"run_log":null})"), "invalid type: null, expected a sequence"},
        {"a list given an object", read_error<AutomationStore>(R"({"schedules":{}})"),
         "invalid type: map, expected a sequence"},
        {"a version beyond 32 bits", read_error<AutomationStore>(R"({"schema_version":4294967296})"),
         "invalid value: integer `4294967296`, expected u32"},
        {"a version given as text", read_error<AutomationStore>(R"({"schema_version":"1"})"),
         "invalid type: string \"1\", expected u32"},
        {"a time stamp with a fraction",
         read_error<WorkflowDef>(R"({"id":"w","name":"n","yaml":"","created_ts":1.5})"),
         "invalid type: floating point `1.5`, expected i64"},
        {"a repeated top-level key", read_error<AutomationStore>(R"({"workflows":[],"workflows":[]})"),
         "duplicate field `workflows`"},
        {"a repeated key in an element",
         read_error<AutomationStore>(R"({"schedules":[{"id":"s","workflow_id":"w","cron":"a","cron":"a"}]})"),
         "duplicate field `cron`"},
        {"an array past the last field", read_error<AutomationStore>("[1,[],[],[],[],[],[]]"), "trailing characters"},
        {"a text where the store stands", read_error<AutomationStore>(R"("x")"),
         "invalid type: string \"x\", expected struct AutomationStore"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
}

TEST(AutomationRecords, AbsentFieldsTakeTheirDefaults) {
    const AutomationStore empty{};
    for (const char* text : {"{}", "[]", R"({"scripts":[1],"macros":{},"vars":{"a":"b"},"templates":null})", "[0]"}) {
        AutomationStore s = parse_automation_store(text);
        EXPECT_EQ(records::to_json(s), records::to_json(empty)) << text;
    }

    auto store = parse_automation_store(R"({
        "workflows": [{"id":"w","name":"n","yaml":"steps: []","created_ts":1,"updated_ts":2}],
        "schedules": [{"id":"s","workflow_id":"w","cron":"0 9 * * 1"}, ["t","w","* * * * *",false,null,null,null]],
        "watchers": [{"id":"x","workflow_id":"w","path":"/p","glob":null}],
        "custom_commands": [["c","Build","make"]]
    })");
    EXPECT_EQ(store.workflows.at(0), (WorkflowDef{"w", "n", "steps: []", 1, 2, {}}));
    EXPECT_EQ(store.schedules.at(0), (Schedule{"s", "w", "0 9 * * 1", true, {}, {}, {}}));
    EXPECT_EQ(store.schedules.at(1), (Schedule{"t", "w", "* * * * *", false, {}, {}, {}}));
    EXPECT_EQ(store.watchers.at(0), (WatcherRule{"x", "w", "/p", false, {}, true, {}, {}}));
    EXPECT_EQ(store.custom_commands.at(0), (CustomCommand{"c", "Build", "make", false, {}}));
    EXPECT_EQ(records::from_json<RunRecord>(
                  R"({"id":"r","workflow_id":"w","workflow_name":"n","started_ts":-1,"trigger":"t","success":false,)"
                  R"("step_count":2,"steps_ok":1,"steps_failed":1})"),
              (RunRecord{"r", "w", "n", -1, {}, "t", false, 2, 1, 1, {}}));

    // The reader takes any number of run log entries; the cap is the writer's.
    std::string log = R"({"run_log":[)";
    for (int i = 0; i < 250; ++i)
        log += fmt::format(R"({}["r{}","w","n",{},null,"cron",true,1,1,0,null])", i ? "," : "", i, i);
    EXPECT_EQ(parse_automation_store(log + "]}").run_log.size(), 250u);
}

AutomationStore sample_store() {
    AutomationStore s;
    s.schema_version = 1;
    s.workflows = {{"wf-1", "Nightly", "steps:\n  - run: make\n", 10, 20, {"macro"}}};
    s.schedules = {{"sched-1", "wf-1", "0 3 * * *", false, 5, std::nullopt, "boom"}};
    s.watchers = {{"x", "wf-1", "/src", true, "*.rs", true, std::nullopt, std::nullopt}};
    s.custom_commands = {{"c", "Build", "make", true, "hammer"}, {"d", "Test", "make test", false, std::nullopt}};
    s.run_log = {{"run-1", "wf-1", "Nightly", 100, 200, "cron", false, 3, 2, 1, "step 3 failed"}};
    return s;
}

TEST(AutomationRecords, EveryKeyIsWrittenInDeclarationOrderAndReadsBack) {
    AutomationStore s = sample_store();
    std::string text = records::to_json(s);
    EXPECT_EQ(text,
              R"({"schema_version":1,)"
              R"("workflows":[{"id":"wf-1","name":"Nightly","yaml":"steps:\n  - run: make\n","created_ts":10,"updated_ts":20,"tags":["macro"]}],)"
              R"("schedules":[{"id":"sched-1","workflow_id":"wf-1","cron":"0 3 * * *","enabled":false,"last_fired_ts":5,"next_fire_ts":null,"last_error":"boom"}],)"
              R"("watchers":[{"id":"x","workflow_id":"wf-1","path":"/src","recursive":true,"glob":"*.rs","enabled":true,"last_fired_ts":null,"last_error":null}],)"
              R"("custom_commands":[{"id":"c","label":"Build","command":"make","require_confirm":true,"icon":"hammer"},)"
              R"({"id":"d","label":"Test","command":"make test","require_confirm":false,"icon":null}],)"
              R"("run_log":[{"id":"run-1","workflow_id":"wf-1","workflow_name":"Nightly","started_ts":100,"finished_ts":200,)"
              R"("trigger":"cron","success":false,"step_count":3,"steps_ok":2,"steps_failed":1,"error":"step 3 failed"}]})");
    EXPECT_EQ(records::to_json(parse_automation_store(text)), text);
}

fs::path store_file(const TempEnv& env) { return env.config_home() / "quillmoor" / "automation.json"; }

std::string warnings(const test::LogCapture& log) {
    std::string out;
    for (const auto& m : log.messages(spdlog::level::warn)) out += m + "\n";
    return out;
}

TEST(AutomationStoreFile, AMissingFileIsCreatedWithSchemaOneAndEmptyLists) {
    TempEnv env;
    AutomationStore s = load_automation_store();
    EXPECT_EQ(s.schema_version, 1u);
    EXPECT_EQ(read_file(store_file(env)),
              "{\n  \"schema_version\": 1,\n  \"workflows\": [],\n  \"schedules\": [],\n  \"watchers\": [],\n"
              "  \"custom_commands\": [],\n  \"run_log\": []\n}");
    EXPECT_EQ(test::mode_of(store_file(env), 0777), 0600u);
    // A file without a version keeps 0: it is carried through, never bumped.
    write_file(store_file(env), R"({"workflows":[]})");
    save_automation_store(load_automation_store());
    EXPECT_TRUE(read_file(store_file(env)).starts_with("{\n  \"schema_version\": 0,"));
}

TEST(AutomationStoreFile, ADamagedFileIsMovedAsideOnceAndReported) {
    TempEnv env;
    const std::string damaged = R"({"schedules":[{"id":"s","workflow_id":"w"}]})";
    write_file(store_file(env), damaged);
    test::LogCapture log;
    AutomationStore s = load_automation_store();
    EXPECT_EQ(s.schema_version, 0u) << "a damaged file leaves the store empty";
    EXPECT_FALSE(s.unreadable);
    EXPECT_FALSE(fs::exists(store_file(env)));
    EXPECT_EQ(read_file(store_file(env).string() + ".invalid"), damaged);
    EXPECT_TRUE(warnings(log).starts_with(
        "automation store load failed, starting empty: json error: missing field `cron` at line 1 column 42\n"))
        << warnings(log);

    // The next save writes a fresh file; a second damaged file never replaces the first copy.
    save_automation_store(s);
    write_file(store_file(env), "[");
    (void)load_automation_store();
    EXPECT_EQ(read_file(store_file(env).string() + ".invalid"), damaged);
    int copies = 0;
    for (const auto& e : fs::directory_iterator(store_file(env).parent_path()))
        copies += e.path().filename().string().starts_with("automation.json.invalid");
    EXPECT_EQ(copies, 2);
}

TEST(AutomationStoreFile, AFileThatCannotBeReadMakesSavesFail) {
    TempEnv env;
    fs::create_directories(store_file(env));  // there, but not readable as a file
    AutomationStore s = load_automation_store();
    ASSERT_TRUE(s.unreadable);
    EXPECT_TRUE(s.workflows.empty());
    EXPECT_THROW(save_automation_store(s), AppError);
    EXPECT_TRUE(fs::is_directory(store_file(env)));
}

TEST(AutomationStoreFile, SavesReplaceTheFileInOneStep) {
    TempEnv env;
    save_automation_store(sample_store());
    const std::string first = read_file(store_file(env));
    EXPECT_EQ(first, records::to_json(sample_store(), {.pretty = true}));
    // The old file is never written in place: a link to it keeps the old text whole, so a save
    // cut off between writing and renaming leaves either the old file or the new one.
    fs::path link = store_file(env).parent_path() / "old-link";
    fs::create_hard_link(store_file(env), link);
    save_automation_store(default_automation_store());
    EXPECT_EQ(read_file(link), first);
    EXPECT_EQ(load_automation_store().workflows.size(), 0u);
    EXPECT_EQ(test::names_in(store_file(env).parent_path()), (std::vector<std::string>{"automation.json", "old-link"}));
}

TEST(AutomationStoreFile, TheProcessWideStoreChangesTheNewestFile) {
    TempEnv env;
    reset_automation_workflows_for_tests();
    EXPECT_EQ(automation_store_snapshot().schema_version, 1u) << "the first use creates the file";

    // Another process adds a workflow; a change made here goes on top of it.
    AutomationStore theirs = load_automation_store();
    theirs.workflows.push_back({"wf-theirs", "Theirs", "", 0, 0, {}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    save_automation_store(theirs);
    AutomationStore saved = change_automation_workflows([](AutomationStore& s) {
        s.schedules.push_back({"sched-1", "wf-theirs", "* * * * *", true, {}, {}, {}});
        return true;
    });
    EXPECT_EQ(saved.workflows.size(), 1u);
    AutomationStore on_disk = load_automation_store();
    EXPECT_EQ(on_disk.workflows.size(), 1u);
    EXPECT_EQ(on_disk.schedules.size(), 1u);

    // A change that changes nothing writes nothing.
    fs::path link = store_file(env).parent_path() / "link";
    fs::create_hard_link(store_file(env), link);
    change_automation_workflows([](AutomationStore&) { return false; });
    EXPECT_TRUE(fs::equivalent(link, store_file(env)));
    reset_automation_workflows_for_tests();
}

}  // namespace
}  // namespace qm::automation
