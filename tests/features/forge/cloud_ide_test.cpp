// Cloud-IDE launch addresses (built, nothing sent) and dev-container detection in a folder tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "features/forge/cloud_ide.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;
using state::ForgeKind;

// Sets nothing beyond id, kind and host, so the expected addresses depend on no username or label.
forge::ForgeAccount on_host(ForgeKind kind, std::string host) {
    forge::ForgeAccount a;
    a.id = "a";
    a.provider = kind;
    a.host = std::move(host);
    return a;
}

TEST(CloudIde, LaunchAddresses) {
    // The two builders treat a branch differently: Gitpod gets it as it is, so "rel 1" keeps its
    // space, while Codespaces gets it percent-encoded, as "rel%201". An empty branch counts as
    // none in both. Codespaces uses its short address when the host is github.com in any letter
    // case; "github.com." with a final dot does not qualify and gets the form on its own host,
    // with the repository as an encoded parameter.
    struct Case {
        ForgeKind kind;
        std::string host;
        std::string repo;
        std::optional<std::string> branch;
        std::string gitpod;
        std::string codespaces;
    } cases[] = {
        {ForgeKind::github, "github.com", "owner/app", "main",
         "https://gitpod.io/#https://github.com/owner/app/tree/main", "https://codespaces.new/owner/app?ref=main"},
        {ForgeKind::github, "GitHub.COM", "owner/app", "feature/x",
         "https://gitpod.io/#https://GitHub.COM/owner/app/tree/feature/x",
         "https://codespaces.new/owner/app?ref=feature%2Fx"},
        {ForgeKind::github, "github.com", "owner/app", std::nullopt, "https://gitpod.io/#https://github.com/owner/app",
         "https://codespaces.new/owner/app"},
        {ForgeKind::github, "github.com", "owner/app", "", "https://gitpod.io/#https://github.com/owner/app",
         "https://codespaces.new/owner/app"},
        {ForgeKind::github, "ghe.corp", "owner/app", "rel 1",
         "https://gitpod.io/#https://ghe.corp/owner/app/tree/rel 1",
         "https://ghe.corp/codespaces/new?repo=owner%2Fapp&ref=rel%201"},
        {ForgeKind::github, "github.com.", "owner/app", std::nullopt,
         "https://gitpod.io/#https://github.com./owner/app", "https://github.com./codespaces/new?repo=owner%2Fapp"},
        {ForgeKind::gitlab, "gitlab.test", "grp/sub/app", "feature/x",
         "https://gitpod.io/#https://gitlab.test/grp/sub/app/tree/feature/x",
         "https://gitlab.test/codespaces/new?repo=grp%2Fsub%2Fapp&ref=feature%2Fx"},
        // No host: Gitpod falls back to GitHub's public host, Codespaces does not.
        {ForgeKind::github, "", "owner/app", std::nullopt, "https://gitpod.io/#https://github.com/owner/app",
         "https:///codespaces/new?repo=owner%2Fapp"},
    };
    for (const auto& c : cases) {
        const auto account = on_host(c.kind, c.host);
        EXPECT_EQ(gitpod_launch_url(account, c.repo, c.branch), c.gitpod) << c.host;
        EXPECT_EQ(codespaces_launch_url(account, c.repo, c.branch), c.codespaces) << c.host;
    }
}

class Devcontainer : public ::testing::Test {
protected:
    test::TempDir dir_{"qm-devcontainer"};
    fs::path root() const { return dir_.path(); }
    // Creates the folders on the way and overwrites an existing file, so a test can change a
    // definition by calling it again.
    void put(const std::string& rel, const std::string& text) {
        fs::create_directories((root() / rel).parent_path());
        test::write_file(root() / rel, text);
    }
    std::string at(const std::string& rel) const { return (root() / rel).string(); }
};

TEST_F(Devcontainer, PreferenceOrderAndWhatADefinitionNames) {
    // An empty folder and a missing one give the same default answer, so a caller gets no error
    // for a path that does not exist.
    EXPECT_EQ(detect_devcontainer(root().string()), DevcontainerInfo{});
    EXPECT_EQ(detect_devcontainer((root() / "missing").string()), DevcontainerInfo{});
    put("Dockerfile", "FROM debian\n");  // only the one inside .devcontainer counts
    EXPECT_EQ(detect_devcontainer(root().string()), DevcontainerInfo{});

    // From here the files are added from the least preferred to the most preferred and none is
    // removed, so each step shows the new one winning over those already there. A Dockerfile is
    // reported by its path alone: its FROM line is not taken as the image.
    put(".devcontainer/Dockerfile", "FROM debian\n");
    EXPECT_EQ(detect_devcontainer(root().string()), (DevcontainerInfo{true, at(".devcontainer/Dockerfile"), {}, {}}));
    put(".devcontainer.json", R"({"image":"root:1","name":"Root"})");
    EXPECT_EQ(detect_devcontainer(root().string()),
              (DevcontainerInfo{true, at(".devcontainer.json"), "root:1", "Root"}));
    // Lines that hold nothing but a // comment are accepted, indented or not, and so are CRLF line
    // ends. The definition inside the folder now wins over the one in the root.
    put(".devcontainer/devcontainer.json",
        "// the team's container\r\n{\r\n  \"name\": \"Dev\",\r\n   // pinned\r\n  \"image\": \"mcr/base:1\"\r\n}\r\n");
    EXPECT_EQ(detect_devcontainer(root().string()),
              (DevcontainerInfo{true, at(".devcontainer/devcontainer.json"), "mcr/base:1", "Dev"}));
}

