#pragma once
// A bridge client's world for route tests: a private HOME with its keyring folder (CredEnv), a
// configuration that tracks the folder code() (repositories two levels below it), and a real
// bridge server on a loopback port answering requests sent with both tokens. Runs inside
// tests/support/with_keyring.sh.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "core/config/app_config.hpp"
#include "cred_env.hpp"

namespace qm::test {

class BridgeClientTest : public ::testing::Test {
protected:
    BridgeClientTest() {
        state::AppConfig config;
        config.roots = {code().string()};
        config.max_depth = 2;
        state::write_config_file(config);
        EXPECT_TRUE(bridge_.start());
    }
    std::filesystem::path code() const { return env_.root() / "code"; }
    ClientReply get(const std::string& target) { return client_request(bridge_, *access_, "GET", target, nullptr); }
    ClientReply post(const std::string& path, const nlohmann::json& body) {
        return client_request(bridge_, *access_, "POST", path, body);
    }

    CredEnv env_;
    std::shared_ptr<bridge::McpStateInner> state_ = std::make_shared<bridge::McpStateInner>();
    std::shared_ptr<bridge::McpAccessState> access_ = bridge::new_mcp_access_state();
    RunningBridge bridge_{state_, access_};
};

}  // namespace qm::test
