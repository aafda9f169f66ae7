/*
 * Checks how the helper scripts that Git runs as its editors are placed on disk. The folder comes
 * from the cache variable or HOME, a script is written into it with fixed text and mode, and a
 * later call either keeps a file that already matches or puts a new one in its place. Most tests
 * pass their own temporary folder to write_editor_script; the last two go through the path
 * functions, which take no folder and must return the same path on repeated calls. Inode numbers
 * tell a kept file from a replaced one.
 */
#include "git/editor_scripts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "files.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::ScopedVar;
using test::TempDir;

TEST(EditorScripts, FolderFollowsTheCacheVariableOnlyWhenAbsolute) {
    TempDir home("qm-home");
    ScopedVar h("HOME", home.path().string());
    {
        ScopedVar cache("XDG_CACHE_HOME", "/somewhere/cache");
        EXPECT_EQ(editor_scripts_dir(), fs::path("/somewhere/cache/quillmoor"));
    }
    // A relative value and an absent one take the same fallback under HOME, which is why HOME
    // points at a temporary folder here.
    for (std::optional<std::string> value : {std::optional<std::string>("relative/cache"), std::optional<std::string>()}) {
        ScopedVar cache("XDG_CACHE_HOME", value);
        EXPECT_EQ(editor_scripts_dir(), home.path() / ".cache/quillmoor");
    }
}

TEST(EditorScripts, ScriptsAreWrittenExactlyIntoANewPrivateFolder) {
    TempDir dir("qm-scripts");
    // Neither level exists yet, so the writer has to create the parent as well.
    fs::path folder = dir.path() / "cache/quillmoor";
    ::umask(0);  // even an open umask gives a private folder
    fs::path noop = write_editor_script(folder, "noop-editor", kNoopEditorScript);
    fs::path seq = write_editor_script(folder, "sequence-editor.sh", kSequenceEditorScript);
    ::umask(022);
    // A umask of 0 clears no bits, so 0700 can only come from a mode the writer chose, not from
    // the environment.
    EXPECT_EQ(test::expect_link_mode_of(folder), 0700u);
    EXPECT_EQ(test::read_file(noop), "#!/bin/sh\nexit 0\n");
    // Pins the script's length in bytes: a change to its text has to change this number too.
    EXPECT_EQ(test::read_file(seq).size(), 198u);
    EXPECT_EQ(test::expect_link_mode_of(noop), 0755u);
    EXPECT_EQ(test::expect_link_mode_of(seq), 0755u);

    // The sequence editor copies the plan over Git's list only when QVX_REBASE_PLAN names one.
    test::write_file(dir.path() / "todo", "pick 1 a\n");
    test::write_file(dir.path() / "plan", "drop 1 a\n");
    auto r = test::run_command({seq.string(), (dir.path() / "todo").string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(test::read_file(dir.path() / "todo"), "pick 1 a\n");
    {
        ScopedVar plan("QVX_REBASE_PLAN", (dir.path() / "plan").string());
        r = test::run_command({seq.string(), (dir.path() / "todo").string()});
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(test::read_file(dir.path() / "todo"), "drop 1 a\n");
}

TEST(EditorScripts, AStaleFileIsReplacedNotWrittenThrough) {
    TempDir dir("qm-scripts");
    fs::path folder = dir.path() / "quillmoor";
    // The folder must exist before a link can be put in it, and must be private or the write below
    // would be refused.
    ensure_private_folder(folder);
    // A file elsewhere, linked in under the script's name: writing through the link would change it.
    test::write_file(dir.path() / "elsewhere", "#!/bin/sh\necho owned\n");
    // Both names now share one inode, so truncating and rewriting either would change the text
    // seen through the other.
    fs::create_hard_link(dir.path() / "elsewhere", folder / "noop-editor");
    write_editor_script(folder, "noop-editor", kNoopEditorScript);
    EXPECT_EQ(test::read_file(dir.path() / "elsewhere"), "#!/bin/sh\necho owned\n");
    EXPECT_EQ(test::read_file(folder / "noop-editor"), "#!/bin/sh\nexit 0\n");
}

TEST(EditorScripts, AScriptAsWrittenIsKeptAndAnyOtherFileReplaced) {
    TempDir dir("qm-scripts");
    fs::path folder = dir.path() / "quillmoor";
    const fs::path file = write_editor_script(folder, "noop-editor", kNoopEditorScript);
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    // A later process finds the script as it would write it: the same file stays.
    EXPECT_EQ(write_editor_script(folder, "noop-editor", kNoopEditorScript), file);
    struct stat again {};
    ASSERT_EQ(::stat(file.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino);

    // Anything short of that script is replaced by a fresh file, and what it led to is left alone.
    const fs::path elsewhere = dir.path() / "elsewhere";
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    // Puts a regular file with the given text and mode under the script's name.
    const auto plain = [&](std::string_view text, mode_t mode) {
        fs::remove(file);
        // The mode is set after the write because chmod ignores the umask: creating with 0775
        // under 022 would give 0755, the very mode that is accepted.
        test::write_file(file, std::string(text));
        ::chmod(file.c_str(), mode);
    };
    const std::string script(kNoopEditorScript);
    const std::vector<Case> cases = {
        {"other text", [&] { plain("#!/bin/sh\nexit 1\n", 0755); }},
        {"one byte more", [&] { plain(script + "\n", 0755); }},
        {"one byte less", [&] { plain(script.substr(0, script.size() - 1), 0755); }},
        {"not executable", [&] { plain(script, 0644); }},
        {"writable by the group", [&] { plain(script, 0775); }},
        {"a second link", [&] {
             // Text and mode are right here, so the link count of 2 is the only reason to replace
             // the file.
             plain(script, 0755);
             fs::remove(elsewhere);
             fs::create_hard_link(file, elsewhere);
         }},
        {"a symbolic link", [&] {
             fs::remove(file);
             fs::remove(elsewhere);
             // The target is a perfect script, so following the link would find nothing to
             // replace.
             test::write_file(elsewhere, script);
             ::chmod(elsewhere.c_str(), 0755);
             fs::create_symlink(elsewhere, file);
         }},
        {"a FIFO", [&] {
             fs::remove(file);
             // Opening a FIFO to read blocks until a writer comes, so a check that opens it
             // plainly would hang the test rather than fail it.
             ASSERT_EQ(::mkfifo(file.c_str(), 0755), 0);
         }},
    };
    for (const Case& c : cases) {
        c.make();
        struct stat before {};
        // lstat describes the link itself; stat would report the inode of its target.
        ASSERT_EQ(::lstat(file.c_str(), &before), 0) << c.name;
        EXPECT_EQ(write_editor_script(folder, "noop-editor", kNoopEditorScript), file) << c.name;
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0) << c.name;
        EXPECT_TRUE(S_ISREG(after.st_mode)) << c.name;
        // A file system may hand out a freed inode number again, so the two surely differ only if
        // the new file is made while the old one still exists.
        EXPECT_NE(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_nlink, 1u) << c.name;
        EXPECT_EQ(test::expect_link_mode_of(file), 0755u) << c.name;
        EXPECT_EQ(test::read_file(file), script) << c.name;
    }
    EXPECT_EQ(test::read_file(elsewhere), script);
}

TEST(EditorScripts, AFolderThatIsNotPrivateIsRefused) {
    TempDir dir("qm-scripts");
    // This folder would pass by itself, so the "link" case can fail only for being a link.
    fs::create_directories(dir.path() / "private");
    ::chmod((dir.path() / "private").c_str(), 0700);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string why;
    };
    // Each case spoils one property. The sticky bit in 01777 does not excuse a folder that others
    // can write to.
    std::vector<Case> cases = {
        {"group-writable", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0770); },
         "can be written by other users"},
        {"world-writable", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 01777); },
         "can be written by other users"},
        {"link", [&](const fs::path& p) { fs::create_directory_symlink(dir.path() / "private", p); },
         "is a symbolic link"},
        {"file", [](const fs::path& p) { test::write_file(p, "x"); }, "is not a folder"},
    };
    // Only root can give a folder away, so this case is left out for other users. Its mode stays
    // 0700 to leave the owner as the sole reason.
    if (::geteuid() == 0) {
        cases.push_back({"foreign", [](const fs::path& p) {
                             fs::create_directory(p);
                             ::chmod(p.c_str(), 0700);
                             EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                         },
                         "belongs to another user"});
    }
    for (const auto& c : cases) {
        fs::path folder = dir.path() / c.name;
        c.make(folder);
        try {
            write_editor_script(folder, "noop-editor", kNoopEditorScript);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Other) << c.name;
            EXPECT_NE(e.text().find(c.why), std::string::npos) << e.text();
            EXPECT_NE(e.text().find("so Git was not started"), std::string::npos) << e.text();
        }
        // In the "file" case the parent is no folder; with an error_code the lookup answers false
        // instead of throwing.
        std::error_code ec;
        EXPECT_FALSE(fs::exists(folder / "noop-editor", ec)) << c.name;
    }
    // Nothing was written into the folder the link points to either.
    EXPECT_TRUE(fs::is_empty(dir.path() / "private"));
}

