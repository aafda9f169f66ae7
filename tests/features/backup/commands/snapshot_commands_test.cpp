// Whole-repository snapshots through the headless driver, on a real repository with folders, an
// executable, a link, a submodule entry and tags: every bundle written is checked by
// `git bundle verify`, archives are read back with tar and Python's tarfile, the QR payload is
// decoded and cloned, and listings are compared with `git ls-tree`.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/backup/snapshot_bundles.hpp"
#include "features/sync/bundle.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Plain substring search; an empty part counts as found, so callers pass text that must really be
// there.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Opens in binary mode, so digests and sizes are computed over exact bytes. A file that cannot be
// opened yields an empty string instead of an exception, and the mismatch then shows in the
// caller's comparison.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a fresh repository under base_/app and an empty TMPDIR of its own. The
// repository ends with two commits, an annotated tag and a second branch, and its tree holds one
// entry of each kind a listing must tell apart: folder, file, executable, link and submodule
// entry.
class Snapshots : public InvokeTest {
protected:
    // The base class goes first because base_ and env_ are used from the next line on. The steps
    // after it build on each other: the readme commit must exist before HEAD can be resolved for
    // the submodule entry.
    void SetUp() override {
        InvokeTest::SetUp();
        fs::create_directories(base_);
        // Scratch clones go here, so the test sees what is left behind.
        scratch_ = base_ / "tmp";
        fs::create_directories(scratch_);
        // From here on a command that honours TMPDIR puts its temporary clones in scratch_, which
        // starts empty. Tests can therefore check for leftovers by expecting scratch_ to be empty
        // again.
        env_.set("TMPDIR", scratch_.string());
        repo_ = std::make_unique<GitRepo>(base_ / "app");
        repo_->commit_file("README.md", "hello\n", "readme");
        repo_->write("src/main.rs", "fn main() {}\n");
        repo_->write("run.sh", "#!/bin/sh\necho hi\n");
        // Git records just whether the owner may execute a file, so this is what turns the entry
        // into mode 100755 instead of 100644.
        fs::permissions(repo_->path() / "run.sh", fs::perms::owner_all);
        // The target is relative text, and git stores that text as the blob. The entry's size is
        // therefore the 9 bytes of "README.md", not the 6 bytes of the file it points to.
        fs::create_symlink("README.md", repo_->path() / "link");
        // This has to run before the submodule entry is put in the index. No vendor/lib folder
        // exists in the work tree, so a later "add -A" would stage that entry's removal.
        repo_->git({"add", "-A"});
        const std::string sub = chomp(repo_->git({"rev-parse", "HEAD"}));
        // Mode 160000 marks a submodule entry. Git does not look the commit up when the entry is
        // added this way, so the repository's own first commit serves as the id and no real
        // submodule is needed.
        repo_->git({"update-index", "--add", "--cacheinfo", "160000," + sub + ",vendor/lib"});
        repo_->git({"commit", "-m", "tree"});
        // An annotated tag is an object of its own, so v1 names the tag object; comparisons with a
        // commit have to peel it with ^{commit}.
        repo_->git({"tag", "-a", "v1", "-m", "one"});
        repo_->git({"branch", "feature"});
    }

    // `git bundle verify` of a file, run in the repository it came from.
    void expect_verified_bundle(const fs::path& bundle) {
        // Running inside the source repository lets git check any prerequisite commits too. The
        // word is looked for in both streams, so it does not matter which one git prints it to.
        auto r = repo_->git_result({"bundle", "verify", bundle.string()});
        EXPECT_EQ(r.exit_code, 0) << bundle << ": " << r.err;
        EXPECT_TRUE(has(r.err + r.out, "okay")) << r.err;
    }
    // Returns the path the command reports rather than the one asked for, since an export may
    // change the name, as the tar flavour does.
    std::string export_path(const std::string& repo, const fs::path& target, const std::string& flavor) {
        return ok("snapshot_archive_export",
                  {{"req", {{"repo_path", repo}, {"target_path", target.string()}, {"flavor", flavor}}}})["output_path"];
    }

    fs::path scratch_;
    // Held by pointer because the repository's path depends on base_, which is put to use in SetUp
    // and not at construction.
    std::unique_ptr<GitRepo> repo_;
};

