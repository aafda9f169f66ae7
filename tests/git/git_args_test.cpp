#include "git/git_args.hpp"
#include "core/config/backend.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "core/error/app_error.hpp"
#include "git_repo.hpp"

namespace qm::credentials {
namespace {
namespace fs = std::filesystem;
using test::CredEnv;
using Args = std::vector<std::string>;

// The overrides for URLs whose origins are given, each with its helper label, then the command.
Args with_labelled_overrides(const std::vector<std::pair<std::string, std::string>>& origins, const Args& args) {
    Args out = {"-c", "credential.helper=", "-c", "credential.helper=" + origins.front().second};
    for (const auto& [origin, label] : origins) {
        out.insert(out.end(), {"-c", "credential." + origin + ".helper=", "-c", "credential." + origin + ".helper=" + label,
                               "-c", "credential." + origin + ".provider=generic"});
    }
    out.insert(out.end(), args.begin(), args.end());
    return out;
}
Args with_overrides(const std::vector<std::string>& origins, const Args& args) {
    std::vector<std::pair<std::string, std::string>> labelled;
    for (const auto& o : origins) labelled.emplace_back(o, "libsecret");
    return with_labelled_overrides(labelled, args);
}

class GitArgs : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set_path("/usr/bin:/bin");
        env_.env().set("GIT_EXEC_PATH", (env_.root() / "exec").string());
        CredEnv::script(env_.root() / "exec" / "git-credential-libsecret", "exit 0\n");
        repo_.emplace(env_.root() / "repo");
    }
    Args args_for(const Args& args) { return credential_helper_args_for_remote(repo_->path(), args); }
    void remote(const std::string& name, const std::string& url) { repo_->git({"remote", "add", name, url}); }

    CredEnv env_;
    std::optional<test::GitRepo> repo_;
};

TEST_F(GitArgs, OtherCommandsComeBackUnchanged) {
    remote("origin", "https://example.com/r.git");
    for (const Args& args : std::vector<Args>{
             {}, {"status"}, {"commit", "-m", "x"}, {"--no-pager", "log"}, {"-c", "x=y"}, {"--version"},
             {"remote", "add", "x", "https://example.com/x.git"}, {"remote", "-v"}, {"submodule", "status"},
             {"lfs", "ls-files"}, {"-c", "x=fetch", "status"}, {"config", "https://example.com/"}}) {
        EXPECT_EQ(args_for(args), args) << ::testing::PrintToString(args);
    }
}

TEST_F(GitArgs, OneHttpsRemote) {
    remote("origin", "https://git.example.com/org/repo.git");
    EXPECT_EQ(args_for({"fetch", "origin"}),
              (Args{"-c", "credential.helper=", "-c", "credential.helper=libsecret", "-c",
                    "credential.https://git.example.com.helper=", "-c", "credential.https://git.example.com.helper=libsecret",
                    "-c", "credential.https://git.example.com.provider=generic", "fetch", "origin"}));
    // git's own options before the command, their values no command and no remote's address.
    for (const Args& args : std::vector<Args>{{"pull"}, {"push"}, {"--no-pager", "fetch", "--prune"}, {"ls-remote"},
                                              {"remote", "update"}, {"lfs", "fetch"}, {"lfs", "pull"}, {"lfs", "push"},
                                              {"-c", "x=y", "fetch"}, {"-C", ".", "pull"},
                                              {"--git-dir", ".git", "-c", "a.b=c", "push", "origin"}}) {
        EXPECT_EQ(args_for(args), with_overrides({"https://git.example.com"}, args)) << ::testing::PrintToString(args);
    }
}

TEST_F(GitArgs, SshAndLocalTargetsNeedNoHelper) {
    remote("origin", "https://example.com/r.git");
    fs::create_directories(env_.cwd() / "local-mirror");
    for (const Args& args : std::vector<Args>{{"push", "git@host:org/r.git"},
                                              {"push", "ssh://host/org/r.git", "main"},
                                              {"fetch", "file:///srv/r.git"},
                                              {"fetch", "local-mirror"},
                                              {"clone", "git@host:org/r.git"},
                                              {"clone", "ssh://host/r.git", "dest"}}) {
        EXPECT_EQ(args_for(args), args) << ::testing::PrintToString(args);
    }
    // A remote that itself uses SSH leaves no HTTP(S) URL.
    repo_->git({"remote", "set-url", "origin", "git@host:org/r.git"});
    EXPECT_EQ(args_for({"push"}), (Args{"push"}));
}

