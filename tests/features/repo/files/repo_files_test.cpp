// The working-tree file viewer and folder browser: what they serve, and what they refuse.
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "error_text.hpp"
#include "git_repo.hpp"
#include "core/records/record.hpp"
#include "features/repo/files/repo_files.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::repo_files {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::write_file;

// outside/secret.txt                 a file beside the repository
// repo/                              a Git working tree
//   README.MD, notes.txt, sub/file.txt, sub/.git (a nested repository's folder)
//   link-in -> notes.txt, link-out -> ../outside/secret.txt, link-git -> .git/config
//   dir-out -> ../outside, dir-git -> .git
class RepoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Canonical, because some errors quote the resolved path of the repository and are
        // compared with text built from base_; a link in the temporary folder's own path would
        // make the two differ. It comes first since root() is built from base_.
        base_ = fs::canonical(dir_.path());
        fs::create_directories(base_ / "outside");
        write_file(base_ / "outside/secret.txt", "secret");
        test::GitRepo repo(root());
        write_file(root() / "README.MD", "# Title\n");
        write_file(root() / "notes.txt", "notes");
        // A .git folder holding nothing but HEAD is enough for sub to be served as a tree of its
        // own, and for paths through sub/.git to be refused when asked from the outer repository.
        fs::create_directories(root() / "sub/.git");
        write_file(root() / "sub/.git/HEAD", "ref: refs/heads/main\n");
        write_file(root() / "sub/file.txt", "in sub");
        fs::create_symlink("notes.txt", root() / "link-in");
        fs::create_symlink("../outside/secret.txt", root() / "link-out");
        fs::create_symlink(".git/config", root() / "link-git");
        fs::create_directory_symlink("../outside", root() / "dir-out");
        fs::create_directory_symlink(".git", root() / "dir-git");
    }
    fs::path root() const { return base_ / "repo"; }
    std::string repo() const { return root().string(); }

    test::TempDir dir_{"qm-files"};
    fs::path base_;
};

