#pragma once
// The task commands a project's own manifests and build files define (package scripts, Composer
// scripts, Cargo builds and bin targets, Make targets, Just recipes, Python entry points), found
// by reading files directly inside one folder. Nothing is run and nothing is stored.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct DetectedScript {
    std::string label;    // what the user sees; duplicates by label are dropped
    std::string command;  // the command line, run from the folder
    std::string source;   // the file it came from

    bool operator==(const DetectedScript&) const = default;
};

constexpr auto record_fields(const DetectedScript*) {
    using namespace records;
    using R = DetectedScript;
    return record<R>("DetectedScript", req("label", &R::label), req("command", &R::command),
                     req("source", &R::source));
}

// One entry per key of a composer.json "scripts" object, in ascending byte order of the keys.
std::vector<DetectedScript> collect_composer_scripts(const nlohmann::json& scripts);

// Reads package.json, composer.json, Cargo.toml, Makefile, Justfile (or justfile) and
// pyproject.toml in `repo`, in this order, and keeps the first entry of each label. A file that
// is missing, unreadable, not UTF-8 or does not parse adds nothing. Never fails.
std::vector<DetectedScript> detect_run_scripts(const std::string& repo);

}  // namespace qm::productivity
