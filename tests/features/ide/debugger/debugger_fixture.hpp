#pragma once
// What the debugger tests share: a private HOME, a Git repository the user trusts or not, a
// folder of stub programs first on PATH, the scripted adapter (tests/support/fake_debug_adapter.js)
// placed where the Node adapter is searched for, and every session still registered stopped at
// the end of each test (their adapters and what those started end with them).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "features/ide/debugger/breakpoints.hpp"
#include "features/ide/debugger/control.hpp"
#include "features/ide/debugger/launch.hpp"
#include "features/ide/debugger/state_view.hpp"
#include "features/ide/debugger/session.hpp"
#include "features/ide/trust.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

namespace dbg = qm::ide::debugger;

// Polls until `done` holds or `limit` passes; the last answer.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The text of the AppError `f` throws; "(no error)" when it throws none.
inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return "(no error)";
}

inline void write_executable(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

inline std::filesystem::path fake_adapter_script() { return source_dir() / "tests/support/fake_debug_adapter.js"; }

class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = std::filesystem::canonical(env_.root());
        root_ = base_ / "repo";
        std::filesystem::create_directories(root_);
        repo_ = std::make_unique<GitRepo>(root_);
        path_ = root_.string();
        bin_ = base_ / "bin";
        std::filesystem::create_directories(bin_);
        // Only what a test puts there: probes see exactly the runtimes it means them to.
        env_.set("PATH", bin_.string());
        env_.set("FAKE_DAP_ROOT", path_);
        env_.set("FAKE_DAP_LOG", (base_ / "adapter.log").string());
        env_.set("FAKE_DAP_MODE", std::nullopt);
        env_.set("QVX_NODE_DEBUG_ADAPTER", std::nullopt);
        env_.set("QVX_PHP_DEBUG_ADAPTER", std::nullopt);
    }
    void TearDown() override {
        std::vector<std::string> ids;
        {
            auto& registry = dbg::debug_session_registry();
            std::lock_guard lock(registry.lock);
            for (const auto& [id, entry] : registry.sessions) ids.push_back(id);
        }
        for (const auto& id : ids) {
            try {
                dbg::debug_control({path_, "stop", id});
            } catch (const std::exception&) {
            }
        }
    }

    void trust(bool trusted = true) { ide::set_ide_trust(root_, trusted); }
    void write(const std::string& rel, const std::string& text) { repo_->write(rel, text); }

    // A real program on the test PATH under `name`.
    void link_tool(const std::string& name, const std::string& target) {
        if (!std::filesystem::exists(bin_ / name)) std::filesystem::create_symlink(target, bin_ / name);
    }
    // Debian's python3 as "python" (the machine's own "python" may lack debugpy).
    void python_with_debugpy() { link_tool("python", "/usr/bin/python3"); }
    // The scripted adapter where the repository's Node adapter is searched first.
    void fake_node_adapter(const std::string& mode = "normal") {
        const auto target = root_ / "node_modules/js-debug/src/dapDebugServer.js";
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(fake_adapter_script(), target, std::filesystem::copy_options::overwrite_existing);
        env_.set("FAKE_DAP_MODE", mode);
        link_tool("node", "/usr/bin/node");
        if (!std::filesystem::exists(root_ / "index.js")) write("index.js", "console.log('hi');\n");
    }
    // The requests the scripted adapter received, in order.
    std::vector<nlohmann::json> adapter_log() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(base_ / "adapter.log");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    std::vector<std::string> adapter_commands() const {
        std::vector<std::string> out;
        for (const auto& m : adapter_log()) out.push_back(m.value("command", ""));
        return out;
    }

    dbg::DebugSession launch(std::optional<std::string> rel = std::nullopt,
                             std::optional<nlohmann::json> extra = std::nullopt) {
        return dbg::debug_launch({path_, "node:launch-file", std::move(rel), std::move(extra)});
    }
    nlohmann::json state() { return dbg::debug_state(path_); }
    nlohmann::json control(const std::string& action, std::optional<std::string> id = std::nullopt) {
        return dbg::debug_control({path_, action, std::move(id)});
    }
    // A session's log as it stands.
    std::vector<dbg::DebugEvent> log_of(const std::string& id) {
        auto& registry = dbg::debug_session_registry();
        std::shared_ptr<dbg::SessionEvents> events;
        {
            std::lock_guard lock(registry.lock);
            events = registry.sessions.at(id).events;
        }
        std::lock_guard lock(events->lock);
        return {events->log.entries.begin(), events->log.entries.end()};
    }
    bool logged(const std::string& id, const std::string& name) {
        for (const auto& e : log_of(id))
            if (e.name == name) return true;
        return false;
    }

    TempEnv env_;
    std::filesystem::path base_;
    std::filesystem::path root_;
    std::filesystem::path bin_;
    std::string path_;
    std::unique_ptr<GitRepo> repo_;
};

}  // namespace qm::test
