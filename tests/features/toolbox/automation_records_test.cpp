// The toolbox automation store: its records' reading rules and written form, and its file's
// legacy name, damaged-file and save behaviour.
#include <algorithm>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/toolbox/automation_records.hpp"
#include "features/toolbox/store/toolbox_store.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

// The bare reason a read fails with, or "read" when it succeeds.
template <class T>
std::string read_failure(const std::string& text) {
    // The record itself is thrown away, since callers want the outcome as text. Just ReadError is
    // caught: another exception type leaves the helper and fails the test instead of passing as a
    // reason.
    try {
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

// The smallest text that reads: every list is empty but present. The tests below remove keys from
// it or add keys to it, so a new required key in the store must be added here and in kStoreKeys.
constexpr const char* kEmptyStore =
    R"({"scripts":[],"macros":[],"hotkeys":[],"watchers":[],"workflows":[],"templates":[],"baselines":[],"vars":{}})";

const char* const kStoreKeys[] = {"scripts", "macros", "hotkeys", "watchers", "workflows", "templates", "baselines", "vars"};

TEST(ToolboxAutomationRecords, EveryStoreKeyIsRequiredAndOtherKeysArePassedOver) {
    EXPECT_EQ(records::from_json<ToolboxAutomationStore>(kEmptyStore), ToolboxAutomationStore{});
    // The document is parsed again in each round, so exactly one key is missing and the message
    // can name no other.
    for (const char* key : kStoreKeys) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(kEmptyStore);
        doc.erase(key);
        EXPECT_EQ(read_failure<ToolboxAutomationStore>(doc.dump()), fmt::format("missing field `{}`", key)) << key;
    }
    // The automation workflow store's own keys are not this store's.
    nlohmann::ordered_json extra = nlohmann::ordered_json::parse(kEmptyStore);
    // These four keys are unknown to the store and must neither fail the read nor change the
    // result, which still equals a default store.
    extra["schema_version"] = 1;
    extra["schedules"] = nlohmann::json::array();
    extra["custom_commands"] = nlohmann::json::array();
    extra["run_log"] = nlohmann::json::array();
    EXPECT_EQ(records::from_json<ToolboxAutomationStore>(extra.dump()), ToolboxAutomationStore{});
    // This text shares "workflows" and "watchers" with the store but lacks six of its keys. The
    // message names just the first one missing in declaration order, "scripts", so reading stops
    // at one reason.
    EXPECT_EQ(read_failure<ToolboxAutomationStore>(
                  R"({"schema_version":1,"workflows":[],"schedules":[],"watchers":[],"custom_commands":[],"run_log":[]})"),
              "missing field `scripts`");
}

TEST(ToolboxAutomationRecords, BadInputsFailWithTheirTexts) {
    struct Case {
        const char* what;
        // Each instance of read_failure has this same signature, which lets rows for different
        // record types stand in one table.
        std::string (*read)(const std::string&);
        const char* text;
        const char* failure;
    } cases[] = {
        {"watcher without last_fired_ts", read_failure<AutomationWatcher>,
         R"({"id":"w","kind":"k","target":"t","event":"e","workflow_id":"f","enabled":true})", "read"},
        {"watcher with null last_fired_ts", read_failure<AutomationWatcher>,
         R"({"id":"w","kind":"k","target":"t","event":"e","workflow_id":"f","enabled":true,"last_fired_ts":null})",
         "read"},
        {"watcher without enabled", read_failure<AutomationWatcher>,
         R"({"id":"w","kind":"k","target":"t","event":"e","workflow_id":"f"})", "missing field `enabled`"},
        {"baseline with both optionals null", read_failure<DriftBaseline>,
         R"({"id":"b","name":"n","path":"p","baseline_hash":"h","last_check_ts":null,"last_drift":null})", "read"},
        {"baseline without baseline_hash", read_failure<DriftBaseline>, R"({"id":"b","name":"n","path":"p"})",
         "missing field `baseline_hash`"},
        {"created_ts with a fraction", read_failure<UserScript>,
         R"({"id":"s","name":"n","language":"bash","source":"x","created_ts":1.5})",
         "invalid type: floating point `1.5`, expected i64"},
        {"created_ts as text", read_failure<UserScript>,
         R"({"id":"s","name":"n","language":"bash","source":"x","created_ts":"1"})",
         "invalid type: string \"1\", expected i64"},
        {"negative created_ts", read_failure<UserScript>,
         R"({"id":"s","name":"n","language":"bash","source":"x","created_ts":-5})", "read"},
        {"a key twice", read_failure<AutomationHotkey>, R"({"id":"h","id":"h","binding":"b","script_id":"s"})",
         "duplicate field `id`"},
        {"a variable that is not text", read_failure<ToolboxAutomationStore>,
         R"({"scripts":[],"macros":[],"hotkeys":[],"watchers":[],"workflows":[],"templates":[],"baselines":[],"vars":{"a":1}})",
         "invalid type: integer `1`, expected a string"},
        {"short store array", read_failure<ToolboxAutomationStore>, "[[],[],[],[],[],[],[]]",
         "invalid length 7, expected struct ToolboxAutomationStore with 8 elements"},
        {"short script array", read_failure<UserScript>, R"(["s","n","bash","x"])",
         "invalid length 4, expected struct UserScript with 5 elements"},
        {"short macro array", read_failure<AutomationMacro>, R"(["m","n"])",
         "invalid length 2, expected struct AutomationMacro with 3 elements"},
        {"short hotkey array", read_failure<AutomationHotkey>, R"(["h","b"])",
         "invalid length 2, expected struct AutomationHotkey with 3 elements"},
        {"watcher array without last_fired_ts", read_failure<AutomationWatcher>, R"(["w","k","t","e","f",true])",
         "invalid length 6, expected struct AutomationWatcher with 7 elements"},
        {"short workflow array", read_failure<AutomationWorkflow>, R"(["w","n","y",1])",
         "invalid length 4, expected struct AutomationWorkflow with 5 elements"},
        {"short template array", read_failure<AutomationWorkflowTemplate>, R"(["t","n","c"])",
         "invalid length 3, expected struct AutomationWorkflowTemplate with 4 elements"},
        {"baseline array without its optionals", read_failure<DriftBaseline>, R"(["b","n","p","h"])",
         "invalid length 4, expected struct DriftBaseline with 6 elements"},
    };
    // The rows together show a difference between the two forms. In an object an optional key may
    // be absent or null, but in an array each place counts: a watcher with 6 values fails although
    // the seventh is the optional last_fired_ts, and a baseline with 4 of 6 fails likewise.
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.what;
}

TEST(ToolboxAutomationRecords, MacroStepsAndVariablesAreKeptAsGiven) {
    // Steps may be of mixed JSON types and are not checked. In "vars" the key "a" comes twice and
    // the later value wins, unlike a record's own field, where a second "id" is refused as a
    // duplicate.
    auto store = records::from_json<ToolboxAutomationStore>(
        R"({"scripts":[],"hotkeys":[],"watchers":[],"workflows":[],"templates":[],"baselines":[],
            "macros":[{"id":"m","name":"n","steps":[3,"two",null,{"b":[1,{"c":true}],"a":2.5}]}],
            "vars":{"z":"1","a":"first","a":"second"}})");
    ASSERT_EQ(store.macros.size(), 1u);
    // The object is compared by value: nlohmann::json keeps its keys sorted, so {"b":..,"a":..} in
    // the input equals {"a":..,"b":..} here.
    EXPECT_EQ(store.macros[0].steps,
              (std::vector<nlohmann::json>{3, "two", nullptr, nlohmann::json::parse(R"({"a":2.5,"b":[1,{"c":true}]})")}));
    EXPECT_EQ(store.vars, (std::map<std::string, std::string>{{"a", "second"}, {"z", "1"}}));
}

