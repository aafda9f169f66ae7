// The path gate every IDE path passes (roots, confinement through links, reserved folders,
// entry kinds, the editable-file rule at its limits), the atomic write, and project trust as the
// user's own store keeps it.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/platform/confine.hpp"

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/ide/atomic_write.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/trust_history_records.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// Checks path handling against a real directory tree, because links, pipes and modes can't be
// judged from strings alone. SetUp builds a repo beside an outside folder, with one link leaving
// the repo, one staying inside, one leading nowhere, and a named pipe. The tests resolve the root
// first, then paths below it, then read and write files through what was resolved. Refusals are
// compared by their full text, so the wording is part of what is fixed here. The trust test uses
// the same tree but keeps its decisions in the temporary environment's config folder, outside the
// repo.
class PathGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolved up front because the functions under test return resolved paths; if the
        // temporary folder were itself reached through a link, the comparisons with root_ would
        // fail.
        base_ = fs::canonical(env_.root());
        root_ = base_ / "repo";
        fs::create_directories(root_ / "src");
        fs::create_directories(base_ / "outside");
        test::write_file(root_ / "src/main.rs", "fn main() {}\n");
        fs::create_symlink(base_ / "outside", root_ / "out");
        fs::create_symlink(root_ / "src", root_ / "in");
        // The target is never created; making a symlink doesn't require it to exist.
        fs::create_symlink(root_ / "nowhere", root_ / "dangling");
        ::mkfifo((root_ / "pipe").c_str(), 0600);
    }
    test::TempEnv env_;
    fs::path base_, root_;
};

TEST_F(PathGateTest, RepositoryRootsResolveOrSayWhy) {
    // Outer blanks are trimmed and the dots resolved: "  <root>/./src/..  " gives <root>.
    EXPECT_EQ(ide_resolve_repo_root("  " + root_.string() + "/./src/..  "), root_);
    EXPECT_EQ(ide_resolve_repo_root((root_ / "in").string()), root_ / "src");
    EXPECT_EQ(test::error_of([] { ide_resolve_repo_root(" \t "); }), "invalid argument: repo_path is required");
    const std::string file = (root_ / "src/main.rs").string();
    // The message quotes the argument untrimmed, so its leading blank makes two spaces after "at".
    EXPECT_EQ(test::error_of([&] { ide_resolve_repo_root(" " + file); }), "repo not found at  " + file);
    EXPECT_EQ(test::error_of([&] { ide_resolve_repo_root((base_ / "gone").string()); }),
              "cannot canonicalize repo path '" + (base_ / "gone").string() +
                  "': No such file or directory (os error 2)");
}

TEST_F(PathGateTest, RelativePathsAreConfinedAndReservedFoldersRefused) {
    struct Case {
        std::string rel;
        std::string outcome;  // the normalised path, or the error text
    };
    const std::string escapes = "' escapes the repo root";
    for (const Case& c : std::vector<Case>{
             {"src\\main.rs", "src/main.rs"},
             {"./a//b/./c/", "a/b/c"},
             {"newdir/sub/x.txt", "newdir/sub/x.txt"},
             {"in/x", "in/x"},
             {"dangling", "dangling"},
             {"a/../b", "invalid argument: path 'a/../b" + escapes},
             {"../x", "invalid argument: path '../x" + escapes},
             {"/etc/passwd", "invalid argument: path '/etc/passwd" + escapes},
             {"out", "invalid argument: path 'out" + escapes},
             {"out/x", "invalid argument: path 'out/x" + escapes},
             {".", "invalid argument: rel_path is required"},
             {"   ", "invalid argument: rel_path is required"},
             {".GIT/config", "invalid argument: path '.GIT/config' targets a reserved IDE directory"},
             {"docs/.Qvx-Trash/x", "invalid argument: path 'docs/.Qvx-Trash/x' targets a reserved IDE directory"},
             {".qvx/x", "invalid argument: path '.qvx/x' targets a reserved IDE directory"},
             {".qvx/ide-trust.json", "invalid argument: path '.qvx/ide-trust.json' targets a reserved IDE directory"},
         }) {
        // Holds either the normalised path or the refusal text, so one comparison covers accepted
        // and refused rows. "in/x" comes back as written and not as "src/x": the link is followed
        // to judge the path, but the caller's spelling is kept.
        std::string got;
        try {
            got = reject_symlink_path(root_, c.rel).rel_path;
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.outcome) << c.rel;
    }
    // None of these folders exist yet. A path that is still to be created resolves, so a later
    // write can be checked before anything is made.
    auto fresh = ide_resolve_repo_path(root_, "newdir/sub/x.txt");
    EXPECT_EQ(fresh.abs_path, root_ / "newdir/sub/x.txt");
}

