#pragma once
// The command registry as the feature folders describe it: every `commands.list` names the
// commands its feature answers, and the headers of the feature's `commands/` folder declare the
// bodies built so far. qm-gen-commands turns it into the command table, the bindings of the built
// bodies and the front end's list of names; the reading and rendering live here so that they can
// be tested without running the tool.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::gen_commands {

enum class Kind {
    Async,
    Sync,
};

struct Location {
    std::string file;  // as reached from the features root given to read_registry
    int line = 0;      // 1-based
};

struct Body {
    std::string ns;      // "qm::repo::diff", the namespace the declaration sits in
    std::string header;  // the include path from src/: "features/repo/diff/commands/x.hpp"
    Location declared;
};

struct Command {
    std::string name;
    std::string feature;  // "repo/diff": the list's folder relative to the features root
    Kind kind = Kind::Async;
    Location listed;
    std::optional<Body> body;  // empty while the feature has not built the command yet
};

struct Registry {
    std::vector<Command> commands;      // ordered by (name length, name bytes): the table order
    std::vector<std::string> features;  // the id of every commands.list, sorted

    std::size_t built_count() const;
};

// Shorter names first, equal lengths by their bytes. The table's per-length lookup relies on it.
bool table_order(const std::string& a, const std::string& b);

// Reads every commands.list under `features_root` and the headers next to them. On failure,
// every problem found, each as "file:line: message", in the order of the walk.
std::expected<Registry, std::vector<std::string>> read_registry(const std::filesystem::path& features_root);

// The contents of each generated file.
std::string render_count_header(const Registry& registry);  // command_count.hpp
std::string render_entries(const Registry& registry);       // command_entries.inc
std::string render_bindings(const Registry& registry);      // command_bindings.inc
std::string render_typescript(const Registry& registry);    // the front end's module
// "commands: N listed in F features, B with a body" (no newline).
std::string render_summary(const Registry& registry);

// Writes `content` to `path` unless the file already holds exactly that, so that an unchanged
// output keeps its time stamp and nothing that depends on it is rebuilt. Creates missing parent
// folders. True when the file was written.
std::expected<bool, std::string> write_if_changed(const std::filesystem::path& path, const std::string& content);

// Renders the four files, then writes the ones whose contents changed; `out_dir` receives the
// three C++ files and is created when missing.
std::expected<void, std::string> write_outputs(const Registry& registry, const std::filesystem::path& out_dir,
                                               const std::filesystem::path& ts_file);

}  // namespace qm::gen_commands