// A ".." is refused by its spelling, before any lookup: a/../notes.txt would end inside the tree
// and there is no folder a, yet the answer is an escape and not a missing file. Links are judged
// by where they lead. Refusals quote rel as given, while the not-found error shows it with forward
// slashes, as sub\missing becomes sub/missing.
TEST_F(RepoFiles, RefusesEveryPathOutsideTheWorkingTree) {
    struct Case {
        std::string rel, error;
    } cases[] = {
        {"../x", "invalid argument: path '../x' escapes the repo root"},
        {"a/../../x", "invalid argument: path 'a/../../x' escapes the repo root"},
        {"a/../notes.txt", "invalid argument: path 'a/../notes.txt' escapes the repo root"},
        {"/etc/passwd", "invalid argument: path '/etc/passwd' escapes the repo root"},
        {"..\\x", "invalid argument: path '..\\x' escapes the repo root"},
        {"\\etc\\passwd", "invalid argument: path '\\etc\\passwd' escapes the repo root"},
        {"link-out", "invalid argument: path 'link-out' escapes the repo root"},
        {"dir-out/secret.txt", "invalid argument: path 'dir-out/secret.txt' escapes the repo root"},
        {".git/config", "invalid argument: path '.git/config' is inside the .git folder"},
        {"./.git/HEAD", "invalid argument: path './.git/HEAD' is inside the .git folder"},
        {".git", "invalid argument: path '.git' is inside the .git folder"},
        {"sub/.git/HEAD", "invalid argument: path 'sub/.git/HEAD' is inside the .git folder"},
        {"link-git", "invalid argument: path 'link-git' is inside the .git folder"},
        {"dir-git/HEAD", "invalid argument: path 'dir-git/HEAD' is inside the .git folder"},
        {"missing.txt", "path 'missing.txt' not found: No such file or directory (os error 2)"},
        {"sub\\missing", "path 'sub/missing' not found: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        // view_file must fail with the very text of the resolver, so a check made in one and not
        // in the other shows up here.
        EXPECT_EQ(error_of([&] { resolve_repo_relative_path(repo(), c.rel); }), c.error) << c.rel;
        EXPECT_EQ(error_of([&] { view_file(repo(), c.rel); }), c.error) << c.rel;
    }
    // These four exist as folders, so none can fail merely for being absent. error_of gives "no
    // error" when nothing is thrown.
    for (const char* rel : {"dir-out", "dir-git", ".git", "../outside"})
        EXPECT_NE(error_of([&] { browse_dir(repo(), rel); }), "no error") << rel;
}

// A file to be written: its folder resolves as for reading, the file itself is never followed,
// and no ".git" in any letter case is written into.
TEST_F(RepoFiles, AWritePathStaysInTheWorkingTreeAndFollowsNoFinalLink) {
    // link-in is refused although reading follows it, since a write through it would change
    // another file than the one named. new.txt and sub/new.txt do not exist yet and need not; the
    // folder has to, as missing/new.txt shows.
    struct Case {
        std::string rel, error;  // "" where the write may go ahead
    } cases[] = {
        {"new.txt", ""},
        {"notes.txt", ""},
        {"sub/new.txt", ""},
        {"sub\\deeper.txt", ""},
        {"link-in", "invalid argument: path 'link-in' is a symbolic link"},
        {"link-out", "invalid argument: path 'link-out' is a symbolic link"},
        // The folder that leads out is named.
        {"dir-out/new.txt", "invalid argument: path 'dir-out' escapes the repo root"},
        {"dir-git/hooks-new", "invalid argument: path 'dir-git' is inside the .git folder"},
        {".GIT/config", "invalid argument: path '.GIT/config' is inside the .git folder"},
        {"sub/.Git", "invalid argument: path 'sub/.Git' is inside the .git folder"},
        {"../x", "invalid argument: path '../x' escapes the repo root"},
        {"a/../b", "invalid argument: path 'a/../b' escapes the repo root"},
        {"/etc/passwd", "invalid argument: path '/etc/passwd' escapes the repo root"},
        {"", "invalid argument: path '' names no file"},
        {"sub/", "invalid argument: path 'sub/' names no file"},
        {"missing/new.txt", "path 'missing' not found: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            std::string norm = c.rel;
            // The resolver reads a backslash as a separator, so the expected path needs the same:
            // sub\deeper.txt must come back as sub/deeper.txt under root().
            std::replace(norm.begin(), norm.end(), '\\', '/');
            EXPECT_EQ(resolve_repo_write_path(repo(), c.rel), root() / norm) << c.rel;
        } else {
            EXPECT_EQ(error_of([&] { resolve_repo_write_path(repo(), c.rel); }), c.error) << c.rel;
        }
    }
}

TEST_F(RepoFiles, ServesOnlyTheTopOfAWorkingTree) {
    test::GitRepo bare(base_ / "bare.git", /*bare=*/true);
    fs::create_directory_symlink(root(), base_ / "repo-link");
    struct Case {
        fs::path path;
        std::string error;
    } cases[] = {
        {base_ / "outside", "invalid argument: not a git working tree: " + (base_ / "outside").string()},
        {root() / ".git", "invalid argument: not a git working tree: " + (root() / ".git").string()},
        {root() / "sub/.git", "invalid argument: not a git working tree: " + (root() / "sub/.git").string()},
        {base_ / "bare.git", "invalid argument: not a git working tree: " + (base_ / "bare.git").string()},
        {base_ / "absent",
         "cannot canonicalize repo path '" + (base_ / "absent").string() + "': No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        // HEAD is a real file in both .git folders and in the bare repository, so the refusal
        // there has to come from the check of the repository path, not from a failed lookup of
        // rel.
        EXPECT_EQ(error_of([&] { view_file(c.path.string(), "HEAD"); }), c.error) << c.path;
        // For an absent repository browse_dir leaves the path out of its message, while view_file
        // quotes it. The prefix "cannot" picks out that case; the others share one text.
        EXPECT_EQ(error_of([&] { browse_dir(c.path.string(), "."); }),
                  c.error.starts_with("cannot") ? "cannot canonicalize repo path: No such file or directory (os error 2)"
                                                : c.error)
            << c.path;
    }
    // A link to the working tree is resolved first, and a nested repository is a tree of its own.
    EXPECT_EQ(std::get<TextView>(view_file((base_ / "repo-link").string(), "notes.txt")).content, "notes");
    EXPECT_EQ(std::get<TextView>(view_file((root() / "sub").string(), "file.txt")).content, "in sub");
}

TEST_F(RepoFiles, ShowsTextWithItsLanguageAndRelAsGiven) {
    EXPECT_EQ(records::to_json(view_file(repo(), "README.MD")),
              R"({"kind":"text","rel_path":"README.MD","size":8,"language_hint":"markdown","content":"# Title\n","truncated":false})");
    // A link that stays inside is followed; "\" reads as "/"; the text is decoded leniently.
    EXPECT_EQ(std::get<TextView>(view_file(repo(), "link-in")).content, "notes");
    EXPECT_EQ(std::get<TextView>(view_file(repo(), "sub\\file.txt")).rel_path, "sub\\file.txt");
    // 0xE9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence that never
    // comes. The decoder puts U+FFFD in its place, the bytes EF BF BD, instead of failing the
    // view.
    write_file(root() / "latin1.txt", "caf\xE9");
    EXPECT_EQ(std::get<TextView>(view_file(repo(), "latin1.txt")).content, "caf\xEF\xBF\xBD");
    // An empty rel resolves to the repository itself, which is a folder, so the message ends with
    // the bare path and no trailing slash.
    EXPECT_EQ(error_of([&] { view_file(repo(), ""); }), "invalid argument: not a regular file: " + repo());
    EXPECT_EQ(error_of([&] { view_file(repo(), "sub"); }), "invalid argument: not a regular file: " + repo() + "/sub");
}

TEST_F(RepoFiles, BinarySizeAndImageRules) {
    // Gives a file its size without writing the data. The hole reads back as zero bytes, and the
    // check on limit.txt below builds on that: being called binary proves that its content was
    // looked at.
    auto sized = [&](const std::string& name, std::uint64_t size) {
        write_file(root() / name, "");
        fs::resize_file(root() / name, size);  // sparse: zero bytes
    };
    // The zero lands at index kBinarySample, the first byte after the sample of 8192, so it goes
    // unseen and the file counts as text. In early_zero it is the last byte of the sample, index
    // 8191, and the file counts as binary.
    std::string late_zero(kBinarySample, 'a');
    late_zero += '\0';
    write_file(root() / "late.txt", late_zero);
    std::string early_zero(kBinarySample, 'a');
    early_zero[kBinarySample - 1] = '\0';
    write_file(root() / "early.txt", early_zero);
    write_file(root() / "empty.txt", "");
    write_file(root() / "empty.png", "");
    // The length is passed because the data ends in a zero byte; built from the literal alone, the
    // string would stop after three bytes. That zero also shows that an image extension settles
    // the kind before null bytes are looked for.
    write_file(root() / "photo.JPG", std::string("\xFF\xD8\xFF\0", 4));
    write_file(root() / "logo.svg", "<svg/>");
    sized("limit.txt", kTextSizeLimit);
    // One byte over: the limit is 5242880, so the size reported below is 5242881.
    sized("over.txt", kTextSizeLimit + 1);
    sized("over.png", kImageSizeLimit + 1);
    sized("limit.gif", kImageSizeLimit);

    EXPECT_EQ(std::get<TextView>(view_file(repo(), "late.txt")).content, late_zero);
    EXPECT_EQ(records::to_json(view_file(repo(), "early.txt")),
              R"x({"kind":"binary","rel_path":"early.txt","size":8192,"reason":"binary content detected (null bytes found)"})x");
    EXPECT_EQ(records::to_json(view_file(repo(), "empty.txt")),
              R"({"kind":"text","rel_path":"empty.txt","size":0,"language_hint":"plaintext","content":"","truncated":false})");
    EXPECT_EQ(records::to_json(view_file(repo(), "empty.png")),
              R"({"kind":"image","rel_path":"empty.png","size":0,"mime":"image/png","data_base64":""})");
    // Base64 takes three bytes at a time: FF D8 FF gives /9j/, and the single 00 left over gives
    // AA with two signs of padding.
    EXPECT_EQ(records::to_json(view_file(repo(), "photo.JPG")),
              R"({"kind":"image","rel_path":"photo.JPG","size":4,"mime":"image/jpeg","data_base64":"/9j/AA=="})");
    EXPECT_EQ(std::get<ImageView>(view_file(repo(), "logo.svg")).mime, "image/svg+xml");
    EXPECT_TRUE(std::holds_alternative<BinaryView>(view_file(repo(), "limit.txt")));  // read, not refused for size
    EXPECT_EQ(records::to_json(view_file(repo(), "over.txt")), R"({"kind":"too_large","rel_path":"over.txt","size":5242881})");
    EXPECT_TRUE(std::holds_alternative<TooLargeView>(view_file(repo(), "over.png")));
    // Four characters for each group of three bytes, the last one rounded up: four bytes would
    // give (4 + 2) / 3 * 4 = 8, the length seen for photo.JPG above.
    EXPECT_EQ(std::get<ImageView>(view_file(repo(), "limit.gif")).data_base64.size(), (kImageSizeLimit + 2) / 3 * 4);
}

// The extension is what follows the last dot, unless that dot opens the name: x.tar.Gz gives gz,
// .env.local gives local, .bashrc gives none. A name without an extension is plaintext even when
// it is Dockerfile, while a.DockerFile has the hint dockerfile. Lower-casing goes beyond ASCII: C3
// 89 becomes C3 A9.
TEST(LanguageHints, FromTheLowerCasedExtensionOfTheName) {
    struct Case {
        std::string name, extension, hint;
    } cases[] = {
        {"main.CPP", "cpp", "cpp"},       {"README.MD", "md", "markdown"},  {"a.DockerFile", "dockerfile", "dockerfile"},
        {"Dockerfile", "", "plaintext"},  {"Makefile", "", "plaintext"},    {".bashrc", "", "plaintext"},
        {".gitignore", "", "plaintext"},  {"..", "", "plaintext"},          {"name.", "", "plaintext"},
        {".env.local", "local", "plaintext"}, {"x.tar.Gz", "gz", "plaintext"}, {"view.vue", "vue", "html"},
        {"s.SASS", "sass", "scss"},       {"run.ps1", "ps1", "powershell"}, {"b.kts", "kts", "kotlin"},
        {"m.mjs", "mjs", "javascript"},   {"x.\xC3\x89", "\xC3\xA9", "plaintext"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercase_extension(c.name), c.extension) << c.name;
        EXPECT_EQ(language_hint_for_path(lowercase_extension(c.name)), c.hint) << c.name;
    }
}

TEST_F(RepoFiles, ListsFoldersFirstWithoutGitEntriesOrLinks) {
    fs::path list = root() / "list";
    fs::create_directories(list / "b");
    fs::create_directories(list / "A");
    fs::create_directories(list / ".github");
    fs::create_directories(list / ".git");
    write_file(list / "a", "12345");
    write_file(list / "B", "");
    write_file(list / ".env", "X=1");
    fs::create_symlink("a", list / "link");
    fs::create_directory_symlink("A", list / "dir-link");

    // The trailing slash is kept in the listing's rel_path but not doubled in those of its
    // entries, which read list/a.
    DirListing listing = browse_dir(repo(), "list/");
    EXPECT_EQ(listing.rel_path, "list/");
    std::vector<std::string> names;
    for (const auto& e : listing.entries) names.push_back(e.name);
    // Folders come before files, and inside each group letter case does not count: a stands before
    // B, where byte order would put B first. .git and both links are gone, while .github and .env
    // stay, so a leading dot is no reason to be left out.
    EXPECT_EQ(names, (std::vector<std::string>{".github", "A", "b", ".env", "a", "B"}));
    const DirEntry& a = listing.entries[4];
    EXPECT_EQ(a.rel_path, "list/a");
    EXPECT_FALSE(a.is_dir);
    EXPECT_EQ(a.size, 5u);
    EXPECT_GT(a.modified, 0);
    EXPECT_TRUE(listing.entries[1].is_dir);
    EXPECT_EQ(listing.entries[1].size, 0u);
    // A find that returns 0 means the JSON begins with this text. It stops before the value of
    // modified, which changes from run to run.
    EXPECT_EQ(records::to_json(listing.entries[1]).find(R"({"name":"A","rel_path":"list/A","is_dir":true,"size":0,"modified":)"),
              0u);

    // Both spellings of the top folder are answered as ".", and its entries carry their bare
    // names, without a leading "./".
    for (const std::string rel : {"", "."}) {
        DirListing top = browse_dir(repo(), rel);
        EXPECT_EQ(top.rel_path, ".");
        for (const auto& e : top.entries) {
            EXPECT_NE(e.name, ".git");
            EXPECT_NE(e.name, "link-in");
            EXPECT_EQ(e.rel_path, e.name);
        }
    }
    fs::create_directories(root() / "empty");
    EXPECT_EQ(records::to_json(browse_dir(repo(), "empty")), R"({"rel_path":"empty","entries":[]})");
    EXPECT_EQ(error_of([&] { browse_dir(repo(), "notes.txt"); }), "invalid argument: not a directory: " + repo() + "/notes.txt");
}

// The viewer and the browser read what the path gate judged, through the folders it held: with a
// folder of the tree trading places with a link to a private folder, nothing of that folder is
// ever shown or listed (the bridge's /view_file and /browse_dir answer from these two).
TEST_F(RepoFiles, ReadsRacedByAFolderSwappedForALinkNeverShowWhatTheLinkNames) {
    const fs::path folder = root() / "d";
    const fs::path outside = base_ / "private";
    struct Case {
        std::string name;
        std::function<std::string()> read;
    };
    for (const Case& c : std::vector<Case>{
             {"view_file",
              [&] { return std::get<TextView>(view_file(repo(), "d/id_ed25519")).content; }},
             {"browse_dir",
              [&] {
                  std::string names;
                  for (const DirEntry& e : browse_dir(repo(), "d").entries) names += e.name + "\n";
                  return names;
              }},
         }) {
        const test::ReaderRace race = test::race_reader(folder, outside, c.read);
        // No leak means nothing by itself: a run in which no read was answered, or the folder was
        // never swapped, would also count zero. The two checks after this one rule that out.
        EXPECT_EQ(race.leaks, 0) << c.name;
        EXPECT_GT(race.answered, 0) << c.name;
        EXPECT_GT(race.swaps, 0u) << c.name;
    }
}

}  // namespace
}  // namespace qm::repo_files
