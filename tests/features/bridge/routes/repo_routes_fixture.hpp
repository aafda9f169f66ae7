#pragma once
// The repository routes' fixture: a real bridge server and client on 127.0.0.1 (tokens in a
// private keyring: the binary runs inside tests/support/with_keyring.sh), the user's code/ folder
// tracked, real repositories with bare remotes in a temporary folder, and the user's approval
// given in the window wherever the guard holds a request.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "core/config/app_config.hpp"
#include "cred_env.hpp"
#include "features/bridge/approval.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "git_repo.hpp"
#include "recording_app.hpp"

namespace qm::bridge {
namespace fs = std::filesystem;
using nlohmann::json;
using test::GitRepo;

inline std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

struct Reply {
    int status = 0;
    json body;
};

class BridgeRepoRoutes : public ::testing::Test {
protected:
    BridgeRepoRoutes() {
        reset();
        state_->app_handle = app_;
        track();
        bridge_.emplace(state_, access_);
        EXPECT_TRUE(bridge_->start());
    }
    ~BridgeRepoRoutes() override { reset(); }
    static void reset() {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }

    fs::path code() const { return env_.root() / "code"; }
    fs::path home() { return env_.env().home(); }

    // The folder the user tracks: code/ and the home folder's code/ (for relative clones).
    void track() {
        state::AppConfig config;
        config.roots = {code().string(), (home() / "code").string()};
        config.max_depth = 3;
        fs::create_directories(code());
        fs::create_directories(home() / "code");
        state::write_config_file(config);
    }

    // A working repository under code/ with one commit pushed to its bare origin.
    GitRepo cloned(const std::string& name) {
        GitRepo origin(env_.root() / "remotes" / (name + ".git"), true);
        GitRepo work(code() / name);
        work.commit_file("README", name + "\n", "first");
        work.git({"remote", "add", "origin", origin.path().string()});
        work.git({"push", "-q", "-u", "origin", "main"});
        return work;
    }

    // One request as a client sends it, approved in the window when the guard holds it.
    Reply post(const std::string& path, const json& body) { return send("POST", path, body); }
    Reply get(const std::string& target) { return send("GET", target, nullptr); }
    Reply send(const std::string& method, const std::string& path, const json& body) {
        test::ClientReply r = test::client_request(*bridge_, *access_, method, path, body, &approvals_);
        return {r.status, std::move(r.body)};
    }

    test::CredEnv env_;
    std::shared_ptr<McpStateInner> state_ = std::make_shared<McpStateInner>();
    std::shared_ptr<McpAccessState> access_ = new_mcp_access_state();
    std::shared_ptr<test::RecordingApp> app_ = std::make_shared<test::RecordingApp>();
    std::optional<test::RunningBridge> bridge_;
    int approvals_ = 0;
};

}  // namespace qm::bridge
