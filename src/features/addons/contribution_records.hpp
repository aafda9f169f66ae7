#pragma once
// The commands an add-on's manifest offers (`commands`): each contribution's identifier, texts,
// input flag and capabilities, and up to seven host-fed data sources, each naming the input
// argument the host fills before the add-on's component runs; and the result of resolving one of
// a command's result locations to a file.
//
// Manifests come from outside, so these records refuse keys they do not know rather than
// dropping them. A source that is absent or null means the command has none, and an absent
// source is left out when written (never written as null). The positional form of a
// contribution needs its first five elements and may stop after any source; a source record in
// that form needs all of its elements.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/capability_records.hpp"
#include "features/addons/keyword_records.hpp"

namespace qm::addons {

// The test runners a task source may run.
enum class TaskProfile : std::uint8_t { Phpunit, Pest, Vitest, Playwright, CargoTest };

constexpr auto keyword_spellings(const TaskProfile*) {
    return records::keyword<TaskProfile>("TaskProfile", {
                                                            {TaskProfile::Phpunit, "phpunit"},
                                                            {TaskProfile::Pest, "pest"},
                                                            {TaskProfile::Vitest, "vitest"},
                                                            {TaskProfile::Playwright, "playwright"},
                                                            {TaskProfile::CargoTest, "cargoTest"},
                                                        });
}

// Files of the selected repository matching `include`.
struct WorkspaceSource {
    std::string argument;
    std::vector<std::string> include;

    bool operator==(const WorkspaceSource&) const = default;
};

constexpr auto record_fields(const WorkspaceSource*) {
    using namespace records;
    using R = WorkspaceSource;
    return record<R>("WorkspaceSource", req("argument", &R::argument), req("include", &R::include)).strict();
}

// The changed files of the selected repository.
struct ChangedSource {
    std::string argument;
    ChangedAgainst against = ChangedAgainst::WorkingTree;

    bool operator==(const ChangedSource&) const = default;
};

constexpr auto record_fields(const ChangedSource*) {
    using namespace records;
    using R = ChangedSource;
    return record<R>("ChangedSource", req("argument", &R::argument), req("against", &R::against)).strict();
}

// Matching files across the saved repositories.
struct FleetSource {
    std::string argument;
    std::vector<std::string> include;
    ChangedAgainst against = ChangedAgainst::WorkingTree;

    bool operator==(const FleetSource&) const = default;
};

constexpr auto record_fields(const FleetSource*) {
    using namespace records;
    using R = FleetSource;
    return record<R>("FleetSource", req("argument", &R::argument), req("include", &R::include),
                     req("against", &R::against))
        .strict();
}

// The test-runner profiles and selections a command works with.
struct TaskSource {
    std::string argument;
    std::vector<TaskProfile> profiles;
    std::vector<TaskRunSelection> selections;

    bool operator==(const TaskSource&) const = default;
};

constexpr auto record_fields(const TaskSource*) {
    using namespace records;
    using R = TaskSource;
    return record<R>("TaskSource", req("argument", &R::argument), req("profiles", &R::profiles),
                     req("selections", &R::selections))
        .strict();
}

// The add-on's own state kept between runs under `key`.
struct StateSource {
    std::string argument;
    std::string key;

    bool operator==(const StateSource&) const = default;
};

constexpr auto record_fields(const StateSource*) {
    using namespace records;
    using R = StateSource;
    return record<R>("StateSource", req("argument", &R::argument), req("key", &R::key)).strict();
}

// The command's HTTP workbench; `history_key` names its stored request history.
struct HttpSource {
    std::string argument;
    std::string history_key;

    bool operator==(const HttpSource&) const = default;
};

constexpr auto record_fields(const HttpSource*) {
    using namespace records;
    using R = HttpSource;
    return record<R>("HttpSource", req("argument", &R::argument), req("historyKey", &R::history_key)).strict();
}

// The command's database workbench.
struct DatabaseSource {
    std::string argument;

    bool operator==(const DatabaseSource&) const = default;
};

constexpr auto record_fields(const DatabaseSource*) {
    using namespace records;
    using R = DatabaseSource;
    return record<R>("DatabaseSource", req("argument", &R::argument)).strict();
}

struct CommandContribution {
    std::string id;  // the `commandId` the add-on commands name it by
    std::string title;
    std::string description;
    bool accepts_input = false;  // every host-fed source needs it
    std::vector<CapabilityId> required_capabilities;
    std::optional<WorkspaceSource> workspace_source;
    std::optional<ChangedSource> changed_source;
    std::optional<FleetSource> fleet_source;
    std::optional<TaskSource> task_source;
    std::optional<StateSource> state_source;
    std::optional<HttpSource> http_source;
    std::optional<DatabaseSource> database_source;

    bool operator==(const CommandContribution&) const = default;
};

// The sources are defaulted rather than optional fields so that the positional form may end
// after any of them.
constexpr auto record_fields(const CommandContribution*) {
    using namespace records;
    using R = CommandContribution;
    return record<R>("CommandContribution", req("id", &R::id), req("title", &R::title),
                     req("description", &R::description), req("acceptsInput", &R::accepts_input),
                     req("requiredCapabilities", &R::required_capabilities),
                     def("workspaceSource", &R::workspace_source).omit_when_absent(),
                     def("changedSource", &R::changed_source).omit_when_absent(),
                     def("fleetSource", &R::fleet_source).omit_when_absent(),
                     def("taskSource", &R::task_source).omit_when_absent(),
                     def("stateSource", &R::state_source).omit_when_absent(),
                     def("httpSource", &R::http_source).omit_when_absent(),
                     def("databaseSource", &R::database_source).omit_when_absent())
        .strict();
}

// The result of `addon_registry_resolve_navigation`.
struct NavigationTarget {
    std::string repository_path;
    std::string file_path;

    bool operator==(const NavigationTarget&) const = default;
};

constexpr auto record_fields(const NavigationTarget*) {
    using namespace records;
    using R = NavigationTarget;
    return record<R>("NavigationTarget", req("repositoryPath", &R::repository_path),
                     req("filePath", &R::file_path));
}

}  // namespace qm::addons
