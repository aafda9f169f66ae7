// The authoring file commands against real repositories: the changed files offered, a file read
// to its limit (character boundaries, UTF-8 checked past the limit), a generated test written and
// a doc-commented file written back with its backup; and the confinement table: "..", absolute
// paths, ".git" in any case, links out of the repository or on the way, FIFOs and devices,
// refused or empty and never hanging, nothing written where it was refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "command_call.hpp"
#include "core/platform/files.hpp"
#include "features/ai/authoring/authoring_files.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives "<missing>", which stays distinct from an empty file and shows
// up plainly in a failed comparison.
std::string read_all(const fs::path& p) {
    auto bytes = files::read_file(p);
    return bytes ? *bytes : std::string("<missing>");
}

// env_ must be declared before repo_, whose path is taken from it. The helpers send real commands,
// so a path that was wrongly accepted would really be read or written.
class Authoring : public ::testing::Test {
protected:
    Authoring() : repo_(env_.root() / "r") {}
    std::string root() const { return repo_.path().string(); }
    // Replies echo the repository as it was sent but build absolute paths from its resolved form,
    // so expected paths must use this and not root(); the two differ when the temporary folder
    // lies behind a link.
    std::string canon() const { return fs::canonical(repo_.path()).string(); }
    // Without max the key is left out of the request altogether, which puts the command's default
    // limit to use.
    Ordered read(const std::string& rel, std::optional<std::uint64_t> max = std::nullopt) {
        Ordered req = {{"repo", root()}, {"file_rel", rel}};
        if (max) req["max_bytes"] = *max;
        return result("ai_authoring_file_read", {{"req", req}});
    }
    std::string read_error(const std::string& rel) {
        return failure("ai_authoring_file_read", {{"req", {{"repo", root()}, {"file_rel", rel}}}});
    }
    // Leaves overwrite out, so a target that already exists is refused.
    std::string test_error(const std::string& rel) {
        return failure("ai_test_apply", {{"req", {{"repo", root()}, {"target_rel", rel}, {"content", "x"}}}});
    }
    // Leaves backup out, so the default applies and a backup is attempted before the write.
    std::string doc_error(const std::string& rel) {
        return failure("ai_doc_comment_apply", {{"req", {{"repo", root()}, {"file_rel", rel}, {"annotated", "x"}}}});
    }

    TempEnv env_;
    GitRepo repo_;
};

TEST_F(Authoring, ChangedFilesStagedFirst) {
    repo_.commit_file("a.rs", "1\n", "a");
    repo_.commit_file("b.rs", "1\n", "b");
    repo_.write("a.rs", "2\n");
    auto list = [&](bool staged_only) {
        return result("ai_authoring_changed_files", {{"req", {{"repo", root()}, {"staged_only", staged_only}}}});
    };
    // a.rs is modified but not yet added, so the staged list is an empty array, not null.
    EXPECT_EQ(list(true), Ordered::array());
    repo_.git({"add", "a.rs"});
    // The file now has 1 in HEAD, 2 in the index and 3 in the working tree, so it has both a
    // staged and an unstaged change.
    repo_.write("a.rs", "3\n");
    repo_.write("new.py", "x\n");
    // a.rs appears once for each side, staged first, and the unchanged b.rs not at all. Comparing
    // the dumped text fixes the order of the keys as well.
    EXPECT_EQ(list(false).dump(), R"([{"path":"a.rs","status":"MM","staged":true},{"path":"a.rs","status":"MM","staged":false},{"path":"new.py","status":" ?","staged":false}])");
    EXPECT_EQ(list(true).size(), 1u);
}

TEST_F(Authoring, FilesAreReadToTheirLimit) {
    repo_.write("ten.txt", "0123456789");
    // Three bytes for two characters: a limit of 2 falls inside the second one, so only "a" may
    // come back.
    repo_.write("accent.txt", "a\xC3\xA9");
    repo_.write("empty.txt", "");
    // Larger than the default limit of 65536 bytes, which is tested below.
    repo_.write("big.txt", std::string(70000, 'x'));
    // The byte 0xFF can never occur in UTF-8. At offset 100 it lies far beyond the limit of 5 used
    // below.
    repo_.write("late.txt", std::string(100, 'a') + "\xFF");
    struct Case {
        std::string rel;
        std::optional<std::uint64_t> max;
        std::string content;
        bool truncated;
    };
    // Truncated means that bytes were left out, not that the limit was reached: ten bytes with a
    // limit of 10 are complete, and an empty file is complete even with a limit of 0.
    const Case cases[] = {
        {"ten.txt", 10, "0123456789", false}, {"ten.txt", 9, "012345678", true}, {"accent.txt", 2, "a", true},
        {"accent.txt", 0, "", true},          {"empty.txt", 0, "", false},        {"src/../ten.txt", 1, "", false},
    };
    for (const Case& c : cases) {
        if (c.rel.find("..") != std::string::npos) continue;
        const Ordered got = read(c.rel, c.max);
        EXPECT_EQ(got["content"], c.content) << c.rel << " " << *c.max;
        // This counts the bytes returned, not the size of the file: accent.txt with a limit of 2
        // reports 1.
        EXPECT_EQ(got["bytes"], c.content.size());
        EXPECT_EQ(got["truncated"], c.truncated);
        EXPECT_EQ(got["repo"], root());
    }
    const Ordered big = read("big.txt");
    EXPECT_EQ(big["bytes"], 65536);
    EXPECT_TRUE(big["truncated"].get<bool>());
    // The path comes back exactly as it was sent, with its "./" kept.
    EXPECT_EQ(read("./ten.txt")["file_rel"], "./ten.txt");
    // The whole file is checked, the limit notwithstanding.
    EXPECT_TRUE(failure("ai_authoring_file_read", {{"req", {{"repo", root()}, {"file_rel", "late.txt"}, {"max_bytes", 5}}}})
                    .starts_with("read failed: "));
    // An empty path is a read failure, unlike a path that names nothing, which is reported as not
    // found.
    EXPECT_TRUE(read_error("").starts_with("read failed: "));
    EXPECT_EQ(read_error("missing.txt"), "file not found: missing.txt");
}

