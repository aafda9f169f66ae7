// The diff, blame and revision commands end to end: through the dispatcher, on repositories made
// by git, answered as the front end receives them.
#include "features/repo/diff/commands/diff_commands.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "dispatch_call.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::GitRepo;
using test::TempDir;
using test::trimmed;

using Wire = test::BasicWire<Json>;
Wire call(const std::string& name, Json args) { return test::dispatch_call(name, std::move(args)); }
std::string failure(const std::string& name, Json args) { return test::call_failure(name, std::move(args)); }

class DiffCommands : public ::testing::Test {
protected:
    TempDir dir_{"qm-diff-cmd"};
};

TEST_F(DiffCommands, ArgumentErrorsComeBeforeAnythingIsOpened) {
    // The path names no repository: only the argument can be what the answer is about.
    const std::string nowhere = (dir_.path() / "nowhere").string();
    const struct {
        std::string name;
        Json args;
        std::string text;
    } cases[] = {
        {"repo_diff_file", Json::object(),
         "invalid args `path` for command `repo_diff_file`: command repo_diff_file missing required key path"},
        {"repo_diff_file", {{"path", nowhere}, {"file", "a"}},
         "invalid args `staged` for command `repo_diff_file`: command repo_diff_file missing required key staged"},
        {"repo_diff_file", {{"path", nowhere}, {"file", "a"}, {"staged", "yes"}},
         "invalid args `staged` for command `repo_diff_file`: invalid type: string \"yes\", expected a boolean"},
        {"repo_diff_pair", {{"path", nowhere}, {"file", "a"}, {"staged", false}, {"oldFile", 5}},
         "invalid args `oldFile` for command `repo_diff_pair`: invalid type: integer `5`, expected a string"},
        {"file_blame", {{"path", nowhere}, {"file", nullptr}},
         "invalid args `file` for command `file_blame`: invalid type: null, expected a string"},
        {"file_at_revision", {{"path", nowhere}, {"file", "a"}},
         "invalid args `revspec` for command `file_at_revision`: command file_at_revision missing required key "
         "revspec"},
        {"file_diff_at_commit", {{"path", nowhere}, {"file", "a"}},
         "invalid args `commit` for command `file_diff_at_commit`: command file_diff_at_commit missing required key "
         "commit"},
        {"commit_changes", {{"path", nowhere}, {"commit", true}},
         "invalid args `commit` for command `commit_changes`: invalid type: boolean `true`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.name, c.args), c.text) << c.name;
}

TEST_F(DiffCommands, ResultsAsTheFrontEndReadsThem) {
    GitRepo repo(dir_.path() / "r");
    const std::string path = repo.path().string();
    std::string base = repo.commit_file("f.txt", "a\nb\n", "base");
    std::string time = trimmed(repo.git({"log", "-1", "--format=%ct"}));
    repo.commit_file("empty.txt", "", "empty file");
    repo.git({"commit", "-q", "--allow-empty", "-m", "nothing"});
    repo.write("f.txt", "a\nB\n");

    const struct {
        std::string name;
        Json args;
        std::string text;
    } cases[] = {
        {"repo_diff_file", {{"path", path}, {"file", "f.txt"}, {"staged", false}}, R"(" a\n-b\n+B\n")"},
        {"repo_diff_file", {{"path", path}, {"file", "f.txt"}, {"staged", true}}, R"("")"},
        {"repo_diff_pair", {{"path", path}, {"file", "f.txt"}, {"staged", false}, {"oldFile", nullptr}},
         R"({"original":"a\nb\n","modified":"a\nB\n","original_missing":false,"modified_missing":false,)"
         R"("binary":false,"too_large":false})"},
        {"file_blame", {{"path", path}, {"file", "f.txt"}},
         R"([{"line_number":1,"commit_oid":")" + base + R"(","commit_short_oid":")" + base.substr(0, 8) +
             R"(","author_name":"Test User","author_email":"test@example.com","timestamp":)" + time +
             R"(,"summary":"base","content":"a"},{"line_number":2,"commit_oid":")" + base +
             R"(","commit_short_oid":")" + base.substr(0, 8) +
             R"(","author_name":"Test User","author_email":"test@example.com","timestamp":)" + time +
             R"(,"summary":"base","content":"b"}])"},
        {"file_blame", {{"path", path}, {"file", "empty.txt"}, {"revspec", " "}}, "[]"},
        {"file_at_revision", {{"path", path}, {"file", "f.txt"}, {"revspec", ""}}, R"("a\nb\n")"},
        {"commit_changes", {{"path", path}, {"commit", base.substr(0, 10)}},
         R"([{"path":"f.txt","old_path":null,"status":"added","additions":2,"deletions":0,"binary":false}])"},
        {"commit_changes", {{"path", path}, {"commit", ""}}, "[]"},
        {"file_diff_at_commit", {{"path", path}, {"file", "f.txt"}, {"commit", "HEAD"}}, R"("")"},
    };
    for (const auto& c : cases) {
        Wire w = call(c.name, c.args);
        EXPECT_TRUE(w.ok) << c.name << ": " << w.text;
        EXPECT_EQ(w.text, c.text) << c.name;
    }
    Wire patch = call("file_diff_at_commit", {{"path", path}, {"file", "f.txt"}, {"commit", base}});
    ASSERT_TRUE(patch.ok) << patch.text;
    EXPECT_EQ(patch.value(), repo.git({"show", "--format=", base, "--", "f.txt"}));
}

