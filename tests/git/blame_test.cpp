// Blame, checked line by line against `git blame --porcelain` on the same repository.
#include "git/blame.hpp"

#include <map>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"

namespace qm::git {

void PrintTo(const BlameLine& b, std::ostream* os) { *os << records::to_json(b); }

namespace {
namespace fs = std::filesystem;
using test::app_error_of;
using test::GitRepo;
using test::ScopedVar;
using test::TempDir;

// `git blame --porcelain` in BlameLine terms.
std::vector<BlameLine> git_blame(const GitRepo& repo, const std::string& rev, const std::string& file) {
    std::vector<std::string> args{"blame", "--porcelain"};
    if (!rev.empty()) args.push_back(rev);
    args.push_back("--");
    args.push_back(file);
    std::string text = repo.git(args);

    struct Info {
        std::string name, email, summary;
        std::int64_t time = 0;
    };
    std::map<std::string, Info> commits;
    std::vector<BlameLine> lines;
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl - start);
        start = nl + 1;
        auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
        if (line.starts_with("\t")) {
            BlameLine b;
            b.line_number = static_cast<std::uint32_t>(lines.size() + 1);
            b.commit_oid = current;
            b.commit_short_oid = current.substr(0, 8);
            b.content = utf8::lossy(line.substr(1));
            lines.push_back(b);
        } else if (line.size() > 41 && line[40] == ' ' && line.find_first_not_of("0123456789abcdef") == 40) {
            current = line.substr(0, 40);
            // The porcelain header gives the final line number as its third field.
            size_t second = line.find(' ', 41);
            EXPECT_EQ(std::stoul(line.substr(second + 1)), lines.size() + 1);
        } else if (line.starts_with("author ")) {
            commits[current].name = value("author ");
        } else if (line.starts_with("author-mail <")) {
            std::string mail = value("author-mail <");
            commits[current].email = mail.substr(0, mail.size() - 1);
        } else if (line.starts_with("committer-time ")) {
            commits[current].time = std::stoll(value("committer-time "));
        } else if (line.starts_with("summary ")) {
            commits[current].summary = value("summary ");
        }
    }
    for (auto& b : lines) {
        const Info& info = commits[b.commit_oid];
        b.author_name = info.name;
        b.author_email = info.email;
        b.timestamp = info.time;
        b.summary = info.summary;
    }
    return lines;
}

class Blame : public ::testing::Test {
protected:
    // A commit with its own author and dates; the committer stays the repository's user.
    void commit_as(const std::string& author, std::int64_t author_time, std::int64_t commit_time,
                   const std::string& message) {
        ScopedVar committer_date("GIT_COMMITTER_DATE", "@" + std::to_string(commit_time) + " +0000");
        repo_->git({"add", "-A"});
        repo_->git({"commit", "-q", "--author", author, "--date", "@" + std::to_string(author_time) + " +0000", "-m",
                    message});
    }

    void SetUp() override {
        repo_.emplace(dir_.path() / "blamed");
        GitRepo& r = *repo_;
        r.write("f.txt", "alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\n");
        r.write("crlf.txt", "one\r\ntwo\r\nthree\r\n");
        r.write("tail.txt", "first\nlast without newline");
        r.write("empty.txt", "");
        r.write("latin1.txt", "caf\xe9\n");
        commit_as("Ann Author <ann@example.com>", 1700000000, 1700000100, "First lines\n\nwith a body");

        r.write("f.txt", "alpha\nbeta\nGAMMA\ndelta\nepsilon\nzeta\neta\ntheta\niota\nkappa\n");
        r.write("crlf.txt", "one\r\nTWO\r\nthree\r\n");
        commit_as("Bea Other <bea@example.org>", 1700001000, 1700002000, "Second change");
        r.git({"tag", "-a", "-m", "second", "v2"});

        // Moves the first two lines to the end and edits the middle.
        r.write("f.txt", "GAMMA\ndelta\ninserted\nepsilon\nzeta\ntheta\niota\nkappa\nalpha\nbeta\n");
        r.write("tail.txt", "first\nlast changed, still no newline");
        commit_as("Ann Author <ann@example.com>", 1700003000, 1700003000, "Third");
    }

    TempDir dir_{"qm-blame"};
    std::optional<GitRepo> repo_;
};