// Runs the three flavours one after another into the same out folder. For each, the reply is
// compared with the bytes on disk and the bundle is handed to git, so a reply that is consistent
// with itself but wrong about the file fails.
TEST_F(Snapshots, ExportFlavoursWriteVerifiedBundlesAndDescribeThem) {
    const std::string repo = repo_->path().string();
    const fs::path out = base_ / "out";
    fs::create_directories(out);

    // A plain bundle replaces a file already there.
    write_file(out / "plain.bundle", "old");
    auto plain = ok("snapshot_archive_export",
                    {{"req", {{"repo_path", repo}, {"target_path", (out / "plain.bundle").string()}, {"flavor", "bundle"}}}});
    // A plain bundle has no sidecar, and the reply says so with an explicit null.
    EXPECT_EQ(plain["manifest_path"], nullptr);
    const std::string bundle = read_bytes(out / "plain.bundle");
    EXPECT_EQ(plain["bytes"], bundle.size());
    EXPECT_EQ(plain["sha256_hex"], sync::blob_sha256_hex(bundle));
    expect_verified_bundle(out / "plain.bundle");

    // The archive is plain ustar whatever the name says, with the bundle member first.
    auto tar = ok("snapshot_archive_export",
                  {{"req", {{"repo_path", repo}, {"target_path", (out / "snap.TGZ").string()}, {"flavor", "tar_gz"}}}});
    // The request named snap.TGZ, but the content is not compressed, so the extension is replaced
    // by .tar. The sidecar name is then appended to the whole archive name, giving
    // snap.tar.manifest.json.
    const fs::path archive = out / "snap.tar";
    EXPECT_EQ(tar["output_path"], archive.string());
    EXPECT_EQ(tar["manifest_path"], archive.string() + ".manifest.json");
    const std::string archive_bytes = read_bytes(archive);
    // Here bytes is the size of the archive, while sha256_hex in the same reply is the digest of
    // the bundle inside it, as the check against Python's output further down shows.
    EXPECT_EQ(tar["bytes"], archive_bytes.size());
    // Tar works in 512-byte blocks, with member data padded to a full block, and two zero blocks
    // (1024 bytes) mark the end. A writer that forgets either would still satisfy some lenient
    // readers, so both are checked on the raw bytes.
    EXPECT_EQ(archive_bytes.size() % 512, 0u);
    EXPECT_EQ(archive_bytes.substr(archive_bytes.size() - 1024), std::string(1024, '\0'));
    auto listing = run_command({"tar", "-tvf", archive.string()});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    const auto lines = split_lines(listing.out);
    // Exactly two lines, because the members are compared by position below and an extra one, such
    // as a folder entry, would go unnoticed otherwise.
    ASSERT_EQ(lines.size(), 2u) << listing.out;
    EXPECT_TRUE(lines[0].starts_with("-rw-r--r--") && lines[0].ends_with(" snapshot.bundle")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("-rw-r--r--") && lines[1].ends_with(" manifest.json")) << lines[1];
    // Python's reader agrees, and the member is the bundle whose digest the reply names.
    auto py = run_command({"python3", "-c",
                           "import tarfile,hashlib,sys\n"
                           "t=tarfile.open(sys.argv[1])\n"
                           "for m in t.getmembers(): print(m.name, oct(m.mode), m.uid, m.isfile())\n"
                           "b=t.extractfile('snapshot.bundle').read()\n"
                           "print(hashlib.sha256(b).hexdigest())\n"
                           "open(sys.argv[2],'wb').write(b)\n"
                           "sys.stdout.write(t.extractfile('manifest.json').read().decode())\n",
                           archive.string(), (out / "member.bundle").string()});
    ASSERT_EQ(py.exit_code, 0) << py.err;
    const auto py_lines = split_lines(py.out);
    // Two member lines, the digest line and at least one line of the manifest; the indexing below
    // relies on this, hence an assertion that stops the test.
    ASSERT_GE(py_lines.size(), 4u);
    EXPECT_EQ(py_lines[0], "snapshot.bundle 0o644 0 True");
    EXPECT_EQ(py_lines[1], "manifest.json 0o644 0 True");
    EXPECT_EQ(py_lines[2], tar["sha256_hex"]);
    expect_verified_bundle(out / "member.bundle");
    const std::string manifest = read_bytes(archive.string() + ".manifest.json");
    // The manifest is the last thing the script prints, and the lines before it hold names, modes
    // and hex digits but no brace, so the first '{' is where it begins.
    EXPECT_EQ(py.out.substr(py.out.find('{')), manifest);  // the sidecar is the member
    const Json m = Json::parse(manifest);
    // Json is the ordered variant and keeps keys as they stand in the file, so the parsed document
    // still carries the written order, which here is alphabetical.
    EXPECT_EQ(keys_of(m), (std::vector<std::string>{"bundle_bytes", "bundle_filename", "bundle_sha256_hex",
                                                    "created_ms", "format", "repo_path"}));
    EXPECT_EQ(m["format"], "snapshot_tar_gz_v1");
    EXPECT_EQ(m["bundle_filename"], "snapshot.bundle");
    EXPECT_EQ(m["bundle_sha256_hex"], tar["sha256_hex"]);
    // The text itself is pinned as well: two-space indentation and no newline after the closing
    // brace.
    EXPECT_TRUE(manifest.starts_with("{\n  \"bundle_bytes\": ") && manifest.back() == '}') << manifest;

    // An archive already there is never overwritten.
    EXPECT_TRUE(failure("snapshot_archive_export",
                        {{"req", {{"repo_path", repo}, {"target_path", archive.string()}, {"flavor", "tar_gz"}}}})
                    .starts_with("io error: "));
    // The refused export must leave the first archive byte for byte as it was. This differs from
    // the bundle flavour, which replaced the old file above.
    EXPECT_EQ(read_bytes(archive), archive_bytes);

    // The shared-folder pair is named after the last real folder of the path.
    auto drop = ok("snapshot_archive_export",
                   {{"req", {{"repo_path", repo + "/"}, {"target_path", (out / "share/deep").string()}, {"flavor", "airdrop"}}}});
    // For this flavour target_path names a folder, not a file. The folder share/deep did not exist
    // before the call, so the command also has to create it.
    const fs::path drop_bundle = drop["output_path"].get<std::string>();
    EXPECT_EQ(drop_bundle.parent_path(), out / "share/deep");
    // The repository path was given with a trailing slash, where the last path component is empty;
    // the name must still come from "app".
    EXPECT_TRUE(drop_bundle.filename().string().starts_with("app-")) << drop_bundle;
    // The time stamp changes from run to run, so just the length is compared: 4 for "app-", 16 for
    // the stamp and 7 for ".bundle", 27 in all.
    EXPECT_EQ(drop_bundle.filename().string().size(), std::string("app-20250102T030405Z.bundle").size());
    expect_verified_bundle(drop_bundle);
    const Json dm = Json::parse(read_bytes(drop["manifest_path"].get<std::string>()));
    EXPECT_EQ(dm["format"], "shared_folder_handoff_v1");
    EXPECT_EQ(dm["bundle_filename"], drop_bundle.filename().string());
    EXPECT_EQ(dm["bundle_bytes"], drop["bytes"]);
    // The manifest keeps the path as the caller gave it, slash included, even though the file name
    // was derived without it.
    EXPECT_EQ(dm["repo_path"], repo + "/");
}