TEST_F(DiffCommands, FailuresAreSanitisedAndOptionLikeRevisionsRefused) {
    GitRepo repo(dir_.path() / "r");
    const std::string path = repo.path().string();
    repo.commit_file("f.txt", "a\n", "base");
    const std::string plain = (dir_.path() / "plain").string();
    fs::create_directories(plain);

    const std::string refused = "invalid argument: a revision must not start with \"-\"";
    EXPECT_EQ(failure("file_diff_at_commit", {{"path", path}, {"file", "f.txt"}, {"commit", "--output=/tmp/x"}}),
              refused);
    EXPECT_EQ(failure("commit_changes", {{"path", plain}, {"commit", " -1"}}), refused);

    // A body's error loses the path it names on its way out.
    const struct {
        std::string name;
        Json args;
        std::string error;  // the error's display text before sanitising
    } cases[] = {
        {"repo_diff_file", {{"path", plain}, {"file", "f.txt"}, {"staged", false}}, "repo not found at " + plain},
        {"repo_diff_pair", {{"path", plain}, {"file", "f.txt"}, {"staged", true}}, "repo not found at " + plain},
        {"file_blame", {{"path", plain}, {"file", "f.txt"}}, "repo not found at " + plain},
        {"file_at_revision", {{"path", plain}, {"file", "f.txt"}, {"revspec", "HEAD"}}, "repo not found at " + plain},
    };
    for (const auto& c : cases) {
        std::string text = failure(c.name, c.args);
        EXPECT_EQ(text, sanitize_user_error(c.error)) << c.name;
        EXPECT_EQ(text.find(plain), std::string::npos) << c.name;
    }
    std::string missing = failure("file_at_revision", {{"path", path}, {"file", "missing.txt"}, {"revspec", "HEAD"}});
    EXPECT_TRUE(missing.starts_with("git error: ")) << missing;
}

