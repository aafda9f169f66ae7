// The storage readings against Git's own reports: the HEAD reflog, the loose objects and packs,
// and the disk-usage walk with its skip list and link loops.
#include <unistd.h>

#include <fstream>

#include "core/error/app_error.hpp"
#include "features/advanced/maintenance/storage.hpp"
#include "git/reflog.hpp"
#include "maintenance_fixture.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;
using test::MaintenanceTest;

// A HEAD reflog of `count` entries in Git's own file format, each moving HEAD to the one commit.
void write_reflog(const test::GitRepo& r, int count) {
    const std::string head = r.git({"rev-parse", "HEAD"}).substr(0, 40);
    std::ofstream log(r.path() / ".git/logs/HEAD", std::ios::trunc);
    for (int i = 0; i < count; ++i)
        log << std::string(40, '0') << ' ' << head << " Tess Ter <tess@example.com> " << 1700000000 + i
            << " +0000\tupdate: entry " << i << '\n';
}

// Git's reading of the newest `n` entries: "<new oid> <message>" each.
std::vector<std::string> git_reflog(const test::GitRepo& r, std::size_t n) {
    auto lines = test::split(r.git({"reflog", "-n", std::to_string(n), "--format=%H %gs"}), '\n');
    std::erase(lines, "");
    return lines;
}

TEST_F(MaintenanceTest, ReflogLimitsGiveWhatGitReads) {
    test::GitRepo small = repo("small");
    write_reflog(small, 1500);
    test::GitRepo large = repo("large");
    write_reflog(large, 7000);
    struct Case {
        const test::GitRepo* repo;
        std::uint64_t limit;
        std::size_t expected;
    };
    for (const Case& c : {Case{&small, 0, 1000}, Case{&small, 10000, 1500}, Case{&large, 10000, 5000},
                          Case{&large, 7, 7}}) {
        const auto entries = git::read_head_reflog(c.repo->path().string(), c.limit);
        ASSERT_EQ(entries.size(), c.expected) << c.limit;
        const auto expected = git_reflog(*c.repo, c.expected);
        ASSERT_EQ(expected.size(), c.expected);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(entries[i].index, i);
            ASSERT_EQ(entries[i].new_oid + " " + entries[i].message, expected[i]) << i;
        }
        EXPECT_EQ(entries.front().short_new_oid, entries.front().new_oid.substr(0, 7));
        EXPECT_EQ(entries.front().committer_email, "tess@example.com");
    }
    EXPECT_EQ(git::read_head_reflog(small.path().string(), 0).front().timestamp, 1700000000 + 1499);

    test::GitRepo fresh(place("fresh"));
    EXPECT_TRUE(git::read_head_reflog(fresh.path().string(), 0).empty());
    fs::create_directories(place("plain"));
    EXPECT_THROW(git::read_head_reflog(place("plain").string(), 0), AppError);
}

// "count: 12" and the like of `git count-objects -v`.
std::map<std::string, std::uint64_t> count_objects(const test::GitRepo& r) {
    std::map<std::string, std::uint64_t> values;
    for (const std::string& line : test::split(r.git({"count-objects", "-v"}), '\n')) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos) values[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
    }
    return values;
}

