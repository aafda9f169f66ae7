// The plain editor's opening and saving: line ends read and written back, the byte-order mark,
// the mode kept, confinement to the repository, and the refusals.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/build_test/editor.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::build_test {
namespace {
namespace fs = std::filesystem;

class Editor : public ::testing::Test {
protected:
    // A bare directory is enough for these tests; no Git repository is set up in it.
    void SetUp() override { fs::create_directories(repo_); }
    // Stores the bytes exactly as given and opens them through the editor, so a test can compare
    // the raw file with what the editor reports.
    EditorFile open(const std::string& bytes) {
        test::write_file(repo_ / "f.txt", bytes);
        return editor_open(repo_.string(), "f.txt");
    }
    test::TempEnv env_;
    // Initialised from `env_`, so it must stay declared after it.
    fs::path repo_ = env_.root() / "repo";
};

TEST_F(Editor, LineEndsReadAndWritten) {
    // The commonest line end decides `eol`, and a tie goes to crlf before lf and to lf before cr.
    // A lone carriage return becomes a newline when cr is the file's own end, but stays in the
    // content of an lf file, as in `a\nb\rc`. A file without line ends reports unknown.
    const struct {
        const char* name;
        std::string stored;
        std::string content;
        EolKind eol;
    } opened[] = {
        {"crlf", "a\r\nb\r\n", "a\nb\n", EolKind::crlf},
        {"lone cr", "a\rb\r", "a\nb\n", EolKind::cr},
        {"lf", "a\nb", "a\nb", EolKind::lf},
        {"a tie of crlf and lf", "a\r\nb\n", "a\nb\n", EolKind::crlf},
        {"a tie of lf and cr keeps the cr", "a\nb\rc", "a\nb\rc", EolKind::lf},
        {"empty", "", "", EolKind::unknown},
    };
    for (const auto& c : opened) {
        SCOPED_TRACE(c.name);
        const EditorFile f = open(c.stored);
        EXPECT_EQ(f.content, c.content);
        EXPECT_EQ(f.eol, c.eol);
        // The size is that of the stored bytes, not of the content: `a\r\nb\r\n` has size 6 though
        // its content is 4 characters.
        EXPECT_EQ(f.size, c.stored.size());
        EXPECT_FALSE(f.has_bom);
    }
    // The chosen end applies only to lines that are new or changed; unchanged lines keep the ends
    // they have on disk. In the lone-cr case `a` keeps its `\r`, `b` had no end and now needs one,
    // so it takes the chosen `\n`, and `c` stays without one, giving `a\rb\nc`.
    const struct {
        const char* name;
        std::optional<std::string> old;
        std::string content;
        EolKind eol;
        std::string written;
    } saved[] = {
        {"a new file with crlf", std::nullopt, "a\nb\nc\n", EolKind::crlf, "a\r\nb\r\nc\r\n"},
        {"only the middle line changed keeps the others' ends", "a\r\nb\nc\n", "a\nB\nc\n", EolKind::lf, "a\r\nB\nc\n"},
        {"a changed line takes the chosen end", "a\r\nb\r\nc\r\n", "a\nx\nc\n", EolKind::cr, "a\r\nx\rc\r\n"},
        {"lines added in the middle", "a\nz\n", "a\nm\nn\nz\n", EolKind::crlf, "a\nm\r\nn\r\nz\n"},
        {"a lone-cr file", "a\rb", "a\nb\nc", EolKind::lf, "a\rb\nc"},
        {"empty", "x\n", "", EolKind::lf, ""},
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(c.name);
        // The save takes line ends from the file already on disk, so the previous case's file must
        // go first, above all for a case with no old content. Removing a file that is not there is
        // no error.
        fs::remove(repo_ / "s.txt");
        if (c.old) test::write_file(repo_ / "s.txt", *c.old);
        const EditorSaveResult r = editor_save(repo_.string(), "s.txt", c.content, c.eol, false, std::nullopt);
        EXPECT_EQ(test::read_file(repo_ / "s.txt"), c.written);
        // Counts bytes after the line ends are expanded: the first case passes 6 characters and
        // writes 9 bytes.
        EXPECT_EQ(r.bytes_written, c.written.size());
        EXPECT_EQ(r.rel_path, "s.txt");
    }
}

TEST_F(Editor, MarkModeAndNoLeftovers) {
    // A file of nothing but the three-byte mark: the mark counts in the size and is kept out of
    // the content.
    EditorFile f = open("\xEF\xBB\xBF");
    EXPECT_TRUE(f.has_bom);
    EXPECT_EQ(f.size, 3u);
    EXPECT_EQ(f.content, "");
    // The `has_bom` argument alone decides whether the mark is written. Empty content with it
    // gives 3 bytes; the next save turns it off and leaves 1 byte, although the file on disk still
    // began with a mark.
    EXPECT_EQ(editor_save(repo_.string(), "f.txt", "", EolKind::lf, true, std::nullopt).bytes_written, 3u);
    EXPECT_EQ(editor_save(repo_.string(), "f.txt", "x", EolKind::lf, false, std::nullopt).bytes_written, 1u);
    EXPECT_EQ(test::read_file(repo_ / "f.txt"), "x") << "the mark goes when not asked for";

    test::write_file(repo_ / "run.sh", "#!/bin/sh\n");
    fs::permissions(repo_ / "run.sh", fs::perms(0755));
    f = editor_open(repo_.string(), "run.sh");
    // The reported mode carries the regular-file type bits above the permissions, hence 0100755
    // and not 0755.
    EXPECT_EQ(f.mode, 0100755u);
    EXPECT_FALSE(f.readonly_hint);
    editor_save(repo_.string(), "run.sh", "#!/bin/sh\necho hi\n", f.eol, f.has_bom, f.mode);
    struct stat st {};
    ASSERT_EQ(::stat((repo_ / "run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "the mode echoed back is kept";
    // 33188 is 0100644, so a mode with type bits can be passed for a file that does not exist yet,
    // and only its permission part, 0644, shows up on the new file.
    editor_save(repo_.string(), "new.txt", "n", EolKind::lf, false, 33188);
    ASSERT_EQ(::stat((repo_ / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    fs::permissions(repo_ / "new.txt", fs::perms(0444));
    EXPECT_TRUE(editor_open(repo_.string(), "new.txt").readonly_hint);
    // After all the saves above, no name holding the temporary-file marker may remain beside the
    // saved files.
    for (const auto& e : fs::directory_iterator(repo_))
        EXPECT_EQ(e.path().filename().string().find(".qvx-tmp-"), std::string::npos) << e.path();
}

// A file with its write bits set on a file system mounted read-only cannot be saved: the hint says
// so when the file opens. The mount is made in a mount namespace of a child of its own, so nothing
// outside the test sees it.
TEST_F(Editor, AReadOnlyMountIsHintedWhateverTheModeBits) {
    test::write_file(repo_ / "f.txt", "x\n");
    fs::permissions(repo_ / "f.txt", fs::perms(0644));
    // The baseline: with write bits set and an ordinary mount there is no hint, so a hint in the
    // child can only come from the mount.
    ASSERT_FALSE(editor_open(repo_.string(), "f.txt").readonly_hint);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char* dir = repo_.c_str();
        // The order matters. The new namespace comes first, then all mounts are made private so
        // that nothing propagates back to the parent. The directory is bound onto itself because a
        // remount needs a mount point, and the remount then makes that one mount read-only. Where
        // any step is refused, as without the needed privilege, the child exits with 77.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(dir, dir, nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        // The child leaves through `_exit` on every path, so it never returns into the test runner
        // or runs the fixture's destructors on the directory it shares with the parent. Status 0
        // means hinted, 1 not hinted, 2 an exception.
        try {
            ::_exit(editor_open(repo_.string(), "f.txt").readonly_hint ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Tells a system that forbids the mounts apart from a wrong answer: 77 skips the test, while 1
    // or 2 fails it below.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the read-only mount is not hinted";
}

TEST_F(Editor, ConfinedPaths) {
    fs::create_directories(repo_ / "sub");
    test::write_file(repo_ / "sub/a.txt", "a");
    fs::create_directories(env_.root() / "outside");
    test::write_file(env_.root() / "outside/secret", "s");
    fs::create_directory_symlink(env_.root() / "outside", repo_ / "link");
    const std::string root = repo_.string();

    // Backslashes are taken as separators, and in the next check surrounding blanks and a leading
    // `./` are dropped before the path is looked up.
    EXPECT_EQ(editor_open(root, "sub\\a.txt").content, "a");
    EXPECT_EQ(editor_open(root, "  ./sub/a.txt ").content, "a");
    // A `..` part is refused even where the path would end inside the repository, as in
    // `sub/../sub/a.txt`. `link/new` names a file that does not exist, so the folder leading to it
    // has to be judged. A path with nothing left after clean-up, such as ` . `, counts as missing.
    const struct {
        std::string rel, error;
    } refused[] = {
        {"../x", "invalid argument: path '../x' escapes the repo root"},
        {"/etc/passwd", "invalid argument: path '/etc/passwd' escapes the repo root"},
        {"sub/../sub/a.txt", "invalid argument: path 'sub/../sub/a.txt' escapes the repo root"},
        {"link/secret", "invalid argument: path 'link/secret' escapes the repo root"},
        {"link/new", "invalid argument: path 'link/new' escapes the repo root"},
        {" . ", "invalid argument: rel_path is required"},
        {"", "invalid argument: rel_path is required"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.rel);
        EXPECT_EQ(test::error_of([&] { editor_open(root, r.rel); }), r.error);
        // Saving must refuse with the same words as opening; the checks after the loop confirm
        // that no refused save touched the folder outside.
        EXPECT_EQ(test::error_of([&] { editor_save(root, r.rel, "x", EolKind::lf, false, std::nullopt); }), r.error);
    }
    EXPECT_EQ(test::read_file(env_.root() / "outside/secret"), "s");
    EXPECT_FALSE(fs::exists(env_.root() / "outside/new"));

    EXPECT_EQ(test::error_of([&] { editor_open(root, "sub"); }), "invalid argument: not a file: sub");
    // 0xE9 begins a three-byte UTF-8 sequence, but a newline follows, so one byte is invalid, at
    // index 3 after `caf`.
    test::write_file(repo_ / "latin1.txt", "caf\xe9\n");
    EXPECT_EQ(test::error_of([&] { editor_open(root, "latin1.txt"); }),
              "invalid argument: file is not valid UTF-8 (the editor supports UTF-8 only): invalid utf-8 sequence of 1 "
              "bytes from index 3");
    // A save creates the file but not its parent folders; the save into the existing `sub` further
    // down succeeds.
    EXPECT_EQ(test::error_of([&] { editor_save(root, "no/such/f.txt", "x", EolKind::lf, false, std::nullopt); }),
              "invalid argument: parent directory missing for no/such/f.txt");
    EXPECT_EQ(test::error_of([&] { editor_open((repo_ / "sub/a.txt").string(), "x"); }),
              "repo not found at " + (repo_ / "sub/a.txt").string());
    editor_save(root, "sub/b.txt", "b", EolKind::lf, false, std::nullopt);
    EXPECT_EQ(test::read_file(repo_ / "sub/b.txt"), "b");
}

// The editor opens what the path gate judged, through the folder it held: with a folder trading
// places with a link to a private folder outside the repository, its file is never opened.
TEST_F(Editor, AnOpenRacedByAFolderSwappedForALinkNeverShowsWhatTheLinkNames) {
    const test::ReaderRace race = test::race_reader(repo_ / "d", env_.root() / "private", [&] {
        return editor_open(repo_.string(), "d/id_ed25519").content;
    });
    EXPECT_EQ(race.leaks, 0);
    // No leaks would mean little if no read had been answered or no swap had happened, so both
    // counts must be above zero.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::build_test