TEST_F(DiffCommands, DiffPairPutsTheRightVersionsSideBySide) {
    GitRepo repo(dir_.path() / "pair");
    const std::string path = repo.path().string();
    repo.write("deleted.txt", "old text\n");
    repo.write("moved.txt", "before the move\n");
    repo.write("bin.txt", "plain before\n");
    repo.write("big.txt", "small before\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    fs::remove(repo.path() / "deleted.txt");
    repo.write("new.txt", "new text\n");
    repo.git({"mv", "moved.txt", "arrived.txt"});
    repo.write("arrived.txt", "after the move\n");
    repo.git({"add", "arrived.txt"});
    repo.write("bin.txt", std::string("now\0binary", 10));
    repo.write("big.txt", std::string(2097153, 'x'));

    GitRepo fresh(dir_.path() / "fresh");
    fresh.write("first.txt", "first\n");
    fresh.git({"add", "first.txt"});

    struct Pair {
        std::string original, modified;
        bool original_missing, modified_missing, binary, too_large;
    };
    const struct {
        std::string repo, file;
        bool staged;
        Json old_file;
        Pair want;
    } cases[] = {
        {path, "new.txt", false, nullptr, {"", "new text\n", true, false, false, false}},
        {path, "deleted.txt", false, nullptr, {"old text\n", "", false, true, false, false}},
        {path, "arrived.txt", true, "moved.txt", {"before the move\n", "after the move\n", false, false, false, false}},
        {path, "arrived.txt", true, nullptr, {"", "after the move\n", true, false, false, false}},
        {path, "bin.txt", false, nullptr, {"", "", false, false, true, false}},
        {path, "big.txt", false, nullptr, {"", "", false, false, false, true}},
        {path, "nowhere.txt", false, nullptr, {"", "", true, true, false, false}},
        {fresh.path().string(), "first.txt", true, nullptr, {"", "first\n", true, false, false, false}},
    };
    for (const auto& c : cases) {
        Json args{{"path", c.repo}, {"file", c.file}, {"staged", c.staged}};
        if (!c.old_file.is_null()) args["oldFile"] = c.old_file;
        Wire w = call("repo_diff_pair", args);
        ASSERT_TRUE(w.ok) << c.file << ": " << w.text;
        Json got = w.value();
        Json want{{"original", c.want.original},
                  {"modified", c.want.modified},
                  {"original_missing", c.want.original_missing},
                  {"modified_missing", c.want.modified_missing},
                  {"binary", c.want.binary},
                  {"too_large", c.want.too_large}};
        EXPECT_EQ(got, want) << c.file << (c.staged ? " staged" : "");
    }
}

// A FIFO or a socket standing at a tracked file's place: git's status calls the file modified,
// and git's diff refuses to hash it. The Changes list says what git's status says, and the diff
// views refuse the work tree's side in the gate's words (never waiting on the FIFO), where they
// showed the file as deleted.
TEST_F(DiffCommands, AFifoOrASocketAtATrackedPathIsModifiedAndItsTextRefused) {
    GitRepo repo(dir_.path() / "special");
    const std::string path = repo.path().string();
    repo.write("pipe", "was a file\n");
    repo.write("sock", "was a file too\n");
    repo.write("keep.txt", "kept\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    fs::remove(repo.path() / "pipe");
    ASSERT_EQ(::mkfifo((repo.path() / "pipe").c_str(), 0644), 0);
    fs::remove(repo.path() / "sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = (repo.path() / "sock").string();
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);

    EXPECT_EQ(repo.git({"status", "--porcelain"}), " M pipe\n M sock\n");
    const Wire files = call("repo_files", {{"path", path}});
    ASSERT_TRUE(files.ok) << files.text;
    const Json groups = files.value();
    std::string listed;
    for (const Json& e : groups["unstaged"])
        listed += e["status_code"].get<std::string>() + " " + e["path"].get<std::string>() + "\n";
    EXPECT_EQ(listed, " M pipe\n M sock\n");
    EXPECT_TRUE(groups["untracked"].empty());

    for (const std::string file : {"pipe", "sock"}) {
        const auto git = repo.git_result({"diff", "--", file});
        EXPECT_EQ(git.exit_code, 128) << file;
        EXPECT_NE(git.err.find("cannot hash " + file), std::string::npos) << git.err;
        const std::string refused = "invalid argument: " + file + " is not a regular file";
        EXPECT_EQ(failure("repo_diff_file", {{"path", path}, {"file", file}, {"staged", false}}), refused);
        EXPECT_EQ(failure("repo_diff_pair", {{"path", path}, {"file", file}, {"staged", false}}), refused);
        // The staged side reads no work tree: nothing is staged there.
        const Wire staged = call("repo_diff_pair", {{"path", path}, {"file", file}, {"staged", true}});
        ASSERT_TRUE(staged.ok) << staged.text;
        EXPECT_EQ(staged.value()["original"], staged.value()["modified"]) << file;
    }
    // A pathspec that takes in the FIFO is refused whole, as git's diff dies on it.
    EXPECT_EQ(repo.git_result({"diff", "--", "p*"}).exit_code, 128);
    EXPECT_EQ(failure("repo_diff_file", {{"path", path}, {"file", "p*"}, {"staged", false}}),
              "invalid argument: pipe is not a regular file");
}

}  // namespace
}  // namespace qm::repo::commands
