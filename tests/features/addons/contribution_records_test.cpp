// Add-on command contributions and their host-fed sources: refusals with their texts, the
// positional forms, and the written shape (absent sources left out, declaration order).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/addons/contribution_records.hpp"

namespace qm::addons {
namespace {

using records::from_json;
using records::to_json;

// Gives back the message of the ReadError thrown while text is read as a T. A read that succeeds
// yields the marker "read without error", which equals none of the expected texts, so a refusal
// that fails to happen shows up as an ordinary string mismatch.
template <class T>
std::string failure(const std::string& text) {
    // Only ReadError is turned into text. An exception of another type leaves the helper and fails
    // the calling test, so a wrong exception type is not mistaken for a wrong message.
    try {
        (void)from_json<T>(text);
        return "read without error";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The same read from an already parsed value (a command argument).
template <class T>
std::string value_failure(const std::string& text) {
    // The JSON parse sits inside the try, but nlohmann reports bad syntax with its own exception
    // type, which is not caught here. The text must therefore be well-formed JSON, and only the
    // step from value to record is under test.
    try {
        (void)records::from_value<T>(nlohmann::json::parse(text));
        return "read without error";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The five required members, followed by `more`.
std::string contribution(const std::string& more = "") {
    // The addition lands between the closing bracket of requiredCapabilities and the final brace,
    // so it must bring its own leading comma: `,"extra":1` gives
    // `...["workspace.read"],"extra":1}`. Without an addition the text is compact and in
    // declaration order, which lets another test compare it directly with written output.
    return R"({"id":"acme.lint.run","title":"Lint","description":"Lints.","acceptsInput":true,)"
           R"("requiredCapabilities":["workspace.read"])" +
           more + "}";
}

TEST(ContributionRecords, Refusals) {
    // One table serves several record types and both ways of reading, because each instantiation
    // of failure and value_failure has the same signature and fits a plain function pointer. In
    // the rows for short arrays, the length named is the number of elements given:
    // `["a","T","D",true]` reports 4 against the 12 members, since the fifth required one is
    // missing.
    struct Case {
        std::string (*read)(const std::string&);
        // An owning string is needed because contribution() returns a temporary, which a const
        // char* would outlive.
        std::string text;
        const char* expected;
    } cases[] = {
        {failure<CommandContribution>, R"({"id":"a.b.c","title":"T","description":"D","requiredCapabilities":[]})",
         "missing field `acceptsInput`"},
        {failure<CommandContribution>, contribution(R"(,"extra":1)"),
         "unknown field `extra`, expected one of `id`, `title`, `description`, `acceptsInput`, "
         "`requiredCapabilities`, `workspaceSource`, `changedSource`, `fleetSource`, `taskSource`, `stateSource`, "
         "`httpSource`, `databaseSource`"},
        {failure<CommandContribution>, contribution(R"(,"id":"x")"), "duplicate field `id`"},
        {failure<CommandContribution>,
         R"({"id":"a","title":"T","description":"D","acceptsInput":"true","requiredCapabilities":[]})",
         "invalid type: string \"true\", expected a boolean"},
        {failure<CommandContribution>,
         R"({"id":"a","title":"T","description":"D","acceptsInput":true,"requiredCapabilities":"git.read"})",
         "invalid type: string \"git.read\", expected a sequence"},
        {failure<CommandContribution>,
         R"({"id":"a","title":"T","description":"D","acceptsInput":true,"requiredCapabilities":["git.admin"]})",
         "unknown variant `git.admin`, expected one of `workspace.read`, `workspace.write`, `git.read`, "
         "`git.write`, `task.run`, `network.domain`, `database.connect`, `secret.use`, `ai.request`, "
         "`evidence.write`"},
        {failure<CommandContribution>, R"({"id":7,"title":"T","description":"D","acceptsInput":true,)"
                                       R"("requiredCapabilities":[]})",
         "invalid type: integer `7`, expected a string"},
        {failure<CommandContribution>, R"(["a","T","D",true])",
         "invalid length 4, expected struct CommandContribution with 12 elements"},
        // More than twelve elements: a syntax failure of a JSON text, an invalid length of a value.
        {failure<CommandContribution>, R"(["a","T","D",true,[],null,null,null,null,null,null,null,null])",
         "trailing characters"},
        {value_failure<CommandContribution>, R"(["a","T","D",true,[],null,null,null,null,null,null,null,null])",
         "invalid length 13, expected fewer elements in array"},
        {value_failure<CommandContribution>, R"(["a","T","D",true])",
         "invalid length 4, expected struct CommandContribution with 12 elements"},
        {failure<CommandContribution>, contribution(R"(,"changedSource":{"argument":"files","against":"Upstream"})"),
         "unknown variant `Upstream`, expected `workingTree` or `upstream`"},
        {failure<CommandContribution>, contribution(R"(,"stateSource":{"argument":"s","key":"k","scope":"x"})"),
         "unknown field `scope`, expected `argument` or `key`"},
        {failure<CommandContribution>, contribution(R"(,"httpSource":{"argument":"req"})"),
         "missing field `historyKey`"},
        {failure<CommandContribution>, contribution(R"(,"taskSource":{"argument":"t","profiles":["jest"],)"
                                                    R"("selections":[]})"),
         "unknown variant `jest`, expected one of `phpunit`, `pest`, `vitest`, `playwright`, `cargoTest`"},
        {failure<TaskSource>, R"(["t",["pest"]])", "invalid length 2, expected struct TaskSource with 3 elements"},
        {failure<StateSource>, R"(["s"])", "invalid length 1, expected struct StateSource with 2 elements"},
        {failure<ChangedSource>, R"(["c"])", "invalid length 1, expected struct ChangedSource with 2 elements"},
        {failure<HttpSource>, R"(["h"])", "invalid length 1, expected struct HttpSource with 2 elements"},
        {failure<DatabaseSource>, "[]", "invalid length 0, expected struct DatabaseSource with 1 element"},
        {failure<FleetSource>, R"(["f",["*.rs"]])", "invalid length 2, expected struct FleetSource with 3 elements"},
        {failure<WorkspaceSource>, R"(["w"])", "invalid length 1, expected struct WorkspaceSource with 2 elements"},
        {failure<WorkspaceSource>, R"({"argument":"w","include":"src/**"})",
         "invalid type: string \"src/**\", expected a sequence"},
        {failure<NavigationTarget>, R"({"repositoryPath":"/r"})", "missing field `filePath`"},
    };
    // The rows carry no label, so the input text is printed to identify the one that failed.
    // EXPECT lets the remaining rows run after a failure.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

TEST(ContributionRecords, NullSourcesReadAsAbsentAndAreLeftOutWhenWritten) {
    const auto bare = from_json<CommandContribution>(contribution());
    // The two nulls stand in the reverse of declaration order and cover the first source and a
    // later one, so equality with bare shows that a null leaves no trace in the record.
    const auto nulls = from_json<CommandContribution>(contribution(R"(,"httpSource":null,"workspaceSource":null)"));
    EXPECT_EQ(nulls, bare);
    // Compared with the text that has no sources, not with the text that was read: explicit nulls
    // are dropped on writing, so reading and writing again does not reproduce such input byte for
    // byte.
    EXPECT_EQ(to_json(nulls), contribution());
    // The positional form may stop after the required five or after any source.
    EXPECT_EQ(from_json<CommandContribution>(R"(["acme.lint.run","Lint","Lints.",true,["workspace.read"]])"), bare);
    // After the five required elements, the null fills the place of the workspace source and the
    // nested array that of the changed source, itself in positional form. The five sources after
    // it are simply not supplied.
    const auto upstream =
        from_json<CommandContribution>(R"(["acme.lint.run","Lint","Lints.",true,["workspace.read"],null,)"
                                       R"(["files","upstream"]])");
    // This has to be an ASSERT, as the next line dereferences the optional and must not run when
    // it is empty.
    ASSERT_TRUE(upstream.changed_source);
    EXPECT_EQ(upstream.changed_source->against, ChangedAgainst::Upstream);
    // The database source is the last member, so its absence shows that the places after the end
    // of a short array stay empty.
    EXPECT_FALSE(upstream.database_source);
}

TEST(ContributionRecords, EverySourceRoundTripsInDeclarationOrder) {
    // The values are given by position, so this initializer depends on the member order of the
    // records. The profiles and selections are deliberately unsorted, which makes a writer that
    // reorders lists visible, and the changed and fleet sources hold different ChangedAgainst
    // values, so swapping them would show.
    CommandContribution c{"acme.t.run", "Run", "Runs.", true,
                          {CapabilityId::TaskRun, CapabilityId::EvidenceWrite},
                          WorkspaceSource{"files", {"src/**/*.php"}},
                          ChangedSource{"changed", ChangedAgainst::Upstream},
                          FleetSource{"fleet", {"composer.json"}, ChangedAgainst::WorkingTree},
                          TaskSource{"task", {TaskProfile::CargoTest, TaskProfile::Pest},
                                     {TaskRunSelection::Failed, TaskRunSelection::All}},
                          StateSource{"state", "last-run"},
                          HttpSource{"req", "api-history"},
                          DatabaseSource{"db"}};
    const std::string written = to_json(c);
    // An exact text comparison fixes the key names, their order, the spelling of enum values and
    // the absence of whitespace all at once.
    EXPECT_EQ(written,
              R"({"id":"acme.t.run","title":"Run","description":"Runs.","acceptsInput":true,)"
              R"("requiredCapabilities":["task.run","evidence.write"],)"
              R"("workspaceSource":{"argument":"files","include":["src/**/*.php"]},)"
              R"("changedSource":{"argument":"changed","against":"upstream"},)"
              R"("fleetSource":{"argument":"fleet","include":["composer.json"],"against":"workingTree"},)"
              R"("taskSource":{"argument":"task","profiles":["cargoTest","pest"],"selections":["failed","all"]},)"
              R"("stateSource":{"argument":"state","key":"last-run"},)"
              R"("httpSource":{"argument":"req","historyKey":"api-history"},"databaseSource":{"argument":"db"}})");
    // Reading the text back catches a member that is written correctly but lost or misplaced by
    // the reader.
    EXPECT_EQ(from_json<CommandContribution>(written), c);
    EXPECT_EQ(to_json(NavigationTarget{"/r", "/r/src/a.php"}), R"({"repositoryPath":"/r","filePath":"/r/src/a.php"})");
}

}  // namespace
}  // namespace qm::addons