TEST_F(PathGateTest, EntriesAreClassifiedWithoutFollowingLinks) {
    EXPECT_EQ(ide_path_kind(root_, "src").kind, "directory");
    EXPECT_EQ(ide_path_kind(root_, "./src/main.rs").kind, "file");
    // The absolute path keeps the link's name too: in/main.rs, not src/main.rs. A link in a parent
    // folder is accepted while it stays inside the repo; a link as the last part is refused below.
    EXPECT_EQ(ide_path_kind(root_, "in/main.rs").abs_path, root_ / "in/main.rs");
    // Not a compile-time constant, so fmt::runtime is needed wherever it is used as a format.
    const std::string link = "invalid argument: path '{}' is a symlink and cannot be edited";
    EXPECT_EQ(test::error_of([&] { ide_path_kind(root_, "in"); }), fmt::format(fmt::runtime(link), "in"));
    EXPECT_EQ(test::error_of([&] { ide_path_kind(root_, "dangling"); }), fmt::format(fmt::runtime(link), "dangling"));
    EXPECT_EQ(test::error_of([&] { reject_symlink_path(root_, "in"); }), fmt::format(fmt::runtime(link), "in"));
    EXPECT_EQ(test::error_of([&] { ide_path_kind(root_, "pipe"); }),
              "invalid argument: path 'pipe' is not a file or directory");
    EXPECT_EQ(test::error_of([&] { ide_path_kind(root_, "missing.txt"); }),
              "path 'missing.txt' not found or unreadable: No such file or directory (os error 2)");
    EXPECT_EQ(to_repo_rel_path(root_, root_ / "src/main.rs"), "src/main.rs");
    EXPECT_EQ(to_repo_rel_path(root_, root_), "");
    // A path that isn't below the root comes back whole and absolute, so a caller can't take the
    // result to be relative without checking.
    EXPECT_EQ(to_repo_rel_path(root_, base_ / "outside"), (base_ / "outside").string());
}

TEST_F(PathGateTest, EditableFilesAtTheirLimits) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> text;  // nothing: not editable
        bool bom = false;
    };
    std::string at_limit(kEditableFileLimit, 'a');
    // The edge of the search for NUL bytes: index 8191 is the last of the first 8192 bytes and
    // makes the file not editable, while index 8192 is the first one past them and is let through.
    std::string nul_8191(9000, 'a'), nul_8192(9000, 'a');
    nul_8191[8191] = '\0';
    nul_8192[8192] = '\0';
    for (const Case& c : std::vector<Case>{
             {"limit", at_limit, at_limit},
             {"over", at_limit + "a", std::nullopt},
             {"nul8191", nul_8191, std::nullopt},
             {"nul8192", nul_8192, nul_8192},
             {"bom", "\xEF\xBB\xBF" "a", "a", true},
             {"half-bom", "\xEF\xBB", std::nullopt},
             {"latin1", "caf\xE9", std::nullopt},
             {"empty", "", ""},
         }) {
        test::write_file(root_ / c.name, c.bytes);
        auto got = read_editable_text_file(root_, c.name);
        // An assertion and not an expectation, because the lines below dereference c.text, which
        // is empty for the refused rows.
        ASSERT_EQ(got.has_value(), c.text.has_value()) << c.name;
        if (!got) continue;
        // Compared inside EXPECT_TRUE so that a failure doesn't print a text as long as the size
        // limit. For the "bom" row the text is "a": the three marker bytes are reported by had_bom
        // and left out of the text.
        EXPECT_TRUE(got->text == *c.text) << c.name;
        EXPECT_EQ(got->had_bom, c.bom) << c.name;
    }
    // A link that stays inside is followed where the gate judged it; a read below the root with
    // no landing follows none.
    EXPECT_TRUE(read_editable_text_file(ide_path_kind(root_, "in/main.rs")).has_value());
    EXPECT_FALSE(read_editable_text_file(root_, "in/main.rs").has_value());
    EXPECT_FALSE(read_editable_text_file(root_, "in").has_value());
    EXPECT_FALSE(read_editable_text_file(root_, "pipe").has_value());
    EXPECT_FALSE(read_editable_text_file(root_, "missing").has_value());
}