TEST_F(GitArgs, RemotesAreChosenByNameAllOrOrigin) {
    remote("origin", "https://b.example.com/r.git");
    remote("mirror", "https://a.example.com/r.git");
    EXPECT_EQ(args_for({"pull"}), with_overrides({"https://b.example.com"}, {"pull"}));
    EXPECT_EQ(args_for({"fetch", "mirror"}), with_overrides({"https://a.example.com"}, {"fetch", "mirror"}));
    // --all: every remote, URLs in byte order.
    EXPECT_EQ(args_for({"fetch", "--all"}),
              with_overrides({"https://a.example.com", "https://b.example.com"}, {"fetch", "--all"}));
    repo_->git({"remote", "remove", "origin"});
    remote("backup", "https://c.example.com/r.git");
    EXPECT_EQ(args_for({"pull"}), with_overrides({"https://a.example.com", "https://c.example.com"}, {"pull"}));
}

TEST_F(GitArgs, EachUrlGetsItsOwnHelperAndTheFirstIsGlobal) {
    fs::path other = CredEnv::script(env_.root() / "abs" / "git-credential-libsecret", "exit 0\n");
    env_.set_helpers({"store"}, "[credential \"https://a.example.com\"]\n\thelper = " + other.string() + "\n");
    remote("origin", "https://b.example.com/r.git");
    remote("mirror", "https://a.example.com/r.git");
    EXPECT_EQ(args_for({"fetch", "--all"}),
              with_labelled_overrides({{"https://a.example.com", other.string()}, {"https://b.example.com", "libsecret"}},
                             {"fetch", "--all"}));
}

TEST_F(GitArgs, PushUsesThePushUrl) {
    remote("origin", "https://fetch.example.com/r.git");
    repo_->git({"remote", "set-url", "--push", "origin", "https://push.example.com/r.git"});
    EXPECT_EQ(args_for({"push", "origin"}), with_overrides({"https://push.example.com"}, {"push", "origin"}));
    EXPECT_EQ(args_for({"lfs", "push", "origin"}), with_overrides({"https://push.example.com"}, {"lfs", "push", "origin"}));
    EXPECT_EQ(args_for({"fetch", "origin"}), with_overrides({"https://fetch.example.com"}, {"fetch", "origin"}));
}

TEST_F(GitArgs, UrlArgumentsOriginsAndDuplicates) {
    remote("origin", "https://ignored.example.com/r.git");
    remote("twin", "https://ignored.example.com/r.git");
    EXPECT_EQ(args_for({"fetch", "--all"}), with_overrides({"https://ignored.example.com"}, {"fetch", "--all"}));

    const std::vector<std::pair<Args, std::vector<std::string>>> cases = {
        {{"clone", "https://git.example.com/r.git", "dest"}, {"https://git.example.com"}},
        {{"ls-remote", "https://bob:pw@Git.Example.com:8443/r.git"}, {"https://git.example.com:8443"}},
        {{"push", "https://git.example.com:443/r.git"}, {"https://git.example.com"}},
        {{"fetch", "http://git.example.com:80/r.git"}, {"http://git.example.com"}},
        {{"fetch", "http://git.example.com:8080/r.git", "https://a.example.com/x"},
         {"http://git.example.com:8080", "https://a.example.com"}},
        {{"pull", "https://[::1]:9000/r.git"}, {"https://[::1]:9000"}},
    };
    for (const auto& [args, origins] : cases) {
        EXPECT_EQ(args_for(args), with_overrides(origins, args)) << ::testing::PrintToString(args);
    }
    // Clone without an HTTP(S) URL argument looks at no remote.
    EXPECT_EQ(args_for({"clone", "/some/where"}), (Args{"clone", "/some/where"}));
}

// The credential step asks `git config --get-urlmatch` about each URL: the user information of
// a URL (an argument or a remote's) never becomes an argument of that child.
TEST_F(GitArgs, NoUrlUserInformationReachesAChild) {
    const fs::path log = env_.root() / "git-args.log";
    CredEnv::script(env_.root() / "logging-bin" / "git",
                    "printf '%s\\n' \"$*\" >> '" + log.string() + "'\nexec /usr/bin/git \"$@\"\n");
    remote("origin", "https://amy:remote-secret@r.example.com/r.git");
    env_.set_path((env_.root() / "logging-bin").string() + ":/usr/bin:/bin");

    const std::vector<std::pair<Args, std::vector<std::string>>> cases = {
        {{"fetch"}, {"https://r.example.com"}},
        {{"ls-remote", "https://bob:arg-secret@a.example.com:8443/r.git"}, {"https://a.example.com:8443"}},
        {{"clone", "https://token-secret@c.example.com/r.git", "dest"}, {"https://c.example.com"}},
    };
    for (const auto& [args, origins] : cases)
        EXPECT_EQ(args_for(args), with_overrides(origins, args)) << ::testing::PrintToString(args);

    const std::string seen = test::read_file(log);
    EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
    std::vector<std::string> asked;
    std::istringstream lines(seen);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("config --get-urlmatch ")) asked.push_back(line);
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "config --get-urlmatch -- credential.helper https://r.example.com/r.git",
                         "config --get-urlmatch -- credential.helper https://a.example.com:8443/r.git",
                         "config --get-urlmatch -- credential.helper https://c.example.com/r.git",
                     }));
}

