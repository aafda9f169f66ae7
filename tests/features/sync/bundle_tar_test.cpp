// The archives the blob engines store: a Git bundle of every reference, checked with git itself,
// and the in-memory ustar writer, checked with tar; and the digest of stored data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <sstream>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/tar_writer.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::sync {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::run_command;
using test::write_file;

// The last input is built with an explicit length of 2, since a plain literal would end at its
// zero byte. Its empty expected digest means that only the form of the result is checked.
TEST(BlobDigest, IsTheLowerCaseHexSha256) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string("\0\xff", 2), ""},
    };
    for (const auto& [input, expected] : cases) {
        std::string hex = blob_sha256_hex(input);
        // A digest is 32 bytes at two digits each, so a byte below 16 must keep its leading zero.
        EXPECT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
        if (!expected.empty()) EXPECT_EQ(hex, expected);
    }
}

// Runs git against repositories in a temporary folder, cut off from the configuration of the
// machine.
class GitBundle : public ::testing::Test {
protected:
    // Git reads these variables when it starts, so they have to be set before the first command of
    // a test. The ceiling stops git from looking for a repository above the temporary root, which
    // the test with a plain folder relies on.
    void SetUp() override {
        env_.set("GIT_CONFIG_GLOBAL", (env_.root() / "gitconfig").string());
        env_.set("GIT_CONFIG_NOSYSTEM", "1");
        env_.set("GIT_CEILING_DIRECTORIES", env_.root().string());
        write_file(env_.root() / "gitconfig", "");
    }
    // Every reference of a repository with its object id, as git lists them.
    static std::string refs_of(const fs::path& repo) {
        // Git sorts this list by reference name, so the outputs of two repositories can be
        // compared as plain text.
        auto r = run_command({"git", "for-each-ref", "--format=%(objectname) %(refname)"}, repo);
        // This has to be EXPECT, as the ASSERT macros can only be used in functions that return
        // void.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
    test::TempEnv env_;
};

TEST_F(GitBundle, HoldsEveryReferenceAndVerifies) {
    test::GitRepo repo(env_.root() / "proj");
    repo.commit_file("a.txt", "one\n", "first");
    // An annotated tag is an object of its own, while the lightweight tag made below points
    // straight at a commit. Both forms have to survive the bundle.
    repo.git({"tag", "-a", "v1", "-m", "release"});
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.commit_file("b.txt", "two\n", "second");
    repo.git({"checkout", "-q", "main"});
    repo.git({"tag", "light"});
    // This reference is neither a branch nor a tag, so a bundle made from only those two groups
    // would miss it.
    repo.git({"update-ref", "refs/notes/extra", "feature"});

    std::string bundle = git_bundle_all_bytes(repo.path().string());
    // Either header is accepted, because the bundle version depends on what git chooses to write.
    ASSERT_TRUE(bundle.starts_with("# v2 git bundle\n") || bundle.starts_with("# v3 git bundle\n"));
    fs::path file = env_.root() / "all.bundle";
    write_file(file, bundle);
    auto verify = run_command({"git", "bundle", "verify", file.string()}, repo.path());
    EXPECT_EQ(verify.exit_code, 0) << verify.err;

    // A mirror cloned from the bundle has exactly the references of the repository.
    auto clone = run_command({"git", "clone", "-q", "--mirror", "--", file.string(), (env_.root() / "m.git").string()},
                             env_.root());
    // Stops here on failure, since listing the references of a clone that was not made would only
    // add noise.
    ASSERT_EQ(clone.exit_code, 0) << clone.err;
    EXPECT_EQ(refs_of(env_.root() / "m.git"), refs_of(repo.path()));
    // Equal lists would also result if the extra reference had never been created, so its presence
    // is checked on its own.
    EXPECT_NE(refs_of(repo.path()).find("refs/notes/extra"), std::string::npos);
}

// Two kinds of failure are told apart: git ran and ended with a status, or the process could not
// be started at all.
TEST_F(GitBundle, FailuresCarryGitsStatusAndMessageOrTheStartError) {
    // Without a commit there are no references, and git refuses to create an empty bundle.
    test::GitRepo empty(env_.root() / "empty");
    std::string e = error_of([&] { (void)git_bundle_all_bytes(empty.path().string()); });
    EXPECT_TRUE(e.starts_with("git bundle create -- failed (exit status: 128): ")) << e;
    // Something must follow the fixed prefix, so git's own explanation has to reach the caller.
    EXPECT_GT(e.size(), std::string("git bundle create -- failed (exit status: 128): ").size()) << e;
    EXPECT_EQ(e.back() == '\n' || e.back() == ' ', false) << "trimmed: " << e;

    // The folder exists but holds no repository, so git starts and then fails with its own
    // message.
    fs::create_directories(env_.root() / "plain");
    e = error_of([&] { (void)git_bundle_all_bytes((env_.root() / "plain").string()); });
    EXPECT_TRUE(e.starts_with("git bundle create -- failed (exit status: 128): ")) << e;
    EXPECT_NE(e.find("repository"), std::string::npos) << e;

    // With a missing folder the process cannot start there, so no exit status exists to report.
    e = error_of([&] { (void)git_bundle_all_bytes((env_.root() / "missing").string()); });
    EXPECT_TRUE(e.starts_with("spawn git bundle: ")) << e;

    // The repository is built before PATH is changed, because building it needs git too. After
    // that only the lookup of the git program can fail.
    test::GitRepo repo(env_.root() / "full");
    repo.commit_file("a", "a", "a");
    env_.set("PATH", (env_.root() / "no-bin").string());
    e = error_of([&] { (void)git_bundle_all_bytes(repo.path().string()); });
    EXPECT_TRUE(e.starts_with("spawn git bundle: ")) << e;
}

// One line of `tar -tvf` (GNU tar, UTC): mode, owner, size, date, time, name.
struct Listed {
    std::string mode, owner;
    std::uint64_t size = 0;
    std::string date, name;
};

class TarWriter : public ::testing::Test {
protected:
    void SetUp() override { env_.set("TZ", "UTC"); }
    fs::path dir(const std::string& name) {
        fs::path p = env_.root() / name;
        fs::create_directories(p);
        return p;
    }
    // Lets the real tar parse the archive and returns its listing. The counter gives each call its
    // own file, so a test can list several archives.
    std::vector<Listed> listed(const std::string& archive) {
        fs::path file = env_.root() / ("t" + std::to_string(++count_) + ".tar");
        write_file(file, archive);
        auto r = run_command({"tar", "--utc", "-tvf", file.string()}, env_.root());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");  // a bad checksum or a broken block would be reported here
        std::vector<Listed> out;
        std::istringstream lines(r.out);
        // A line such as "-rw-r--r-- 0/0 1 2001-02-03 04:05 one" is split at spaces; the time is
        // read only to step over it.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            Listed l;
            std::string time;
            in >> l.mode >> l.owner >> l.size >> l.date >> time;
            // The name is the rest of the line, so spaces inside it are kept.
            std::getline(in >> std::ws, l.name);
            out.push_back(l);
        }
        return out;
    }
    // Unlike utimes, lutimes does not follow a symbolic link. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    static void set_mtime(const fs::path& p, std::time_t t) {
        struct timeval tv[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::lutimes(p.c_str(), tv), 0);
    }
    test::TempEnv env_;
    int count_ = 0;
};