TEST_F(MaintenanceTest, LooseObjectsAndPacksAsGitCountsThem) {
    test::GitRepo r = repo("odb", 20);
    auto loose = odb_summary(r.path().string());
    auto git = count_objects(r);
    EXPECT_EQ(loose.loose_objects, git["count"]);
    EXPECT_EQ(loose.pack_count, 0u);
    EXPECT_EQ(loose.sample_loose.size(), 30u);
    EXPECT_TRUE(std::is_sorted(loose.sample_loose.begin(), loose.sample_loose.end(),
                               [](const auto& a, const auto& b) { return a.bytes > b.bytes; }));
    EXPECT_EQ(loose.sample_loose.front().sha.size(), 40u);

    r.git({"gc", "--quiet"});
    r.commit_file("late.txt", "late\n", "late");
    const auto packed = odb_summary(r.path().string());
    git = count_objects(r);
    EXPECT_EQ(packed.loose_objects, git["count"]);
    EXPECT_EQ(packed.pack_count, git["packs"]);
    // The count is estimated from the index's size, never read from it.
    EXPECT_NEAR(static_cast<double>(packed.packed_objects), static_cast<double>(git["in-pack"]),
                git["in-pack"] + 48.0);
    const PackMmapStatus packs = collect_pack_status(r.path().string());
    ASSERT_EQ(packs.packs.size(), 1u);
    EXPECT_EQ(packs.packs[0].bytes, fs::file_size(r.path() / ".git/objects/pack" / packs.packs[0].name));
    EXPECT_EQ(packed.packed_bytes, packs.total_bytes);

    // A pack without its index has no estimate, and a ".pack" of five bytes counts too.
    test::write_file(r.path() / ".git/objects/pack/extra.pack", "12345678");
    test::write_file(r.path() / ".git/objects/pack/.pack", "1");
    test::write_file(r.path() / ".git/objects/pack/.idx", std::string(2424, 'x'));
    const PackMmapStatus more = collect_pack_status(r.path().string());
    ASSERT_EQ(more.pack_count, 3u);
    for (const PackFile& p : more.packs) {
        if (p.name == "extra.pack") EXPECT_FALSE(p.objects.has_value());
        if (p.name == ".pack") EXPECT_EQ(p.objects, 101u);
    }
}

TEST_F(MaintenanceTest, NoObjectStoreCountsNothing) {
    fs::create_directories(place("empty"));
    const OdbSummary none = odb_summary(place("empty").string());
    EXPECT_EQ(none.loose_objects + none.pack_count + none.packed_bytes, 0u);
    EXPECT_TRUE(collect_pack_status(place("missing").string()).packs.empty());
}

TEST_F(MaintenanceTest, DiskUsageSkipsDependencyFoldersAndEndsInLinkLoops) {
    test::GitRepo r = repo("usage", 3);
    test::write_file(r.path() / "src/main.cpp", std::string(1000, 'a'));
    test::write_file(r.path() / "src/deep/util.CPP", std::string(500, 'b'));
    test::write_file(r.path() / "docs/README", std::string(300, 'c'));
    test::write_file(r.path() / "node_modules/pkg/index.js", std::string(9000, 'd'));
    test::write_file(r.path() / "src/build/out.o", std::string(7000, 'e'));
    // A link back up the tree: entered once, never again.
    fs::create_directory_symlink(r.path() / "src", r.path() / "src/deep/loop");

    const DiskUsageReport report = disk_usage_scan(r.path().string());
    EXPECT_EQ(report.skipped_dirs, 2u);
    EXPECT_EQ(report.git_dir_bytes, dir_total_bytes((r.path() / ".git").string()));
    EXPECT_EQ(report.working_tree_bytes, report.total_bytes - report.git_dir_bytes);
    std::map<std::string, std::uint64_t> dirs;
    for (const auto& d : report.top_dirs) dirs[d.name] = d.bytes;
    EXPECT_EQ(dirs["src"], 1500u);
    EXPECT_EQ(dirs["docs"], 300u);
    EXPECT_EQ(dirs["(root files)"], 3u * 10u);  // "content N\n" three times
    EXPECT_EQ(dirs["(.git)"], report.git_dir_bytes);
    EXPECT_FALSE(dirs.contains("node_modules"));
    std::map<std::string, std::uint64_t> exts;
    for (const auto& e : report.top_extensions) exts[e.ext] = e.bytes;
    EXPECT_EQ(exts["cpp"], 1500u);
    EXPECT_EQ(exts["(no ext)"], 300u);
    EXPECT_FALSE(exts.contains("js"));

    EXPECT_THROW(disk_usage_scan(place("nowhere").string()), AppError);
}

TEST_F(MaintenanceTest, GitFolderSizeIsWhatItsFilesHold) {
    test::GitRepo r = repo("size", 5);
    r.git({"gc", "--quiet"});
    std::uint64_t expected = 0;
    for (const auto& e : fs::recursive_directory_iterator(r.path() / ".git"))
        if (e.is_regular_file()) expected += e.file_size();
    EXPECT_EQ(dir_total_bytes((r.path() / ".git").string()), expected);
    EXPECT_EQ(dir_total_bytes(place("nowhere").string()), 0u);
}

}  // namespace
}  // namespace qm::advanced
