// The host's repository reads for add-ons in real folders and real git repositories: the exact
// text and skipped list, each limit at its edge, outward links, secret names, the patterns, and
// changed paths against git's own answers.
#include <gtest/gtest.h>

#include <fstream>

#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// Lays out files, links, a FIFO and git repositories in temporary folders, reads them with
// read_workspace_files and read_changed_paths, and compares exact text, paths and error codes.
// code_of() folds success and failure into one string so that one comparison covers both. Cases
// that share a repository are kept apart by folder and pattern, and some build on the files of the
// case before, so their order matters. Changed paths are compared with git's answers for the same
// repository.
std::string code_of(const std::expected<WorkspaceReadResult, SourceReadError>& r) { return r ? "ok" : r.error().code; }

TEST(WorkspaceRead, TextSkippedFilesAndSecretsLeftOut) {
    TempDir dir;
    const fs::path repo = dir.path() / "repo";
    write_file(repo / "a.txt", "alpha\n");
    write_file(repo / "b" / "c.txt", "gamma");
    // Files with secret names are left out without a trace: neither the text nor the skipped list
    // mentions them. The example file is kept, even with its ending in capitals.
    write_file(repo / ".env", "TOKEN=x\n");
    write_file(repo / ".env.local", "TOKEN=x\n");
    write_file(repo / ".env.EXAMPLE", "TOKEN=\n");
    write_file(repo / "keys" / "id_rsa", "-----BEGIN");
    write_file(repo / "keys" / "server.pem", "-----BEGIN");
    write_file(repo / ".npmrc", "//registry:_authToken=x");
    // The length is given because a string built from the bare literal would stop at the NUL. That
    // byte makes the file not text, and it is the only one reported as skipped.
    write_file(repo / "bin.txt", std::string("a\0b", 3));
    write_file(repo / "empty.txt", "");
    write_file(repo / "node_modules" / "x.txt", "no");
    write_file(repo / "dist" / "out.txt", "no");
    // This link leads to the folder that holds the repository itself, so following it would bring
    // in secret.txt and the repository a second time.
    fs::create_symlink(dir.path(), repo / "outside");
    write_file(dir.path() / "secret.txt", "outside");
    fs::create_symlink(dir.path() / "secret.txt", repo / "link.txt");

    const auto read = read_workspace_files(repo.string(), {"files", {"**/*"}}, {});
    ASSERT_TRUE(read) << read.error().code;
    // A newline is added only where a file lacks one: "gamma" gets one, "alpha" does not get a
    // second, and the empty file becomes a blank line. Blocks are sorted by path, and "." sorts
    // before letters.
    EXPECT_EQ(read->text, "=== .env.EXAMPLE ===\nTOKEN=\n=== a.txt ===\nalpha\n=== b/c.txt ===\ngamma\n=== empty.txt ===\n\n");
    ASSERT_EQ(read->skipped.size(), 1u);
    EXPECT_EQ(skipped_files_argument(read->skipped), "not-text bin.txt");
    EXPECT_EQ(skipped_files_note(read->skipped), "QVX left out 1 file that is not UTF-8 text from this read.");
    // Counts file contents only, without headers or added newlines: 7 for .env.EXAMPLE, 6 for
    // a.txt, 5 for b/c.txt and 0 for empty.txt make 18.
    EXPECT_EQ(read->total_bytes, 18u);

    // "dist" is listed only when a pattern asks for it.
    const auto dist = read_workspace_files(repo.string(), {"files", {"dist/*"}}, {});
    ASSERT_TRUE(dist);
    EXPECT_EQ(dist->text, "=== dist/out.txt ===\nno\n");
    // A pattern without a match is an error with a message for the user, not an empty success.
    EXPECT_EQ(read_workspace_files(repo.string(), {"files", {"*.md"}}, {}).error().message,
              "No file in the selected repository matches what this analyzer reads.");
}