// The packed folder itself gets no entry, so only the end marker of 2 * 512 = 1024 zero bytes
// remains.
TEST_F(TarWriter, EmptyFolderIsTwoZeroBlocks) { EXPECT_EQ(tar_archive_of(dir("empty")), std::string(1024, '\0')); }

TEST_F(TarWriter, TarListsEveryFileWithModeSizeAndTimeAndLeavesLinksOut) {
    fs::path root = dir("tree");
    // The sizes 0, 1 and 512 sit at the edges of the padding: no data block, one padded block, and
    // one full block with no extra one after it.
    write_file(root / "zero", "");
    write_file(root / "one", "x");
    write_file(root / "block", std::string(512, 'b'));
    // The file is set to 0700 on disk but expected as 0755 below: modes are normalised, and only
    // whether a file is executable is carried over.
    write_file(root / "run.sh", "#!/bin/sh\n");
    ::chmod((root / "run.sh").c_str(), 0700);
    // The name contains a real backslash, which the archive must hold as a slash; the entry is
    // expected as "back/slash".
    write_file(root / "back\\slash", "b");
    fs::create_directories(root / "d");
    write_file(root / "d" / "f", "inner");
    fs::create_symlink(root / "one", root / "link-file");
    fs::create_symlink(root / "d", root / "link-dir");
    // Times are set last, because creating a file in "d" would change the folder's own time again.
    for (const char* name : {"zero", "one", "block", "run.sh", "back\\slash", "d/f", "d"})
        set_mtime(root / name, 981173106);  // 2001-02-03 04:05:06 UTC

    std::string archive = tar_archive_of(root);
    // Header per entry, data padded to 512, two closing blocks.
    EXPECT_EQ(archive.size(),
              512u * 7 + 512 /*one*/ + 512 /*block*/ + 512 /*run.sh*/ + 512 /*back*/ + 512 /*d/f*/ + 1024);

    // Keyed by name, so the test does not depend on the order in which the folder is walked.
    std::map<std::string, Listed> by_name;
    for (const Listed& l : listed(archive)) by_name[l.name] = l;
    ASSERT_EQ(by_name.size(), 7u) << ::testing::PrintToString(archive.size());
    struct Want {
        std::string name, mode;
        std::uint64_t size;
    };
    const Want wants[] = {
        {"zero", "-rw-r--r--", 0},    {"one", "-rw-r--r--", 1},        {"block", "-rw-r--r--", 512},
        {"run.sh", "-rwxr-xr-x", 10}, {"back/slash", "-rw-r--r--", 1}, {"d/", "drwxr-xr-x", 0},
        {"d/f", "-rw-r--r--", 5},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        // Must come before the lookups, since operator[] would quietly insert an empty entry for a
        // missing name.
        ASSERT_TRUE(by_name.contains(w.name));
        EXPECT_EQ(by_name[w.name].mode, w.mode);
        // Owner and group are written as 0, so the archive does not depend on who runs the
        // program.
        EXPECT_EQ(by_name[w.name].owner, "0/0");
        EXPECT_EQ(by_name[w.name].size, w.size);
        EXPECT_EQ(by_name[w.name].date, "2001-02-03");
    }

    // The folder's header comes before what is in it, and the contents come back byte for byte.
    fs::path out = dir("out");
    write_file(env_.root() / "x.tar", archive);
    ASSERT_EQ(run_command({"tar", "-xf", (env_.root() / "x.tar").string(), "-C", out.string()}).exit_code, 0);
    EXPECT_EQ(test::read_file(out / "d" / "f"), "inner");
    EXPECT_EQ(test::read_file(out / "block"), std::string(512, 'b'));
    // Uses symlink_status because a plain exists follows links and would overlook one whose target
    // is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link-file")));
}

