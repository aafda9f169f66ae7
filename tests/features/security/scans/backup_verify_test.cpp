// Backup verification over real folders: the spread sample, the counts and the list.
#include "features/security/scans/backup_verify.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;

// Source and backup lie side by side in one temporary folder. Neither exists until make() or the
// test itself creates it.
class BackupVerify : public ::testing::Test {
protected:
    fs::path src() const { return dir_.path() / "src"; }
    fs::path dst() const { return dir_.path() / "dst"; }
    // n files f000..f(n-1), each copied to the backup.
    void make(int n) {
        // Each file holds its own name, so no two are alike and a copy compared with the wrong
        // source would show up as a mismatch.
        for (int i = 0; i < n; ++i) {
            const std::string name = fmt::format("f{:03}", i);
            test::write_file(src() / name, name);
            test::write_file(dst() / name, name);
        }
        // With n = 0 the loop creates nothing; these calls then still leave two empty folders, and
        // they change nothing where the folders exist.
        fs::create_directories(src());
        fs::create_directories(dst());
    }
    test::TempDir dir_{"qm-backup"};
};

TEST_F(BackupVerify, SampleSizesAndSpread) {
    make(100);
    // A sample of 0 stands for the default of 25, and one larger than the source is cut to the 100
    // files there are.
    struct Case {
        std::uint32_t sample;
        std::uint32_t sampled;
    } cases[] = {{0, 25}, {25, 25}, {1000, 100}, {30, 30}};
    for (const auto& c : cases) {
        auto r = verify_backup_copy(src().string(), dst().string(), c.sample);
        EXPECT_EQ(r.sampled, c.sampled) << c.sample;
        EXPECT_EQ(r.matched, c.sampled);
        EXPECT_EQ(backup_verify_outcome(r), "ok");
    }
}

TEST_F(BackupVerify, MissingDifferingAndUnreadableCopies) {
    make(80);
    // Takes away f000 to f059. Of the 20 copies left, f070 differs and f075 becomes a folder, so
    // 18 match, and 60 + 1 + 1 + 18 gives the 80 sampled.
    for (int i = 0; i < 60; ++i) fs::remove(dst() / fmt::format("f{:03}", i));
    test::write_file(dst() / "f070", "changed");
    fs::remove(dst() / "f075");
    fs::create_directory(dst() / "f075");  // a copy that cannot be read as a file
    auto r = verify_backup_copy(src().string(), dst().string(), 100);
    EXPECT_EQ(r.sampled, 80u);
    EXPECT_EQ(r.missing_at_dest, 60u);
    EXPECT_EQ(r.mismatched, 1u);
    EXPECT_EQ(r.errors, 1u);
    EXPECT_EQ(r.matched, 18u);
    // The list stops at 50 although 62 copies failed; the counts go on, so they and not the list's
    // length tell how many. ASSERT ends the test here because front() on an empty list is
    // undefined.
    ASSERT_EQ(r.mismatches.size(), 50u);
    // All names from f000 to f079 begin with f0, so this fixes the form of the entry and not which
    // file comes first.
    EXPECT_TRUE(r.mismatches.front().starts_with("missing: f0")) << r.mismatches.front();
    EXPECT_EQ(backup_verify_outcome(r), "mismatch");

    // An unreadable copy alone is no proof that the backup holds the file.
    BackupVerifyReport only_error;
    only_error.sampled = only_error.errors = 1;
    EXPECT_EQ(backup_verify_outcome(only_error), "mismatch");
}

TEST_F(BackupVerify, EmptySourcesAndMissingFolders) {
    // The source holds folders and a link but no regular file of its own, so there is nothing to
    // sample: a link does not count as a file to verify.
    fs::create_directories(src() / "only" / "folders");
    fs::create_directories(dst());
    fs::create_symlink("/etc/hostname", src() / "link");
    auto r = verify_backup_copy(src().string(), dst().string(), 0);
    EXPECT_EQ(r.sampled, 0u);
    EXPECT_TRUE(r.mismatches.empty());
    // A missing folder throws, unlike a source with nothing in it to sample, which gives an empty
    // report. The source and the destination have messages of their own.
    EXPECT_EQ(test::error_of([&] { verify_backup_copy((dir_.path() / "no").string(), dst().string(), 0); }),
              "invalid argument: source '" + (dir_.path() / "no").string() + "' does not exist");
    EXPECT_EQ(test::error_of([&] { verify_backup_copy(src().string(), (dir_.path() / "usb").string(), 0); }),
              "invalid argument: destination '" + (dir_.path() / "usb").string() +
                  "' does not exist; mount the backup target first");
}

}  // namespace
}  // namespace qm::security