TEST_F(Blame, LinesMatchGitBlame) {
    const GitRepo& r = *repo_;
    const struct {
        std::optional<std::string> rev;
        std::string git_rev;
    } revs[] = {{std::nullopt, "HEAD"}, {"", "HEAD"}, {" \n", "HEAD"}, {"HEAD~1", "HEAD~1"}, {"v2", "v2"}, {" HEAD ", "HEAD"}};
    for (const std::string file : {"f.txt", "crlf.txt", "tail.txt", "latin1.txt"}) {
        for (const auto& rev : revs) {
            auto want = git_blame(r, rev.git_rev, file);
            ASSERT_FALSE(want.empty()) << file;
            EXPECT_EQ(blame_file(r.path().string(), file, rev.rev), want) << file << " at " << rev.git_rev;
        }
    }
}

TEST_F(Blame, ValuesComeFromTheLastChangingCommit) {
    const GitRepo& r = *repo_;
    auto lines = blame_file(r.path().string(), "f.txt", "v2");
    ASSERT_EQ(lines.size(), 10u);
    // Lines last changed in one commit share its values; the author is not the committer, and the
    // time is the committer's.
    const BlameLine& gamma = lines[2];
    EXPECT_EQ(gamma.content, "GAMMA");
    EXPECT_EQ(gamma.author_name, "Bea Other");
    EXPECT_EQ(gamma.author_email, "bea@example.org");
    EXPECT_EQ(gamma.timestamp, 1700002000);
    EXPECT_EQ(gamma.summary, "Second change");
    EXPECT_EQ(lines[8].commit_oid, gamma.commit_oid);
    EXPECT_EQ(lines[0].summary, "First lines");
    EXPECT_EQ(lines[0].timestamp, 1700000100);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].line_number, i + 1);

    auto crlf = blame_file(r.path().string(), "crlf.txt", std::nullopt);
    ASSERT_EQ(crlf.size(), 3u);
    EXPECT_EQ(crlf[1].content, "TWO\r");
    auto tail = blame_file(r.path().string(), "tail.txt", std::nullopt);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[1].content, "last changed, still no newline");
    EXPECT_EQ(blame_file(r.path().string(), "empty.txt", std::nullopt), std::vector<BlameLine>{});
}

TEST_F(Blame, OnlyCommittedContentCounts) {
    GitRepo& r = *repo_;
    r.write("crlf.txt", "one\r\nstaged\r\n");
    r.git({"add", "crlf.txt"});
    r.write("f.txt", "uncommitted first\nGAMMA\n");
    // Plain `git blame` shows the working tree's lines as not committed yet; ours stays at HEAD.
    EXPECT_NE(r.git({"blame", "--porcelain", "--", "f.txt"}).find(std::string(40, '0')), std::string::npos);
    for (const std::string file : {"f.txt", "crlf.txt"}) {
        auto lines = blame_file(r.path().string(), file, std::nullopt);
        EXPECT_EQ(lines, git_blame(r, "HEAD", file)) << file;
        for (const auto& line : lines) EXPECT_NE(line.commit_oid, std::string(40, '0'));
    }
}

TEST_F(Blame, Failures) {
    GitRepo& r = *repo_;
    r.write("untracked.txt", "u\n");
    r.write("staged.txt", "s\n");
    r.git({"add", "staged.txt"});
    GitRepo fresh(dir_.path() / "fresh");
    fresh.write("a.txt", "a\n");
    fresh.git({"add", "a.txt"});
    fs::create_directories(dir_.path() / "plain");

    const std::string path = r.path().string();
    const struct {
        std::string repo, file;
        std::optional<std::string> rev;
        ErrorKind kind;
    } cases[] = {
        {path, "untracked.txt", std::nullopt, ErrorKind::Git},
        {path, "staged.txt", std::nullopt, ErrorKind::Git},
        {path, "f.txt", "no-such-rev", ErrorKind::Git},
        {path, "tail.txt", "HEAD:f.txt", ErrorKind::Git},
        {fresh.path().string(), "a.txt", std::nullopt, ErrorKind::Git},
        {(dir_.path() / "plain").string(), "a.txt", std::nullopt, ErrorKind::RepoNotFound},
        {path, std::string("f.txt\0x", 7), std::nullopt, ErrorKind::Invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_error_of([&] { blame_file(c.repo, c.file, c.rev); }).kind(), c.kind) << c.file;
}

}  // namespace
}  // namespace qm::git