TEST_F(TarWriter, LongPathsUseThePrefixFieldAndPathsThatCannotSplitAreRefused) {
    fs::path root = dir("long");
    const std::string a(60, 'a'), b(60, 'b'), c(99, 'c');  // 221 bytes: "a/b" goes to the prefix
    // For the file, the prefix "a/b" takes 60 + 1 + 60 = 121 of 155 bytes and the name 99 of 100.
    // The inner folder with its closing slash is 122 bytes, so it must be split too, after the
    // first part.
    fs::create_directories(root / a / b);
    write_file(root / a / b / c, "deep");
    std::vector<std::string> names;
    for (const Listed& l : listed(tar_archive_of(root))) names.push_back(l.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{a + "/", a + "/" + b + "/", a + "/" + b + "/" + c}));

    std::string out;
    tar_write_header(out, std::string(100, 'n'), 0, false, {});
    EXPECT_EQ(out.substr(0, 100), std::string(100, 'n'));  // exactly 100 bytes: no terminating zero
    // Byte 100 begins the mode field, so its first octal digit follows the name directly.
    EXPECT_EQ(out[100], '0');
    struct Case {
        std::string name;
        bool folder;
    };
    // The total length does not decide: the third name is only 158 bytes, but its single slash
    // leaves 156 for the prefix.
    const Case refused[] = {
        {std::string(101, 'n'), false},              // nowhere to split
        {std::string(100, 'n') + "/", true},         // the folder's own "/" is no split point
        {std::string(156, 'p') + "/" + "f", false},  // the prefix would pass 155
        {"p/" + std::string(101, 'n'), false},       // the name part would pass 100
    };
    for (const Case& c : refused) {
        // A refused entry must leave the output as it was, so the checks have to come before the
        // first byte is appended.
        std::string before = "kept";
        EXPECT_EQ(error_of([&] { tar_write_header(before, c.name, 0, c.folder, {}); }),
                  fmt::format("tar entry path too long ({} bytes): {}", c.name.size(), c.name));
        EXPECT_EQ(before, "kept");
    }
}

