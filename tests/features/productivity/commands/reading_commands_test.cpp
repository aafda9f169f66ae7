// The outline of a file and the recent files through the headless driver: both stay inside the
// working trees they are given.
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

using ReadingAids = SuiteDriver;
namespace fs = std::filesystem;

// Writes a file and sets its modification time (seconds since the epoch).
void file_at(const fs::path& path, std::int64_t seconds) {
    fs::create_directories(path.parent_path());
    write_file(path, "x");
    // utimes takes the access time first and the modification time second; both get the same whole
    // second, so the ages of the files depend only on the numbers in the test.
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed assertion returns from this helper only; the calling test records the failure and
    // runs on.
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST_F(ReadingAids, OutlineReadsOnlyInsideTheWorkingTree) {
    const fs::path root = fs::canonical(env_.root());
    GitRepo repo(root / "repo");
    repo.write("src/lib.rs", "pub fn main() {\n}\nimpl Foo {\n");
    // The byte 0xFF cannot occur in UTF-8, so this file exists and lies inside the tree but cannot
    // be decoded as text.
    repo.write("bad.rs", "fn \xff() {}");
    write_file(root / "outside.rs", "fn secret() {}\n");
    fs::create_symlink(root / "outside.rs", root / "repo" / "link.rs");
    fs::create_directories(root / "repo" / ".git" / "hooks");
    write_file(root / "repo" / ".git" / "x.rs", "fn hidden() {}\n");

    Json got = value("outline_for_file", {{"repoPath", (root / "repo").string()}, {"relPath", "src/lib.rs"}});
    EXPECT_EQ(got.dump(), R"([{"kind":"fn","name":"main","line":1},{"kind":"impl","name":"Foo","line":3}])");

    // Each row pairs a request with a fragment of its error text. The link has a harmless relative
    // path and is refused only because its target lies outside, and src is refused although it
    // sits below a repository, since the path given must be the tree itself.
    const struct {
        fs::path repo;
        const char* rel;
        const char* needle;
    } refused[] = {
        {root / "repo", "../outside.rs", "escapes the repo root"},
        {root / "repo", "link.rs", "escapes the repo root"},
        {root / "repo", "/etc/passwd", "escapes the repo root"},
        {root / "repo", ".git/x.rs", ".git"},
        {root / "repo" / "src", "lib.rs", "not a git working tree"},
        {root / "repo", "missing.rs", "not found"},
        {root / "repo", "bad.rs", "read file: stream did not contain valid UTF-8"},
    };
    for (const auto& c : refused) {
        std::string err = error("outline_for_file", {{"repoPath", c.repo.string()}, {"relPath", c.rel}});
        EXPECT_NE(err.find(c.needle), std::string::npos) << c.rel << ": " << err;
    }
}

TEST_F(ReadingAids, RecentFilesAreMergedNewestFirstAndStayInTheTrees) {
    const fs::path root = fs::canonical(env_.root());
    const fs::path a = root / "a", b = root / "b";
    file_at(a / "old.txt", 1'000);
    file_at(a / "d1/d2/d3/d4/d5/deep6.txt", 7'000);      // depth 6: listed
    file_at(a / "d1/d2/d3/d4/d5/d6/deep7.txt", 9'000);   // depth 7: never
    // The files that must be skipped are newer than every listed one, so a leak would show up at
    // the head of the result.
    file_at(a / "node_modules/m.js", 9'000);
    file_at(a / "src/target/t.o", 9'000);
    file_at(a / ".git/HEAD", 9'000);
    file_at(b / "new.txt", 8'000);
    file_at(b / "same1.txt", 5'000);
    // A time before the epoch is reported as 0, not as -5000, and so sorts last.
    file_at(b / "pre-epoch.txt", -5);
    // The newest file of all can be reached only through the two links below, one to its folder
    // and one to the file itself.
    file_at(root / "secret/out.txt", 9'500);
    fs::create_symlink(root / "secret", b / "linked");
    fs::create_symlink(root / "secret/out.txt", b / "file-link.txt");

    // The limit of 0 still returns all five files, and the missing folder adds nothing without
    // failing the call.
    Json got = value("recent_files_scan",
                     {{"repoPaths", {a.string() + "/", b.string(), (root / "missing").string()}}, {"limit", 0}});
    std::vector<std::string> seen;
    // Cutting off the root leaves the path as the caller gave it, which is why the first tree
    // keeps its trailing slash. Times come back in milliseconds: 8,000 seconds read 8000000.
    for (const auto& r : got) seen.push_back(r["repo_path"].get<std::string>().substr(root.string().size()) + " " +
                                             r["rel_path"].get<std::string>() + " " + std::to_string(r["ts"].get<std::int64_t>()));
    EXPECT_EQ(seen, (std::vector<std::string>{"/b new.txt 8000000", "/a/ d1/d2/d3/d4/d5/deep6.txt 7000000",
                                              "/b same1.txt 5000000", "/a/ old.txt 1000000", "/b pre-epoch.txt 0"}));

    // A limit above five is honoured; nothing else exists to list.
    EXPECT_EQ(value("recent_files_scan", {{"repoPaths", {a.string(), b.string()}}, {"limit", 50}}).size(), 5u);
    // A tree whose own name is skipped yields nothing.
    EXPECT_TRUE(value("recent_files_scan", {{"repoPaths", {(a / "node_modules").string()}}, {"limit", 5}}).empty());
    // The limit has no default: leaving it out is an error that names it.
    EXPECT_NE(error("recent_files_scan", {{"repoPaths", {a.string()}}}).find("limit"), std::string::npos);
}

}  // namespace
}  // namespace qm::test