TEST_F(Snapshots, UnknownFlavoursAndUnbundlableRepositoriesFailBeforeWriting) {
    const fs::path target = base_ / "never";
    // Flavours are matched exactly: a capital letter, a dot in place of the underscore in tar_gz,
    // and an empty string are each refused. The empty one gives a message ending in two adjacent
    // quotes.
    for (const char* flavor : {"Bundle", "tar.gz", ""}) {
        EXPECT_EQ(failure("snapshot_archive_export",
                          {{"req", {{"repo_path", repo_->path().string()}, {"target_path", target.string()}, {"flavor", flavor}}}}),
                  std::string("unknown flavor '") + flavor + "'");
    }
    // A folder that is no repository cannot be bundled.
    fs::create_directories(base_ / "plain");
    EXPECT_TRUE(has(failure("snapshot_archive_export",
                            {{"req", {{"repo_path", (base_ / "plain").string()}, {"target_path", target.string()}, {"flavor", "bundle"}}}}),
                    "git bundle create -- failed"));
    // Checked once at the end, so it covers the unknown flavours and the failed bundling together:
    // none of them may leave a file at the target.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(Snapshots, QrPayloadDecodesToTheBundleAndTheBudgetIsTheRawLength) {
    const std::string repo = repo_->path().string();
    // A budget of 0 cannot be met, which makes this a way to learn the bundle's size. The size is
    // reported even when the payload is withheld.
    auto probe = ok("snapshot_qr_export", {{"req", {{"repo_path", repo}, {"max_bytes", 0}}}});
    const std::uint64_t size = probe["bundle_bytes"];
    EXPECT_EQ(probe["fits"], false);
    EXPECT_EQ(probe["base64"], nullptr);
    EXPECT_EQ(probe["message"], "bundle is " + std::to_string(size) + " bytes, over QR budget of 0");

    // The budget equals the bundle's size exactly, so the limit is inclusive; size - 1 further
    // down must fail. The size is that of the raw bundle, not of the base64 text, which is about a
    // third longer. In the array form the order is repo_path, then max_bytes.
    auto fits = ok("snapshot_qr_export", {{"req", Json::array({repo, size})}});  // the array form
    ASSERT_EQ(fits["fits"], true);
    EXPECT_EQ(fits["message"], "Bundle fits a QR payload; render the base64 string with any QR library.");
    const std::string b64 = fits["base64"];
    // The payload has to be one unbroken string. Python's validate=True then also refuses any
    // character outside the base64 alphabet instead of skipping it.
    EXPECT_EQ(b64.find('\n'), std::string::npos);
    // Decoded by another implementation, the payload is a bundle git accepts and clones from.
    const fs::path decoded = base_ / "qr.bundle";
    auto dec = run_command({"python3", "-c", "import base64,sys;open(sys.argv[1],'wb').write(base64.b64decode(sys.argv[2],validate=True))",
                            decoded.string(), b64});
    ASSERT_EQ(dec.exit_code, 0) << dec.err;
    EXPECT_EQ(sync::blob_sha256_hex(read_bytes(decoded)), fits["bundle_sha256_hex"]);
    expect_verified_bundle(decoded);
    ASSERT_EQ(run_command({"git", "clone", "--quiet", "--", decoded.string(), (base_ / "from-qr").string()}).exit_code, 0);
    // Both sides peel the annotated tag to its commit, which shows that tags travel in the bundle
    // along with the branch history.
    EXPECT_EQ(chomp(run_command({"git", "rev-parse", "v1^{commit}"}, base_ / "from-qr").out),
              chomp(repo_->git({"rev-parse", "v1^{commit}"})));

    auto over = ok("snapshot_qr_export", {{"req", {{"repo_path", repo}, {"max_bytes", size - 1}}}});
    EXPECT_EQ(over["fits"], false);
    // Without a budget the default is 2048 bytes.
    auto plain = ok("snapshot_qr_export", {{"req", {{"repo_path", repo}}}});
    // The expected result is computed from the measured size, so the test holds on either side of
    // the default limit.
    EXPECT_EQ(plain["fits"], size <= 2048);
    if (size > 2048) EXPECT_TRUE(has(plain["message"].get<std::string>(), "over QR budget of 2048"));
    // A negative budget must be rejected as input, not wrapped into a huge unsigned one that would
    // let everything fit. invoke is used directly because just the exit code matters here.
    EXPECT_EQ(invoke("snapshot_qr_export", Json{{"req", {{"repo_path", repo}, {"max_bytes", -1}}}}).exit_code, 1);
}