TEST(EditorScripts, EachPathIsMadeOnceAndAgainWhenTheFileIsGone) {
    const std::string first = noop_editor_path();
    struct stat before {};
    ASSERT_EQ(::stat(first.c_str(), &before), 0);
    EXPECT_EQ(noop_editor_path(), first);
    struct stat after {};
    ASSERT_EQ(::stat(first.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // not written again

    const std::string seq = sequence_editor_path();
    EXPECT_EQ(fs::path(seq).parent_path(), fs::path(first).parent_path());
    EXPECT_EQ(fs::path(seq).filename(), "sequence-editor.sh");
    EXPECT_EQ(sequence_editor_path(), seq);

    // The user emptied the cache folder: the next rebase still finds its editor.
    fs::remove(seq);
    // A remembered path is not enough: the file must be looked for on each call.
    EXPECT_EQ(sequence_editor_path(), seq);
    EXPECT_TRUE(fs::exists(seq));
}

TEST(EditorScripts, AScriptRemovedWhileRunningIsWrittenAgain) {
    // A user clearing the cache folder must not leave every later Git run without its editor.
    const std::string seq = sequence_editor_path();
    fs::remove(seq);
    EXPECT_EQ(sequence_editor_path(), seq);
    // Stops here if the file is missing, before its text is read.
    ASSERT_TRUE(fs::is_regular_file(seq));
    EXPECT_EQ(test::read_file(seq), kSequenceEditorScript);
}

}  // namespace
}  // namespace qm::git