TEST(ToolboxAutomationRecords, WritesEveryKeyInDeclarationOrder) {
    // One record goes into each list, so the text below covers the written form of every record
    // type the store holds.
    ToolboxAutomationStore store;
    // The time of -1 shows that a negative value is written with its sign and read back unchanged.
    store.scripts.push_back({"scr_1", "build", "bash", "make", -1});
    store.macros.push_back({"m", "n", {nlohmann::json::parse(R"({"k":"v"})"), 7}});
    store.hotkeys.push_back({"h", "Ctrl+K", "scr_1"});
    // An empty optional must appear in the text as null and not be left out, so the key is present
    // whether or not the watcher has fired.
    store.watchers.push_back({"wch_1", "file", "src", "change", "wf", true, std::nullopt});
    store.workflows.push_back({"wf", "W", "steps: []", 1, 2});
    store.templates.push_back({"t", "T", "ci", "on: push"});
    store.baselines.push_back({"b", "B", "/etc/x", "abc", 9, "changed"});
    // The variables are given as b, a but come out as a, b, because the map sorts its keys; the
    // written text therefore does not depend on the order of insertion.
    store.vars = {{"b", "2"}, {"a", "1"}};
    const std::string text = records::to_json(store);
    // The whole text is compared, so a renamed, moved or added field fails here. That matters
    // because files already saved use these names.
    EXPECT_EQ(text,
              R"({"scripts":[{"id":"scr_1","name":"build","language":"bash","source":"make","created_ts":-1}],)"
              R"("macros":[{"id":"m","name":"n","steps":[{"k":"v"},7]}],)"
              R"("hotkeys":[{"id":"h","binding":"Ctrl+K","script_id":"scr_1"}],)"
              R"("watchers":[{"id":"wch_1","kind":"file","target":"src","event":"change","workflow_id":"wf","enabled":true,"last_fired_ts":null}],)"
              R"("workflows":[{"id":"wf","name":"W","yaml":"steps: []","created_ts":1,"updated_ts":2}],)"
              R"("templates":[{"id":"t","name":"T","category":"ci","yaml":"on: push"}],)"
              R"("baselines":[{"id":"b","name":"B","path":"/etc/x","baseline_hash":"abc","last_check_ts":9,"last_drift":"changed"}],)"
              R"("vars":{"a":"1","b":"2"}})");
    // Reading the text back must give an equal store, which ties the writer to the reader: a null
    // last_fired_ts has to become an empty optional again.
    EXPECT_EQ(records::from_json<ToolboxAutomationStore>(text), store);
}