// (mode, path, size) of every entry git lists for HEAD, folders included, in git's order.
std::vector<std::tuple<std::string, std::string, std::uint64_t>> ls_tree(const GitRepo& repo) {
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> out;
    // With -r and -t git lists folders as well as what they contain, and -l adds the size. A line
    // looks like "100644 blob <id>      13", then a tab and "src/main.rs".
    for (const auto& line : split_lines(repo.git({"ls-tree", "-r", "-t", "-l", "HEAD"}))) {
        // The path is cut off at the tab first, so spaces within a path do not disturb the split
        // of the columns before it.
        const auto tab = line.find('\t');
        const auto fields = split(line.substr(0, tab), ' ');
        std::vector<std::string> f;
        // Git pads the size column with spaces, and splitting on single spaces turns the padding
        // into empty strings. Dropping them keeps mode at index 0 and size at index 3.
        for (const auto& x : fields) if (!x.empty()) f.push_back(x);
        // ls-tree prints a folder's mode as 040000, while the listing under test uses 40000, so
        // leading zeros are removed before comparing.
        std::string mode = f[0];
        while (mode.size() > 1 && mode[0] == '0') mode.erase(0, 1);
        // Folders and submodule entries have "-" in place of a size, which would make stoull
        // throw; they count as 0, as in the listing.
        out.emplace_back(mode, line.substr(tab + 1), f[3] == "-" ? 0 : std::stoull(f[3]));
    }
    return out;
}

TEST_F(Snapshots, BundleListingMatchesGitsTreeAndLeavesNoScratchBehind) {
    const fs::path bundle = export_path(repo_->path().string(), base_ / "b.bundle", "bundle");
    auto listed = ok("snapshot_bundle_list", {{"req", {{"bundle_path", bundle.string()}}}});
    EXPECT_EQ(listed["bundle_path"], bundle.string());
    EXPECT_EQ(listed["head_commit"], chomp(repo_->git({"rev-parse", "HEAD"})));
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> got;
    for (const auto& e : listed["entries"]) got.emplace_back(e["mode"], e["path"], e["bytes"]);
    // Compares two vectors, so the order of the entries must match git's as well as their content.
    EXPECT_EQ(got, ls_tree(*repo_));
    // The kinds the listing must tell apart, a folder before its contents.
    const std::set<std::tuple<std::string, std::string, std::uint64_t>> want = {
        {"40000", "src", 0}, {"100644", "src/main.rs", 13}, {"100755", "run.sh", 18},
        {"120000", "link", 9}, {"160000", "vendor/lib", 0}, {"40000", "vendor", 0}};
    // Equality with ls_tree would also hold for two empty lists, so fixed entries are looked up
    // too. The sizes follow from SetUp: 13 bytes for the main.rs line with its newline, 18 for the
    // script and 9 for the link text.
    for (const auto& w : want) EXPECT_TRUE(std::find(got.begin(), got.end(), w) != got.end()) << std::get<1>(w);
    // Gives the index of a path in the listing, or got.size() when it is absent. The lookups above
    // have already shown that the paths used here are present.
    auto at = [&](const char* path) {
        return std::find_if(got.begin(), got.end(), [&](const auto& e) { return std::get<1>(e) == path; }) - got.begin();
    };
    EXPECT_LT(at("src"), at("src/main.rs"));
    EXPECT_TRUE(names_in(scratch_).empty());

    // A bundle of one tag has no HEAD: an empty listing, not an error.
    repo_->git({"bundle", "create", (base_ / "tag.bundle").string(), "v1"});
    // The bundle holds a single tag reference, so there is no head commit to report and no tree to
    // list. The request uses the array form with bundle_path as its one element.
    auto headless = ok("snapshot_bundle_list", {{"req", Json::array({(base_ / "tag.bundle").string()})}});
    EXPECT_EQ(headless["head_commit"], nullptr);
    EXPECT_EQ(headless["entries"], Json::array());

    // Not a bundle, and no file at all.
    write_file(base_ / "junk.bundle", "not a bundle\n");
    // The file exists, so the failure comes from git's clone. A missing file is caught earlier and
    // gets a different message, as the next check shows.
    EXPECT_EQ(failure("snapshot_bundle_list", {{"req", {{"bundle_path", (base_ / "junk.bundle").string()}}}}),
              "git clone --bare from bundle failed");
    EXPECT_TRUE(failure("snapshot_bundle_list", {{"req", {{"bundle_path", (base_ / "gone.bundle").string()}}}})
                    .starts_with("invalid argument: bundle not found at"));
    // Repeated after the failures, because a clone that breaks off must not leave its scratch
    // folder behind either.
    EXPECT_TRUE(names_in(scratch_).empty());
}

