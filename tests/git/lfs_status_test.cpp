// The large-file survey on repositories built with git (pointer files written by hand and by the
// LFS extension itself), and its small parsers.
#include "git/lfs_status.hpp"

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;

// Ends with its newline, so a test can append the key lines directly. The parser cases further
// down reuse it to vary what follows the version line.
const std::string kVersion = "version https://git-lfs.github.com/spec/v1\n";

// Gives an id as long as a SHA-256 in hex without hashing anything. Objects stored under such ids
// don't match their content, so the counts the tests expect rest on names and sizes, not on
// checking the content.
std::string oid_of(char c) { return std::string(64, c); }

std::string pointer_text(const std::string& oid, std::uint64_t size) {
    return kVersion + "oid sha256:" + oid + "\nsize " + std::to_string(size) + "\n";
}

// Puts a local object for `oid` into the repository's object store.
void store_object(const GitRepo& repo, const std::string& oid, const std::string& content) {
    // The path comes from the library's own lfs_object_path; its layout is pinned separately,
    // against literal paths, in ExtensionKeysAndObjectPaths.
    test::write_file(lfs_object_path(repo.path() / ".git/lfs/objects", oid), content);
}

const LfsStatus kDisabled{};

}  // namespace

// Failed comparisons of records print their JSON.
template <records::DeclaredRecord T>
void PrintTo(const T& value, std::ostream* os) {
    *os << records::to_json(value);
}

namespace {

TEST(LfsStatus, NoRepositoryBareRepositoryAndNoSignsGiveTheDisabledStatus) {
    TempDir dir;
    GitRepo bare(dir.path() / "bare.git", /*bare=*/true);
    GitRepo plain(dir.path() / "plain");
    // The only lfs rule here is commented out, so it must not count as a sign.
    plain.commit_file(".gitattributes", "*.txt text\n# *.psd filter=lfs\n", "attrs");
    plain.commit_file("a.txt", pointer_text(oid_of('a'), 10), "pointer-looking file, but nothing routes it");
    // A pre-push hook of another tool is no sign.
    test::write_file(plain.path() / ".git/hooks/pre-push", "#!/bin/sh\necho other\n");

    // A path that does not exist gives the disabled status too, not an exception.
    EXPECT_EQ(lfs_status_scan((dir.path() / "nowhere").string()), kDisabled);
    EXPECT_EQ(lfs_status_scan(bare.path().string()), kDisabled);
    EXPECT_EQ(lfs_status_scan(plain.path().string()), kDisabled);
    // Pins the field names and their order in the JSON, and that empty lists are written as []
    // instead of being left out.
    EXPECT_EQ(records::to_json(lfs_status_scan(bare.path().string())),
              R"({"enabled":false,"object_count":0,"total_size_bytes":0,"missing_objects":0,"patterns":[],"top_extensions":[]})");
}

TEST(LfsStatus, EachSignAloneTurnsTheSurveyOn) {
    TempDir dir;
    GitRepo store_only(dir.path() / "store");
    store_object(store_only, oid_of('1'), "12345");
    store_object(store_only, oid_of('2'), "123");
    LfsStatus s = lfs_status_scan(store_only.path().string());
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.patterns.empty());
    // Both objects count although no pointer refers to them: the totals describe the store itself,
    // here 5 + 3 = 8 bytes.
    EXPECT_EQ(s.object_count, 2u);
    EXPECT_EQ(s.total_size_bytes, 8u);

    // The second hook names lfs only in a shell comment, so a mention in the hook's text is enough
    // and no actual command is needed.
    const std::string hooks[] = {"#!/bin/sh\ngit lfs pre-push \"$@\"\n", "# installed by the lfs hook\n"};
    for (size_t i = 0; i < std::size(hooks); ++i) {
        const std::string& hook = hooks[i];
        // A new repository for each hook, so that neither text can pass on the strength of the
        // other.
        GitRepo hooked(dir.path() / ("hook" + std::to_string(i)));
        test::write_file(hooked.path() / ".git/hooks/pre-push", hook);
        LfsStatus h = lfs_status_scan(hooked.path().string());
        EXPECT_TRUE(h.enabled) << hook;
        EXPECT_EQ(h.object_count, 0u);
    }
}

