#include "features/security/signing/tools.hpp"

#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::security {

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::optional<std::filesystem::path>& cwd,
                 const std::map<std::string, std::optional<std::string>>& env,
                 std::optional<std::chrono::milliseconds> timeout) {
    process::Command c;
    c.timeout = timeout;
    c.program = program;
    c.args = args;
    c.cwd = cwd;
    c.env = env;
    c.input = std::string();  // standard input closed at once: nothing can wait for an answer
    ToolRun r;
    auto out = process::run(c);
    if (!out) {
        r.start_errno = out.error().code;
        r.started = out.error().stage != process::Error::Stage::Start;
        return r;
    }
    r.started = true;
    r.exit_code = out->exit_code;
    r.out = utf8::lossy(out->out);
    r.err = utf8::lossy(out->err);
    return r;
}

bool tool_present(const std::string& program, const std::vector<std::string>& probe_args) {
    return run_tool(program, probe_args).started;
}

}  // namespace qm::security