// Requests a mix of good, missing, escaping and oddly spelled paths in one call. One bad path does
// not stop the rest: each lands in restored or skipped, in the order asked.
TEST_F(Snapshots, RestoreWritesChosenFilesOnlyInsideTheTarget) {
    const fs::path bundle = export_path(repo_->path().string(), base_ / "b.bundle", "bundle");
    const fs::path target = base_ / "restore/here";
    fs::create_directories(target / "src");
    write_file(target / "src/main.rs", "stale");
    const Json paths = {"README.md", "no/such/file", "src", "../escape.txt", "/etc/hostname", "src/main.rs",
                        "./README.md", "src/", "link", "README.md"};
    auto r = ok("snapshot_bundle_restore",
                {{"req", {{"bundle_path", bundle.string()}, {"target_dir", target.string()}, {"paths", paths}}}});
    // Paths are compared with the tree's entries as written, without normalising: "./README.md"
    // and "src/" are skipped although they point at something real, and "src" is skipped because
    // it is a folder. README.md was asked for twice and is reported twice.
    EXPECT_EQ(r["restored"], (Json{"README.md", "src/main.rs", "link", "README.md"}));
    EXPECT_EQ(r["skipped"], (Json{"no/such/file", "src", "../escape.txt", "/etc/hostname", "./README.md", "src/"}));
    EXPECT_EQ(r["target_dir"], target.string());
    EXPECT_EQ(read_bytes(target / "README.md"), "hello\n");
    EXPECT_EQ(read_bytes(target / "src/main.rs"), "fn main() {}\n");  // replaced
    EXPECT_FALSE(fs::is_symlink(target / "link"));  // a link is restored as a file holding its target
    EXPECT_EQ(read_bytes(target / "link"), "README.md");
    // From restore/here, "../escape.txt" would land in restore, so that is where a stray file
    // would show.
    EXPECT_FALSE(fs::exists(base_ / "restore/escape.txt"));
    // The complete content of the target, which also proves that the skipped "no/such/file" did
    // not leave an empty "no" folder.
    EXPECT_EQ(names_in(target), (std::vector<std::string>{"README.md", "link", "src"}));
    EXPECT_TRUE(names_in(scratch_).empty());

    // Nested folders are made; an empty list is refused before the bundle is even looked for.
    repo_->commit_file("a/b/c.txt", "deep\n", "deep");
    // Exported again after the new commit, since the earlier bundle does not contain a/b/c.txt.
    const fs::path deep = export_path(repo_->path().string(), base_ / "deep.bundle", "bundle");
    // Braces around a single string build a one-element array in this JSON library, which is the
    // shape the path list needs. The folder "empty" does not exist yet and is created by the
    // restore.
    ok("snapshot_bundle_restore", {{"req", Json::array({deep.string(), (base_ / "empty").string(), Json{"a/b/c.txt"}})}});
    EXPECT_EQ(read_bytes(base_ / "empty/a/b/c.txt"), "deep\n");
    EXPECT_EQ(failure("snapshot_bundle_restore",
                      {{"req", {{"bundle_path", "/nowhere"}, {"target_dir", target.string()}, {"paths", Json::array()}}}}),
              "invalid argument: paths cannot be empty");
}

// Links already standing in the target folder carry no write elsewhere: neither a link at a file's
// place nor one at a folder on its way.
TEST_F(Snapshots, RestoreNeverWritesThroughALinkInTheTargetFolder) {
    const fs::path bundle = export_path(repo_->path().string(), base_ / "b.bundle", "bundle");
    const fs::path target = base_ / "restore";
    fs::create_directories(target);
    fs::create_directories(base_ / "elsewhere");
    write_file(base_ / "outside.txt", "keep");
    // The bundle has an entry of the same name, so writing "link" by following this link would
    // overwrite outside.txt.
    fs::create_symlink(base_ / "outside.txt", target / "link");
    // Here the link stands at a parent folder: src/main.rs would end up in elsewhere if just the
    // last component were examined.
    fs::create_directory_symlink(base_ / "elsewhere", target / "src");
    auto r = ok("snapshot_bundle_restore", {{"req", {{"bundle_path", bundle.string()}, {"target_dir", target.string()},
                                                     {"paths", {"link", "src/main.rs", "README.md"}}}}});
    EXPECT_EQ(r["restored"], (Json{"README.md"}));
    EXPECT_EQ(r["skipped"], (Json{"link", "src/main.rs"}));
    EXPECT_EQ(read_bytes(base_ / "outside.txt"), "keep");
    EXPECT_FALSE(fs::exists(base_ / "elsewhere" / "main.rs"));
    // The standing link is left as it is, neither followed nor replaced by a plain file.
    EXPECT_TRUE(fs::is_symlink(target / "link"));
    EXPECT_EQ(read_bytes(target / "README.md"), "hello\n");
}

