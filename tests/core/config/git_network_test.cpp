// Runs inside tests/support/with_keyring.sh: Git fetches and pushes over HTTP with the credential
// kept in the keyring, through the argument list the program gives every Git network command.
#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "git/git_args.hpp"
#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "git_http_server.hpp"
#include "git_repo.hpp"
#include "core/platform/process.hpp"

namespace qm::credentials {
namespace {
namespace fs = std::filesystem;
using test::CredEnv;
using test::GitHttpServer;
using test::GitRepo;

class GitOverHttp : public ::testing::Test {
protected:
    GitOverHttp()
        : projects_(env_.root() / "served"),
          server_(projects_, "alice", "s3cret=pw"),
          bare_(projects_ / "repo.git", true),
          work_(env_.root() / "work") {
        // The served repository gets one commit through a local push.
        GitRepo seed(env_.root() / "seed");
        seed_commit_ = seed.commit_file("README", "hello\n", "first");
        seed.git({"push", bare_.path().string(), "main"});
        work_.git({"remote", "add", "origin", server_.url("repo.git")});
    }

    // Runs git in the working repository the way the program runs network commands: no terminal,
    // no prompt, the credential overrides in front of the arguments.
    process::Output git_network(const std::vector<std::string>& args) {
        process::Command cmd;
        cmd.program = "git";
        cmd.args = credential_helper_args_for_remote(work_.path(), args);
        cmd.cwd = work_.path();
        cmd.env["GIT_TERMINAL_PROMPT"] = "0";
        cmd.env["GIT_ASKPASS"] = std::nullopt;
        cmd.env["SSH_ASKPASS"] = std::nullopt;
        // Only a safety net against a hang; a passing run takes far less.
        cmd.timeout = std::chrono::minutes(2);
        auto out = process::run(cmd);
        if (!out) ADD_FAILURE() << "git could not be started: errno " << out.error().code;
        return out ? *out : process::Output{};
    }

    CredEnv env_;
    fs::path projects_;
    GitHttpServer server_;
    GitRepo bare_;
    GitRepo work_;
    std::string seed_commit_;
};

TEST_F(GitOverHttp, FetchAndPushUseTheStoredCredentialWithoutAPrompt) {
    // Git asks for the credential of the server's origin (without a path): that is its key.
    os_credential_store(server_.origin(), "alice", "s3cret=pw");

    auto fetch = git_network({"fetch", "origin"});
    ASSERT_EQ(fetch.exit_code, 0) << fetch.err;
    EXPECT_FALSE(fetch.timed_out);
    EXPECT_EQ(work_.git({"rev-parse", "refs/remotes/origin/main"}), seed_commit_ + "\n");

    std::string mine = work_.commit_file("notes.txt", "pushed over HTTP\n", "second");
    auto push = git_network({"push", "origin", "HEAD:refs/heads/feature"});
    ASSERT_EQ(push.exit_code, 0) << push.err;
    EXPECT_EQ(bare_.git({"rev-parse", "refs/heads/feature"}), mine + "\n");

    // A pack larger than Git's post buffer goes up in chunks, streamed to the backend as it comes.
    std::string noise;
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise += static_cast<char>(x & 0xFF);
    }
    std::string big = work_.commit_file("blob.bin", noise, "third");
    auto big_push = git_network({"push", "origin", "HEAD:refs/heads/big"});
    ASSERT_EQ(big_push.exit_code, 0) << big_push.err;
    EXPECT_EQ(bare_.git({"rev-parse", "refs/heads/big"}), big + "\n");

    // The first request of each command was refused, then answered with the stored credential.
    EXPECT_GE(server_.refused(), 3);
    EXPECT_GE(server_.served(), 6);
    // Git confirmed the credential to the helper: it is still there, unchanged.
    EXPECT_EQ(os_credential_get(server_.origin(), "alice")->password, "s3cret=pw");
}

TEST_F(GitOverHttp, AWrongCredentialFailsClearly) {
    os_credential_store(server_.origin(), "alice", "not-the-password");
    auto fetch = git_network({"fetch", "origin"});
    EXPECT_FALSE(fetch.timed_out);
    EXPECT_NE(fetch.exit_code, 0);
    EXPECT_NE(fetch.err.find("Authentication failed"), std::string::npos) << fetch.err;
}

TEST_F(GitOverHttp, AMissingHelperFailsClearlyInsteadOfHanging) {
    os_credential_store(server_.origin(), "alice", "s3cret=pw");

    // No helper anywhere: the argument list cannot be made, and git is never started.
    env_.set_path("/usr/bin:/bin");
    try {
        (void)credential_helper_args_for_remote(work_.path(), {"fetch", "origin"});
        ADD_FAILURE() << "a missing helper was accepted";
    } catch (const AppError& e) {
        EXPECT_NE(e.text().find("The encrypted credential backend 'libsecret' could not be found."), std::string::npos)
            << e.text();
    }

    // The helper vanishing after the list was made: git reports the missing helper and, with no
    // terminal to ask on, gives up at once.
    env_.set_path(CredEnv::bin_dir().string() + ":/usr/bin:/bin");
    auto args = credential_helper_args_for_remote(work_.path(), {"fetch", "origin"});
    env_.set_path("/usr/bin:/bin");
    process::Command cmd;
    cmd.program = "git";
    cmd.args = args;
    cmd.cwd = work_.path();
    cmd.env["GIT_TERMINAL_PROMPT"] = "0";
    cmd.env["GIT_ASKPASS"] = std::nullopt;
    cmd.env["SSH_ASKPASS"] = std::nullopt;
    cmd.timeout = std::chrono::minutes(2);
    auto out = process::run(cmd);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->timed_out);
    EXPECT_NE(out->exit_code, 0);
    EXPECT_NE(out->err.find("terminal prompts disabled"), std::string::npos) << out->err;
}

}  // namespace
}  // namespace qm::credentials