TEST_F(PathGateTest, AtomicWritesReplaceInOneStepAndKeepWhatTheyAreGiven) {
    const fs::path target = root_ / "src/a.txt";
    // The write goes through the folder the gate held for the path.
    auto at = [&](const std::string& rel) {
        // Landing succeeds even for "no/such/x", whose parents are missing; that refusal comes
        // from the write itself. The exception below has a different text, so a failed landing
        // can't pass for it.
        auto landed = confine::land_beneath(root_, rel);
        if (!landed) throw std::runtime_error("cannot land " + rel);
        return std::move(*landed);
    };
    // The return value counts the bytes on disk, marker included: 0 for an empty text, 3 once the
    // byte order mark is asked for, 1 for "x" without it.
    EXPECT_EQ(ide_atomic_write(at("src/a.txt"), "", false, std::nullopt), 0u);
    EXPECT_EQ(test::read_file(target), "");
    EXPECT_EQ(ide_atomic_write(at("src/a.txt"), "", true, std::nullopt), 3u);
    EXPECT_EQ(test::read_file(target), "\xEF\xBB\xBF");
    // The umask can only be read by setting it, so it is set to 022 and put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With no mode given the file gets what an ordinary create would give, for example 0644 under
    // a umask of 022.
    EXPECT_EQ(test::mode_of(target), 0666 & ~mask);
    EXPECT_EQ(ide_atomic_write(at("src/a.txt"), "x", false, 0755), 1u);
    EXPECT_EQ(test::mode_of(target), 0755u);

    // A link at the target is replaced, never followed.
    test::write_file(base_ / "outside/victim.txt", "keep");
    fs::create_symlink(base_ / "outside/victim.txt", root_ / "src/link.txt");
    ide_atomic_write(at("src/link.txt"), "new", false, std::nullopt);
    EXPECT_EQ(test::read_file(base_ / "outside/victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(root_ / "src/link.txt"));

    EXPECT_EQ(test::error_of([&] { ide_atomic_write(at("no/such/x"), "x", false, std::nullopt); }),
              "invalid argument: parent directory missing for " + (root_ / "no/such/x").string());
    // A missing parent is reported and not created on the way.
    EXPECT_FALSE(fs::exists(root_ / "no"));
    // Nothing but the targets is left behind.
    EXPECT_EQ(test::names_in(root_ / "src"), (std::vector<std::string>{"a.txt", "link.txt", "main.rs"}));
}

TEST_F(PathGateTest, TrustLivesOnlyInTheUsersStoreAndAShippedFileIsNeverRead) {
    // A clone that ships a trust file with both flags true stays untrusted.
    const std::string shipped =
        records::to_json(IdeTrustRecord{1, root_.string(), true, true, "2026-01-01T00:00:00+00:00"});
    test::write_file(root_ / ".qvx/ide-trust.json", shipped);
    IdeTrustStatus status = load_ide_trust_record(root_);
    // The file is named by a digest of the root's path and lies in the config folder, so nothing
    // inside the repo decides which file is read.
    const fs::path store = env_.program_config_dir() / "ide-trust" / (repo_path_digest(root_.string()) + ".json");
    // With no decision stored, both flags are false, the storage is "default" and there is no
    // time, yet storage_path already names the file a decision would go to.
    EXPECT_EQ(status, (IdeTrustStatus{root_.string(), false, false, "default", store.string(), std::nullopt}));
    EXPECT_EQ(test::error_of([&] { require_ide_trust(root_, "task execution"); }),
              "invalid argument: IDE project trust is required for task execution");

    // One call sets both flags.
    IdeTrustStatus on = set_ide_trust(root_, true);
    EXPECT_TRUE(on.trusted && on.read_write_trusted);
    EXPECT_EQ(on.storage, "user_config");
    EXPECT_EQ(on.storage_path, store.string());
    EXPECT_EQ(load_ide_trust_record(root_), on);
    EXPECT_EQ(require_ide_trust(root_, "x"), on);
    EXPECT_EQ(test::read_file(root_ / ".qvx/ide-trust.json"), shipped);  // left as it was
    EXPECT_EQ(test::expect_mode_of(store), 0600u);
    EXPECT_EQ(test::expect_mode_of(store.parent_path()), 0700u);
    const std::string written = test::read_file(store);
    // Written indented by two spaces and without a final newline, unlike the compact text that
    // to_json gives elsewhere in this test.
    EXPECT_TRUE(written.starts_with("{\n  \"schema_version\": 1,\n  \"repo_path\": ")) << written;
    EXPECT_FALSE(written.ends_with("\n"));
    auto stored = records::from_json<IdeTrustRecord>(written);
    // The returned status and the file carry the same time, so it is taken once for both.
    EXPECT_EQ(stored.updated_at, *on.updated_at);
    EXPECT_TRUE(stored.updated_at.ends_with("+00:00")) << stored.updated_at;

    IdeTrustStatus off = set_ide_trust(root_, false);
    EXPECT_FALSE(off.trusted || off.read_write_trusted);
    // Withdrawing trust is stored as a decision: the storage stays "user_config" and doesn't fall
    // back to "default".
    EXPECT_EQ(off.storage, "user_config");
    EXPECT_FALSE(load_ide_trust_record(root_).trusted);

    // One flag alone, or a decision stored for another path, does not trust.
    test::write_file(store, records::to_json(IdeTrustRecord{1, root_.string(), true, false, "t"}));
    EXPECT_FALSE(load_ide_trust_record(root_).trusted);
    // The stored path is compared as a string, so a trailing slash is enough to make it another
    // path, even though it names the same folder.
    test::write_file(store, records::to_json(IdeTrustRecord{1, root_.string() + "/", true, true, "t"}));
    EXPECT_FALSE(load_ide_trust_record(root_).trusted);

    // A damaged file fails every reader until it is set again.
    test::write_file(store, R"({"schema_version":1,"repo_path":"x","trusted":true,"read_write_trusted":true})");
    // The flags in this file say true, but an incomplete record raises an error instead of being
    // read in part.
    EXPECT_TRUE(test::error_of([&] { load_ide_trust_record(root_); }).starts_with("json error: missing field `updated_at`"));
    // Setting trust succeeds over the damaged file, so the old record doesn't have to be readable
    // to be replaced.
    EXPECT_EQ(set_ide_trust(root_, true).trusted, true);
}

}  // namespace
}  // namespace qm::ide