TEST(LfsStatus, PatternsComeFromLfsLinesOfTheTopAttributesFileOnce) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    // Each line tries one shape: a CRLF ending, an indented comment, a rule without the filter, a
    // repeated pattern, and a leading tab with several spaces before the attributes. The file is
    // never committed, so the patterns are read from the working folder.
    repo.write(".gitattributes",
               "*.psd filter=lfs diff=lfs merge=lfs -text\r\n"
               "  # *.zip filter=lfs\n"
               "*.txt text\n"
               "*.psd filter=lfs\n"
               "\t*.mov   filter=lfs -text\n");
    repo.write("sub/.gitattributes", "*.bin filter=lfs\n");  // only the top-level file counts
    LfsStatus s = lfs_status_scan(repo.path().string());
    EXPECT_TRUE(s.enabled);
    // Patterns keep the order of their first appearance, and the repeated *.psd is dropped.
    EXPECT_EQ(s.patterns, (std::vector<std::string>{"*.psd", "*.mov"}));
    // No commit yet: the tree walk has nothing, the rest is still reported.
    EXPECT_EQ(s.missing_objects, 0u);
    EXPECT_TRUE(s.top_extensions.empty());
}

TEST(LfsStatus, PointersInHeadAreTalliedByExtensionAndMissingObjectsCounted) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.write(".gitattributes", "*.psd filter=lfs diff=lfs merge=lfs -text\n");
    // Lies in a subfolder and has an upper-case extension: the walk must go down into folders, and
    // the key must be folded to .psd.
    repo.write("art/a.PSD", pointer_text(oid_of('a'), 300));
    repo.write("b.psd", pointer_text(oid_of('b'), 200));
    repo.write("c.zip", pointer_text(oid_of('c'), 100));
    repo.write("Makefile", pointer_text(oid_of('d'), 7));
    repo.write("archive.", pointer_text(oid_of('e'), 5));
    repo.write("same.psd", pointer_text(oid_of('a'), 300));  // one object reached twice counts twice
    repo.write("plain.txt", "not a pointer\n");
    std::string big = pointer_text(oid_of('f'), 9);
    // The pointer text is far shorter than 1,025 bytes, so the unsigned subtraction cannot wrap.
    // The result is exactly one byte over the limit.
    big += std::string(1025 - big.size(), 'x');  // a pointer-looking blob over 1,024 bytes
    repo.write("big.psd", big);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "pointers"});
    store_object(repo, oid_of('a'), std::string(300, 'A'));
    store_object(repo, oid_of('c'), std::string(100, 'C'));

    LfsStatus s = lfs_status_scan(repo.path().string());
    EXPECT_TRUE(s.enabled);
    // Counts files in the store, not pointers: only the objects for 'a' and 'c' were put there,
    // 300 + 100 = 400 bytes.
    EXPECT_EQ(s.object_count, 2u);
    EXPECT_EQ(s.total_size_bytes, 400u);
    EXPECT_EQ(s.missing_objects, 3u);  // b.psd, Makefile, "archive."
    // Sizes come from the pointers, whether or not the object is present: .psd is 300 + 200 + 300
    // = 800, without big.psd. The order is by bytes, not by files: "(no ext)" has two files but
    // only 7 + 5 = 12 bytes, so it follows .zip with one file and 100.
    ASSERT_EQ(s.top_extensions.size(), 3u);
    EXPECT_EQ(s.top_extensions[0], (LfsExtStat{".psd", 3, 800}));
    EXPECT_EQ(s.top_extensions[1], (LfsExtStat{".zip", 1, 100}));
    EXPECT_EQ(s.top_extensions[2], (LfsExtStat{"(no ext)", 2, 12}));
}

TEST(LfsStatus, MissingObjectsAreCountedWithoutAnyObjectStore) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.write(".gitattributes", "*.bin filter=lfs\n");
    repo.write("x.bin", pointer_text(oid_of('9'), 42));
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "one"});
    // Guards the fixture: if a store folder were already there, the test would no longer cover a
    // repository without one.
    ASSERT_FALSE(fs::exists(repo.path() / ".git/lfs"));
    LfsStatus s = lfs_status_scan(repo.path().string());
    EXPECT_EQ(s.missing_objects, 1u);
    EXPECT_EQ(s.object_count, 0u);
    EXPECT_EQ(s.top_extensions, (std::vector<LfsExtStat>{{".bin", 1, 42}}));
}