TEST_F(Devcontainer, DefinitionsThatDoNotReadLeaveImageAndNameEmpty) {
    // A definition that fails to parse is still reported as found, and nothing is kept from the
    // part before the fault: the first case has a readable image, yet the answer has none. The
    // last case is valid JSON, but an image is not looked for inside "build", and a number is no
    // name.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"comment after a value", "{\"image\": \"a\", // note\n\"name\": \"n\"}"},
        {"trailing comma", "{\"image\": \"a\", \"name\": \"n\",}"},
        {"block comment", "/* c */ {\"image\": \"a\"}"},
        {"not an object", "[\"image\"]"},
        {"not UTF-8", "{\"image\": \"\xff\"}"},
        {"image only in a build section, name not a text", "{\"build\": {\"dockerfile\": \"D\"}, \"name\": 3}"},
    };
    for (const auto& c : cases) {
        put(".devcontainer.json", c.text);
        EXPECT_EQ(detect_devcontainer(root().string()), (DevcontainerInfo{true, at(".devcontainer.json"), {}, {}}))
            << c.what;
    }
    // A folder in the file's place is found and cannot be read; a dangling link is not found.
    fs::remove(root() / ".devcontainer.json");
    // The root file is gone, so the folder standing under the definition's name is the one
    // candidate left.
    fs::create_directories(root() / ".devcontainer" / "devcontainer.json");
    EXPECT_EQ(detect_devcontainer(root().string()),
              (DevcontainerInfo{true, at(".devcontainer/devcontainer.json"), {}, {}}));
    // This has to go before the link is tried, because it is preferred and would be found first.
    // The link's target does not exist, and that counts as no definition.
    fs::remove(root() / ".devcontainer" / "devcontainer.json");
    fs::create_symlink(root() / "nowhere.json", root() / ".devcontainer.json");
    EXPECT_EQ(detect_devcontainer(root().string()), DevcontainerInfo{});
}

// A clone can carry links under the definition's name: to a FIFO nobody writes to, to a device
// that never ends, or to a file far larger than any definition. Each is found, none is read, and
// the answer comes at once.
TEST_F(Devcontainer, DefinitionsThatAreNoPlainFileAreFoundButNotRead) {
    const fs::path fifo = root() / "pipe";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // detector that simply opened the file would hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The text is valid JSON with an image and about 2 MiB of padding, so an empty answer comes
    // from the size and not from a syntax error.
    put("huge.json", "{\"image\": \"big\", \"pad\": \"" + std::string(2u << 20, 'x') + "\"}");
    for (const fs::path& target : {fifo, fs::path("/dev/zero"), root() / "huge.json"}) {
        // Takes away the link of the previous round and not its target; creating a link under a
        // name already in use would fail.
        fs::remove(root() / ".devcontainer.json");
        fs::create_symlink(target, root() / ".devcontainer.json");
        EXPECT_EQ(detect_devcontainer(root().string()), (DevcontainerInfo{true, at(".devcontainer.json"), {}, {}}))
            << target;
    }
}

// The definition is read where the gate's walk from the repository judged it: with the
// ".devcontainer" folder trading places with a link to a private folder, the private folder's
// definition never names the container.
TEST_F(Devcontainer, ADefinitionRacedByAFolderSwappedForALinkIsNeverReadThroughIt) {
    // The two definitions carry different names and images, so an answer shows which of them was
    // read.
    put(".devcontainer/devcontainer.json", R"({"image":"shown:1","name":"Shown"})");
    test::TempDir elsewhere{"qm-devcontainer-private"};
    const fs::path outside = elsewhere.path() / "private";
    test::write_file(outside / "devcontainer.json",
                     "{\"image\":\"x\",\"name\":\"" + std::string(test::kPrivateText) + "\"}");
    // The callback runs the detector while the folder and the link change places, and returns the
    // name and image it got as one text. A definition that could not be read gives empty strings,
    // which is a fair answer during a swap.
    const test::ReaderRace race = test::race_reader(root() / ".devcontainer", outside, [&] {
        const DevcontainerInfo info = detect_devcontainer(root().string());
        return info.name.value_or("") + "\n" + info.image.value_or("");
    });
    EXPECT_EQ(race.leaks, 0);
    // Zero leaks would mean little if the reader had never answered or the folder had never been
    // swapped, so both counts must be above zero as well.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::forge