TEST(WorkspaceRead, EachLimitAtItsEdge) {
    TempDir dir;
    const fs::path repo = dir.path() / "repo";
    fs::create_directories(repo);
    // Names run from f0.txt upwards, so a second call on the same folder rewrites the old files
    // and adds only the further ones.
    const auto fill = [&](const std::string& folder, int count, std::size_t bytes) {
        for (int i = 0; i < count; ++i) write_file(repo / folder / ("f" + std::to_string(i) + ".txt"), std::string(bytes, 'x'));
    };
    fill("many", 4000, 1);
    EXPECT_EQ(code_of(read_workspace_files(repo.string(), {"f", {"many/*"}}, {})), "ok");
    // Adds f4000.txt as the one file too many. The whole read is refused rather than cut to 4000.
    fill("many", 4001, 1);
    EXPECT_EQ(read_workspace_files(repo.string(), {"f", {"many/*"}}, {}).error().message,
              "The selected patterns match more than 4000 files, which is more files than one extension read may carry.");

    // 524288 bytes is the largest file read. One byte more puts the file on the skipped list while
    // the read still succeeds, unlike the limits on count and total, which refuse it.
    write_file(repo / "big" / "edge.txt", std::string(524288, 'x'));
    write_file(repo / "big" / "over.txt", std::string(524289, 'x'));
    const auto big = read_workspace_files(repo.string(), {"f", {"big/*"}}, {});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->files.size(), 1u);
    EXPECT_EQ(skipped_files_argument(big->skipped), "too-large big/over.txt");

    // 24 files of 524288 bytes are 12582912 bytes, or 12288 KiB. Each is just within the limit for
    // one file, so none is skipped and a single further byte exceeds the total.
    fill("total", 24, 524288);  // exactly 12 MiB
    EXPECT_EQ(code_of(read_workspace_files(repo.string(), {"f", {"total/*"}}, {})), "ok");
    write_file(repo / "total" / "one.txt", "x");
    EXPECT_EQ(read_workspace_files(repo.string(), {"f", {"total/*"}}, {}).error().message,
              "The selected patterns match more than 12288 KiB of text, which is more source than one extension read may carry.");

    fs::path deep = repo / "deep";
    // The loop adds 24 folders below "deep". lost.txt lies in the 25th level and is not reached;
    // kept.txt, one level up, is. The depth limit ends the descent without failing the read.
    for (int i = 0; i < 24; ++i) deep /= "d";  // the last one 25 levels below the root
    write_file(deep / "lost.txt", "x");
    write_file(deep.parent_path() / "kept.txt", "x");
    const auto depth = read_workspace_files(repo.string(), {"f", {"deep/**"}}, {});
    ASSERT_TRUE(depth);
    ASSERT_EQ(depth->files.size(), 1u);
    EXPECT_TRUE(depth->files[0].path.ends_with("/kept.txt"));

    WorkspaceReadLimits few;
    // The root holds only four folders and "*" does not cross a slash, yet 30 entries are
    // exceeded: the limit counts what the walk visits below the root, not what matches.
    few.max_entries = 30;
    EXPECT_EQ(code_of(read_workspace_files(repo.string(), {"f", {"*"}}, few)), "workspace_scan_limit");
}

TEST(WorkspaceRead, PatternsRootsAndEscapes) {
    TempDir dir;
    const fs::path repo = dir.path() / "repo";
    write_file(repo / "top.ts", "t");
    write_file(repo / "src" / "a.ts", "a");
    write_file(repo / "src" / "deep" / "b.ts", "b");
    EXPECT_TRUE(match_path_glob("**/*.ts", "top.ts"));
    EXPECT_TRUE(match_path_glob("**/*.ts", "src/deep/b.ts"));
    EXPECT_FALSE(match_path_glob("src/*.ts", "src/deep/b.ts"));
    EXPECT_TRUE(match_path_glob("src/**", "src"));
    // The first star takes "X" and the second "Yb", so the matcher must be able to pass over a "b"
    // that comes too early for the final "c".
    EXPECT_TRUE(match_path_glob("a*b*c", "aXbYbc"));
    EXPECT_FALSE(match_path_glob("*.ts", "src/a.ts"));
    // The root "relative" would itself be refused, so getting the pattern's code shows that
    // patterns are checked first. 241 characters are one too many; the 240 of the next check are a
    // valid pattern that matches nothing.
    for (const std::string bad : std::vector<std::string>{"../x", "/x", "a:b", "a\\b", "a//b", "a?b", "a b", std::string(241, 'a'), ""})
        EXPECT_EQ(code_of(read_workspace_files("relative", {"f", {bad}}, {})), "workspace_invalid_pattern") << bad;
    EXPECT_EQ(code_of(read_workspace_files(repo.string(), {"f", {std::string(240, 'a')}}, {})), "workspace_no_matching_files");
    EXPECT_EQ(code_of(read_workspace_files("relative", {"f", {"*"}}, {})), "workspace_root_traversal");
    // This path leads to an existing repository but is refused for the ".." in it, before being
    // resolved.
    EXPECT_EQ(code_of(read_workspace_files((repo / ".." / "repo").string(), {"f", {"*"}}, {})), "workspace_root_traversal");
    EXPECT_EQ(code_of(read_workspace_files((dir.path() / "none").string(), {"f", {"*"}}, {})), "workspace_root_unavailable");
    // A hard link is a regular file inside the repository; its content is read as it is.
    EXPECT_EQ(is_env_secret_file(".ENV"), false);
    EXPECT_EQ(is_env_secret_file(".envrc"), false);
    EXPECT_EQ(is_env_secret_file(".env.Test"), false);
    // A private key's name counts as secret, while its public half with ".pub" does not.
    EXPECT_EQ(is_env_secret_file("id_ed25519"), true);
    EXPECT_EQ(is_env_secret_file("id_ed25519.pub"), false);
    EXPECT_EQ(is_env_secret_file(".pgpass"), true);
}