TEST(LfsStatus, KeepsTheFiveLargestExtensions) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.write(".gitattributes", "* filter=lfs\n");
    const char* exts[] = {".a", ".b", ".c", ".d", ".e", ".f", ".g"};
    // Sizes rise from 10 for .a to 70 for .g, so the five largest run from .g down to .c (30), and
    // .a and .b fall out.
    for (int i = 0; i < 7; ++i) repo.write(std::string("f") + exts[i], pointer_text(oid_of('0' + i), 10 * (i + 1)));
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "seven"});
    LfsStatus s = lfs_status_scan(repo.path().string());
    ASSERT_EQ(s.top_extensions.size(), kLfsTopExtensions);
    EXPECT_EQ(s.top_extensions.front(), (LfsExtStat{".g", 1, 70}));
    EXPECT_EQ(s.top_extensions.back(), (LfsExtStat{".c", 1, 30}));
}

TEST(LfsStatus, WalkThatReachesTheBlobCapReportsWhatItCountedUpToTheCap) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.write(".gitattributes", "*.bin filter=lfs\n");
    const std::string pointer = pointer_text(oid_of('7'), 3);
    repo.write("p", pointer);
    // Writes the blob into the object database and prints its id. The name "p" does not match
    // *.bin, so no LFS filter touches the content.
    std::string blob = repo.git({"hash-object", "-w", "p"});
    // Cuts the newline after the 40 hex digits, which would otherwise break the index lines built
    // below.
    blob.resize(40);
    // One more blob than the cap allows, every one the same pointer, in one tree.
    const std::uint64_t entries = kLfsScanBlobCap + 2;
    std::string index_info;
    // A line takes 59 bytes plus the digits of its number, so 64 is enough up to five digits.
    index_info.reserve(entries * 64);
    for (std::uint64_t i = 0; i < entries; ++i) index_info += "100644 " + blob + "\tmany/f" + std::to_string(i) + ".bin\n";
    // Feeds the index directly, so that many entries need neither files on disk nor a blob each.
    auto fed = test::run_command({"git", "update-index", "--index-info"}, repo.path(), index_info);
    ASSERT_EQ(fed.exit_code, 0) << fed.err;
    // Commits only what was fed to the index. "p" and .gitattributes stay untracked, so the tree
    // in HEAD holds nothing but the entries under many/.
    repo.git({"commit", "-q", "-m", "many pointers"});

    LfsStatus s = lfs_status_scan(repo.path().string());
    EXPECT_TRUE(s.enabled);
    // Reaching the cap is not an error: the partial tally is returned, at 3 bytes for each counted
    // pointer.
    EXPECT_EQ(s.missing_objects, kLfsScanBlobCap);
    EXPECT_EQ(s.top_extensions, (std::vector<LfsExtStat>{{".bin", kLfsScanBlobCap, 3 * kLfsScanBlobCap}}));
}

// The survey against the LFS extension's own work: tracked files committed through its filter.
TEST(LfsStatus, AgreesWithWhatTheLfsExtensionStored) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    // --local keeps the filter settings in this repository's own configuration, leaving the user's
    // global one alone.
    repo.git({"lfs", "install", "--local"});
    repo.git({"lfs", "track", "*.bin"});  // one at a time: the extension writes several in no fixed order
    repo.git({"lfs", "track", "*.PSD"});
    repo.write("one.bin", std::string(1500, '1'));
    repo.write("two.bin", std::string(2500, '2'));
    repo.write("pic.PSD", std::string(700, 'p'));
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "lfs files"});
    std::string listed = repo.git({"lfs", "ls-files", "--long"});
    // Makes sure all three files really went through the filter; otherwise the comparison below
    // would prove nothing.
    ASSERT_EQ(std::count(listed.begin(), listed.end(), '\n'), 3) << listed;

    LfsStatus s = lfs_status_scan(repo.path().string());
    EXPECT_TRUE(s.enabled);
    // Patterns keep their case as written, while the extension key for the same file is folded to
    // .psd.
    EXPECT_EQ(s.patterns, (std::vector<std::string>{"*.bin", "*.PSD"}));
    EXPECT_EQ(s.object_count, 3u);
    EXPECT_EQ(s.total_size_bytes, 4700u);
    EXPECT_EQ(s.missing_objects, 0u);
    EXPECT_EQ(s.top_extensions, (std::vector<LfsExtStat>{{".bin", 2, 4000}, {".psd", 1, 700}}));

    // Dropping a local object is seen as a missing one.
    std::string oid = listed.substr(0, 64);
    // The three files differ in content and so have three objects; whichever is listed first,
    // removing its object leaves exactly one pointer without one.
    fs::remove(lfs_object_path(repo.path() / ".git/lfs/objects", oid));
    EXPECT_EQ(lfs_status_scan(repo.path().string()).missing_objects, 1u);
}

