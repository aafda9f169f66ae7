#pragma once
// How the signing and key operations start their outside programs: an argument list, the
// process environment inherited, standard input closed, both outputs captured as text.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::security {

struct ToolRun {
    bool started = false;
    int start_errno = 0;
    std::optional<int> exit_code;
    std::string out;  // invalid UTF-8 replaced
    std::string err;

    bool ok() const { return started && exit_code == 0; }
};

// With `timeout`, a run that takes longer is killed (its exit code none).
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::optional<std::filesystem::path>& cwd = std::nullopt,
                 const std::map<std::string, std::optional<std::string>>& env = {},
                 std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Whether the program can be started at all (its exit status is not looked at).
bool tool_present(const std::string& program, const std::vector<std::string>& probe_args);

}  // namespace qm::security