// While a folder of the repository trades places with a link to a private folder, the read never
// carries the private folder's names or text; a FIFO among the files is never waited on.
TEST(WorkspaceRead, RacedByAFolderSwappedForALinkNeverReadThroughIt) {
    TempDir dir;
    const fs::path repo = dir.path() / "repo";
    write_file(repo / "top.txt", "top\n");
    write_file(repo / "d" / "shown.txt", "shown\n");
    // Opening a FIFO for reading normally blocks until a writer comes. Its name matches the
    // pattern, so the read has to leave it out by its file type; without_hanging() guards the test
    // in case it waits.
    const std::vector<fs::path> fifos = {make_fifo(repo / "pipe.txt")};
    const auto piped = without_hanging(fifos, [&] { return read_workspace_files(repo.string(), {"files", {"**/*"}}, {}); });
    ASSERT_TRUE(piped) << piped.error().code;
    EXPECT_EQ(piped->text, "=== d/shown.txt ===\nshown\n=== top.txt ===\ntop\n");
    // Removed before the race, whose reads run without that guard.
    fs::remove(repo / "pipe.txt");

    const ReaderRace race = race_reader(repo / "d", dir.path() / "private", [&] {
        const auto read = read_workspace_files(repo.string(), {"files", {"**/*"}}, {});
        // The callback returns text, so a refused read is reported by throwing and cannot pass for
        // an answer.
        if (!read) throw std::runtime_error(read.error().code);
        return read->text;
    });
    EXPECT_EQ(race.leaks, 0);
    // No leaks would prove nothing if no read had answered or no swap had happened, so both counts
    // must be above zero.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST(ChangedRead, PathsEqualGitsOwnAnswers) {
    TempDir dir;
    GitRepo upstream(dir.path() / "upstream", true);
    GitRepo repo(dir.path() / "repo");
    repo.commit_file("kept.txt", "1", "one");
    repo.commit_file("old name.txt", "2", "two");
    repo.git({"remote", "add", "origin", upstream.path().string()});
    // Fixes the upstream at two commits. The commit that follows is the only one ahead of it, and
    // the later edits stay uncommitted.
    repo.git({"push", "-q", "-u", "origin", "main"});
    repo.commit_file("ahead/é.txt", "3", "three");
    // A staged rename: with --no-renames it counts as two changed paths, the old name and the new
    // one.
    repo.git({"mv", "old name.txt", "new.txt"});
    repo.write("untracked/deep/u.txt", "u");
    repo.write("kept.txt", "changed");
    // The new .gitignore is itself untracked and so reported, while ignored.log is not.
    repo.write(".gitignore", "*.log\n");
    repo.write("ignored.log", "x");

    const auto working = read_changed_paths(repo.path().string(), ChangedAgainst::WorkingTree, 2000);
    ASSERT_TRUE(working) << working.error().code;
    std::vector<std::string> oracle;
    for (auto line : split(repo.git({"status", "--porcelain=v1", "-z", "-uall", "--no-renames"}), '\0'))
        if (line.size() > 3) oracle.push_back(line.substr(3));
    std::ranges::sort(oracle);
    EXPECT_EQ(working->paths, oracle);

    const auto ahead = read_changed_paths(repo.path().string(), ChangedAgainst::Upstream, 2000);
    ASSERT_TRUE(ahead) << ahead.error().code;
    // Without core.quotepath=false git would print "é" as quoted octal escapes. The diff is
    // between two commits, so the uncommitted edit of kept.txt is not in it.
    auto diff = split(repo.git({"-c", "core.quotepath=false", "diff", "--name-only", "@{upstream}", "HEAD"}), '\n');
    std::erase(diff, "");
    std::ranges::sort(diff);
    EXPECT_EQ(ahead->paths, diff);

    // One below the actual number of paths: the read is refused, not shortened.
    EXPECT_EQ(read_changed_paths(repo.path().string(), ChangedAgainst::WorkingTree, working->paths.size() - 1).error().code,
              "changed_limit_exceeded");
    // A detached HEAD is on no branch and so has no upstream. This has to come after the upstream
    // read above.
    repo.git({"checkout", "-q", "--detach"});
    EXPECT_EQ(read_changed_paths(repo.path().string(), ChangedAgainst::Upstream, 2000).error().code, "changed_upstream_unavailable");
    // A folder inside a repository is not accepted in place of its root, although git itself would
    // look upwards and find one.
    EXPECT_EQ(read_changed_paths((dir.path() / "repo" / "untracked").string(), ChangedAgainst::WorkingTree, 2000).error().code,
              "changed_repository_unavailable");
    EXPECT_TRUE(is_safe_repo_path("dir/é.txt"));
    for (const std::string bad : std::vector<std::string>{"", std::string(513, 'a'), "a/", "/a", "a/./b", "a/../b", "a\\b", "a:b", "a\x01"})
        EXPECT_FALSE(is_safe_repo_path(bad)) << bad;
}

}  // namespace
}  // namespace qm::test