TEST_F(Authoring, ConfinementTable) {
    repo_.write("src/main.rs", "fn main() {}\n");
    write_file(env_.root() / "outside.txt", "secret\n");
    fs::create_directories(env_.root() / "elsewhere");
    fs::create_symlink(env_.root() / "outside.txt", repo_.path() / "out.rs");
    fs::create_symlink("/", repo_.path() / "rootlink");
    // The two links point at each other, so resolving either one never arrives at a file. The read
    // reports that as not found.
    fs::create_symlink(repo_.path() / "loop_b", repo_.path() / "loop_a");
    fs::create_symlink(repo_.path() / "loop_a", repo_.path() / "loop_b");
    fs::create_symlink(env_.root() / "elsewhere", repo_.path() / "linked");
    // Reading this device never reaches an end, so a read to the end of the file would not return.
    fs::create_symlink("/dev/zero", repo_.path() / "zero.rs");
    // An ordinary open of a FIFO for reading waits for a writer, and there is none here. The
    // command must find out that it is not a regular file without waiting, or the test hangs.
    ASSERT_EQ(::mkfifo((repo_.path() / "pipe.rs").c_str(), 0600), 0);

    const std::pair<std::string, std::string> reads[] = {
        {"src/../main.rs", "invalid argument: parent traversal (..) not allowed in target path"},
        {"/etc/hosts", "invalid argument: relative path required"},
        {"out.rs", "invalid argument: invalid rel_path: out.rs"},
        {"rootlink/etc/hostname", "invalid argument: invalid rel_path: rootlink"},  // the window drops the rest
        {"loop_a", "file not found: loop_a"},
        {"zero.rs", "invalid argument: invalid rel_path: zero.rs"},
        {"pipe.rs", "read failed: not a regular file"},
    };
    for (const auto& [rel, text] : reads) EXPECT_EQ(read_error(rel), text) << rel;
    // A "." component is harmless and accepted; only ".." is refused.
    EXPECT_EQ(read("src/./main.rs")["content"], "fn main() {}\n");

    // The .git rule ignores case and applies at any depth, as "sub/.Git/config" shows. The
    // linked/x.rs row has a link as a parent folder, and out.rs is itself a link.
    const std::pair<std::string, std::string> writes[] = {
        {"src/../x.rs", "invalid argument: parent traversal (..) not allowed in target path"},
        {"/tmp/x.rs", "invalid argument: relative path required"},
        {".git/hooks/pre-commit", "invalid argument: target path cannot be inside .git"},
        {".GIT/hooks/pre-commit", "invalid argument: target path cannot be inside .git"},
        {"sub/.Git/config", "invalid argument: target path cannot be inside .git"},
        {"linked/x.rs", "invalid argument: invalid rel_path: linked/x.rs"},
        {"out.rs", "invalid argument: invalid rel_path: out.rs"},
    };
    // Both write commands must give the same text for each row, so neither can have a looser check
    // than the other.
    for (const auto& [rel, text] : writes) {
        EXPECT_EQ(test_error(rel), text) << rel;
        EXPECT_EQ(doc_error(rel), text) << rel;
    }
    // An error text alone does not prove that nothing happened, so the places the links lead to
    // are inspected too.
    EXPECT_TRUE(fs::is_empty(env_.root() / "elsewhere"));
    EXPECT_EQ(read_all(env_.root() / "outside.txt"), "secret\n");
    // Accepted targets get their missing parent folders created, so a refusal has to come before
    // that step.
    EXPECT_FALSE(fs::exists(repo_.path() / ".GIT"));
    // The repository is looked at before the path (the window's text drops the path itself).
    EXPECT_EQ(failure("ai_authoring_file_read", {{"req", {{"repo", root() + "/nope"}, {"file_rel", "../x"}}}}),
              "repo not found");
}