// A bundle whose tree holds ".git/config" (git's plumbing takes what `git add` refuses) restores
// nothing into the target's Git folder, whose configuration the next `git status` would run: the
// path is skipped like any other refused one, and the rest is restored.
TEST_F(Snapshots, RestoreNeverWritesIntoTheTargetsGitFolder) {
    const std::string dir = repo_->path().string();
    // Runs one git command in the source repository with input on its stdin. The output is an
    // object id, and its newline is cut off because the id is pasted into the next command's
    // input.
    auto plumbing = [&](const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> argv{"git", "-C", dir};
        argv.insert(argv.end(), args.begin(), args.end());
        return chomp(run_command(argv, repo_->path(), input).out);
    };
    const std::string config = plumbing({"hash-object", "-w", "--stdin"}, "[core]\n\tfsmonitor = touch planted\n");
    // mktree reads lines of mode, type, id, a tab and the name. Objects refer to each other by id,
    // so they are built from the inside out: the blob, the tree holding it, the outer tree, then
    // the commit.
    const std::string inner = plumbing({"mktree"}, "100644 blob " + config + "\tconfig\n");
    const std::string readme = plumbing({"rev-parse", "HEAD:README.md"}, "");
    const std::string tree =
        plumbing({"mktree"}, "040000 tree " + inner + "\t.git\n100644 blob " + readme + "\tREADME.md\n");
    const std::string commit = plumbing({"commit-tree", tree, "-p", "HEAD", "-m", "planted"}, "");
    // A soft reset moves the branch to the new commit without touching index or work tree, so the
    // tree's .git/config is never checked out over the source repository's own configuration.
    repo_->git({"reset", "-q", "--soft", commit});
    const fs::path bundle = base_ / "planted.bundle";
    // HEAD is named explicitly besides the branches because the commands find the tree to read
    // through the bundle's HEAD; a bundle without one lists as empty.
    repo_->git({"bundle", "create", "-q", bundle.string(), "HEAD", "--branches"});

    test::GitRepo target(base_ / "target");
    // Taken before the restore, so the comparison at the end covers the whole file and not just
    // the planted setting.
    const std::string config_before = read_bytes(target.path() / ".git/config");
    auto r = ok("snapshot_bundle_restore", {{"req", {{"bundle_path", bundle.string()}, {"target_dir", target.path().string()},
                                                     {"paths", {".git/config", "README.md"}}}}});
    EXPECT_EQ(r["restored"], (Json{"README.md"}));
    EXPECT_EQ(r["skipped"], (Json{".git/config"}));
    EXPECT_EQ(read_bytes(target.path() / ".git/config"), config_before);
}