TEST_F(GitArgs, SubmoduleUpdateUsesTheSubmodulesUrls) {
    repo_->write(".gitmodules",
                 "[submodule \"one\"]\n\tpath = libs/one\n\turl = https://one.example.com/one.git\n"
                 "[submodule \"two\"]\n\tpath = libs/two\n\turl = https://two.example.com/two.git\n"
                 "[submodule \"three\"]\n\tpath = libs/three\n\turl = git@three.example.com:three.git\n");
    remote("origin", "https://origin.example.com/r.git");
    EXPECT_EQ(args_for({"submodule", "update", "--init"}),
              with_overrides({"https://one.example.com", "https://two.example.com"}, {"submodule", "update", "--init"}));
    EXPECT_EQ(args_for({"submodule", "update", "--init", "--", "libs/two"}),
              with_overrides({"https://two.example.com"}, {"submodule", "update", "--init", "--", "libs/two"}));
    EXPECT_EQ(args_for({"submodule", "update", "--", "one"}),
              with_overrides({"https://one.example.com"}, {"submodule", "update", "--", "one"}));
    EXPECT_EQ(args_for({"submodule", "update", "--", "libs/three"}), (Args{"submodule", "update", "--", "libs/three"}));
    // "submodule add" takes its URL from the arguments.
    EXPECT_EQ(args_for({"submodule", "add", "https://new.example.com/n.git", "libs/n"}),
              with_overrides({"https://new.example.com"}, {"submodule", "add", "https://new.example.com/n.git", "libs/n"}));
}

TEST_F(GitArgs, NoRepositoryMeansNoUrls) {
    fs::path plain = env_.root() / "plain";
    fs::create_directories(plain);
    EXPECT_EQ(credential_helper_args_for_remote(plain, {"fetch"}), (Args{"fetch"}));
    EXPECT_EQ(credential_helper_args_for_remote(plain, {"submodule", "update"}), (Args{"submodule", "update"}));
    // A folder inside a repository finds it upward.
    remote("origin", "https://example.com/r.git");
    fs::create_directories(repo_->path() / "deep" / "er");
    EXPECT_EQ(credential_helper_args_for_remote(repo_->path() / "deep" / "er", {"fetch"}),
              with_overrides({"https://example.com"}, {"fetch"}));
    // The repository git's -C and --git-dir name, from the folder the run is given.
    EXPECT_EQ(credential_helper_args_for_remote(plain, {"-C", "../repo", "fetch"}),
              with_overrides({"https://example.com"}, {"-C", "../repo", "fetch"}));
    EXPECT_EQ(credential_helper_args_for_remote(plain, {"-C", "..", "--git-dir=repo/.git", "fetch"}),
              with_overrides({"https://example.com"}, {"-C", "..", "--git-dir=repo/.git", "fetch"}));
}

TEST_F(GitArgs, MissingHelperStopsTheCommand) {
    remote("origin", "https://example.com/r.git");
    env_.set_helpers({"LibSecret"});
    fs::remove(env_.root() / "exec" / "git-credential-libsecret");
    try {
        args_for({"fetch"});
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "The encrypted credential backend 'LibSecret' could not be found. " +
                                std::string(CREDENTIAL_SETUP_HINT));
    }
    // A command that reaches no HTTP(S) remote does not need a helper.
    EXPECT_EQ(args_for({"status"}), (Args{"status"}));
    EXPECT_EQ(args_for({"push", "git@host:r.git"}), (Args{"push", "git@host:r.git"}));
}

TEST(IsHttpUrl, OnlyHttpAndHttps) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/r.git", true}, {"HTTP://example.com", true}, {"https:example.com", true},
        {"ssh://example.com/r", false},      {"git@example.com:r.git", false}, {"file:///r", false},
        {"https://", false},                 {"origin", false},               {"", false},
        {"httpx://example.com", false},      {"https://exa mple.com/", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_http_url(text), expected) << text;
}

}  // namespace
}  // namespace qm::credentials
