// Rewriting a user's file in a repository: found only where no link stands on the way, replaced
// in one step with its permission bits, and refused where writing it in place would be.
#include <filesystem>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "files.hpp"
#include "core/platform/files.hpp"
#include "git/repo_write/repo_write.hpp"
#include "read_only.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;

TEST(RepoWrite, AUsersFileIsFoundOnlyWithoutALinkOnTheWay) {
    test::TempEnv env;
    const fs::path repo = env.root() / "repo", outside = env.root() / "outside";
    test::write_file(repo / "src/a.ts", "a");
    test::write_file(outside / "b.ts", "b");
    fs::create_directory_symlink(outside, repo / "linked");
    fs::create_symlink(outside / "b.ts", repo / "src/link.ts");
    fs::create_directories(repo / "folder");
    const std::string r = repo.string();
    EXPECT_EQ(regular_file_inside_repo(r, "src/a.ts")->path, repo / "src/a.ts");
    EXPECT_EQ(regular_file_inside_repo(r, "./src//a.ts")->path, repo / "src/a.ts");
    test::write_file(repo / ".git/config", "[core]\n");
    for (const char* rel : {"linked/b.ts", "src/link.ts", "folder", "missing", "src/../src/a.ts", "", ".git/config"})
        EXPECT_FALSE(regular_file_inside_repo(r, rel)) << rel;
    EXPECT_FALSE(regular_file_inside_repo((env.root() / "gone").string(), "a"));
}

void replace_with(const fs::path& file, std::string_view text) {
    auto found = regular_file_inside_repo(file.parent_path().string(), file.filename().string());
    ASSERT_TRUE(found.has_value());
    replace_user_file(*found, [&](int fd) { ASSERT_TRUE(files::write_all(fd, text)); });
}

TEST(RepoWrite, AReplacedFileKeepsItsBitsAndAReadOnlyOneIsRefused) {
    test::TempEnv env;
    const fs::path file = env.root() / "repo/run.sh";
    test::write_file(file, "old");
    fs::permissions(file, fs::perms(0750));
    replace_with(file, "new");
    EXPECT_EQ(test::read_file(file), "new");
    EXPECT_EQ(test::expect_mode_of(file), 0750u);
    EXPECT_EQ(test::names_in(file.parent_path()), std::vector<std::string>{"run.sh"}) << "no sibling left";

    test::ReadOnlyFile read_only(file);
    ASSERT_TRUE(read_only.ok());
    EXPECT_TRUE(test::error_of([&] { replace_with(file, "newer"); }).starts_with("io error: "));
    EXPECT_EQ(test::read_file(file), "new");
    EXPECT_EQ(test::names_in(file.parent_path()), std::vector<std::string>{"run.sh"});
}

}  // namespace
}  // namespace qm::git