// Gives each test a config folder of its own. The env_ member is built before SetUp and destroyed
// after TearDown, so both resets run while the temporary environment is in place.
class ToolboxAutomationFile : public ::testing::Test {
protected:
    // The store's state outlives a single test, so it is reset on both sides: before, against what
    // earlier tests left, and after, so that nothing from this folder reaches the next test.
    void SetUp() override { reset_toolbox_automation_for_tests(); }
    void TearDown() override { reset_toolbox_automation_for_tests(); }
    fs::path dir() const { return env_.program_config_dir(); }
    fs::path file() const { return dir() / "toolbox-automation.json"; }

    test::TempEnv env_;
};

TEST_F(ToolboxAutomationFile, TheLegacyFileIsMovedOnceAndNeverOverAnExistingOne) {
    const std::string legacy = R"({"scripts":[{"id":"s","name":"n","language":"node","source":"x","created_ts":1}],
        "macros":[],"hotkeys":[],"watchers":[],"workflows":[],"templates":[],"baselines":[],"vars":{}})";
    // The legacy text has a line break and indentation that a save would not reproduce. Finding
    // the same bytes under the new name therefore proves that the file was moved and not read and
    // written again.
    test::write_file(dir() / "z9i_automation.json", legacy);
    // The first snapshot is what sets off the move; nothing before it has asked for the store.
    EXPECT_EQ(toolbox_automation_snapshot().scripts.size(), 1u);
    EXPECT_FALSE(fs::exists(dir() / "z9i_automation.json"));
    EXPECT_EQ(test::read_file(file()), legacy);

    // A legacy file that turns up again beside the current one is left alone.
    test::write_file(dir() / "z9i_automation.json", kEmptyStore);
    // The second legacy file holds the empty store while the current one holds a script, so a move
    // over the current file would show in the comparison below as a lost script.
    EXPECT_EQ(toolbox_store_path(kAutomationStoreFile), file());
    EXPECT_TRUE(fs::exists(dir() / "z9i_automation.json"));
    EXPECT_EQ(test::read_file(file()), legacy);
    // The automation workflow store's file is never this store's.
    EXPECT_FALSE(fs::exists(dir() / "automation.json"));
}