TEST(LfsPointer, ParsesOnlyTheVersionOnePointerForm) {
    const std::string oid = oid_of('a');
    // The accepted forms show how lenient the parser is: CRLF endings, a plus sign, spaces around
    // values, no final newline, an oid of any length, and the last of repeated keys winning. Among
    // the refused, 18446744073709551616 is 2^64, one more than a 64-bit size can hold, and \xff is
    // not valid UTF-8.
    const struct {
        std::string blob;
        std::optional<LfsPointer> want;
    } cases[] = {
        {pointer_text(oid, 12), LfsPointer{oid, 12}},
        {kVersion + "oid sha256:x\r\nsize +7\r\n", LfsPointer{"x", 7}},
        {kVersion + "oid sha256:first\noid sha256:second\nsize 1", LfsPointer{"second", 1}},
        {kVersion + "oid sha256: spaced \nsize  3 \n", LfsPointer{"spaced", 3}},
        {kVersion + "oid sha256:x\nsize 12x\n", std::nullopt},
        {kVersion + "oid sha256:x\nsize 1\nsize oops\n", std::nullopt},  // the last size line counts
        {kVersion + "oid sha256:x\nsize 18446744073709551616\n", std::nullopt},
        {kVersion + "oid sha256:x\nsize \n", std::nullopt},
        {kVersion + "size 5\n", std::nullopt},
        {kVersion + "oid sha256:x\n", std::nullopt},
        {"version https://git-lfs.github.com/spec/v2\noid sha256:x\nsize 1\n", std::nullopt},
        {"version https://git-lfs.github.com/spec/v", std::nullopt},
        {kVersion + "oid sha256:\xff\nsize 1\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blob);
        EXPECT_EQ(is_lfs_pointer(c.blob), c.want);
    }
}

TEST(LfsPointer, ExtensionKeysAndObjectPaths) {
    // The key starts at the last dot, even when that is the first character, and a dot with
    // nothing after it counts as no extension. Lower-casing covers letters outside ASCII.
    const std::pair<std::string, std::string> keys[] = {
        {"photo.PSD", ".psd"}, {".gitignore", ".gitignore"}, {"Makefile", "(no ext)"}, {"archive.", "(no ext)"},
        {"a.b.TAR", ".tar"},   {"x.\xC3\x84\xCE\xA3", ".\xC3\xA4\xCF\x82"},  // .ÄΣ -> .äς (final sigma)
    };
    for (const auto& [name, key] : keys) EXPECT_EQ(lfs_extension_key(name), key) << name;

    const fs::path store = "/s";
    // Two folder levels are taken from the first two pairs of characters. An id too short for a
    // pair loses that level instead of failing: "abc" gets one folder, "a" none.
    EXPECT_EQ(lfs_object_path(store, "abcdef"), fs::path("/s/ab/cd/abcdef"));
    EXPECT_EQ(lfs_object_path(store, "abc"), fs::path("/s/ab/abc"));
    EXPECT_EQ(lfs_object_path(store, "a"), fs::path("/s/a"));
}

TEST(LfsPatterns, AreTrimmedJoinedOrRefused) {
    // Blank entries are dropped and the rest are trimmed. The comma is the separator in the
    // result, which is why a pattern containing one is refused below.
    EXPECT_EQ(validate_lfs_patterns({" *.psd ", "", "*.zip"}), "*.psd,*.zip");
    EXPECT_EQ(validate_lfs_patterns({"*.bin"}), "*.bin");
    // Nothing but blanks is treated like an empty list. In the last case one good pattern does not
    // save the call, and the message quotes the bad one already trimmed.
    const struct {
        std::vector<std::string> patterns;
        std::string text;
    } refused[] = {
        {{"  ", ""}, "invalid argument: no patterns provided"},
        {{}, "invalid argument: no patterns provided"},
        {{"*.psd", " *.a,*.b "}, "invalid argument: pattern '*.a,*.b' contains a comma; pass patterns separately"},
    };
    for (const auto& c : refused) {
        // Caught by hand instead of with EXPECT_THROW so that both the kind and the exact text can
        // be compared; the failure line is reached only when nothing was thrown.
        try {
            validate_lfs_patterns(c.patterns);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            EXPECT_EQ(e.text(), c.text);
        }
    }
}

}  // namespace
}  // namespace qm::git
