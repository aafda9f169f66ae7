// The release tools' probes: dependency-bot files in probe order (a folder counts), the one
// "none" record, change notes with and without front matter, a ".changeset" that is a file, and
// the release-please files.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/toolbox/release/release_status.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

TEST(ReleaseStatus, DependencyBotsInProbeOrderOrTheOneNoneRecord) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    fs::create_directories(r);
    EXPECT_EQ(records::to_json(renovate_dependabot_status(r.string())),
              R"([{"source":"none","config_present":false,"path":null}])");
    EXPECT_EQ(renovate_dependabot_status((env.root() / "gone").string()).size(), 1u);
    test::write_file(r / ".github/dependabot.yml", "");
    test::write_file(r / ".github/renovate.json", "");
    fs::create_directories(r / "renovate.json");  // a folder of that name counts
    const auto found = renovate_dependabot_status(r.string());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (DependencyBotStatus{"renovate", true, "renovate.json"}));
    EXPECT_EQ(found[1], (DependencyBotStatus{"renovate", true, ".github/renovate.json"}));
    EXPECT_EQ(found[2], (DependencyBotStatus{"dependabot", true, ".github/dependabot.yml"}));
}

TEST(ReleaseStatus, ChangeNotesSplitAtTheirFrontMatter) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    EXPECT_TRUE(changesets_status(r.string()).empty());
    const fs::path notes = r / ".changeset";
    test::write_file(notes / "README.md", "---\nx\n---\n");
    test::write_file(notes / "config.json", "{}");
    test::write_file(notes / "upper.MD", "---\nx\n---\n");
    test::write_file(notes / "readme.md", "plain body\n");
    test::write_file(notes / "happy.md", "---\n\"pkg\": minor\n---\n\nAdds a thing.\n");
    test::write_file(notes / "open.md", "---\n\"pkg\": patch\nno closing marker\n");
    test::write_file(notes / "more.md", "---\na: major\n---\nbody\n---\nstill body\n");
    test::write_file(notes / ".md", "hidden, no extension");
    std::map<std::string, ChangesetEntry> found;
    for (auto& e : changesets_status(r.string())) found[e.file] = e;
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found["happy.md"], (ChangesetEntry{"happy.md", "\"pkg\": minor", "Adds a thing."}));
    EXPECT_EQ(found["open.md"], (ChangesetEntry{"open.md", "", "---\n\"pkg\": patch\nno closing marker"}));
    EXPECT_EQ(found["more.md"], (ChangesetEntry{"more.md", "a: major", "body\n---\nstill body"}));
    EXPECT_EQ(found["readme.md"], (ChangesetEntry{"readme.md", "", "plain body"}));

    fs::remove_all(notes);
    test::write_file(notes, "a file, not a folder");
    EXPECT_TRUE(test::error_of([&] { changesets_status(r.string()); }).starts_with("io error: "));
}

// A clone can hold links where the notes' folder or a note belongs: those leading out of the
// repository are never read through (nor the outside folder listed), those staying inside are
// followed, and a FIFO in a note's place is never waited on.
TEST(ReleaseStatus, ChangeNotesAreReadOnlyWhereTheyLieInTheRepository) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    const fs::path outside = env.root() / "outside";
    const std::string secret(test::kPrivateText);
    test::write_file(outside / "leak.md", secret + "\n");
    test::write_file(outside / (std::string(test::kPrivateName) + ".md"), secret + "\n");
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::vector<ChangesetEntry> expected;
    } cases[] = {
        {"folder leading out", ".changeset", outside.string(), {}},
        {"note leading out", ".changeset/leak.md", "../../outside/leak.md", {{"leak.md", "", ""}}},
        {"folder staying inside", ".changeset", "docs/notes", {{"kept.md", "", "kept"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(r);
        test::write_file(r / "docs/notes/kept.md", "kept\n");
        fs::create_directories((r / c.at).parent_path());
        fs::create_symlink(c.target, r / c.at);
        EXPECT_EQ(changesets_status(r.string()), c.expected);
    }
    fs::remove_all(r);
    fs::create_directories(r / ".changeset");
    const std::vector<fs::path> fifos = {test::make_fifo(r / ".changeset/piped.md")};
    EXPECT_EQ(test::without_hanging(fifos, [&] { return changesets_status(r.string()); }),
              (std::vector<ChangesetEntry>{{"piped.md", "", ""}}));
}

// While the notes' folder trades places with a link to a private folder, neither the private
// folder's names nor its text show.
TEST(ReleaseStatus, ChangeNotesRacedByAFolderSwappedForALinkAreNeverReadThroughIt) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    test::write_file(r / ".changeset/shown.md", "shown\n");
    const fs::path outside = env.root() / "private";
    test::write_file(outside / "shown.md", std::string(test::kPrivateText) + "\n");
    test::write_file(outside / (std::string(test::kPrivateName) + ".md"), "x\n");
    const test::ReaderRace race = test::race_reader(r / ".changeset", outside, [&] {
        return records::to_json(changesets_status(r.string()));
    });
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST(ReleaseStatus, ReleasePleaseFiles) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    test::write_file(r / ".release-please-manifest.json", "{}");
    EXPECT_EQ(records::to_json(release_please_status(r.string())),
              R"({"config_present":false,"manifest_present":true,"repo":")" + r.string() + "\"}");
    test::write_file(r / "release-please-config.json", "{}");
    EXPECT_TRUE(release_please_status(r.string()).config_present);
}

}  // namespace
}  // namespace qm::toolbox