// A target that is a Git folder (by its name, through a link, as ".git/hooks/..", a nested
// repository's, or a folder not made yet inside one) is refused before anything is written: the
// bundle's "config" and "hooks/pre-commit" would otherwise be what the next `git status` runs.
TEST_F(Snapshots, RestoreRefusesATargetThatIsOrLiesInAGitFolder) {
    const std::string dir = repo_->path().string();
    auto plumbing = [&](const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> argv{"git", "-C", dir};
        argv.insert(argv.end(), args.begin(), args.end());
        return chomp(run_command(argv, repo_->path(), input).out);
    };
    const std::string config = plumbing({"hash-object", "-w", "--stdin"}, "[core]\n\tfsmonitor = touch planted\n");
    const std::string hook = plumbing({"hash-object", "-w", "--stdin"}, "#!/bin/sh\ntouch planted\n");
    const std::string hooks = plumbing({"mktree"}, "100755 blob " + hook + "\tpre-commit\n");
    // These entries sit at the top of the tree under the names git itself uses in its folder.
    // Nothing in the paths looks wrong, so it is the target folder that has to be refused.
    const std::string tree = plumbing({"mktree"}, "100644 blob " + config + "\tconfig\n040000 tree " + hooks + "\thooks\n");
    repo_->git({"reset", "-q", "--soft", plumbing({"commit-tree", tree, "-p", "HEAD", "-m", "planted"}, "")});
    const fs::path bundle = base_ / "planted.bundle";
    repo_->git({"bundle", "create", "-q", bundle.string(), "HEAD", "--branches"});

    GitRepo target(base_ / "target");
    GitRepo nested(base_ / "target" / "vendor");
    fs::create_directory_symlink(target.path() / ".git", base_ / "alias");
    const std::string config_before = read_bytes(target.path() / ".git/config");
    const std::string nested_before = read_bytes(nested.path() / ".git/config");
    // The cases cover the folder itself, a link whose name gives nothing away, a path that leads
    // back to it through "..", and a nested repository. The last does not exist yet, so its
    // nearest existing parents have to be judged.
    for (const fs::path& into : {target.path() / ".git", base_ / "alias", target.path() / ".git/hooks/..",
                                 nested.path() / ".git", target.path() / ".git/new/folder"}) {
        const std::string refused =
            failure("snapshot_bundle_restore", {{"req", {{"bundle_path", bundle.string()}, {"target_dir", into.string()},
                                                         {"paths", {"config", "hooks/pre-commit"}}}}});
        EXPECT_EQ(refused, "invalid argument: target_dir is, or lies inside, a Git folder") << into;
    }
    // Git folders named otherwise, told by what they hold: a bare common folder, the folder of a
    // work tree linked to it (directly and through a link) and a folder made by --separate-git-dir.
    const fs::path store = base_ / "store";
    // None of these folders is called .git, so a check by name would miss them. The worktree
    // command adds store/worktrees/linked, and --separate-git-dir puts the repository itself in
    // "separate" and leaves a small .git file in "work".
    run_command({"git", "clone", "-q", "--bare", repo_->path().string(), store.string()}, base_);
    run_command({"git", "-C", store.string(), "worktree", "add", "-q", (base_ / "linked").string()}, base_);
    run_command({"git", "init", "-q", "--separate-git-dir", (base_ / "separate").string(), (base_ / "work").string()},
                base_);
    fs::create_directory_symlink(store / "worktrees/linked", base_ / "linked-alias");
    // Stops the test if the clone or the worktree command did not produce this folder, since the
    // cases below would then be refused or not for other reasons.
    ASSERT_TRUE(fs::is_regular_file(store / "worktrees/linked/commondir"));
    for (const fs::path& into : {store, store / "worktrees/linked", base_ / "linked-alias", base_ / "separate",
                                 base_ / "separate/refs/new"}) {
        const std::string refused =
            failure("snapshot_bundle_restore", {{"req", {{"bundle_path", bundle.string()}, {"target_dir", into.string()},
                                                         {"paths", {"config", "hooks/pre-commit"}}}}});
        EXPECT_EQ(refused, "invalid argument: target_dir is, or lies inside, a Git folder") << into;
    }
    for (const fs::path& folder : {store, store / "worktrees/linked", base_ / "separate"})
        EXPECT_FALSE(fs::exists(folder / "hooks/pre-commit")) << folder;
    // The clone wrote this file moments ago, so it exists and has content; the search is for the
    // planted key alone.
    EXPECT_EQ(read_bytes(store / "config").find("fsmonitor"), std::string::npos);
    // The clone and worktree commands put no config file here, so its mere presence would mean
    // that the restore had written one.
    EXPECT_FALSE(fs::exists(store / "worktrees/linked/config"));
    EXPECT_EQ(read_bytes(target.path() / ".git/config"), config_before);
    EXPECT_EQ(read_bytes(nested.path() / ".git/config"), nested_before);
    EXPECT_FALSE(fs::exists(target.path() / ".git/hooks/pre-commit"));
    EXPECT_FALSE(fs::exists(nested.path() / ".git/hooks/pre-commit"));
    // The refusal must come before any folder is created, not just before the first file is
    // written.
    EXPECT_FALSE(fs::exists(target.path() / ".git/new"));
    // Running status is itself part of the test: it is the command that would start a planted
    // fsmonitor setting. The check for the "planted" file therefore has to come after it. The
    // nested repository is the one untracked entry.
    EXPECT_EQ(target.git({"status", "--porcelain"}), "?? vendor/\n");
    EXPECT_FALSE(fs::exists(target.path() / "planted"));

    // Beside the Git folder, in the work tree, the same files restore.
    auto r = ok("snapshot_bundle_restore", {{"req", {{"bundle_path", bundle.string()}, {"target_dir", (target.path() / "restored").string()},
                                                     {"paths", {"config", "hooks/pre-commit"}}}}});
    // The same bundle and the same paths are accepted here, which shows that the refusals above
    // depended on the target alone. The folder "restored" did not exist before.
    EXPECT_EQ(r["restored"], (Json{"config", "hooks/pre-commit"}));
}

