// The index file's paths and cache-tree read straight from its bytes, checked against what Git
// itself says of the same file.
#include "git/index_file.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "error_text.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;

// Every entry's path in the index's order, as `git ls-files --stage` lists them.
std::vector<std::string> git_paths(const GitRepo& repo) {
    std::vector<std::string> paths;
    for (const std::string& record : test::split(repo.git({"ls-files", "--stage", "-z"}), '\0'))
        if (!record.empty()) paths.push_back(record.substr(record.find('\t') + 1));
    return paths;
}

std::vector<std::string> listed_paths(const IndexListing& listing) {
    return {listing.paths.begin(), listing.paths.end()};
}

std::string hex(const std::array<unsigned char, 20>& id) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : id) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Folder path -> its cached tree id ("" for a folder whose entries changed).
std::map<std::string, std::string> cached_trees(const CacheTree& tree) {
    std::map<std::string, std::string> out;
    auto visit = [&](auto&& self, std::size_t at, const std::string& path) -> void {
        const CacheTreeNode& node = tree.nodes.at(at);
        out[path] = node.id ? hex(*node.id) : "";
        for (std::size_t child : node.children)
            self(self, child, (path.empty() ? "" : path + "/") + tree.nodes.at(child).name);
    };
    if (!tree.nodes.empty()) visit(visit, 0, "");
    return out;
}

std::string tree_of(const GitRepo& repo, const std::string& folder) {
    return test::trimmed(repo.git({"rev-parse", "HEAD:" + folder}));
}

class IndexListingTest : public ::testing::Test {
protected:
    std::string index_of(const GitRepo& repo) const { return (repo.path() / ".git/index").string(); }
    test::TempEnv env_;
};

// Conflict stages, an intent-to-add entry (which needs the extended flags of version 3), deep and
// odd names, and paths that share long beginnings (which version 4 stores as changes).
TEST_F(IndexListingTest, PathsMatchGitInEveryIndexVersion) {
    GitRepo repo(env_.root() / "versions");
    repo.write("a/b/c/deep.txt", "d\n");
    repo.write("a/b/c/deeper-name-sharing-a-start.txt", "d\n");
    repo.write("a/b/sibling.txt", "s\n");
    repo.write("name with spaces and \xc3\xa9.txt", "n\n");
    repo.write(std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(200, 'z'), "long\n");
    repo.write("conflict.txt", "base\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    repo.git({"switch", "-q", "-c", "other"});
    repo.commit_file("conflict.txt", "theirs\n", "theirs");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("conflict.txt", "ours\n", "ours");
    EXPECT_NE(repo.git_result({"merge", "other"}).exit_code, 0);
    repo.write("planned.txt", "p\n");
    repo.git({"add", "-N", "planned.txt"});

    const std::vector<std::string> expected = git_paths(repo);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), "conflict.txt"), 3);
    for (const char* version : {"2", "3", "4"}) {
        SCOPED_TRACE(version);
        repo.git({"update-index", "--index-version", version});
        auto listing = read_index_listing(index_of(repo));
        ASSERT_TRUE(listing);
        EXPECT_EQ(listed_paths(*listing), expected);
        for (std::string_view p : listing->paths) EXPECT_EQ(p.data()[p.size()], '\0');
    }
}

// After a commit every folder has its tree; staging a change takes the ids of the folders on its
// path (and of the top) away and leaves the others.
TEST_F(IndexListingTest, CacheTreeKeepsTheTreesOfUnchangedFolders) {
    GitRepo repo(env_.root() / "cache-tree");
    for (const char* f : {"src/app/main.c", "src/app/util.c", "src/lib/lib.c", "docs/readme.md", "top.txt"})
        repo.write(f, std::string(f) + "\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});

    auto listing = read_index_listing(index_of(repo));
    ASSERT_TRUE(listing);
    ASSERT_TRUE(listing->cache_tree);
    EXPECT_EQ(cached_trees(*listing->cache_tree),
              (std::map<std::string, std::string>{{"", tree_of(repo, "")},
                                                  {"docs", tree_of(repo, "docs")},
                                                  {"src", tree_of(repo, "src")},
                                                  {"src/app", tree_of(repo, "src/app")},
                                                  {"src/lib", tree_of(repo, "src/lib")}}));
    EXPECT_EQ(listing->cache_tree->nodes.front().entries, 5);

    repo.write("src/app/util.c", "changed\n");
    repo.git({"add", "src/app/util.c"});
    listing = read_index_listing(index_of(repo));
    ASSERT_TRUE(listing && listing->cache_tree);
    auto trees = cached_trees(*listing->cache_tree);
    EXPECT_EQ(trees[""], "");
    EXPECT_EQ(trees["src"], "");
    EXPECT_EQ(trees["src/app"], "");
    EXPECT_EQ(trees["src/lib"], tree_of(repo, "src/lib"));
    EXPECT_EQ(trees["docs"], tree_of(repo, "docs"));
}

// What cannot be listed is not listed: no file, a damaged or cut-short file, and a split index
// whose shared index is gone. A split index with its shared one is listed whole.
TEST_F(IndexListingTest, WhatCannotBeReadGivesNothing) {
    GitRepo repo(env_.root() / "broken");
    repo.commit_file("a/one.txt", "1\n", "one");
    repo.commit_file("b/two.txt", "2\n", "two");
    const std::string index = index_of(repo);
    ASSERT_TRUE(read_index_listing(index));
    EXPECT_FALSE(read_index_listing((repo.path() / ".git/missing").string()));

    std::string bytes;
    {
        std::ifstream in(index, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto written = [&](const std::string& name, const std::string& content) {
        std::string path = (env_.root() / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    EXPECT_FALSE(read_index_listing(written("empty", "")));
    std::string other_version = bytes;
    other_version[7] = 9;
    EXPECT_FALSE(read_index_listing(written("version", other_version)));
    // An entry count beyond what the file holds: one more than it has gives nothing (the library
    // then reads the file), one the file could never hold (or a file cut short) is damage, said
    // before anything is made for that many entries.
    std::string one_more = bytes;
    one_more[11] = static_cast<char>(one_more[11] + 1);
    EXPECT_FALSE(read_index_listing(written("one-more", one_more)));
    std::string more = bytes;
    more[10] = 1;
    const std::string bare = std::string("DIRC\0\0\0\x02\xff\xff\xff\xff", 12) + std::string(20, '\0');
    for (const auto& [name, content, count] :
         {std::tuple{"count", more, 258u}, {"bare", bare, 0xFFFFFFFFu}, {"cut", bytes.substr(0, 40), 2u}}) {
        const std::string path = written(name, content);
        EXPECT_EQ(test::app_error_of([&] { read_index_listing(path); }).text(),
                  fmt::format("git error: the index file is damaged: it says it holds {} entries, more than its {} bytes can hold",
                              count, content.size()));
    }

    repo.git({"update-index", "--split-index"});
    const std::optional<IndexListing> split = read_index_listing(index);
    ASSERT_TRUE(split);
    EXPECT_EQ(std::vector<std::string>(split->paths.begin(), split->paths.end()),
              (std::vector<std::string>{"a/one.txt", "b/two.txt"}));
    for (const auto& entry : std::filesystem::directory_iterator(repo.path() / ".git"))
        if (entry.path().filename().string().starts_with("sharedindex.")) std::filesystem::remove(entry.path());
    EXPECT_FALSE(read_index_listing(index));
}

}  // namespace
}  // namespace qm::git
