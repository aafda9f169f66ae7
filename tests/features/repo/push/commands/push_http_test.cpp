// Runs inside tests/support/with_keyring.sh: repo_push, repo_fetch and repo_pull over HTTP to a
// loopback smart-HTTP server, with the credential from the real keyring, through the dispatcher.
#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "git_env.hpp"
#include "command_call.hpp"
#include "core/config/os_store.hpp"
#include "git_http_server.hpp"
#include "git_repo.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "text.hpp"

namespace qm::repo::commands {
namespace {
using call::Json;
using test::GitRepo;
using test::Ordered;
using test::result;
using test::trimmed;

TEST(PushOverHttp, TheRunnerBringsTheKeyringCredentialAndTheGateStillDecides) {
    test::CredEnv env;
    security::reset_policy_cache_for_tests();
    security::reset_enforce_cache_for_tests();
    test::GitHttpServer server(env.root() / "served", "alice", "s3cret=pw");
    GitRepo bare(env.root() / "served" / "repo.git", true);
    GitRepo work(env.root() / "work");
    const std::string path = work.path().string();
    work.git({"remote", "add", "origin", server.url("repo.git")});
    std::string mine = work.commit_file("README", "over http\n", "first");
    credentials::os_credential_store(server.origin(), "alice", "s3cret=pw");

    Ordered pushed = result("repo_push", {{"path", path}, {"force", false}});
    EXPECT_EQ(pushed["command"], "git push -u origin main");
    ASSERT_EQ(pushed["exit_code"], 0) << pushed.dump();
    EXPECT_EQ(trimmed(bare.git({"rev-parse", "refs/heads/main"})), mine);
    EXPECT_GE(server.refused(), 1);  // asked for credentials, then served with the stored ones

    Ordered fetched = result("repo_fetch", {{"path", path}});
    EXPECT_EQ(fetched["exit_code"], 0) << fetched.dump();
    Ordered pulled = result("repo_pull", {{"path", path}, {"opts", {{"ff_only", true}, {"rebase", false}}}});
    EXPECT_EQ(pulled["exit_code"], 0) << pulled.dump();

    // The same road stays shut when the policy says so.
    result("sec_policy_set_repo", {{"repo", path}, {"policy", {{"read_only", true}}}});
    work.commit_file("README", "second\n", "second");
    EXPECT_EQ(test::failure("repo_push", {{"path", path}, {"force", false}}),
              "push blocked by security policy: Repo is marked read-only.");
    EXPECT_EQ(trimmed(bare.git({"rev-parse", "refs/heads/main"})), mine);
    security::reset_policy_cache_for_tests();
}

}  // namespace
}  // namespace qm::repo::commands