TEST_F(Snapshots, UsbHandOffWritesThePairAndRemembersTheDrive) {
    // The space in the folder name exercises both the path handling and the profile id, where it
    // must become an underscore.
    const fs::path mount = base_ / "media/KEY 1";
    fs::create_directories(mount);
    auto first = ok("usb_handoff_start", {{"req", {{"repo_path", repo_->path().string() + "/"}, {"mount_path", mount.string()}}}});
    EXPECT_EQ(first["ok"], true);
    const fs::path bundle = first["bundle_path"].get<std::string>();
    EXPECT_EQ(bundle.parent_path(), mount);
    EXPECT_TRUE(bundle.filename().string().starts_with("app-"));
    expect_verified_bundle(bundle);
    EXPECT_EQ(first["bytes"], fs::file_size(bundle));
    EXPECT_EQ(first["message"], "Wrote " + std::to_string(fs::file_size(bundle)) + " byte bundle + manifest to " +
                                    mount.string() + ".");
    const Json m = Json::parse(read_bytes(first["manifest_path"].get<std::string>()));
    // Compared with the archive's manifest this one also carries encrypted_marker and note, which
    // tell whoever receives the drive that the bundle is readable as it stands.
    EXPECT_EQ(keys_of(m), (std::vector<std::string>{"bundle_bytes", "bundle_filename", "bundle_sha256_hex", "created_ms",
                                                    "encrypted_marker", "format", "note", "repo_path"}));
    EXPECT_EQ(m["bundle_sha256_hex"], first["sha256_hex"]);
    EXPECT_EQ(m["bundle_sha256_hex"], sync::blob_sha256_hex(read_bytes(bundle)));
    EXPECT_EQ(m["encrypted_marker"], false);
    EXPECT_EQ(m["format"], "usb_handoff_v1");
    EXPECT_EQ(m["note"], "Plaintext handoff; consider BitLocker To Go or LUKS for sensitive repos.");

    // Another repository to the same drive, asking for encryption: one profile, relabelled, and
    // nothing claims the plain bundle is encrypted.
    GitRepo other(base_ / "tool");
    other.commit_file("x", "x", "x");
    auto second = ok("usb_handoff_start",
                     {{"req", Json::array({other.path().string(), mount.string(), true})}});
    // The third array element asks for encryption. The bundle is still written plain, so the
    // message, the marker and the note must each say so.
    EXPECT_TRUE(has(second["message"].get<std::string>(), "not encrypted")) << second["message"];
    const Json m2 = Json::parse(read_bytes(second["manifest_path"].get<std::string>()));
    EXPECT_EQ(m2["encrypted_marker"], false);
    EXPECT_TRUE(has(m2["note"].get<std::string>(), "not encrypted")) << m2["note"];
    auto profiles = ok("usb_handoff_profiles", Json::object());
    // Profiles are kept per mount path, so a second hand-off to the same drive updates the entry
    // instead of adding one.
    ASSERT_EQ(profiles.size(), 1u);
    std::string id = "usb_" + mount.string();
    // Rebuilds the expected id: after the 4 characters of "usb_", everything that is not a letter
    // or digit becomes an underscore, so "/media/KEY 1" ends as "_media_KEY_1". The cast is needed
    // because isalnum is undefined for negative char values.
    std::replace_if(id.begin() + 4, id.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    EXPECT_EQ(profiles[0]["id"], id);
    EXPECT_TRUE(profiles[0]["id"].get<std::string>().ends_with("_media_KEY_1"));
    // The label follows the most recent repository, "tool", where the first hand-off came from
    // "app".
    EXPECT_EQ(profiles[0]["mount_label"], "tool");
    EXPECT_EQ(profiles[0]["mount_path"], mount.string());
    // The profile records what the user asked for, which is separate from encrypted_marker, the
    // statement about the bundle actually written.
    EXPECT_EQ(profiles[0]["encrypt"], true);

    // A missing drive is named whole; a file in place of the folder fails at the write.
    const std::string gone = (base_ / "media/GONE").string();
    EXPECT_EQ(failure("usb_handoff_start", {{"req", {{"repo_path", repo_->path().string()}, {"mount_path", gone}}}}),
              "mount path " + gone + " does not exist");
    write_file(base_ / "media/file", "x");
    // The path exists, so the check for a missing drive lets it pass; the error arises when files
    // are to be created beneath a regular file.
    EXPECT_TRUE(failure("usb_handoff_start",
                        {{"req", {{"repo_path", repo_->path().string()}, {"mount_path", (base_ / "media/file").string()}}}})
                    .starts_with("io error: "));
    // Neither failed hand-off may add a profile, so the count is still the one from before.
    EXPECT_EQ(ok("usb_handoff_profiles", Json::object()).size(), 1u);
}

// Scratch clones are private to the user, in TMPDIR (made when missing), one folder per call.
TEST_F(Snapshots, ScratchFoldersArePrivateAndDistinct) {
    // Neither "deeper" nor "tmp" exists at this point, so the first call has to create both
    // levels.
    env_.set("TMPDIR", (scratch_ / "deeper/tmp").string());
    const fs::path a = backup::make_scratch_dir("snapshot_bundle_list");
    const fs::path b = backup::make_scratch_dir("snapshot_bundle_list");
    // Same label, same process, and still two folders: the part after the process id must differ
    // between calls.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), scratch_ / "deeper/tmp");
    EXPECT_TRUE(a.filename().string().starts_with("snapshot_bundle_list_" + std::to_string(::getpid()) + "_"));
    // Mode 0700 keeps other users out of a clone that holds the repository's content while a
    // command runs.
    EXPECT_EQ(expect_mode_of(a), 0700u);
    EXPECT_EQ(expect_mode_of(b), 0700u);
}

}  // namespace
}  // namespace qm::test