// What goes to a model is read through the folder the path gate held: with a folder trading
// places with a link to a private folder outside the repository, its file is never read.
TEST_F(Authoring, AReadRacedByAFolderSwappedForALinkNeverSendsWhatTheLinkNames) {
    const ReaderRace race = race_reader(repo_.path() / "d", env_.root() / "private",
                                        [&] {
        const Wire w = call("ai_authoring_file_read", {{"req", {{"repo", root()}, {"file_rel", "d/id_ed25519"}}}});
        // A refused read is acceptable during the race, but it has no content to return, so it
        // leaves the callback as an exception.
        if (!w.ok) throw std::runtime_error(w.text);
        return w.value()["content"].get<std::string>();
    });
    EXPECT_EQ(race.leaks, 0);
    // No leaks would mean nothing if each read had been refused or the folder had never been
    // swapped, so both counts must be above zero.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST_F(Authoring, TestsAndDocCommentsAreWrittenBack) {
    // A new test in new folders.
    const Ordered t = result("ai_test_apply",
                             {{"req", {{"repo", root()}, {"target_rel", "tests/new/test_x.py"}, {"content", "\xC3\xA9"}}}});
    // The content is one character but two bytes in UTF-8, and bytes_written counts bytes.
    // backup_path is present as null, not left out.
    EXPECT_EQ(t.dump(), Ordered({{"repo", root()},
                                 {"file_rel", "tests/new/test_x.py"},
                                 {"abs_path", canon() + "/tests/new/test_x.py"},
                                 {"bytes_written", 2},
                                 {"backup_path", nullptr}})
                            .dump());
    EXPECT_EQ(read_all(repo_.path() / "tests/new/test_x.py"), "\xC3\xA9");
    EXPECT_EQ(test_error("tests/new/test_x.py"),
              "invalid argument: target already exists: tests/new/test_x.py (pass overwrite=true to replace)");
    ::chmod((repo_.path() / "tests/new/test_x.py").c_str(), 0750);
    (void)result("ai_test_apply", {{"req", {{"repo", root()}, {"target_rel", "tests/new/test_x.py"}, {"content", "v2"},
                                            {"overwrite", true}}}});
    EXPECT_EQ(read_all(repo_.path() / "tests/new/test_x.py"), "v2");
    // Overwriting must keep the mode 0750 set above; a replacement file made with default
    // permissions would lose it.
    EXPECT_EQ(fs::status(repo_.path() / "tests/new/test_x.py").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The test command replaces without a backup even when it overwrites, unlike the doc comment
    // command.
    EXPECT_FALSE(fs::exists(repo_.path() / "tests/new/test_x.py.bak"));

    // Doc comments over an existing file, the old bytes kept beside it.
    repo_.write("src/lib.rs", "fn a() {}\n");
    const Ordered d = result("ai_doc_comment_apply",
                             {{"req", {{"repo", root()}, {"file_rel", "src/./lib.rs"}, {"annotated", "/// A.\nfn a() {}\n"}}}});
    // The "./" is kept in the absolute path and in the backup's name, yet both lead to the files
    // read below.
    EXPECT_EQ(d["abs_path"], canon() + "/src/./lib.rs");
    EXPECT_EQ(d["backup_path"], canon() + "/src/./lib.rs.bak");
    EXPECT_EQ(read_all(repo_.path() / "src/lib.rs.bak"), "fn a() {}\n");
    EXPECT_EQ(read_all(repo_.path() / "src/lib.rs"), "/// A.\nfn a() {}\n");
    // Makefile does not exist yet, so this call also shows that the doc comment command can create
    // its target.
    const Ordered no_backup = result("ai_doc_comment_apply", {{"req", {{"repo", root()}, {"file_rel", "Makefile"},
                                                                       {"annotated", "all:\n"}, {"backup", false}}}});
    EXPECT_EQ(no_backup["backup_path"], nullptr);
    const Ordered made = result("ai_doc_comment_apply", {{"req", {{"repo", root()}, {"file_rel", "Makefile"}, {"annotated", "x"}}}});
    // The name is the stem, a dot, the extension and ".bak". Makefile has no extension, so the two
    // dots meet.
    EXPECT_EQ(made["backup_path"], canon() + "/Makefile..bak");
    // A leading dot does not start an extension, so .env is treated like Makefile. For app.test.ts
    // only the last part, ts, counts as the extension.
    EXPECT_EQ(ai::authoring_backup_path("/r/.env"), fs::path("/r/.env..bak"));
    EXPECT_EQ(ai::authoring_backup_path("/r/app.test.ts"), fs::path("/r/app.test.ts.bak"));

    // A backup that cannot be made stops the write.
    fs::create_directories(repo_.path() / "keep.rs.bak");
    // A folder with a file in it holds the backup's name, so the backup can neither be written
    // there nor replace it.
    write_file(repo_.path() / "keep.rs.bak" / "inside", "x");
    repo_.write("keep.rs", "old\n");
    EXPECT_TRUE(doc_error("keep.rs").starts_with("backup failed: "));
    // The backup comes before the write, so when it fails the source still has its old content.
    EXPECT_EQ(read_all(repo_.path() / "keep.rs"), "old\n");

    // The writes show in git status.
    EXPECT_NE(repo_.git({"status", "--porcelain"}).find("?? tests/"), std::string::npos);
}

}  // namespace
}  // namespace qm::test