TEST_F(ToolboxAutomationFile, ADamagedFileIsSetAsideReportedAndNotOverwritten) {
    // This is valid JSON, yet six required keys are missing, so it counts as damaged by the record
    // rules and not by its syntax.
    const std::string damaged = R"({"scripts":[],"macros":[]})";
    test::write_file(file(), damaged);
    // The capture must exist before the snapshot, since that first read is what logs the warning.
    test::LogCapture logs;
    // The caller gets an empty store and no exception; the loss is reported through the log and
    // the file set aside.
    EXPECT_EQ(toolbox_automation_snapshot(), ToolboxAutomationStore{});
    EXPECT_EQ(test::read_file(dir() / "toolbox-automation.json.invalid"), damaged);
    // The damaged file was moved, not copied, so its old name is free for the next save.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);

    // The save that follows starts from the empty store and makes a new file. The one set aside
    // must keep its bytes, as it is the user's sole copy of the old content.
    toolbox_automation_update([](ToolboxAutomationStore& s) { s.vars["k"] = "v"; });
    EXPECT_EQ(test::read_file(dir() / "toolbox-automation.json.invalid"), damaged);
    EXPECT_EQ(records::from_json<ToolboxAutomationStore>(test::read_file(file())).vars.at("k"), "v");
}

TEST_F(ToolboxAutomationFile, AnInterruptedSaveLeavesTheOldFileWhole) {
    toolbox_automation_update([](ToolboxAutomationStore& s) { s.vars["kept"] = "1"; });
    const std::string before = test::read_file(file());
    // What a save killed between its write and its rename leaves: a half-written sibling.
    test::write_file(dir() / ".toolbox-automation.json.tmp-999999-1-abcd", R"({"scripts":[)");
    // The reset stands in for a new program start, so the value checked next has to come from the
    // file and not from memory.
    reset_toolbox_automation_for_tests();
    EXPECT_EQ(toolbox_automation_snapshot().vars.at("kept"), "1");
    EXPECT_EQ(test::read_file(file()), before);

    // A save goes through a sibling of its own and leaves no other file behind.
    toolbox_automation_update([](ToolboxAutomationStore& s) { s.vars["next"] = "2"; });
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no set order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // The stray file from the killed save stays, since a later save does not clean up what it did
    // not make. The lock file stays as well; a temporary file of this save's own would show up as
    // a fourth name.
    EXPECT_EQ(names, (std::vector<std::string>{".toolbox-automation.json.tmp-999999-1-abcd", "toolbox-automation.json",
                                               "toolbox-automation.json.lock"}));
    // Place 0 holds the opening brace, so a match at 1 means that the line break follows it
    // directly and that "scripts" is the first key.
    EXPECT_EQ(test::read_file(file()).find("\n  \"scripts\": []"), 1u);  // two-space indented
}

TEST_F(ToolboxAutomationFile, AnUnreadableFileReadsEmptyFailsTheSaveAndIsKept) {
    fs::create_directories(file());  // something that exists but cannot be read as a file
    // A read that fails this way still gives an empty store, as a damaged file does, but what
    // stands at the path is left in its place.
    EXPECT_EQ(toolbox_automation_snapshot(), ToolboxAutomationStore{});
    // The save must fail rather than go on from the empty store, because writing it would replace
    // content that could not be read.
    EXPECT_THROW(toolbox_automation_update([](ToolboxAutomationStore& s) { s.vars["k"] = "v"; }), AppError);
    EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace qm::toolbox
