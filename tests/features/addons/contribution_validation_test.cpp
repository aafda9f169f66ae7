// The checks a manifest's command contributions must pass: every rule once against a command
// that declares all seven sources, the order in which overlapping rules report, and the
// first-offender rule across a manifest's commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "features/addons/contribution_validation.hpp"

namespace qm::addons {
namespace {

using C = CapabilityId;

// A command of the add-on acme.tools that declares every source and passes every rule.
CommandContribution full_command() {
    // Builds a new value on each call, so a test can alter its copy without affecting others. A
    // case that breaks one rule relies on all other parts here being valid; otherwise a different
    // rule could report first.
    CommandContribution c;
    // The part before the last dot must equal the add-on id that validate() passes in.
    c.id = "acme.tools.run";
    c.title = "Run";
    c.description = "Runs the tools.";
    c.accepts_input = true;
    // Several sources share a capability. The workspace, fleet and HTTP sources need
    // workspace.read; the changed and fleet sources need git.read; the state and HTTP sources need
    // evidence.write; the HTTP and database sources need secret.use. Removing one capability can
    // therefore break more than one source, and the earliest checked one reports.
    c.required_capabilities = {C::WorkspaceRead,   C::GitRead,   C::TaskRun,      C::NetworkDomain,
                               C::DatabaseConnect, C::SecretUse, C::EvidenceWrite};
    // The seven sources name seven different arguments: files, changedFiles, fleet, tests,
    // history, request and database. Reusing one of them here would make the baseline fail with an
    // argument conflict.
    c.workspace_source = WorkspaceSource{"files", {"src/**/*.rs", "Cargo.toml"}};
    c.changed_source = ChangedSource{"changedFiles", ChangedAgainst::WorkingTree};
    c.fleet_source = FleetSource{"fleet", {"*.json"}, ChangedAgainst::Upstream};
    c.task_source = TaskSource{"tests", {TaskProfile::CargoTest, TaskProfile::Pest}, {TaskRunSelection::All}};
    c.state_source = StateSource{"history", "run-state"};
    c.http_source = HttpSource{"request", "requests"};
    c.database_source = DatabaseSource{"database"};
    return c;
}

// What the manifest of acme.tools declares: every capability the full command needs, no more.
std::vector<CapabilityId> declared() { return full_command().required_capabilities; }

// Takes capabilities from the command alone; the manifest list given to validate() keeps them. The
// failure is then about a source lacking its capability. An id that is not in the list is ignored.
void drop(CommandContribution& c, std::initializer_list<CapabilityId> ids) {
    for (auto id : ids) std::erase(c.required_capabilities, id);
}

// The default capability list is what full_command() requires, evaluated anew on each call that
// omits it. Tests about undeclared capabilities pass their own list instead.
ValidationResult validate(const std::vector<CommandContribution>& commands,
                          const std::vector<CapabilityId>& capabilities = declared()) {
    return validate_command_contributions("acme.tools", capabilities, commands);
}

// An engaged result means a failure and an empty one means success, the reverse of how a truthy
// result often reads. Joining code and message lets one string comparison check both.
std::string describe(const ValidationResult& r) { return r ? r->code + ": " + r->message : "passes"; }

TEST(ContributionValidation, CommandsThatPass) {
    // An empty list of commands is valid: a manifest need not contribute any.
    EXPECT_EQ(describe(validate({})), "passes");
    EXPECT_EQ(describe(validate({full_command()})), "passes");

    // No sources, no input, no capabilities: nothing beyond the id and texts to check.
    CommandContribution bare{.id = "acme.tools.inspect", .title = "Inspect", .description = "Inspects."};
    // The explicit empty list replaces the default, so this command passes with nothing declared
    // and nothing required.
    EXPECT_EQ(describe(validate({bare}, {})), "passes");

    // Limits are inclusive; texts count characters, not bytes; a trailing "-" ends a key.
    auto at_limits = full_command();
    // The title starts out as "Run", so without clearing it the loop would reach 83 characters
    // instead of 80.
    at_limits.title.clear();
    // This makes 80 characters in 160 bytes, so a limit of 80 applied to bytes would refuse it.
    for (int i = 0; i < 80; ++i) at_limits.title += "\xC3\xA9";  // é, two bytes each
    at_limits.description = std::string(500, 'd');
    // One letter, 62 more and the dash make 64 characters, the longest key accepted; the rule
    // table refuses 65.
    at_limits.state_source->key = "k" + std::string(62, 'a') + "-";
    at_limits.http_source->history_key = "h";
    // The length is 1 + 127 = 128, and 129 is refused. Upper-case letters are fine after the first
    // character, which has to be lower-case.
    at_limits.workspace_source->argument = "a" + std::string(127, 'B');
    at_limits.workspace_source->include.clear();
    // The running number keeps the 32 patterns distinct, since a repeated pattern is refused even
    // when the count is within the limit.
    for (int i = 0; i < 32; ++i) at_limits.workspace_source->include.push_back("dir" + std::to_string(i) + "/*");
    // Five profiles, and below three selections, are the most a list may hold, and each value
    // appears once because repeats are refused.
    at_limits.task_source->profiles = {TaskProfile::Phpunit, TaskProfile::Pest, TaskProfile::Vitest,
                                       TaskProfile::Playwright, TaskProfile::CargoTest};
    at_limits.task_source->selections = {TaskRunSelection::All, TaskRunSelection::Failed, TaskRunSelection::File};
    // The prefix "acme.tools." has 11 characters, so the id comes to exactly 128. The table adds
    // 118 to the same prefix for 129 and is refused.
    at_limits.id = "acme.tools." + std::string(128 - 11, 'x');
    EXPECT_EQ(describe(validate({at_limits})), "passes");
}

TEST(ContributionValidation, EachRuleReportsItsCodeAndMessage) {
    // A row changes one fresh full command and states the complete expected report. Since only the
    // first broken rule is reported, the expected text also fixes the order of the checks.
    struct Case {
        const char* what;
        // std::function gives the differently typed lambdas one common type, so they can share the
        // array.
        std::function<void(CommandContribution&)> change;
        const char* expected;
    };
    // The sources are checked in the order workspace, changed, fleet, task, state, HTTP, database,
    // and then the rules they share. To reach a later source's rule, a row must first remove the
    // earlier sources that the same change would break.
    const Case cases[] = {
        // identifier
        {"id without a dot", [](auto& c) { c.id = "acmetools"; },
         "invalid_identifier: contribution.id must be a lowercase dotted identifier"},
        {"id of 129 bytes", [](auto& c) { c.id = "acme.tools." + std::string(118, 'x'); },
         "invalid_identifier: contribution.id is not a bounded identifier"},
        {"id with an upper-case letter", [](auto& c) { c.id = "acme.tools.Run"; },
         "invalid_identifier: contribution.id must be a lowercase dotted identifier"},
        {"another add-on's id", [](auto& c) { c.id = "other.addon.run"; },
         "invalid_contribution_id: contribution other.addon.run must be namespaced to the add-on"},
        {"an id that only shares the add-on's first letters", [](auto& c) { c.id = "acme.toolsx.run"; },
         "invalid_contribution_id: contribution acme.toolsx.run must be namespaced to the add-on"},
        {"the add-on's own id", [](auto& c) { c.id = "acme.tools"; },
         "invalid_contribution_id: contribution acme.tools must be namespaced to the add-on"},
        // texts
        {"empty title", [](auto& c) { c.title.clear(); },
         "invalid_text: command.title must contain 1 through 80 display characters"},
        {"title of 81 characters", [](auto& c) { c.title = std::string(81, 't'); },
         "invalid_text: command.title must contain 1 through 80 display characters"},
        {"title with a tab", [](auto& c) { c.title = "Run\tnow"; },
         "invalid_text: command.title must contain 1 through 80 display characters"},
        {"description with U+0085", [](auto& c) { c.description = "Runs\xC2\x85"; },
         "invalid_text: command.description must contain 1 through 500 display characters"},
        {"description of 501 characters", [](auto& c) { c.description = std::string(501, 'd'); },
         "invalid_text: command.description must contain 1 through 500 display characters"},
        // capabilities
        {"capability listed twice", [](auto& c) { c.required_capabilities.push_back(C::GitRead); },
         "duplicate_value: requiredCapabilities contains duplicate values"},
        {"capability the manifest does not declare", [](auto& c) { c.required_capabilities.push_back(C::AiRequest); },
         "undeclared_capability: contribution acme.tools.run requires undeclared capability ai.request"},
        // workspace source
        {"workspace source without workspace.read", [](auto& c) { drop(c, {C::WorkspaceRead}); },
         "workspace_source_without_capability: command acme.tools.run declares a workspace source without "
         "requiring workspace.read"},
        {"workspace source without input", [](auto& c) { c.accepts_input = false; },
         "workspace_source_without_input: command acme.tools.run declares a workspace source but does not "
         "accept input"},
        {"workspace argument starting upper-case", [](auto& c) { c.workspace_source->argument = "Files"; },
         "invalid_workspace_argument: command acme.tools.run declares an invalid workspace source argument"},
        {"workspace without patterns", [](auto& c) { c.workspace_source->include.clear(); },
         "collection_limit: workspaceSource.include must contain 1 through 32 items"},
        {"workspace pattern leaving the repository", [](auto& c) { c.workspace_source->include[1] = "../x"; },
         "invalid_workspace_pattern: command acme.tools.run declares an invalid or duplicate workspace pattern"},
        {"workspace pattern twice", [](auto& c) { c.workspace_source->include.push_back("src/**/*.rs"); },
         "invalid_workspace_pattern: command acme.tools.run declares an invalid or duplicate workspace pattern"},
        // changed source
        {"changed source without git.read", [](auto& c) { drop(c, {C::GitRead}); },
         "changed_source_without_capability: command acme.tools.run declares a changed source without requiring "
         "git.read"},
        {"changed source without input",
         [](auto& c) {
             // The workspace source has its own input check, which comes earlier and would report
             // workspace_source_without_input if that source stayed.
             c.workspace_source.reset();
             c.accepts_input = false;
         },
         "changed_source_without_input: command acme.tools.run declares a changed source but does not accept "
         "input"},
        {"changed argument with an underscore", [](auto& c) { c.changed_source->argument = "changed_files"; },
         "invalid_changed_argument: command acme.tools.run declares an invalid changed source argument"},
        {"changed and workspace sources on one argument", [](auto& c) { c.changed_source->argument = "files"; },
         "changed_source_argument_conflict: command acme.tools.run points its workspace and changed sources at "
         "the same argument"},
        // fleet source
        {"fleet source without workspace.read",
         [](auto& c) {
             // The workspace source needs workspace.read too and is checked before the fleet
             // source. The HTTP source also needs it but comes later, so it can stay.
             c.workspace_source.reset();
             drop(c, {C::WorkspaceRead});
         },
         "fleet_source_without_capability: command acme.tools.run declares a fleet source without requiring "
         "workspace.read"},
        {"fleet source without either capability names workspace.read first",
         [](auto& c) {
             // Both earlier sources have to go, as each lost its capability. The fleet source then
             // lacks two, and the report names just workspace.read.
             c.workspace_source.reset();
             c.changed_source.reset();
             drop(c, {C::GitRead, C::WorkspaceRead});
         },
         "fleet_source_without_capability: command acme.tools.run declares a fleet source without requiring "
         "workspace.read"},
        {"fleet source without git.read",
         [](auto& c) {
             // Only the changed source shares git.read with the fleet source, so the workspace
             // source may remain.
             c.changed_source.reset();
             drop(c, {C::GitRead});
         },
         "fleet_source_without_capability: command acme.tools.run declares a fleet source without requiring "
         "git.read"},
        {"fleet source without input",
         [](auto& c) {
             // The workspace and changed sources each check for input themselves and come before
             // the fleet source.
             c.workspace_source.reset();
             c.changed_source.reset();
             c.accepts_input = false;
         },
         "fleet_source_without_input: command acme.tools.run declares a fleet source but does not accept input"},
        {"empty fleet argument", [](auto& c) { c.fleet_source->argument.clear(); },
         "invalid_fleet_argument: command acme.tools.run declares an invalid host source argument"},
        {"fleet with 33 patterns",
         [](auto& c) {
             // Clearing first makes the count exactly 33, from d0 to d32, one over the limit. The
             // names differ, so the duplicate rule plays no part.
             c.fleet_source->include.clear();
             for (int i = 0; i < 33; ++i) c.fleet_source->include.push_back("d" + std::to_string(i));
         },
         "collection_limit: fleetSource.include must contain 1 through 32 items"},
        {"fleet pattern with a colon", [](auto& c) { c.fleet_source->include[0] = "a:b"; },
         "invalid_fleet_pattern: command acme.tools.run declares an invalid or duplicate fleet pattern"},
        // task source
        {"task source without task.run", [](auto& c) { drop(c, {C::TaskRun}); },
         "task_source_without_capability: command acme.tools.run declares a task source without requiring "
         "task.run"},
        {"task argument with a dash", [](auto& c) { c.task_source->argument = "test-files"; },
         "invalid_task_argument: command acme.tools.run declares an invalid host source argument"},
        {"task source without profiles", [](auto& c) { c.task_source->profiles.clear(); },
         "collection_limit: taskSource.profiles must contain 1 through 5 items"},
        {"six profiles are counted before the repeat among them",
         [](auto& c) { c.task_source->profiles.assign(6, TaskProfile::Vitest); },
         "collection_limit: taskSource.profiles must contain 1 through 5 items"},
        {"four selections",
         [](auto& c) {
             // All appears twice, yet the report is about the count: the size of the list is
             // checked before its repeats, just as with the profiles.
             c.task_source->selections = {TaskRunSelection::All, TaskRunSelection::Failed, TaskRunSelection::File,
                                          TaskRunSelection::All};
         },
         "collection_limit: taskSource.selections must contain 1 through 3 items"},
        {"profile twice", [](auto& c) { c.task_source->profiles.push_back(TaskProfile::Pest); },
         "duplicate_task_profile: command acme.tools.run declares a duplicate task profile"},
        {"selection twice", [](auto& c) { c.task_source->selections.push_back(TaskRunSelection::All); },
         "duplicate_task_selection: command acme.tools.run declares a duplicate task selection"},
        // state source
        {"state source without evidence.write", [](auto& c) { drop(c, {C::EvidenceWrite}); },
         "state_source_without_capability: command acme.tools.run declares a state source without requiring "
         "evidence.write"},
        {"state argument starting with a digit", [](auto& c) { c.state_source->argument = "1history"; },
         "invalid_state_argument: command acme.tools.run declares an invalid host source argument"},
        {"state key of 65 characters", [](auto& c) { c.state_source->key = std::string(65, 'k'); },
         "invalid_state_key: command acme.tools.run declares an invalid state key"},
        {"state key with an upper-case letter", [](auto& c) { c.state_source->key = "runState"; },
         "invalid_state_key: command acme.tools.run declares an invalid state key"},
        {"state key starting with a digit", [](auto& c) { c.state_source->key = "1run"; },
         "invalid_state_key: command acme.tools.run declares an invalid state key"},
        // HTTP source: the first capability missing in the order the host needs them
        {"HTTP source without workspace.read or network.domain",
         [](auto& c) {
             // The workspace and fleet sources would report the missing workspace.read first. With
             // both capabilities gone, the HTTP source names workspace.read, which it checks
             // before network.domain.
             c.workspace_source.reset();
             c.fleet_source.reset();
             drop(c, {C::NetworkDomain, C::WorkspaceRead});
         },
         "http_source_without_capability: command acme.tools.run declares an HTTP source without requiring "
         "workspace.read"},
        {"HTTP source without network.domain", [](auto& c) { drop(c, {C::NetworkDomain}); },
         "http_source_without_capability: command acme.tools.run declares an HTTP source without requiring "
         "network.domain"},
        {"HTTP source without secret.use", [](auto& c) { drop(c, {C::SecretUse}); },
         "http_source_without_capability: command acme.tools.run declares an HTTP source without requiring "
         "secret.use"},
        {"HTTP source without evidence.write",
         [](auto& c) {
             // The state source also needs evidence.write and is checked before the HTTP source,
             // so leaving it in would give state_source_without_capability.
             c.state_source.reset();
             drop(c, {C::EvidenceWrite});
         },
         "http_source_without_capability: command acme.tools.run declares an HTTP source without requiring "
         "evidence.write"},
        {"HTTP argument too long", [](auto& c) { c.http_source->argument = std::string(129, 'r'); },
         "invalid_http_argument: command acme.tools.run declares an invalid host source argument"},
        {"empty history key", [](auto& c) { c.http_source->history_key.clear(); },
         "invalid_http_history_key: command acme.tools.run declares an invalid HTTP history key"},
        // database source
        {"database source without either capability",
         [](auto& c) {
             // The HTTP source would otherwise report the missing secret.use. Of the two
             // capabilities the database source lacks, database.connect is named first.
             c.http_source.reset();
             drop(c, {C::SecretUse, C::DatabaseConnect});
         },
         "database_source_without_capability: command acme.tools.run declares a database source without "
         "requiring database.connect"},
        {"database source without secret.use",
         [](auto& c) {
             // Again the HTTP source needs the same secret.use and would report before the
             // database source.
             c.http_source.reset();
             drop(c, {C::SecretUse});
         },
         "database_source_without_capability: command acme.tools.run declares a database source without "
         "requiring secret.use"},
        {"database argument with a blank", [](auto& c) { c.database_source->argument = "data base"; },
         "invalid_database_argument: command acme.tools.run declares an invalid host source argument"},
        // the sources together
        {"host source without input",
         [](auto& c) {
             // These three sources have input checks of their own. The four that remain, task,
             // state, HTTP and database, share a single check with a common message.
             c.workspace_source.reset();
             c.changed_source.reset();
             c.fleet_source.reset();
             c.accepts_input = false;
         },
         "host_source_without_input: command acme.tools.run declares a host source but does not accept input"},
        {"the input check waits for every host source's own checks",
         [](auto& c) {
             c.workspace_source.reset();
             c.changed_source.reset();
             c.fleet_source.reset();
             c.accepts_input = false;
             // The database source is the last one checked. That its bad argument is reported, and
             // not the missing input, shows that the shared input check runs after the individual
             // checks of all the sources.
             c.database_source->argument = "";
         },
         "invalid_database_argument: command acme.tools.run declares an invalid host source argument"},
        {"workspace and state sources on one argument", [](auto& c) { c.state_source->argument = "files"; },
         "host_source_argument_conflict: command acme.tools.run points more than one host source at argument "
         "files"},
        {"task and HTTP sources on one argument", [](auto& c) { c.http_source->argument = "tests"; },
         "host_source_argument_conflict: command acme.tools.run points more than one host source at argument "
         "tests"},
        {"fleet and database sources on one argument", [](auto& c) { c.database_source->argument = "fleet"; },
         "host_source_argument_conflict: command acme.tools.run points more than one host source at argument "
         "fleet"},
        {"the first argument seen twice is named",
         [](auto& c) {
             // In declaration order the arguments now read files, changedFiles, fleet, tests,
             // tests, request, files. The repeat of "tests" in fifth place is met before that of
             // "files" in seventh, so the scan names the argument whose repeat comes first, not
             // the one that first appeared earliest.
             c.state_source->argument = "tests";  // repeats at the state source
             c.database_source->argument = "files";  // repeats later, though "files" came first
         },
         "host_source_argument_conflict: command acme.tools.run points more than one host source at argument "
         "tests"},
        {"workspace and changed sources sharing with a third still report the pair",
         [](auto& c) {
             // All three share "files", which would also count as a general argument conflict. The
             // specific check for the workspace and changed pair comes first, so its code is the
             // one reported.
             c.changed_source->argument = "files";
             c.state_source->argument = "files";
         },
         "changed_source_argument_conflict: command acme.tools.run points its workspace and changed sources at "
         "the same argument"},
    };
    for (const auto& k : cases) {
        // A new command for each row keeps the changes from adding up. The manifest's capabilities
        // stay complete throughout, because validate() uses its default list.
        auto command = full_command();
        k.change(command);
        EXPECT_EQ(describe(validate({command})), k.expected) << k.what;
    }
}

TEST(ContributionValidation, FirstBrokenRuleOfFirstOffendingCommandWins) {
    auto good = full_command();
    auto untitled = full_command();
    // The id has to differ from the first command's, or the duplicate id would be reported before
    // the empty title.
    untitled.id = "acme.tools.second";
    untitled.title.clear();
    untitled.workspace_source->argument = "Bad";  // a later rule of the same command
    auto foreign = full_command();
    foreign.id = "other.addon.third";

    // Within one command the namespace rule comes before the title rule, yet the title is reported
    // here. So each command is checked completely before the next one, rather than one rule across
    // all commands.
    EXPECT_EQ(describe(validate({good, untitled, foreign})),
              "invalid_text: command.title must contain 1 through 80 display characters");
    // The same three commands with the last two swapped give the other report, which shows that
    // position in the list decides.
    EXPECT_EQ(describe(validate({good, foreign, untitled})),
              "invalid_contribution_id: contribution other.addon.third must be namespaced to the add-on");

    // A repeated id is reported at the second command, before anything else wrong with it.
    auto again = full_command();
    // The id is left as it was, so it repeats the first command's. The empty title is a second
    // fault, and it would be reported instead if texts were checked before duplicates.
    again.title.clear();
    EXPECT_EQ(describe(validate({good, again})),
              "duplicate_contribution_id: contribution ID acme.tools.run is duplicated");

    // Capabilities are checked against what the manifest declares even without any source.
    CommandContribution bare{.id = "acme.tools.inspect", .title = "Inspect", .description = "Inspects.",
                             .required_capabilities = {C::GitRead}};
    // The explicit list declares workspace.read alone, so git.read is undeclared although no
    // source makes use of it.
    EXPECT_EQ(describe(validate({bare}, {C::WorkspaceRead})),
              "undeclared_capability: contribution acme.tools.inspect requires undeclared capability git.read");
    // A repeat is reported before an undeclared capability.
    bare.required_capabilities = {C::AiRequest, C::WorkspaceRead, C::WorkspaceRead};
    // The undeclared ai.request stands ahead of the repeated pair. A single pass doing both checks
    // per element would stop at it, so the whole list must be searched for repeats first.
    EXPECT_EQ(describe(validate({bare}, {C::WorkspaceRead})),
              "duplicate_value: requiredCapabilities contains duplicate values");
}

TEST(ContributionValidation, SourcePatterns) {
    // A pattern may have up to 240 characters; the two strings lie on either side of that limit.
    // They outlive the loops below, which hold only pointers into them.
    const std::string longest(240, 'p');
    const std::string too_long(241, 'p');
    for (const char* pattern : {"src/**/*.rs", "*.json", "a/b-c_d.e", longest.c_str()})
        EXPECT_TRUE(validate_source_pattern(pattern)) << pattern;
    // Two dots in a row are refused even inside a name, as in "a..b", where no parent directory is
    // meant; single dots pass, as in "a/b-c_d.e". Absolute paths, empty segments, backslashes,
    // colons, blanks and non-ASCII letters are refused as well.
    for (const char* pattern : {"", "/etc", "../x", "a/../b", "a..b", "a//b", "a\\b", "a:b", "a b", "\xC3\xA9",
                                too_long.c_str()})
        EXPECT_FALSE(validate_source_pattern(pattern)) << pattern;
}

TEST(ContributionValidation, DottedIdentifiers) {
    // The first argument is the label that opens the message. For commands the label is
    // contribution.id, as the rule table shows.
    EXPECT_EQ(validate_dotted_identifier("id", "acme.tools"), std::nullopt);
    // Digits and dashes may appear inside a segment, and a digit may end one.
    EXPECT_EQ(validate_dotted_identifier("id", "a.b-2.c3"), std::nullopt);
    // These break the form in turn: a single segment, an upper-case letter, an empty segment,
    // segments starting with a dash or a digit, one ending in a dash, and a dot at either end. A
    // state key, by contrast, may end in a dash.
    for (const char* bad : {"acme", "Acme.tools", "acme..tools", "acme.-x", "acme.1x", "acme.x-", ".acme.x",
                            "acme.x."}) {
        EXPECT_EQ(describe(validate_dotted_identifier("id", bad)),
                  "invalid_identifier: id must be a lowercase dotted identifier")
            << bad;
    }
    // "a." ends in a dot just like "acme.x." above, yet it gets the other message. The
    // bounded-identifier check therefore runs before the dotted form is examined, and it also
    // refuses non-ASCII letters.
    for (const char* bad : {"a.", "ac\xC3\xA9.x"}) {
        EXPECT_EQ(describe(validate_dotted_identifier("id", bad)), "invalid_identifier: id is not a bounded identifier")
            << bad;
    }
}

}  // namespace
}  // namespace qm::addons
