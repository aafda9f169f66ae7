// Cloning and creating repositories: from a local bare repository and over `git daemon` on
// 127.0.0.1, the argument list git gets, the folders prepared, the answered path, and the
// requests refused before git runs.
#include "features/repo/clone/commands/clone_init_commands.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "background.hpp"
#include "command_call.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git_repo.hpp"
#include "text.hpp"
#include "ports.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::free_port;
using test::RefusingPort;
using test::GitRepo;
using test::ScopedVar;
using test::TempDir;
using test::trimmed;

std::string other_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Other) << e.text();
        return e.text();
    }
    ADD_FAILURE() << "did not fail";
    return {};
}

CloneRequest clone_req(std::string url, std::string destination, std::optional<std::string> branch = {},
                       bool shallow = false) {
    return CloneRequest{std::move(url), std::move(destination), std::move(branch), shallow};
}

// A bare repository "origin.git" with two commits on main and one on "feature".
struct Origin {
    TempDir dir{"qm-clone"};
    fs::path bare = dir.path() / "served" / "origin.git";
    std::string main_tip, feature_tip;
    Origin() {
        GitRepo work(dir.path() / "work");
        work.commit_file("a.txt", "a\n", "first");
        main_tip = work.commit_file("b.txt", "b\n", "second");
        work.git({"checkout", "-q", "-b", "feature"});
        feature_tip = work.commit_file("c.txt", "c\n", "feature");
        GitRepo(bare, /*bare=*/true);
        work.git({"push", "-q", bare.string(), "main", "feature"});
    }
};

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// `git daemon` serving a folder on 127.0.0.1, on a port nobody else took.
class GitDaemon {
public:
    explicit GitDaemon(const fs::path& base) {
        for (int attempt = 0; attempt < 20 && !port_; ++attempt) {
            int port = free_port();
            process_ = std::make_unique<test::BackgroundProcess>(
                std::vector<std::string>{"git", "daemon", "--listen=127.0.0.1", "--port=" + std::to_string(port),
                                         "--base-path=" + base.string(), "--export-all", "--reuseaddr",
                                         base.string()},
                log_.path() / "daemon.log");
            // Ready once it accepts; a daemon that could not bind exits, and another port is tried.
            while (process_->alive() && !port_) {
                if (accepts(port)) port_ = port;
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!port_) throw std::runtime_error("git daemon did not start: " + process_->output());
    }
    std::string url(const std::string& repo) const { return "git://127.0.0.1:" + std::to_string(port_) + "/" + repo; }

private:
    TempDir log_{"qm-daemon"};
    std::unique_ptr<test::BackgroundProcess> process_;
    int port_ = 0;
};

TEST(Clone, FromALocalBareRepositoryIntoNewFolders) {
    Origin origin;
    const fs::path dest = origin.dir.path() / "new" / "nested" / "copy";
    std::string path = clone_repository(clone_req("  " + origin.bare.string() + "\n", " " + dest.string() + " "));
    EXPECT_EQ(path, fs::canonical(dest).string());
    GitRepo copy(dest);
    EXPECT_EQ(trimmed(copy.git({"rev-parse", "HEAD"})), origin.main_tip);
    EXPECT_EQ(trimmed(copy.git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");
}

TEST(Clone, OverGitDaemonShallowAndOnABranch) {
    Origin origin;
    GitDaemon daemon(origin.dir.path() / "served");
    const fs::path dest = origin.dir.path() / "over-daemon";
    std::string path = clone_repository(clone_req(daemon.url("origin.git"), dest.string(), " feature ", true));
    EXPECT_EQ(path, fs::canonical(dest).string());
    GitRepo copy(dest);
    EXPECT_EQ(trimmed(copy.git({"rev-parse", "HEAD"})), origin.feature_tip);
    EXPECT_EQ(trimmed(copy.git({"rev-parse", "--abbrev-ref", "HEAD"})), "feature");
    EXPECT_EQ(trimmed(copy.git({"rev-list", "--count", "HEAD"})), "1");
    EXPECT_EQ(trimmed(copy.git({"rev-parse", "--is-shallow-repository"})), "true");

    // Through the command: the answer is the path alone; a missing repository is git's exit 128.
    const fs::path dest2 = origin.dir.path() / "by-command";
    auto answer = test::result("git_clone", {{"req", {{"url", daemon.url("origin.git")}, {"destination", dest2.string()}}}});
    EXPECT_EQ(answer.dump(), Json({{"path", fs::canonical(dest2).string()}}).dump());
    EXPECT_TRUE(test::failure("git_clone", {{"req", {{"url", daemon.url("nothing.git")}, {"destination", (origin.dir.path() / "x").string()}}}})
                    .starts_with("git clone failed (exit Some(128)): "));
}

TEST(Clone, GitGetsTheOptionsInOrderBeforeTheEndOfOptions) {
    TempDir dir{"qm-clone-args"};
    test::FakeGit git("exit 0\n");
    const std::string dest = (dir.path() / "d").string();
    clone_repository(clone_req("ssh://example.invalid/r.git", dest, "dev", true));
    clone_repository(clone_req("ssh://example.invalid/r.git", dest));
    // The runner asks for progress (its stall limit watches it) right after the subcommand.
    EXPECT_EQ(git.calls(),
              (std::vector<std::string>{"clone --progress --depth 1 --branch dev -- ssh://example.invalid/r.git " + dest,
                                        "clone --progress -- ssh://example.invalid/r.git " + dest}));
}

TEST(Clone, RefusedRequestsNeverRunGit) {
    TempDir dir{"qm-clone-refused"};
    test::FakeGit git("exit 0\n");
    const std::string dest = (dir.path() / "d").string();
    const struct {
        CloneRequest request;
        std::string text;
    } cases[] = {
        {clone_req(" \t ", ""), "Clone URL is required"},
        {clone_req("u", "  "), "Destination path is required"},
        {clone_req("-u", dest), "The clone address cannot start with a dash."},
        {clone_req("  --upload-pack=touch x", dest), "The clone address cannot start with a dash."},
        {clone_req("https://h/r.git", " -d"), "The destination cannot start with a dash."},
        {clone_req("https://h/r.git", dest, " --template=x"), "The branch cannot start with a dash."},
    };
    for (const auto& c : cases) EXPECT_EQ(other_text([&] { clone_repository(c.request); }), c.text);
    // A blank branch is no branch.
    clone_repository(clone_req("ssh://h/r.git", dest, "  "));
    EXPECT_EQ(git.calls(), (std::vector<std::string>{"clone --progress -- ssh://h/r.git " + dest}));
}

TEST(Clone, FailuresNameTheCauseWithoutCredentials) {
    TempDir dir{"qm-clone-fail"};
    test::write_file(dir.path() / "file", "");
    EXPECT_EQ(other_text([&] { clone_repository(clone_req("https://h/r.git", (dir.path() / "file/sub/d").string())); }),
              "Failed to create destination parent: " + os_error_text(ENOTDIR));

    // git fails, and the password never shows: neither where git quotes the address as a URL nor
    // where it quotes only its host part.
    const RefusingPort refusing;
    for (const std::string& url : {"ftp://alice:s3cret@127.0.0.1:" + std::to_string(refusing.port()) + "/r.git",
                                  "git://alice:s3cret@127.0.0.1:" + std::to_string(refusing.port()) + "/r.git"}) {
        SCOPED_TRACE(url);
        std::string text = other_text([&] { clone_repository(clone_req(url, (dir.path() / "d").string())); });
        EXPECT_TRUE(text.starts_with("git clone failed (exit Some(128)): ")) << text;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("alice"), std::string::npos) << text;
        std::string reply = test::failure("git_clone", {{"req", {{"url", url}, {"destination", (dir.path() / "d").string()}}}});
        EXPECT_EQ(reply.find("s3cret"), std::string::npos) << reply;
    }

    // A git that says nothing on standard error: its standard output, cleaned, is the message.
    test::FakeGit git("echo 'see http://bob:pw@host/x'; exit 3\n");
    EXPECT_EQ(other_text([&] { clone_repository(clone_req("https://h/r.git", (dir.path() / "e").string())); }),
              "git clone failed (exit Some(3)): see http://host/x");
    test::FakeGit killed("kill -9 $$\n");
    EXPECT_TRUE(other_text([&] { clone_repository(clone_req("https://h/r.git", (dir.path() / "f").string())); })
                    .starts_with("git clone failed (exit None)"));
}

// A named pipe at the user's attributes file would hold git's checkout for ever: the clone is
// refused before git runs, and the answer names the file to remove.
TEST(Clone, APipeAtTheUsersAttributesFileIsNamedAndNothingIsCloned) {
    Origin origin;
    const fs::path home = origin.dir.path() / "home";
    fs::create_directories(home / ".config/git");
    const fs::path pipe = home / ".config/git/attributes";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    ScopedVar home_var("HOME", home.string());
    ScopedVar xdg("XDG_CONFIG_HOME", std::nullopt);
    const fs::path dest = origin.dir.path() / "copy";
    const std::string reply =
        test::failure("git_clone", {{"req", {{"url", origin.bare.string()}, {"destination", dest.string()}}}});
    EXPECT_NE(reply.find(pipe.string() + " is not a regular file but a named pipe. git clone "), std::string::npos)
        << reply;
    EXPECT_FALSE(fs::exists(dest));
}

// A destination from outside is never taken from the program's working folder (wherever the
// program was started): a relative one is refused before anything is made.
TEST(Clone, RelativeDestinationIsRefused) {
    Origin origin;
    TempDir cwd{"qm-clone-cwd"};
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    std::string clone_reply, init_reply;
    try {
        clone_reply = test::failure("git_clone", {{"req", {{"url", origin.bare.string()}, {"destination", " rel/copy"}}}});
        init_reply = test::failure("git_init", {{"req", {{"destination", "~/new"}}}});
    } catch (...) {
        fs::current_path(before);
        throw;
    }
    fs::current_path(before);
    EXPECT_EQ(clone_reply, "invalid args `req` for command `git_clone`: the path must be absolute (start with /)");
    EXPECT_EQ(init_reply, "invalid args `req` for command `git_init`: the path must be absolute (start with /)");
    EXPECT_FALSE(fs::exists(cwd.path() / "rel"));
    EXPECT_FALSE(fs::exists(cwd.path() / "~"));
}

TEST(CloneRequestRecord, ReadingRules) {
    EXPECT_EQ(records::from_json<CloneRequest>(R"({"url":"u","destination":"d"})"), clone_req("u", "d"));
    EXPECT_EQ(records::from_json<CloneRequest>(R"({"url":"u","destination":"d","branch":null,"extra":1})"),
              clone_req("u", "d"));
    EXPECT_EQ(records::from_json<CloneRequest>(R"(["u","d","b"])"), clone_req("u", "d", "b"));
    EXPECT_EQ(records::from_json<CloneRequest>(R"(["u","d",null,true])"), clone_req("u", "d", {}, true));
    EXPECT_EQ(records::from_json<InitRequest>(R"({"destination":"d"})"), (InitRequest{"d", std::nullopt}));
    EXPECT_EQ(records::from_json<InitRequest>(R"(["d",null])"), (InitRequest{"d", std::nullopt}));
    for (const char* bad : {R"({"url":"u"})", R"({"url":"u","destination":"d","shallow":null})", R"(["u","d"])"})
        EXPECT_THROW(records::from_json<CloneRequest>(bad), records::ReadError) << bad;
    EXPECT_THROW(records::from_json<InitRequest>(R"(["d"])"), records::ReadError);

    EXPECT_EQ(test::failure("git_clone", {{"req", {{"url", "u"}}}}),
              "invalid args `req` for command `git_clone`: missing field `destination`");
}

TEST(Init, NewRepositoriesStartOnTheirBranch) {
    TempDir dir{"qm-init"};
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    const struct {
        std::optional<std::string> branch;
        std::string expected;
    } cases[] = {{std::nullopt, "main"}, {"  ", "main"}, {" trunk ", "trunk"}};
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dest = dir.path() / "link" / ("deep" + std::to_string(n++)) / "repo";
        std::string path = init_repository(InitRequest{" " + dest.string() + " ", c.branch});
        EXPECT_EQ(path, fs::canonical(dest).string());
        EXPECT_EQ(path.find("/link/"), std::string::npos);
        EXPECT_EQ(trimmed(GitRepo(dest).git({"symbolic-ref", "HEAD"})), "refs/heads/" + c.expected);
    }
}

TEST(Init, RefusalsAndFailures) {
    TempDir dir{"qm-init-refused"};
    const std::string existing = (dir.path() / "existing").string();
    GitRepo{existing};
    test::write_file(dir.path() / "file", "");
    const struct {
        InitRequest request;
        std::string text;
    } cases[] = {
        {{"   ", std::nullopt}, "Destination path is required"},
        {{" -x", std::nullopt}, "The destination cannot start with a dash."},
        {{(dir.path() / "n").string(), "--bare"}, "The initial branch cannot start with a dash."},
        {{existing + " ", std::nullopt}, existing + " already contains a Git repository"},
        {{(dir.path() / "file/sub/d").string(), std::nullopt}, "Could not create parent directory: " + os_error_text(ENOTDIR)},
        {{(dir.path() / "file").string(), std::nullopt}, "Could not create destination directory: " + os_error_text(ENOTDIR)},
        {{(dir.path() / "bad").string(), "a..b"},
         "git init failed (exit Some(128)): fatal: invalid initial branch name: 'a..b'"},
    };
    for (const auto& c : cases) EXPECT_EQ(other_text([&] { init_repository(c.request); }), c.text);
    EXPECT_FALSE(fs::exists(dir.path() / "n"));

    // The reply passes the sanitiser: no path left in it.
    std::string reply = test::failure("git_init", {{"req", {{"destination", existing}}}});
    EXPECT_NE(reply.find("already contains a Git repository"), std::string::npos);
    EXPECT_EQ(reply.find(dir.path().string()), std::string::npos);
    auto made = test::result("git_init", {{"req", {{"destination", (dir.path() / "cmd").string()}}}});
    EXPECT_EQ(made.dump(), Json({{"path", fs::canonical(dir.path() / "cmd").string()}}).dump());
}

}  // namespace
}  // namespace qm::repo::commands