TEST_F(TarWriter, FilesOfEightGibibytesOrMoreAreRefusedBeforeTheyAreRead) {
    std::string out;
    tar_write_header(out, "just-under", kTarSizeLimit - 1, false, {});
    // The size field is 12 bytes at offset 124: eleven octal digits and a zero. Eleven sevens are
    // 8^11 - 1 = 8589934591, the largest size that fits. The explicit length keeps the zero in the
    // expected string.
    EXPECT_EQ(out.substr(124, 12), std::string("77777777777\0", 12));
    std::string untouched;
    EXPECT_EQ(error_of([&] { tar_write_header(untouched, "huge", kTarSizeLimit, false, {}); }),
              "tar entry too large (8589934592 bytes, the limit is 8 GiB): huge");
    EXPECT_TRUE(untouched.empty());

    // A sparse file of 8 GiB takes no room and is refused on its size alone.
    fs::path root = dir("sparse");
    write_file(root / "big.img", "");
    fs::resize_file(root / "big.img", kTarSizeLimit);
    // The error names the path relative to the packed folder. Reading the file before checking its
    // size would pull 8 GiB into memory.
    EXPECT_EQ(error_of([&] { (void)tar_archive_of(root); }),
              "tar entry too large (8589934592 bytes, the limit is 8 GiB): big.img");
}

TEST_F(TarWriter, WalkFailuresAreReported) {
    EXPECT_TRUE(error_of([&] { (void)tar_archive_of(env_.root() / "missing"); }).starts_with("io error: "));
    fs::path root = dir("base");
    // The name "basement" begins with the letters of "base", so comparing the paths as plain
    // strings would wrongly take it for a folder inside.
    fs::path other = dir("basement");
    write_file(other / "f", "x");
    std::string out;
    EXPECT_EQ(error_of([&] { tar_append_tree(root, other, out); }), "tar walk: strip prefix failed");
    // The superuser can read a file whatever its mode, so this check only works for other users.
    // An unreadable file must fail the whole archive and not be silently left out.
    if (::geteuid() != 0) {
        write_file(root / "secret", "x");
        ::chmod((root / "secret").c_str(), 0);
        EXPECT_TRUE(error_of([&] { (void)tar_archive_of(root); }).starts_with("io error: "));
    }
}

// What the archive holds lies in the folder: a committed link to a secret outside, a folder
// replaced by a link to a folder outside and a FIFO are left out (the FIFO never waited on), and
// while a folder trades places with a link to a private folder, nothing of the private folder is
// ever packed.
TEST_F(TarWriter, NothingOutsideTheFolderIsPackedEvenWhileAFolderIsSwappedForALink) {
    fs::path root = dir("held");
    const fs::path outside = dir("private");
    write_file(outside / "secret", std::string(test::kPrivateText));
    write_file(root / "kept", "kept");
    fs::create_symlink(outside / "secret", root / "key");
    fs::create_directory_symlink(outside, root / "linked");
    // Opening a FIFO for reading normally blocks until a writer appears, so the call below goes
    // through without_hanging.
    const std::vector<fs::path> fifos = {test::make_fifo(root / "pipe")};
    std::vector<std::string> names;
    for (const Listed& l : listed(test::without_hanging(fifos, [&] { return tar_archive_of(root); })))
        names.push_back(l.name);
    // The full list is compared, so even a bare folder header for "linked" would fail.
    EXPECT_EQ(names, (std::vector<std::string>{"kept"}));

    // The links and the pipe have done their part; the race below starts from a tree of plain
    // files and one folder.
    fs::remove(root / "key");
    fs::remove(root / "linked");
    fs::remove(root / "pipe");
    write_file(root / "d" / "inner", "inner");
    const test::ReaderRace race = test::race_reader(root / "d", outside, [&] { return tar_archive_of(root); });
    // No leaks would prove nothing if no archive had been returned or no swap had taken place, so
    // both counts must be above zero as well.
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::sync
