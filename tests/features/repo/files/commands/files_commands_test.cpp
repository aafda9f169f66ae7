// The working-tree viewer and browser commands, run as the front end runs them: through the
// headless driver.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
using Json = nlohmann::ordered_json;

using Answer = Invoked<Json>;
using FilesCommands = InvokeTest;

TEST_F(FilesCommands, ViewerAndBrowserAnswerRecordsAndRefuseOutsideTheTree) {
    GitRepo repo(base_ / "repo");
    write_file(base_ / "repo/src/main.rs", "fn main() {}\n");
    // Sits beside the repository and really exists, so the refusals of ../secret.txt and of base_
    // as the repository cannot come from a missing file.
    write_file(base_ / "secret.txt", "secret");
    const std::string path = repo.path().string();

    // The answer repeats rel with its backslash, though the file lies at src/main.rs. Size 13 is
    // the twelve characters of the source line plus its newline. Json is ordered_json, so the
    // order of the keys is compared too.
    Answer file = invoke("repo_view_file", {{"path", path}, {"rel", "src\\main.rs"}});
    EXPECT_EQ(file.value, Json::parse(R"({"kind":"text","rel_path":"src\\main.rs","size":13,"language_hint":"rust",)"
                                      R"("content":"fn main() {}\n","truncated":false})"));
    Answer dir = invoke("repo_browse_dir", {{"path", path}, {"rel", ""}});
    // Stops here on failure: the value would then be the error text, and looking up a key in a
    // JSON string throws.
    ASSERT_EQ(dir.exit_code, 0) << dir.value;
    EXPECT_EQ(dir.value["rel_path"], ".");
    ASSERT_EQ(dir.value["entries"].size(), 1u);  // never .git
    EXPECT_EQ(dir.value["entries"][0]["rel_path"], "src");

    struct Case {
        std::string command, repo, rel, error;
    } cases[] = {
        {"repo_view_file", path, "../secret.txt", "invalid argument: path '../secret.txt' escapes the repo root"},
        {"repo_view_file", path, ".git/config", "invalid argument: path '.git/config' is inside the .git folder"},
        {"repo_browse_dir", path, ".git", "invalid argument: path '.git' is inside the .git folder"},
        {"repo_browse_dir", base_.string(), ".", "invalid argument: not a git working tree"},
        {"repo_view_file", base_.string(), "secret.txt", "invalid argument: not a git working tree"},
    };
    for (const auto& c : cases) {
        // A refusal answers exit code 1 with its error as a plain JSON string.
        Answer a = invoke(c.command, {{"path", c.repo}, {"rel", c.rel}});
        EXPECT_EQ(a.exit_code, 1) << c.command << " " << c.rel;
        EXPECT_EQ(a.value, c.error) << c.command << " " << c.rel;
    }
    // Leaving rel out is an argument error, unlike the empty rel above, which names the top
    // folder.
    EXPECT_EQ(invoke("repo_view_file", {{"path", path}}).value,
              "invalid args `rel` for command `repo_view_file`: command repo_view_file missing required key rel");
}

}  // namespace
}  // namespace qm::test
