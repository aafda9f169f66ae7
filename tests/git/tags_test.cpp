#include "git/tags.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "git_repo.hpp"
#include "refs_test_support.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::app_error_of;
using test::git_with_env;
using test::GitRepo;
using test::rev;
using test::split;
using test::TempDir;
using test::trimmed;

std::string cat_type(const GitRepo& repo, const std::string& oid) { return trimmed(repo.git({"cat-file", "-t", oid})); }

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::optional<std::string> nonempty(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// Every tag as git describes it (for-each-ref and cat-file), newest first by the list's rule.
std::vector<TagInfo> git_tag_view(const GitRepo& repo) {
    std::vector<TagInfo> tags;
    const std::string format =
        "%(refname:strip=2)%1f%(objectname)%1f%(objecttype)%1f%(object)%1f%(taggername)%1f%(taggeremail:trim)%1f"
        "%(taggerdate:unix)";
    for (const auto& line : split(repo.git({"for-each-ref", "--format=" + format, "refs/tags"}), '\n')) {
        auto c = split(line, '\x1f');
        c.resize(7);
        TagInfo t;
        t.name = c[0];
        t.oid = c[1];
        t.is_annotated = cat_type(repo, t.oid) == "tag";
        EXPECT_EQ(t.is_annotated, c[2] == "tag");
        t.target_oid = t.is_annotated ? c[3] : t.oid;
        if (t.is_annotated) {
            std::string body = repo.git({"cat-file", "tag", t.oid});
            t.message = nonempty(trim(body.substr(body.find("\n\n") + 2)));
            t.tagger_name = nonempty(c[4]);
            t.tagger_email = nonempty(c[5]);
            // git keeps times unsigned: a time before 1970 comes out wrapped around.
            if (!c[6].empty()) t.tagger_timestamp = static_cast<std::int64_t>(std::stoull(c[6]));
        }
        if (cat_type(repo, t.target_oid) == "commit") {
            auto commit = split(repo.git({"log", "-1", "--format=%an%x1f%ae%x1f%ct%x1f%s", t.target_oid}), '\x1f');
            t.last_commit_summary = trimmed(commit[3]);
            if (!t.tagger_timestamp) t.tagger_timestamp = std::stoll(commit[2]);
            if (!t.tagger_name) {
                t.tagger_name = commit[0];
                t.tagger_email = commit[1];
            }
        }
        tags.push_back(t);
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagInfo& a, const TagInfo& b) {
        return a.tagger_timestamp.value_or(0) > b.tagger_timestamp.value_or(0);
    });
    return tags;
}

class Tags : public ::testing::Test {
protected:
    std::string path() const { return repo_.path().string(); }
    std::string commit_at(const std::string& file, const std::string& date) {
        repo_.write(file, date);
        repo_.git({"add", file});
        git_with_env(repo_, {"GIT_COMMITTER_DATE=" + date, "GIT_AUTHOR_DATE=" + date}, {"commit", "-q", "-m", file + " added"});
        return rev(repo_, "HEAD");
    }
    void tag_at(const std::string& date, const std::vector<std::string>& args) {
        std::vector<std::string> full{"tag"};
        full.insert(full.end(), args.begin(), args.end());
        git_with_env(repo_, {"GIT_COMMITTER_DATE=" + date}, full);
    }

    TempDir dir_{"qm-tags"};
    GitRepo repo_{dir_.path() / "repo"};
};

TEST_F(Tags, EmptyWithoutTags) {
    repo_.commit_file("a.txt", "a\n", "first");
    EXPECT_TRUE(repo_tag_list(path()).empty());
}

TEST_F(Tags, ListAgreesWithForEachRefAndCatFile) {
    const std::string first = commit_at("one.txt", "@1600000000 +0000");
    const std::string second = commit_at("two.txt", "@1700000000 +0000");
    tag_at("@1650000000 +0000", {"light", first});
    tag_at("@1800000000 +0200", {"-a", "--cleanup=verbatim", "-m", "   hello there\n\n\n", "ann", first});
    tag_at("@1750000000 +0000", {"-a", "--cleanup=verbatim", "-m", "  \n\t\n", "blank", second});
    tag_at("@1900000000 +0000", {"-a", "-m", "outer", "nested", "ann"});
    tag_at("@1650000000 +0000", {"tree-tag", "HEAD^{tree}"});
    tag_at("@1650000000 +0000", {"same-b", second});
    tag_at("@1650000000 +0000", {"same-a", second});
    // A tagger time before 1970, written as git's own reader accepts it.
    const std::string old_tag = trimmed(test::run_command(
        {"git", "hash-object", "-t", "tag", "-w", "--stdin", "--literally"}, repo_.path(),
        "object " + first + "\ntype commit\ntag old\ntagger Old Timer <old@example.com> -86400 +0000\n\nancient\n").out);
    repo_.git({"update-ref", "refs/tags/old", old_tag});

    const std::vector<TagInfo> tags = repo_tag_list(path());
    EXPECT_EQ(tags, git_tag_view(repo_));

    std::vector<std::string> names;
    for (const auto& t : tags) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"nested", "ann", "blank", "same-a", "same-b", "light", "tree-tag", "old"}));

    auto by_name = [&](const std::string& n) { return *std::find_if(tags.begin(), tags.end(), [&](auto& t) { return t.name == n; }); };
    const TagInfo light = by_name("light");
    EXPECT_FALSE(light.is_annotated);
    EXPECT_EQ(light.oid, first);
    EXPECT_EQ(light.target_oid, first);
    EXPECT_EQ(light.message, std::nullopt);
    EXPECT_EQ(light.tagger_name, "Test User");
    EXPECT_EQ(light.tagger_timestamp, 1600000000);
    EXPECT_EQ(light.last_commit_summary, "one.txt added");

    EXPECT_EQ(by_name("ann").message, "hello there");
    EXPECT_EQ(by_name("ann").tagger_timestamp, 1800000000);
    EXPECT_EQ(by_name("blank").message, std::nullopt);

    const TagInfo nested = by_name("nested");
    EXPECT_EQ(nested.target_oid, rev(repo_, "refs/tags/ann"));
    EXPECT_EQ(nested.last_commit_summary, std::nullopt);
    EXPECT_EQ(nested.message, "outer");

    const TagInfo tree = by_name("tree-tag");
    EXPECT_EQ(tree.tagger_name, std::nullopt);
    EXPECT_EQ(tree.tagger_timestamp, std::nullopt);
    EXPECT_EQ(tree.last_commit_summary, std::nullopt);

    EXPECT_EQ(by_name("old").tagger_timestamp, -86400);
}

// Tags packed and loose (a loose one over a packed one of the same name), in a folder of their
// own, beside many other references: the same list, and a symbolic reference among the tags is
// left out, as a tag whose reference cannot be read directly.
TEST_F(Tags, PackedAndLooseTagsListAlikeAndSymbolicOnesAreLeftOut) {
    const std::string first = commit_at("one.txt", "@1600000000 +0000");
    const std::string second = commit_at("two.txt", "@1700000000 +0000");
    tag_at("@1650000000 +0000", {"packed-light", first});
    tag_at("@1660000000 +0000", {"-a", "-m", "packed", "rel/packed-ann", first});
    tag_at("@1670000000 +0000", {"moved", first});
    for (int i = 0; i < 50; ++i) repo_.git({"update-ref", "refs/remotes/origin/b" + std::to_string(i), first});
    repo_.git({"pack-refs", "--all"});
    tag_at("@1680000000 +0000", {"-a", "-m", "loose", "rel/loose-ann", second});
    tag_at("@1680000000 +0000", {"loose-light", second});
    repo_.git({"update-ref", "refs/tags/moved", second});  // loose, over the packed entry
    repo_.git({"symbolic-ref", "refs/tags/alias", "refs/tags/loose-light"});

    std::vector<TagInfo> want = git_tag_view(repo_);
    std::erase_if(want, [](const TagInfo& t) { return t.name == "alias"; });
    const std::vector<TagInfo> tags = repo_tag_list(path());
    EXPECT_EQ(tags, want);
    ASSERT_EQ(tags.size(), 5u);
    auto moved = std::find_if(tags.begin(), tags.end(), [](const TagInfo& t) { return t.name == "moved"; });
    ASSERT_NE(moved, tags.end());
    EXPECT_EQ(moved->oid, second);
}

// Tags of every shape a tag object can take, read once loose and once from a pack (a clone's
// tags are packed, and the list reads those objects itself): the same list both times, and git's
// own view of the tags git and the list read alike.
TEST_F(Tags, PackedTagsListAsTheSameTagsLoose) {
    const std::string first = commit_at("one.txt", "@1600000000 +0000");
    const std::string tree = rev(repo_, "HEAD^{tree}");
    const std::string blob = rev(repo_, "HEAD:one.txt");
    auto object = [&](const char* type, const std::string& text) {
        return trimmed(test::run_command({"git", "hash-object", "-t", type, "-w", "--stdin", "--literally"},
                                         repo_.path(), text).out);
    };
    auto tag_object = [&](const std::string& name, const std::string& rest, const std::string& target,
                          const char* type = "commit") {
        repo_.git({"update-ref", "refs/tags/" + name,
                   object("tag", "object " + target + "\ntype " + type + "\ntag " + name + "\n" + rest)});
    };
    const std::string tagger = "tagger Tag Ger <tg@example.com> 1700000000 +0100\n";
    // A commit whose author's name is not UTF-8, and one whose name is empty.
    const std::string odd_author = object("commit", "tree " + tree + "\nauthor Bad\xff Name <bad@example.com> "
                                          "1650000000 +0000\ncommitter C <c@example.com> 1650000000 +0000\n\nodd\n");
    const std::string no_name = object("commit", "tree " + tree + "\nauthor <anon@example.com> 1660000000 +0000\n"
                                       "committer C <c@example.com> 1660000000 +0000\n\nanonymous\n");
    tag_at("@1700000000 +0000", {"-a", "-m", "Release\n\n-----BEGIN PGP SIGNATURE-----\nQQ\n-----END PGP SIGNATURE-----",
                                 "made-by-git", first});
    tag_at("@1650000000 +0000", {"light", first});
    repo_.git({"update-ref", "refs/tags/light-odd-author", odd_author});
    repo_.git({"update-ref", "refs/tags/light-no-name", no_name});
    tag_at("@1650000000 +0000", {"light-tree", tree});
    tag_object("plain", tagger + "\n  Notes  \n", first);
    tag_object("to-tree", tagger + "\ntree\n", tree, "tree");
    tag_object("to-blob", tagger + "\nblob\n", blob, "blob");
    tag_object("to-odd-author", tagger + "\nodd\n", odd_author);
    tag_object("no-message", tagger, first);
    tag_object("blank-message", tagger + "\n\n \n", first);
    tag_object("nul-in-message", tagger + "\nshown" + std::string(1, '\0') + "hidden\n", first);
    tag_object("extra-header", tagger + "extra words\n\nafter the header\n", first);
    tag_object("header-without-end", tagger + "extra words", first);
    tag_object("crud", "tagger  .Crud, Name;  < crud@example.com > 1700000100 -0230\n\ncrud\n", first);
    tag_object("not-utf8-tagger", "tagger Bad\xfe Tagger <b\xff@example.com> 1700000200 +0000\n\nbad\n", first);
    tag_object("no-tagger", "\nno tagger\n", first);
    tag_object("tagger-without-time", "tagger No Time <nt@example.com>\n\nmsg\n", first);
    tag_object("tagger-time-negative", "tagger Old <old@example.com> -86400 +0000\n\nold\n", first);
    tag_object("tagger-without-zone", "tagger No Zone <nz@example.com> 1700000300\n\nmsg\n", first);
    tag_object("tagger-odd-zone", "tagger Odd Zone <oz@example.com> 1700000400 0100\n\nmsg\n", first);
    tag_object("tagger-no-space", "tagger No Space <ns@example.com>1700000500 +0000\n\nmsg\n", first);
    tag_object("other-header-first", "keyword value\n\nmsg\n", first);
    tag_object("nested", tagger + "\nouter\n", rev(repo_, "refs/tags/plain"), "tag");

    const std::vector<TagInfo> loose = repo_tag_list(path());
    repo_.git({"repack", "-a", "-d", "-q"});
    repo_.git({"prune-packed"});
    ASSERT_EQ(trimmed(repo_.git({"count-objects"})).substr(0, 2), "0 ") << "every object is packed";
    const std::vector<TagInfo> packed = repo_tag_list(path());
    EXPECT_EQ(packed, loose);

    // git's view of the tags whose objects are in the form git writes.
    const std::set<std::string> as_git_writes{"made-by-git", "light", "light-tree", "plain", "to-tree", "to-blob",
                                               "to-odd-author", "blank-message", "nested", "crud"};
    std::map<std::string, TagInfo> ours, gits;
    for (const TagInfo& t : packed)
        if (as_git_writes.contains(t.name)) ours[t.name] = t;
    for (const TagInfo& t : git_tag_view(repo_))
        if (as_git_writes.contains(t.name)) gits[t.name] = t;
    ASSERT_EQ(ours.size(), as_git_writes.size());
    for (const auto& [name, t] : gits) {
        SCOPED_TRACE(name);
        const TagInfo& o = ours[name];
        EXPECT_EQ(o.oid, t.oid);
        EXPECT_EQ(o.target_oid, t.target_oid);
        EXPECT_EQ(o.is_annotated, t.is_annotated);
        EXPECT_EQ(o.message, t.message);
        EXPECT_EQ(o.tagger_name, t.tagger_name);
        EXPECT_EQ(o.tagger_email, t.tagger_email);
        EXPECT_EQ(o.tagger_timestamp, t.tagger_timestamp);
        EXPECT_EQ(o.last_commit_summary, t.last_commit_summary);
    }
}

// A tagger's name and address are listed as git lists them, the spaces and punctuation around
// them kept (the library's reading of a signature drops them), from a loose tag object (read
// through the library) and from a packed one (read by the list itself) alike.
TEST_F(Tags, TaggersAreListedAsGitListsThem) {
    const std::string first = commit_at("one.txt", "@1600000000 +0000");
    struct Case {
        std::string tagger;  // the text between "tagger " and the time
        std::string name, email;  // what git lists
    };
    const std::vector<Case> cases = {
        {"  .Bob,  <b@example.com>", "  .Bob, ", "b@example.com"},
        {"Bob. <bob@example.com>", "Bob.", "bob@example.com"},
        {" Ann ; < ann@example.com >", " Ann ;", " ann@example.com "},
        {"\"Quoted\" <'q@example.com'>", "\"Quoted\"", "'q@example.com'"},
        {"<anon@example.com>", "", "anon@example.com"},  // no name
        {"Bob<b@example.com>", "", "b@example.com"},     // git's name stops at " <" alone
        {"A <a> b <c@example.com>", "A", "a"},           // the first address
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string text = "object " + first + "\ntype commit\ntag t" + std::to_string(i) + "\ntagger " +
                                 cases[i].tagger + " 1700000000 +0000\n\nmessage\n";
        const std::string id = trimmed(test::run_command({"git", "hash-object", "-t", "tag", "-w", "--stdin", "--literally"},
                                                         repo_.path(), text).out);
        repo_.git({"update-ref", "refs/tags/t" + std::to_string(i), id});
    }
    std::map<std::string, std::pair<std::string, std::string>> gits;
    for (const auto& line : split(repo_.git({"for-each-ref", "--format=%(refname:strip=2)%1f%(taggername)%1f%(taggeremail:trim)",
                                              "refs/tags"}), '\n')) {
        auto c = split(line, '\x1f');
        c.resize(3);
        gits[c[0]] = {c[1], c[2]};
    }
    auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        std::map<std::string, TagInfo> ours;
        for (TagInfo& t : repo_tag_list(path())) ours[t.name] = std::move(t);
        ASSERT_EQ(ours.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::string name = "t" + std::to_string(i);
            SCOPED_TRACE(cases[i].tagger);
            EXPECT_EQ(gits[name], std::make_pair(cases[i].name, cases[i].email));
            EXPECT_EQ(ours[name].tagger_name, cases[i].name);
            EXPECT_EQ(ours[name].tagger_email, cases[i].email);
        }
    };
    check("loose");
    repo_.git({"repack", "-a", "-d", "-q"});
    repo_.git({"prune-packed"});
    check("packed");
}

TEST_F(Tags, CreateLightweightAndAnnotated) {
    const std::string first = repo_.commit_file("a.txt", "a\n", "first");
    const std::string head = repo_.commit_file("a.txt", "b\n", "second");

    create_tag(path(), "at-head", std::nullopt, std::string("ignored"), false, false);
    EXPECT_EQ(rev(repo_, "refs/tags/at-head"), head);
    EXPECT_EQ(cat_type(repo_, "refs/tags/at-head"), "commit");

    create_tag(path(), "release", std::string("HEAD~1"), std::string("\n  Release notes \n"), true, false);
    EXPECT_EQ(cat_type(repo_, "refs/tags/release"), "tag");
    EXPECT_EQ(rev(repo_, "release^{commit}"), first);
    EXPECT_EQ(repo_.git({"for-each-ref", "--format=%(contents)%(taggername)", "refs/tags/release"}),
              "  Release notes\nTest User\n");

    // Taken names: refused without force, moved with it.
    AppError taken = app_error_of([&] { create_tag(path(), "at-head", std::string("HEAD~1"), std::nullopt, false, false); });
    EXPECT_EQ(taken.kind(), ErrorKind::Git);
    EXPECT_EQ(rev(repo_, "refs/tags/at-head"), head);
    create_tag(path(), "at-head", std::string("HEAD~1"), std::nullopt, false, true);
    EXPECT_EQ(rev(repo_, "refs/tags/at-head"), first);
}

TEST_F(Tags, CreateRefusals) {
    repo_.commit_file("a.txt", "a\n", "first");
    const std::string nowhere = (dir_.path() / "nowhere").string();
    const struct {
        std::string where;
        std::string name;
        std::optional<std::string> revision;
        std::optional<std::string> message;
        bool annotated;
        std::string text_start;
    } cases[] = {
        // A blank name is refused before anything is opened.
        {nowhere, "   ", std::nullopt, std::nullopt, false, "invalid argument: tag name is empty"},
        {path(), "x", std::string(""), std::nullopt, false, "invalid argument: cannot resolve '': "},
        {path(), "x", std::string("no-such-rev"), std::nullopt, false, "invalid argument: cannot resolve 'no-such-rev': "},
        {path(), "x", std::nullopt, std::string(" \n "), true, "invalid argument: annotated tag requires a non-empty message"},
    };
    for (const auto& c : cases) {
        AppError e = app_error_of([&] { create_tag(c.where, c.name, c.revision, c.message, c.annotated, false); });
        EXPECT_EQ(e.kind(), ErrorKind::Invalid) << c.name;
        EXPECT_TRUE(e.text().starts_with(c.text_start)) << e.text();
    }
    EXPECT_EQ(repo_.git({"tag", "--list"}), "");

    // Without an identity the signature fails first, even with no message.
    repo_.git({"config", "--unset", "user.name"});
    repo_.git({"config", "--unset", "user.email"});
    EXPECT_EQ(app_error_of([&] { create_tag(path(), "x", std::nullopt, std::nullopt, true, false); }).kind(), ErrorKind::Git);
}

// An annotated tag the program makes is the object git's `tag -a -m` makes of the same message,
// byte for byte: the tagger git names (the environment's committer over the settings' user, at
// the time git takes), the message as git's cleanup leaves it. The library signed with the
// settings' user at the clock's time.
TEST(TagsLikeGit, AnnotatedTagsAreGitsOwnObjects) {
    const struct {
        const char* name;
        const char* message;
        bool environment;
    } cases[] = {
        {"a one-line message", "Notes", false},
        {"one padded with blank lines and spaces", "\n  Release notes \n", false},
        {"several paragraphs", "Title\n\nBody line\n", false},
        {"by the environment's committer", "Notes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedVar date{"GIT_COMMITTER_DATE", "@1700000100 +0130"},
            name{"GIT_COMMITTER_NAME", c.environment ? std::optional<std::string>("From Env") : std::nullopt},
            email{"GIT_COMMITTER_EMAIL", c.environment ? std::optional<std::string>("env@example.com") : std::nullopt};
        TempDir dir("qm-tags-like-git");
        GitRepo ours(dir.path() / "ours");
        ours.commit_file("a.txt", "a\n", "first");
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git", GitRepo::Existing{});
        create_tag(ours.path().string(), "release", std::nullopt, std::string(c.message), true, false);
        theirs.git({"tag", "-a", "-m", c.message, "release"});
        EXPECT_EQ(ours.git({"cat-file", "tag", "release"}), theirs.git({"cat-file", "tag", "release"}));
        EXPECT_EQ(rev(ours, "release"), rev(theirs, "release"));
    }
}

// Beside a reference-transaction hook each step, made by the program and on an identical copy by
// git's `tag`, leaves the same refs, objects and reflogs, the same refusal, and the same runs of
// the hook, whether it lets the update through, refuses it or is not executable.

// The files of the Git folder's `folder` (the loose tags, their reflogs), byte for byte, by name.
std::map<std::string, std::string> files_in(const std::filesystem::path& git_folder, const char* folder) {
    std::map<std::string, std::string> files;
    const std::filesystem::path root = git_folder / folder;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = test::read_file(entry.path());
    return files;
}
std::map<std::string, std::string> files_in(const GitRepo& repo, const char* folder) {
    return files_in(repo.path() / ".git", folder);
}

// The mode bits of a file, none where it is missing; of one of the Git folder.
std::optional<unsigned> mode_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & 07777;
}
std::optional<unsigned> mode_of(const GitRepo& repo, const char* file) { return mode_of(repo.path() / ".git" / file); }

// An object id no object of the repositories has.
const std::string kLacking = "0123456789abcdef0123456789abcdef01234567";

// packed-refs' refs, each with its peeled line where it has one, and its header apart.
std::pair<std::string, std::vector<std::string>> packed_entries(const GitRepo& repo) {
    std::pair<std::string, std::vector<std::string>> packed;
    for (const auto& line : split(test::read_file(repo.path() / ".git/packed-refs"), '\n')) {
        if (line.starts_with('#'))
            packed.first = line + "\n";
        else if (line.starts_with('^'))
            packed.second.back() += line + "\n";
        else if (!line.empty())
            packed.second.push_back(line + "\n");
    }
    return packed;
}

// packed-refs of `header` and `entries`, peeled lines left out where `unpeeled`, in order of name
// (the order of `entries` kept among those of one name).
void write_packed_in_order(const GitRepo& repo, const std::string& header, std::vector<std::string> entries,
                           bool unpeeled) {
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return a.substr(41, a.find('\n') - 41) < b.substr(41, b.find('\n') - 41);
    });
    std::string text = header;
    for (const auto& entry : entries) text += unpeeled ? entry.substr(0, entry.find('\n') + 1) : entry;
    test::write_file(repo.path() / ".git/packed-refs", text);
}

// The same beside a remote ref to the annotated tag "notes" without its peeled line.
void write_packed(const GitRepo& repo, const std::string& header, std::vector<std::string> entries, bool unpeeled) {
    entries.push_back(rev(repo, "refs/tags/notes") + " refs/remotes/o/notes\n");
    write_packed_in_order(repo, header, std::move(entries), unpeeled);
}

// packed-refs a link by its absolute name in the copy `r`, made to lead to the copy's own file.
void relinked_packed_refs(const GitRepo& r) {
    std::filesystem::remove(r.path() / ".git/packed-refs");
    std::filesystem::create_symlink(r.path() / ".git/store/deep/packed", r.path() / ".git/packed-refs");
}

// The same by an absolute name not starting with the Git folder's, through the work tree's ".."
// and ".".
void relinked_packed_refs_around(const GitRepo& r) {
    std::filesystem::remove(r.path() / ".git/packed-refs");
    std::filesystem::create_symlink(r.path().string() + "/../work/./.git/store/deep/packed", r.path() / ".git/packed-refs");
}

TEST(TagsBesideAHook, GitsTagMakesMovesAndDeletesThem) {
    test::ScopedVar committer_date{"GIT_COMMITTER_DATE", "@1700000100 +0000"};
    // The editor git's tag opens where tag.gpgSign asks for a message leaves the file as it is,
    // as this program's does.
    test::ScopedVar editor{"GIT_EDITOR", "true"};
    // Packed refs whose peeled lines git reads from the objects, naming tags of objects of other
    // types than they say, git's one store of the objects knowing each id by its first lookup
    // (the branch's commit peeled first, as a commit): a blob or a tag said to be a commit peels
    // to it, through another tag too; a commit said to be a tag, the branch's once it was peeled
    // or one said to be a blob once it was known as a tag, a tag of a type git does not know or a
    // tag said of an object the repository lacks peels to nothing, in git's words.
    auto mistyped_packed = [](const GitRepo& r) {
        auto tag_object = [&](const std::string& object, const char* type) {
            return trimmed(test::run_command({"git", "hash-object", "-t", "tag", "-w", "--stdin", "--literally"}, r.path(),
                                             "object " + object + "\ntype " + type +
                                                 "\ntag mistyped\ntagger T <t@example.com> 1700000000 +0000\n\nm\n")
                               .out);
        };
        const std::string first = rev(r, "HEAD~2"), branch = rev(r, "HEAD~1");
        const std::string of_blob = tag_object(rev(r, "HEAD:a.txt"), "commit");
        auto entries = packed_entries(r).second;
        for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
                 {"a-commit-as-tag", tag_object(first, "tag")},
                 {"b-that-commit-as-blob", tag_object(first, "blob")},
                 {"c-the-branch-commit-as-tag", tag_object(branch, "tag")},
                 {"d-blob-as-commit", of_blob},
                 {"e-through-a-tag", tag_object(of_blob, "tag")},
                 {"f-tag-as-commit", tag_object(rev(r, "refs/tags/notes"), "commit")},
                 {"g-of-no-type", tag_object(first, "bogus")},
                 {"h-lacking-as-tag", tag_object(kLacking, "tag")}})
            entries.push_back(id + " refs/remotes/o/" + name + "\n");
        write_packed(r, "# pack-refs with: peeled \n", entries, true);
    };
    const struct {
        const char* name;
        std::function<void(const GitRepo&)> hook;
        std::optional<mode_t> umask = std::nullopt;  // through the steps
        std::function<void(const GitRepo&)> copied = nullptr;  // the copy git runs in, made its own
    } hooks[] = {
        {"a hook in the folder core.hooksPath names",
         [](const GitRepo& r) { test::logging_hook(r, "elsewhere", "reference-transaction"); }},
        {"a hook refusing at prepared",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             test::write_file(r.path() / ".git/hooks/reference-transaction",
                              test::read_file(r.path() / ".git/hooks/reference-transaction") +
                                  "test \"$1\" != prepared\n");
         }},
        {"a hook not executable",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             std::filesystem::permissions(r.path() / ".git/hooks/reference-transaction",
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         }},
        {"a hook not executable, its hint turned off",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             std::filesystem::permissions(r.path() / ".git/hooks/reference-transaction",
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
             r.git({"config", "advice.ignoredHook", "false"});
         }},
        // advice.ignoredHook as git reads a boolean: a number, a key alone (true).
        {"a hook not executable, its hint turned off by a number",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             std::filesystem::permissions(r.path() / ".git/hooks/reference-transaction",
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
             r.git({"config", "advice.ignoredHook", "0x0"});
         }},
        {"a hook not executable, its hint turned off and on again by a key alone",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             std::filesystem::permissions(r.path() / ".git/hooks/reference-transaction",
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
             r.git({"config", "advice.ignoredHook", "off"});
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[advice]\n\tignoredHook\n");
         }},
        // No file the system starts: each run fails in git's words, the hook refusing; one not
        // executable is passed over whatever it is.
        {"a hook that is a FIFO",
         [](const GitRepo& r) {
             ASSERT_EQ(::mkfifo((r.path() / ".git/hooks/reference-transaction").c_str(), 0755), 0);
         }},
        {"a hook that is a FIFO not executable",
         [](const GitRepo& r) {
             ASSERT_EQ(::mkfifo((r.path() / ".git/hooks/reference-transaction").c_str(), 0644), 0);
         }},
        {"a hook that is a socket",
         [](const GitRepo& r) {
             ASSERT_EQ(::mknod((r.path() / ".git/hooks/reference-transaction").c_str(), S_IFSOCK | 0755, 0), 0);
         }},
        {"a hook that is a socket not executable",
         [](const GitRepo& r) {
             ASSERT_EQ(::mknod((r.path() / ".git/hooks/reference-transaction").c_str(), S_IFSOCK | 0644, 0), 0);
         }},
        {"a hook that is a link leading nowhere",
         [](const GitRepo& r) {
             std::filesystem::create_symlink(r.path() / ".git/no-such-hook", r.path() / ".git/hooks/reference-transaction");
         }},
        {"a hook that is a link to itself",
         [](const GitRepo& r) {
             std::filesystem::create_symlink("reference-transaction", r.path() / ".git/hooks/reference-transaction");
         }},
        {"a hook that is a link through a file",
         [](const GitRepo& r) {
             std::filesystem::create_symlink("../HEAD/x", r.path() / ".git/hooks/reference-transaction");
         }},
        {"a hook that is a folder",
         [](const GitRepo& r) {
             std::filesystem::create_directory(r.path() / ".git/hooks/reference-transaction");
         }},
        // No "#!" line: git hands it to the shell.
        {"a hook without its interpreter named",
         [](const GitRepo& r) {
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "{ echo \"$0 $*\"; cat; echo \"said $1\" >&2; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        // What it is handed and what it sees: its folder and what git's environment tells a hook
        // (the copy's own folder named alike), the packed refs' files and the loose tags, at each
        // run.
        {"a hook recording what it sees",
         [](const GitRepo& r) {
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook,
                              "#!/bin/sh\n"
                              "{ echo \"$0 $*\"; cat; pwd\n"
                              "  env | grep -E '^(PATH|GIT_(DIR|WORK_TREE|INDEX_FILE|EXEC_PATH|PREFIX|REFLOG_ACTION))=' | sort\n"
                              "  ls -a .git | grep packed\n"
                              "  for f in .git/packed-refs .git/packed-refs.new; do test -f $f && cat $f; done\n"
                              "  find .git/refs/tags .git/logs/refs/tags -type f | sort\n"
                              "} 2>&1 | sed \"s#$(dirname \"$PWD\")#COPY#g\" >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        // A hook refusing a transaction it was asked to prepare before: git's deletion of a tag
        // prepares one of the packed refs and then the loose ref's, of the same line.
        {"a hook refusing what it prepared before",
         [](const GitRepo& r) {
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook,
                              "#!/bin/sh\nlines=$(cat)\necho \"$0 $* $lines\" >> ../ran\necho \"said $1\"\n"
                              "test \"$1\" = prepared || exit 0\n"
                              "grep -qxF \"$lines\" ../prepared 2>/dev/null && exit 1\n"
                              "echo \"$lines\" >> ../prepared\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        // No packed-refs: git's deletion writes one of its header alone.
        {"a hook and no packed refs",
         [](const GitRepo& r) {
             for (const auto& line : split(r.git({"for-each-ref", "--format=%(objectname) %(refname)"}), '\n'))
                 test::write_file(r.path() / ".git" / line.substr(41), line.substr(0, 40) + "\n");
             std::filesystem::remove(r.path() / ".git/packed-refs");
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // A link planted where the new packed refs are written, into the hooks' folder: nothing
        // is written through it (git's own write refuses the name taken).
        {"a hook and packed-refs.new a link into the hooks",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             std::filesystem::create_symlink("hooks/post-checkout", r.path() / ".git/packed-refs.new");
         }},
        // packed-refs in forms git's rewrite changes: its header gone, the peeled lines the header
        // does not say are known read from the objects, the refs put in order.
        {"a hook and packed refs without their header",
         [](const GitRepo& r) {
             const std::string packed = test::read_file(r.path() / ".git/packed-refs");
             test::write_file(r.path() / ".git/packed-refs", packed.substr(packed.find('\n') + 1));
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and packed refs of no header and no peeled lines",
         [](const GitRepo& r) {
             write_packed(r, "", packed_entries(r).second, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and packed refs peeled but not fully",
         [](const GitRepo& r) {
             write_packed(r, "# pack-refs with: peeled \n", packed_entries(r).second, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Tags of an object the repository lacks, itself and through another tag: git's peel stops
        // there, its id the peeled line.
        {"a hook and packed refs peeled but not fully, naming tags of an object the repository lacks",
         [](const GitRepo& r) {
             auto tag_object = [&](const std::string& object, const char* type, const char* name) {
                 return trimmed(test::run_command({"git", "hash-object", "-t", "tag", "-w", "--stdin", "--literally"},
                                                  r.path(),
                                                  "object " + object + "\ntype " + type + "\ntag " + name +
                                                      "\ntagger T <t@example.com> 1700000000 +0000\n\nlost\n")
                                    .out);
             };
             const std::string lost = tag_object(kLacking, "commit", "lost");
             auto entries = packed_entries(r).second;
             entries.push_back(lost + " refs/remotes/o/lost\n");
             entries.push_back(tag_object(lost, "tag", "outer") + " refs/remotes/o/outer\n");
             write_packed(r, "# pack-refs with: peeled \n", entries, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and packed refs peeled but not fully, naming tags of objects of other types than they say",
         [=](const GitRepo& r) {
             mistyped_packed(r);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // What git says as it peels them comes before the hook's words as it refuses.
        {"a hook refusing at prepared, packed refs naming tags of objects of other types than they say",
         [=](const GitRepo& r) {
             mistyped_packed(r);
             test::logging_hook(r, "hooks", "reference-transaction");
             test::write_file(r.path() / ".git/hooks/reference-transaction",
                              test::read_file(r.path() / ".git/hooks/reference-transaction") +
                                  "echo \"said $1\"\ntest \"$1\" != prepared\n");
         }},
        // Names holding a NUL, which git names as far as it (a copy of a tag among them) but puts in
        // order by all of it, and ids ended by a tab or a carriage return, which git reads as the
        // space it writes.
        {"a hook and packed refs of names holding a NUL and ids ended by a tab and a carriage return",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             for (std::string& entry : entries) {
                 if (entry.find(" refs/heads/") == 40) entry[40] = '\t';
                 if (entry.find(" refs/tags/notes\n") == 40) entry[40] = '\r';
             }
             for (const char* name : {"refs/tags/packed", "refs/remotes/o/nul"})
                 entries.push_back(rev(r, "HEAD~2") + " " + name + std::string(1, '\0') + "after\n");
             write_packed_in_order(r, header, entries, false);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // An id ended by a line break in refs said to be sorted: git's read takes the next line for
        // its name.
        {"a hook and packed refs said to be sorted, a ref's id ended by a line break",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             for (std::string& entry : entries)
                 if (entry.find(" refs/tags/packed\n") == 40) entry[40] = '\n';
             write_packed_in_order(r, header, entries, false);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Put in order by git, the copy after the NUL after the tag's own.
        {"a hook and packed refs of a name holding a NUL before the tag it copies, not said to be sorted",
         [](const GitRepo& r) {
             std::string text = "# pack-refs with: peeled fully-peeled \n";
             text += rev(r, "HEAD~2") + " refs/tags/packed" + std::string(1, '\0') + "after\n";
             for (const std::string& entry : packed_entries(r).second) text += entry;
             test::write_file(r.path() / ".git/packed-refs", text);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // A name listed twice: each copy kept, the first of the tag deleted taken out by the
        // packed refs' part, the next by the loose ref's.
        {"a hook and packed refs naming tags twice",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             for (const std::string& entry : std::vector<std::string>(entries)) {
                 if (entry.ends_with(" refs/tags/packed\n")) entries.push_back(rev(r, "HEAD~2") + " refs/tags/packed\n");
                 if (entry.find(" refs/tags/notes\n") != std::string::npos) entries.push_back(entry);
             }
             write_packed_in_order(r, header, entries, false);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Not said to be sorted: git puts them in order, copies of one name alike as they are.
        {"a hook and packed refs naming tags twice alike, out of order and not said to be sorted",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             for (const std::string& entry : std::vector<std::string>(entries))
                 if (entry.ends_with(" refs/tags/packed\n") || entry.find(" refs/tags/notes\n") != std::string::npos)
                     entries.insert(entries.begin(), entry);
             std::string text = "# pack-refs with: peeled fully-peeled \n";
             for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) text += *entry;
             test::write_file(r.path() / ".git/packed-refs", text);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Copies that differ keep the order they stand in as git sorts them; the copy of the tag
        // first in the file is taken out first.
        {"a hook and packed refs naming tags twice in lines that differ, out of order and not said to be sorted",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             std::vector<std::string> more;
             for (const std::string& entry : entries) {
                 if (entry.ends_with(" refs/tags/packed\n")) more.push_back(rev(r, "HEAD~2") + " refs/tags/packed\n");
                 if (entry.ends_with(" refs/tags/plost-too\n")) more.push_back(rev(r, "HEAD") + " refs/tags/plost-too\n");
             }
             std::string text = "# pack-refs with: peeled fully-peeled \n" + more[0];
             for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) text += *entry;
             text += more[1];
             test::write_file(r.path() / ".git/packed-refs", text);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // A NUL ends the header's words: `peeled` alone read of the one, all three of the other.
        {"a hook and packed refs whose header holds a NUL after its first word",
         [](const GitRepo& r) {
             write_packed(r, std::string("# pack-refs with: peeled") + '\0' + " fully-peeled sorted \n",
                          packed_entries(r).second, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and packed refs whose header holds a NUL after its words",
         [](const GitRepo& r) {
             write_packed(r, std::string("# pack-refs with: peeled fully-peeled sorted ") + '\0' + "\n",
                          packed_entries(r).second, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Ids in capitals, which git reads and writes in lower case.
        {"a hook and packed refs of ids in capitals",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             for (std::string& entry : entries)
                 for (std::size_t at = 0; at < entry.size(); at = entry.find('\n', at) + 1) {
                     const std::size_t from = at + (entry[at] == '^' ? 1 : 0);
                     for (std::size_t i = from; i < from + 40; ++i) entry[i] = static_cast<char>(std::toupper(entry[i]));
                 }
             write_packed_in_order(r, header, entries, false);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Header words split at spaces alone: neither peeled trait nor `sorted` read in the one,
        // `fully-peeled` and `sorted` but not `peeled` in the other.
        {"a hook and packed refs whose header's words run into tabs and a carriage return",
         [](const GitRepo& r) {
             write_packed(r, "# pack-refs with: peeled\tfully-peeled sorted\r\n", packed_entries(r).second, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and packed refs whose header starts its words with a tab",
         [](const GitRepo& r) {
             write_packed(r, "# pack-refs with:\tpeeled fully-peeled sorted \n", packed_entries(r).second, true);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // The modes git's sharing gives packed-refs as it writes it anew.
        {"a hook under core.sharedRepository group",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "core.sharedRepository", "group"});
         }},
        {"a hook under core.sharedRepository all",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "core.sharedRepository", "all"});
         }},
        // Its record holds the modes of the lock and the new file as they stand at each run.
        {"a hook under core.sharedRepository 0640",
         [](const GitRepo& r) {
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; stat -c '%n %a' .git/packed-refs*; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
             r.git({"config", "core.sharedRepository", "0640"});
         }},
        {"a hook under core.sharedRepository a key alone, after umask",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "core.sharedRepository", "umask"});
             test::write_file(r.path() / ".git/config", test::read_file(r.path() / ".git/config") + "[core]\n\tsharedRepository\n");
         }},
        // The sharing's bits added to what the umask leaves, or set in their place.
        {"a hook under core.sharedRepository everybody and umask 077",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "core.sharedRepository", "everybody"});
         },
         077},
        {"a hook under core.sharedRepository 0604 and umask 027",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "core.sharedRepository", "0604"});
         },
         027},
        // A wait for packed-refs' lock as git reads its setting (a number of its own form).
        {"a hook under core.packedRefsTimeout",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "core.packedRefsTimeout", "0x10"});
         }},
        // packed-refs a link to a file in a folder of the Git folder: git locks, writes anew and
        // replaces that file, the link kept, its lock and new file beside it.
        {"a hook and packed-refs a link to a file in a folder of the Git folder",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink("store/deep/packed", r.path() / ".git/packed-refs");
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; ls -a .git/store/deep; readlink .git/packed-refs\n"
                                    "  cat .git/store/deep/packed.new 2>/dev/null; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        // By its absolute name or through "." and "..", staying in the Git folder: the same.
        {"a hook and packed-refs a link by its absolute name to a file in a folder of the Git folder",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink(r.path() / ".git/store/deep/packed", r.path() / ".git/packed-refs");
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; ls -a .git/store/deep\n"
                                    "  cat .git/store/deep/packed.new 2>/dev/null; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         },
         std::nullopt, relinked_packed_refs},
        {"a hook and packed-refs a link by an absolute name not starting with the Git folder's, through .. and .",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             relinked_packed_refs_around(r);
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; ls -a .git/store/deep\n"
                                    "  cat .git/store/deep/packed.new 2>/dev/null; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         },
         std::nullopt, relinked_packed_refs_around},
        // Through links of the Git folder's own, to a folder or to the file, one going up past
        // another: git's lock reads the links in turn and writes where the last one leads, the
        // system walking the folders on the way.
        {"a hook and packed-refs a link through links in the Git folder to a file in a folder of it",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink("store/deep", r.path() / ".git/lnk");
             std::filesystem::create_symlink("../lnk/packed", r.path() / ".git/store/b");
             std::filesystem::create_symlink("store/b", r.path() / ".git/packed-refs");
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; ls -a .git/store/deep; readlink .git/packed-refs\n"
                                    "  cat .git/store/deep/packed.new 2>/dev/null; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        // Its new file standing: git's words name it by the links' texts as its lock read them.
        {"a hook and packed-refs a link to a link through a folder's link, the new file standing",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink("store", r.path() / ".git/lnk");
             std::filesystem::create_symlink("deep/packed", r.path() / ".git/store/a");
             std::filesystem::create_symlink("lnk/a", r.path() / ".git/packed-refs");
             test::write_file(r.path() / ".git/store/deep/packed.new", "");
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        {"a hook and packed-refs a link through . and .. to a file in a folder of the Git folder",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink("./store//deep/../deep/./packed", r.path() / ".git/packed-refs");
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; ls -a .git/store/deep; readlink .git/packed-refs\n"
                                    "  cat .git/store/deep/packed.new 2>/dev/null; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        // Above the Git folder and down into it again: the same, git naming the files by the
        // link's text joined to the Git folder's name.
        {"a hook and packed-refs a link above the Git folder and back to a file in a folder of it",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink("../.git/store/deep/packed", r.path() / ".git/packed-refs");
             const std::filesystem::path hook = r.path() / ".git/hooks/reference-transaction";
             test::write_file(hook, "#!/bin/sh\n{ echo \"$0 $*\"; cat; ls -a .git/store/deep; readlink .git/packed-refs\n"
                                    "  cat .git/store/deep/packed.new 2>/dev/null; } >> ../ran\n");
             std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
         }},
        {"a hook and packed-refs a link above the Git folder and back, the new file beside its file a link into the hooks",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink("../../w/../work/.git/store/deep/packed", r.path() / ".git/packed-refs");
             std::filesystem::create_directory(r.path() / "../w");
             std::filesystem::create_symlink("../../hooks/post-checkout", r.path() / ".git/store/deep/packed.new");
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // Its new file standing, a link into the hooks: refused in git's words naming it by the
        // absolute name, nothing written through it.
        {"a hook and packed-refs a link by its absolute name, the new file beside its file a link into the hooks",
         [](const GitRepo& r) {
             std::filesystem::create_directories(r.path() / ".git/store/deep");
             std::filesystem::rename(r.path() / ".git/packed-refs", r.path() / ".git/store/deep/packed");
             std::filesystem::create_symlink(r.path() / ".git/store/deep/packed", r.path() / ".git/packed-refs");
             std::filesystem::create_symlink("../../hooks/post-checkout", r.path() / ".git/store/deep/packed.new");
             test::logging_hook(r, "hooks", "reference-transaction");
         },
         std::nullopt, relinked_packed_refs},
        {"a hook and packed refs out of order, not said to be sorted",
         [](const GitRepo& r) {
             auto [header, entries] = packed_entries(r);
             std::string text = "# pack-refs with:peeled  fully-peeled\n";
             for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) text += *entry;
             test::write_file(r.path() / ".git/packed-refs", text);
             test::logging_hook(r, "hooks", "reference-transaction");
         }},
        // A lightweight tag is a signed annotated one: git dies of no message, TAG_EDITMSG left
        // holding the template of a new tag, nothing of a moved one that names no tag object, the
        // old message of one that does (then signed by a gpg that fails). A tag's tag hints first
        // (but where advice.nestedTag is off).
        {"a hook under tag.gpgSign",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "tag.gpgSign", "true"});
             r.git({"config", "gpg.program", "false"});
         }},
        {"a hook under tag.gpgSign and umask 077, TAG_EDITMSG standing of another mode, comments of auto",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "tag.gpgSign", "yes"});
             r.git({"config", "gpg.program", "false"});
             r.git({"config", "advice.nestedTag", "false"});
             r.git({"config", "core.commentChar", "AUTO"});
             test::write_file(r.path() / ".git/TAG_EDITMSG", "an older message, longer than the template git writes over it\n");
             std::filesystem::permissions(r.path() / ".git/TAG_EDITMSG", std::filesystem::perms(0664));
         },
         077},
        // Its template's comments are of the comment character git reads, '#' for `auto`.
        {"a hook under tag.gpgSign and core.commentChar",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "tag.gpgSign", "true"});
             r.git({"config", "core.commentChar", ";"});
         }},
        // A line break for one: the template's lines are no comments and git signs them (its hint
        // off, which git's tag handed the object's id would name by the id); the message of a tag
        // moved is cleaned of blank lines alone.
        {"a hook under tag.gpgSign and a comment character of a line break",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "tag.gpgSign", "true"});
             r.git({"config", "gpg.program", "false"});
             r.git({"config", "advice.nestedTag", "false"});
             r.git({"config", "core.commentChar", "\n"});
         }},
        // Settings git's tag dies of as it starts, whatever it was asked: nothing made, moved or
        // deleted, no hook run.
        {"a hook and a signing switch of no boolean",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "tag.gpgSign", "maybe"});
         }},
        {"a hook and a sort by no field",
         [](const GitRepo& r) {
             test::logging_hook(r, "hooks", "reference-transaction");
             r.git({"config", "tag.sort", "bogus"});
         }},
    };
    for (const auto& h : hooks) {
        SCOPED_TRACE(h.name);
        TempDir dir("qm-tags-hook");
        GitRepo ours(dir.path() / "ours/work");
        const std::string first = ours.commit_file("a.txt", "a\n", "first");
        ours.commit_file("a.txt", "b\n", "second");
        ours.git({"config", "core.logAllRefUpdates", "always"});
        ours.git({"tag", "packed"});
        ours.git({"tag", "-a", "-m", "Notes", "notes", "HEAD~1"});
        ours.git({"pack-refs", "--all"});
        {
            // Its subject after blank lines, dated in its zone a day after its day in UTC.
            test::ScopedVar late{"GIT_COMMITTER_DATE", "@1700000100 +0200"};
            ours.git({"commit", "-q", "--allow-empty", "--cleanup=verbatim", "-m", "\n \t\nthird  \nbody\n"});
        }
        ours.git({"update-ref", "refs/tags/deep/er", first});
        // Tag objects whose message git's cleanup leaves nothing of (none, a header alone, comments
        // and lines of spaces, tabs and carriage returns) and one it keeps a form feed of.
        ours.git({"tag", "-a", "-m", "", "silent", first});
        for (const auto& [tag, body] : {std::pair{"headless", ""}, std::pair{"hushed", "\n# only comments\n \t\r\n\n#"},
                                        std::pair{"formfeed", "\n\f\n"}}) {
            test::write_file(dir.path() / "object", "object " + first + "\ntype commit\ntag " + tag +
                                                        "\ntagger A <a@b.example> 1 +0000\n" + body);
            const std::string id = ours.git({"hash-object", "-t", "tag", "-w", "--literally", (dir.path() / "object").string()});
            ours.git({"update-ref", std::string("refs/tags/") + tag, trim(id)});
        }
        std::filesystem::remove(dir.path() / "object");
        ours.git({"symbolic-ref", "refs/tags/alias", "refs/tags/at-head"});
        ours.git({"symbolic-ref", "refs/tags/dangling", "refs/tags/nowhere"});
        ours.git({"symbolic-ref", "refs/tags/to-branch", "refs/heads/side"});
        ours.git({"branch", "side"});
        // Symbolic tags leading to one through four of them and through five, which git's read
        // passes over; a loose tag holding no id.
        for (int i = 1; i <= 6; ++i)
            ours.git({"symbolic-ref", "refs/tags/far" + std::to_string(i),
                      i == 6 ? std::string("refs/tags/deep/er") : "refs/tags/far" + std::to_string(i + 1)});
        test::write_file(ours.path() / ".git/refs/tags/garbled", "no id\n");
        // Tags naming an object the repository lacks, loose and packed.
        for (const char* lacking : {"lost", "lost-too"}) test::write_file(ours.path() / ".git/refs/tags" / lacking, kLacking + "\n");
        {
            auto [header, entries] = packed_entries(ours);
            for (const char* lacking : {"plost", "plost-too"}) entries.push_back(kLacking + " refs/tags/" + lacking + "\n");
            write_packed_in_order(ours, header, entries, false);
        }
        h.hook(ours);
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git/work", GitRepo::Existing{});
        if (h.copied) h.copied(theirs);
        const std::string path = ours.path().string();
        auto tag = [&](const char* name, std::optional<std::string> at, bool force) {
            return [=] { create_tag(path, name, at, std::nullopt, false, force); };
        };
        const struct {
            std::string name;
            std::function<void()> ours;
            std::vector<std::string> git;
            std::optional<std::string> action = std::nullopt;
            std::string held = "";  // a lock file in the Git folder another process holds through the step
        } steps[] = {
            {"a lightweight tag at HEAD", tag("at-head", std::nullopt, false), {"tag", "at-head"}},
            {"an annotated tag", [&] { create_tag(path, "release", std::string("HEAD~1"), std::string("\n Notes \n"), true, false); },
             {"tag", "-a", "-m", "\n Notes \n", "release", "HEAD~1"}},
            {"a taken name", tag("at-head", "HEAD~1", false), {"tag", "at-head", "HEAD~1"}},
            {"a taken name moved", tag("at-head", "HEAD~1", true), {"tag", "-f", "at-head", "HEAD~1"}},
            {"a tag moved to where it points", tag("at-head", "HEAD~1", true), {"tag", "-f", "at-head", "HEAD~1"}},
            {"a packed tag moved", tag("packed", std::nullopt, true), {"tag", "-f", "packed"}},
            {"a tag made with -f", tag("forced", "HEAD~2", true), {"tag", "-f", "forced", "HEAD~2"}},
            {"a tag of a tree", tag("tree", "HEAD^{tree}", false), {"tag", "tree", "HEAD^{tree}"}},
            {"a tag of a blob", tag("blob", "HEAD:a.txt", false), {"tag", "blob", "HEAD:a.txt"}},
            {"a lightweight tag of an annotated one", tag("of-notes", "notes", false), {"tag", "of-notes", "notes"}},
            {"a tag of an annotated one moved", tag("of-notes", "HEAD~2", true), {"tag", "-f", "of-notes", "HEAD~2"}},
            {"an annotated tag of no message moved onto a tag", tag("silent", "notes", true), {"tag", "-f", "silent", "notes"}},
            {"a tag object of a header alone moved", tag("headless", std::nullopt, true), {"tag", "-f", "headless"}},
            {"a tag object of comments and blank lines moved", tag("hushed", "HEAD~1", true),
             {"tag", "-f", "hushed", "HEAD~1"}},
            {"a tag object of a form feed moved", tag("formfeed", std::nullopt, true), {"tag", "-f", "formfeed"}},
            {"under a reflog action", tag("acted", std::nullopt, false), {"tag", "acted"}, "my action"},
            {"a name beneath a tag", tag("at-head/x", std::nullopt, false), {"tag", "at-head/x"}},
            {"a name over a folder of tags", tag("deep", std::nullopt, false), {"tag", "deep"}},
            {"a name git's tag refuses", tag("a..b", std::nullopt, false), {"tag", "a..b"}},
            {"a name starting with a dash", tag("-x", std::nullopt, false), {"tag", "--end-of-options", "-x"}},
            // A symbolic tag moves the tag it names, the hook told of both.
            {"a symbolic tag's name taken", tag("alias", std::nullopt, false), {"tag", "alias"}},
            {"a symbolic tag moved", tag("alias", "HEAD~2", true), {"tag", "-f", "alias", "HEAD~2"}},
            // One naming none makes that one, without -f too; one naming a branch moves the branch.
            {"a symbolic tag naming none made", tag("dangling", "HEAD~2", false), {"tag", "dangling", "HEAD~2"}},
            {"a symbolic tag naming none moved", tag("dangling", "HEAD~1", true), {"tag", "-f", "dangling", "HEAD~1"}},
            {"a symbolic tag naming a branch's name taken", tag("to-branch", std::nullopt, false), {"tag", "to-branch"}},
            {"a symbolic tag naming a branch moved", tag("to-branch", "HEAD~1", true), {"tag", "-f", "to-branch", "HEAD~1"}},
            {"a tag moved through four symbolic ones", tag("far3", "HEAD~1", true), {"tag", "-f", "far3", "HEAD~1"}},
            {"a tag moved through five symbolic ones", tag("far1", "HEAD~2", true), {"tag", "-f", "far1", "HEAD~2"}},
            {"a loose tag holding no id moved", tag("garbled", std::nullopt, true), {"tag", "-f", "garbled"}},
            {"a taken name naming an object the repository lacks", tag("lost", std::nullopt, false), {"tag", "lost"}},
            {"a tag naming an object the repository lacks moved", tag("lost", std::nullopt, true), {"tag", "-f", "lost"}},
            {"a packed tag naming an object the repository lacks moved", tag("plost", "HEAD~1", true),
             {"tag", "-f", "plost", "HEAD~1"}},
            {"a deletion", [&] { delete_tag(path, "release"); }, {"tag", "-d", "release"}},
            {"a deletion of a tag packed and loose", [&] { delete_tag(path, "packed"); }, {"tag", "-d", "packed"}},
            // The packed refs' part goes through, the loose ref's fails.
            {"a deletion while the tag is locked", [&] { delete_tag(path, "forced"); }, {"tag", "-d", "forced"},
             std::nullopt, "refs/tags/forced.lock"},
            {"a deletion of a symbolic tag naming none", [&] { delete_tag(path, "dangling"); }, {"tag", "-d", "dangling"}},
            {"a deletion of a symbolic tag naming a branch", [&] { delete_tag(path, "to-branch"); },
             {"tag", "-d", "to-branch"}},
            {"a deletion of a tag through four symbolic ones", [&] { delete_tag(path, "far2"); }, {"tag", "-d", "far2"}},
            {"a deletion of a tag through five symbolic ones", [&] { delete_tag(path, "far1"); }, {"tag", "-d", "far1"}},
            {"a deletion of a loose tag holding no id", [&] { delete_tag(path, "garbled"); }, {"tag", "-d", "garbled"}},
            {"a deletion of a packed annotated tag", [&] { delete_tag(path, "notes"); }, {"tag", "-d", "notes"}},
            {"a deletion of a tag naming an object the repository lacks", [&] { delete_tag(path, "lost-too"); },
             {"tag", "-d", "lost-too"}},
            {"a deletion of a packed tag naming an object the repository lacks", [&] { delete_tag(path, "plost-too"); },
             {"tag", "-d", "plost-too"}},
            {"a deletion of a tag in a folder", [&] { delete_tag(path, "deep/er"); }, {"tag", "-d", "deep/er"}},
            {"a deletion of a symbolic tag", [&] { delete_tag(path, "alias"); }, {"tag", "-d", "alias"}},
            {"a deletion of no such tag", [&] { delete_tag(path, "missing"); }, {"tag", "-d", "missing"}},
            {"a deletion of a name git's tag refuses", [&] { delete_tag(path, "a..b"); }, {"tag", "-d", "a..b"}},
        };
        const mode_t umask_before = h.umask ? ::umask(*h.umask) : 0;
        for (const auto& s : steps) {
            SCOPED_TRACE(s.name);
            test::ScopedVar action{"GIT_REFLOG_ACTION", s.action};
            if (!s.held.empty())
                for (const GitRepo* r : {&ours, &theirs}) test::write_file(r->path() / ".git" / s.held, "");
            const test::CommandResult git = theirs.git_result(s.git);
            std::string refused;
            try {
                s.ours();
            } catch (const AppError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Git);
                refused = e.text();
            }
            // Words naming a file name the copy's own.
            for (std::size_t at; (at = refused.find((dir.path() / "ours").string())) != std::string::npos;)
                refused.replace(at, (dir.path() / "ours").string().size(), (dir.path() / "git").string());
            EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(trim(git.err)).text());
            EXPECT_EQ(test::hooks_ran(ours.path()), test::hooks_ran(theirs.path()));
            // An annotated tag's id names its contents too.
            const std::vector<std::string> refs{"for-each-ref", "--format=%(refname) %(objectname)", "refs/tags"};
            EXPECT_EQ(ours.git(refs), theirs.git(refs));
            EXPECT_EQ(files_in(ours, "refs/tags"), files_in(theirs, "refs/tags"));
            EXPECT_EQ(files_in(ours, "logs/refs/tags"), files_in(theirs, "logs/refs/tags"));
            EXPECT_EQ(test::read_file(ours.path() / ".git/packed-refs"), test::read_file(theirs.path() / ".git/packed-refs"));
            EXPECT_EQ(mode_of(ours, "packed-refs"), mode_of(theirs, "packed-refs"));
            EXPECT_EQ(test::read_file(ours.path() / ".git/TAG_EDITMSG"), test::read_file(theirs.path() / ".git/TAG_EDITMSG"));
            EXPECT_EQ(mode_of(ours, "TAG_EDITMSG"), mode_of(theirs, "TAG_EDITMSG"));
            EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/hooks/post-checkout"));
            if (!s.held.empty()) {
                for (const GitRepo* r : {&ours, &theirs}) EXPECT_TRUE(std::filesystem::remove(r->path() / ".git" / s.held));
            }
        }
        if (h.umask) ::umask(umask_before);
    }
}

// Where tag.gpgSign is on and TAG_EDITMSG is a link, git's tag writes its message's template
// where the link leads (a hook not there planted through a link to the hooks) before it dies of
// no message; where it is a FIFO git's open of it waits for ever. The tag is refused before
// anything is written or any hook runs.
TEST(TagsBesideAHook, ASignedTagsMessageFileNoRegularFileIsRefused) {
    const struct {
        const char* name;
        std::function<void(const GitRepo&)> plant;
        const char* words;
    } cases[] = {
        {"a link through a link to the hooks, to a hook not there",
         [](const GitRepo& r) {
             std::filesystem::create_symlink("hooks", r.path() / ".git/h");
             std::filesystem::create_symlink("h/post-checkout", r.path() / ".git/TAG_EDITMSG");
         },
         "TAG_EDITMSG is a link, through which git would write the tag's message where it leads"},
        {"a FIFO",
         [](const GitRepo& r) { ASSERT_EQ(::mkfifo((r.path() / ".git/TAG_EDITMSG").c_str(), 0644), 0); },
         "TAG_EDITMSG is a FIFO, which git would wait on for ever"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-tags-signed-message");
        GitRepo ours(dir.path() / "ours/work");
        ours.commit_file("a.txt", "a\n", "first");
        ours.git({"tag", "moved"});
        ours.git({"tag", "-a", "-m", "", "silent"});
        ours.git({"config", "tag.gpgSign", "true"});
        test::logging_hook(ours, "hooks", "reference-transaction");
        c.plant(ours);
        if (std::filesystem::is_symlink(ours.path() / ".git/TAG_EDITMSG")) {
            test::copy_tree(dir.path() / "ours", dir.path() / "git");
            GitRepo theirs(dir.path() / "git/work", GitRepo::Existing{});
            const test::ScopedVar editor{"GIT_EDITOR", "true"};
            EXPECT_EQ(theirs.git_result({"tag", "made"}).exit_code, 128);
            EXPECT_TRUE(std::filesystem::exists(theirs.path() / ".git/hooks/post-checkout"));
        }
        // Made, moved from a commit, and moved from a tag object whose message is empty.
        for (const auto& [tag, force] : {std::pair{"made", false}, std::pair{"moved", true}, std::pair{"silent", true}}) {
            const AppError e = app_error_of([&] { create_tag(ours.path().string(), tag, std::string("HEAD"), std::nullopt, false, force); });
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            EXPECT_NE(e.text().find("the tag '" + std::string(tag) + "' was not made: "), std::string::npos) << e.text();
            EXPECT_NE(e.text().find(c.words), std::string::npos) << e.text();
        }
        EXPECT_EQ(test::hooks_ran(ours.path()), "no hook ran");
        EXPECT_EQ(ours.git({"for-each-ref", "--format=%(refname)", "refs/tags"}), "refs/tags/moved\nrefs/tags/silent\n");
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/hooks/post-checkout"));
    }
}

// Where packed-refs is a FIFO, git's deletion beside a hook would wait on reading it for ever: the
// repository is refused as it is opened, before anything is written or any hook runs, the tag kept.
TEST(TagsBesideAHook, APackedRefsThatIsAFifoRefusesTheDeletion) {
    TempDir dir("qm-tags-fifo");
    GitRepo r(dir.path() / "ours/work");
    r.commit_file("a.txt", "a\n", "first");
    r.git({"tag", "kept"});
    test::logging_hook(r, "hooks", "reference-transaction");
    std::filesystem::remove(r.path() / ".git/packed-refs");
    ASSERT_EQ(::mkfifo((r.path() / ".git/packed-refs").c_str(), 0644), 0);
    const AppError e = app_error_of([&] { delete_tag(r.path().string(), "kept"); });
    EXPECT_EQ(e.kind(), ErrorKind::Git);
    EXPECT_NE(e.text().find("packed-refs is not a regular file but a named pipe: " + (r.path() / ".git/packed-refs").string()),
              std::string::npos)
        << e.text();
    EXPECT_EQ(test::hooks_ran(r.path()), "no hook ran");
    EXPECT_TRUE(std::filesystem::is_regular_file(r.path() / ".git/refs/tags/kept"));
    EXPECT_FALSE(std::filesystem::exists(r.path() / ".git/packed-refs.lock"));
    EXPECT_FALSE(std::filesystem::exists(r.path() / ".git/packed-refs.new"));
}

// Where packed-refs is a link leading out of the Git folder (or nowhere), git's deletion beside a
// hook locks, writes and replaces the file it leads to, wherever that is (a hook not there planted
// through a link to the hooks): the deletion is refused before anything is written or any hook
// runs, the tag kept.
TEST(TagsBesideAHook, APackedRefsLinkLeadingOutOfTheGitFolderRefusesTheDeletion) {
    const struct {
        const char* name;
        const char* link;    // packed-refs' text
        const char* target;  // the file it leads to, from the copy's folder
        bool stands;         // the packed refs there
        bool absolute = false;  // the link's text from the copy's folder, by its absolute name
        const char* out = nullptr;  // the text of a link `out` of the Git folder
    } cases[] = {
        {"a link to a file outside", "../../outside/packed", "outside/packed", true},
        {"a link leading nowhere", "../../outside/packed", "outside/packed", false},
        {"a link through a link to the hooks, to a hook not there", "h/post-checkout", "work/.git/hooks/post-checkout",
         false},
        {"a link above the Git folder through a link to the hooks, to a hook not there", "../h/post-checkout",
         "work/.git/hooks/post-checkout", false},
        {"a link by an absolute name through a link to the hooks, to a hook not there", "work/h/post-checkout",
         "work/.git/hooks/post-checkout", false, true},
        // Through a link of the Git folder leading out of it, to a folder or to the file.
        {"a link through a link of the Git folder to a folder outside", "out/packed", "outside/packed", true, false,
         "../../outside"},
        {"a link to a link of the Git folder to a file outside", "out", "outside/packed", true, false,
         "../../outside/packed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-tags-linked-packed");
        GitRepo ours(dir.path() / "ours/work");
        ours.commit_file("a.txt", "a\n", "first");
        ours.git({"tag", "doomed"});
        ours.git({"tag", "kept"});
        std::filesystem::create_directories(dir.path() / "ours/outside");
        std::filesystem::create_symlink("hooks", ours.path() / ".git/h");
        std::filesystem::create_symlink(".git/hooks", ours.path() / "h");
        if (c.out) std::filesystem::create_symlink(c.out, ours.path() / ".git/out");
        if (c.stands) {
            ours.git({"pack-refs", "--all"});
            std::filesystem::rename(ours.path() / ".git/packed-refs", dir.path() / "ours" / c.target);
        }
        test::logging_hook(ours, "hooks", "reference-transaction");
        const std::string link = c.absolute ? (dir.path() / "ours" / c.link).string() : c.link;
        std::filesystem::create_symlink(link, ours.path() / ".git/packed-refs");
        const std::string before = c.stands ? test::read_file(dir.path() / "ours" / c.target) : "(none)";
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git/work", GitRepo::Existing{});
        if (c.absolute) {
            std::filesystem::remove(theirs.path() / ".git/packed-refs");
            std::filesystem::create_symlink(dir.path() / "git" / c.link, theirs.path() / ".git/packed-refs");
        }
        auto written = [&](const char* copy) {
            const std::filesystem::path file = dir.path() / copy / c.target;
            return std::filesystem::exists(file) ? test::read_file(file) : "(none)";
        };
        EXPECT_EQ(theirs.git_result({"tag", "-d", "doomed"}).exit_code, 0);
        EXPECT_NE(written("git"), before);

        const AppError e = app_error_of([&] { delete_tag(ours.path().string(), "doomed"); });
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        EXPECT_NE(e.text().find("the tag 'doomed' was not deleted: "), std::string::npos) << e.text();
        EXPECT_NE(e.text().find("packed-refs is a link leading out of the Git folder"), std::string::npos) << e.text();
        EXPECT_EQ(written("ours"), before);
        EXPECT_EQ(std::filesystem::read_symlink(ours.path() / ".git/packed-refs"), link);
        EXPECT_EQ(test::hooks_ran(ours.path()), "no hook ran");
        EXPECT_EQ(rev(ours, "refs/tags/doomed"), rev(ours, "HEAD"));
        EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path() / "ours/outside"),
                                                     std::filesystem::directory_iterator()).size(),
                  c.stands && std::string(c.target).starts_with("outside/") ? 1u : 0u);
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/hooks/post-checkout"));
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/packed-refs.lock"));
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/hooks/post-checkout.lock"));
    }
}

// Where git's rewrite of packed-refs would lose a ref the deletion beside a hook is refused before
// anything is written or any hook runs, the tag kept: a ref by a name no ref may have (git writes
// it back with a null id) or refs out of the order the header claims (git's rewrite keeps the tag
// it says it deleted).
TEST(TagsBesideAHook, APackedRefsWhoseRewriteWouldLoseARefRefusesTheDeletion) {
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> packed;  // of the commit's id
        std::function<void(const GitRepo&)> git_lost;
    } cases[] = {
        {"a name no ref may have",
         [](const std::string& id) { return "# pack-refs with: peeled fully-peeled sorted \n" + id + " refs/tags/a..b\n" + id + " refs/tags/doomed\n"; },
         [](const GitRepo& r) {
             EXPECT_NE(test::read_file(r.path() / ".git/packed-refs").find(std::string(40, '0') + " refs/tags/a..b"),
                       std::string::npos);
         }},
        // git's two rewrites take out a copy each, its deletion saying nothing failed.
        {"the tag listed three times",
         [](const std::string& id) {
             return "# pack-refs with: peeled fully-peeled sorted \n" + id + " refs/tags/doomed\n" + id + " refs/tags/doomed\n" +
                    id + " refs/tags/doomed\n";
         },
         [](const GitRepo& r) { EXPECT_EQ(r.git_result({"show-ref", "--verify", "refs/tags/doomed"}).exit_code, 0); }},
        {"refs out of the order said",
         [](const std::string& id) { return "# pack-refs with: peeled fully-peeled sorted \n" + id + " refs/tags/zz\n" + id + " refs/tags/doomed\n"; },
         [](const GitRepo& r) { EXPECT_EQ(r.git_result({"show-ref", "--verify", "refs/tags/doomed"}).exit_code, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-tags-lossy");
        GitRepo ours(dir.path() / "ours/work");
        const std::string id = ours.commit_file("a.txt", "a\n", "first");
        test::write_file(ours.path() / ".git/packed-refs", c.packed(id));
        test::logging_hook(ours, "hooks", "reference-transaction");
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git/work", GitRepo::Existing{});
        EXPECT_EQ(theirs.git_result({"tag", "-d", "doomed"}).exit_code, 0);
        c.git_lost(theirs);

        const AppError e = app_error_of([&] { delete_tag(ours.path().string(), "doomed"); });
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        EXPECT_NE(e.text().find("the tag 'doomed' was not deleted: "), std::string::npos) << e.text();
        EXPECT_EQ(test::read_file(ours.path() / ".git/packed-refs"), c.packed(id));
        EXPECT_EQ(test::hooks_ran(ours.path()), "no hook ran");
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/packed-refs.lock"));
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/packed-refs.new"));
    }
}

// A symbolic tag git's read finds nothing through, leading out of refs/ (itself or through another)
// to a name no file of the Git folder stands at: git's tag beside a hook makes that file holding
// the tag's id (a hook's own among them), the program refuses before anything is written or any
// hook runs. One standing there git's update refuses in its words.
TEST(TagsBesideAHook, ASymbolicTagLeadingOutOfRefsToNoFileIsRefused) {
    const struct {
        const char* name;
        const char* leads_to;  // the Git folder's file it names
        bool refused;          // by the program, git making the file
    } cases[] = {
        {"into the hooks", "hooks/post-checkout", true},
        {"into the settings", "config", false},
    };
    for (const auto& c : cases) {
        for (const bool through_another : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (through_another ? " through another" : ""));
            TempDir dir("qm-tags-out");
            GitRepo ours(dir.path() / "ours/work");
            ours.commit_file("a.txt", "a\n", "first");
            test::logging_hook(ours, "hooks", "reference-transaction");
            test::write_file(ours.path() / ".git/refs/tags/out", std::string("ref: ") + c.leads_to + "\n");
            if (through_another) test::write_file(ours.path() / ".git/refs/tags/via", "ref: refs/tags/out\n");
            const std::string name = through_another ? "via" : "out";
            test::copy_tree(dir.path() / "ours", dir.path() / "git");
            GitRepo theirs(dir.path() / "git/work", GitRepo::Existing{});
            const std::filesystem::path file = std::filesystem::path(".git") / c.leads_to;
            auto content = [&](const GitRepo& r) {
                return std::filesystem::exists(r.path() / file) ? test::read_file(r.path() / file) : "(none)";
            };
            const std::string before = content(ours), head = rev(theirs, "HEAD");
            const test::CommandResult git = theirs.git_result({"tag", "-f", name});

            const AppError e = app_error_of([&] { create_tag(ours.path().string(), name, std::nullopt, std::nullopt, false, true); });
            if (c.refused) {
                EXPECT_EQ(content(theirs), head + "\n");
                EXPECT_EQ(e.kind(), ErrorKind::Invalid);
                EXPECT_NE(e.text().find("the tag '" + name + "' was not made: "), std::string::npos) << e.text();
            } else {
                EXPECT_EQ(content(theirs), before);
                EXPECT_EQ(e.text(), AppError::git(trim(git.err)).text());
            }
            EXPECT_EQ(content(ours), before);
            EXPECT_EQ(test::hooks_ran(ours.path()), "no hook ran");
        }
    }
}

// A tag whose file or reflog lies beyond a link of the Git folder (refs/tags/h or logs/refs/tags/h
// leading into the hooks): git's tag beside a hook writes through it, making or taking away a
// file of the hooks' folder; the program refuses before anything is written or any hook runs.
TEST(TagsBesideAHook, ATagBeyondALinkInTheGitFolderIsRefused) {
    const struct {
        const char* name;
        const char* link;          // of the Git folder, to its hooks
        bool deletion;             // of a tag standing there, its file the hooks' post-checkout
    } cases[] = {
        {"made through the tags' folder", "refs/tags/h", false},
        {"made through the reflogs' folder", "logs/refs/tags/h", false},
        {"deleted through the tags' folder", "refs/tags/h", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-tags-linked");
        GitRepo ours(dir.path() / "ours/work");
        const std::string head = ours.commit_file("a.txt", "a\n", "first");
        ours.git({"config", "core.logAllRefUpdates", "always"});
        test::logging_hook(ours, "hooks", "reference-transaction");
        const std::filesystem::path link = ours.path() / ".git" / c.link;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(std::filesystem::relative(ours.path() / ".git/hooks", link.parent_path()), link);
        if (c.deletion) test::write_file(ours.path() / ".git/hooks/post-checkout", head + "\n");
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git/work", GitRepo::Existing{});
        const std::filesystem::path hook = ".git/hooks/post-checkout";
        EXPECT_EQ(theirs.git_result({"tag", c.deletion ? "-d" : "-f", "h/post-checkout"}).exit_code, 0);
        EXPECT_NE(std::filesystem::exists(theirs.path() / hook), c.deletion);

        const AppError e = app_error_of([&] {
            if (c.deletion)
                delete_tag(ours.path().string(), "h/post-checkout");
            else
                create_tag(ours.path().string(), "h/post-checkout", std::nullopt, std::nullopt, false, true);
        });
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        EXPECT_NE(e.text().find(std::string("the tag 'h/post-checkout' was not ") + (c.deletion ? "deleted" : "made") + ": " +
                                c.link + " is a link"),
                  std::string::npos)
            << e.text();
        EXPECT_EQ(std::filesystem::exists(ours.path() / hook), c.deletion);
        if (c.deletion) {
            EXPECT_EQ(test::read_file(ours.path() / hook), head + "\n");
        }
        EXPECT_EQ(test::hooks_ran(ours.path()), "no hook ran");
        EXPECT_FALSE(std::filesystem::exists(ours.path() / ".git/packed-refs.lock"));
    }
}

// Settings git's rewrite of packed-refs reads as it makes its files, each the last of its values:
// where git dies of one (a timeout no number of git's or beyond an int, a sharing none of git's
// words for it or a file mode its owner cannot read and write) the deletion beside a hook is
// refused in git's words, the timeout's before the sharing's, no hook run and nothing written;
// where git reads one as a boolean, a number too, the tag is deleted with the modes it asks. An
// advice.ignoredHook of no boolean git dies of as it starts, and packed-refs holding a line it
// cannot read as it reads any tag, in words naming the file as git found its Git folder.
TEST(TagsBesideAHook, SettingsGitDiesOfRefuseTheDeletionInItsWords) {
    // Where the Git folder stands: the work tree's `.git`, apart (a `.git` file naming it), the
    // common one of a linked work tree the tag is deleted in, or a bare repository's.
    enum class Folder { Own, Apart, Linked, Bare };
    const struct {
        const char* name;
        const char* config;  // lines added to the config
        std::function<std::string(const std::string&)> packed = nullptr;  // packed-refs made of it
        Folder folder = Folder::Own;
    } cases[] = {
        {"a timeout of no number", "[core]\n\tpackedRefsTimeout = soon\n"},
        {"a timeout of a unit git does not know", "[core]\n\tpackedRefsTimeout = 1x\n"},
        {"a timeout followed by white space", "[core]\n\tpackedRefsTimeout = \"12 \"\n"},
        {"a timeout as a key alone", "[core]\n\tpackedRefsTimeout\n"},
        {"a timeout beyond an int", "[core]\n\tpackedRefsTimeout = 2147483648\n"},
        {"a timeout beyond an int by its unit", "[core]\n\tpackedRefsTimeout = 4g\n"},
        {"a timeout below an int", "[core]\n\tpackedRefsTimeout = -2147483649\n"},
        {"a timeout beyond any number", "[core]\n\tpackedRefsTimeout = 99999999999999999999\n"},
        {"a timeout git cannot read, then one it reads", "[core]\n\tpackedRefsTimeout = soon\n\tpackedRefsTimeout = 5\n"},
        {"a timeout git reads, then one it cannot", "[core]\n\tpackedRefsTimeout = 5\n\tpackedRefsTimeout = 1x\n"},
        {"a sharing of no word of git's", "[core]\n\tsharedRepository = bogus\n"},
        {"a sharing's name in capitals", "[core]\n\tsharedRepository = GROUP\n"},
        {"a boolean followed by white space", "[core]\n\tsharedRepository = \"yes \"\n"},
        {"a number of digits no octal one holds", "[core]\n\tsharedRepository = 012345678\n"},
        {"a mode its owner cannot write", "[core]\n\tsharedRepository = 0400\n"},
        {"a mode its owner cannot read or write", "[core]\n\tsharedRepository = 3\n"},
        // Octal numbers as git's C library reads them, then taken into an int.
        {"a mode of more digits than 4 its owner cannot read or write", "[core]\n\tsharedRepository = 0010000\n"},
        {"a mode led by white space and a sign", "[core]\n\tsharedRepository = \" \\t+0640\"\n"},
        {"a mode below 0 its owner cannot write", "[core]\n\tsharedRepository = -0640\n"},
        {"a mode below 0 its owner can read and write", "[core]\n\tsharedRepository = -1\n"},
        {"a mode beyond an int, its high bits gone", "[core]\n\tsharedRepository = 40000000640\n"},
        {"a mode beyond a long, held at its end", "[core]\n\tsharedRepository = 7777777777777777777777777\n"},
        {"a mode below a long, held at its end", "[core]\n\tsharedRepository = -7777777777777777777777777\n"},
        {"a sign alone", "[core]\n\tsharedRepository = +\n"},
        {"a mode followed by white space", "[core]\n\tsharedRepository = \"0640 \"\n"},
        {"a number read as true", "[core]\n\tsharedRepository = 123456789\n"},
        {"a hex number read as true", "[core]\n\tsharedRepository = 0x1\n"},
        {"a number with its unit read as true", "[core]\n\tsharedRepository = 1k\n"},
        {"a hex number read as false", "[core]\n\tsharedRepository = 0x0\n"},
        {"a sharing git cannot read, then one it reads", "[core]\n\tsharedRepository = bogus\n\tsharedRepository = all\n"},
        {"both unreadable", "[core]\n\tsharedRepository = bogus\n\tpackedRefsTimeout = soon\n"},
        // git dies of each value of advice.ignoredHook that is no boolean as it starts.
        {"a hint's switch of no boolean", "[advice]\n\tignoredHook = bogus\n"},
        {"a hint's switch followed by white space", "[advice]\n\tignoredHook = \"yes \"\n"},
        {"a hint's switch of no boolean, then one", "[advice]\n\tignoredHook = bogus\n\tignoredHook = false\n"},
        {"a hint's switch empty", "[advice]\n\tignoredHook = \n"},
        // Others git's tag dies of as it reads its settings, before anything is written.
        {"a reflog switch of no boolean", "[core]\n\tlogAllRefUpdates = nonsense\n"},
        {"a file mode switch of no boolean", "[core]\n\tfilemode = x\n"},
        {"a bare switch of no boolean, which the library cannot open the repository by",
         "[core]\n\tbare = maybe\n"},
        {"an abbreviation of no number", "[core]\n\tabbrev = x\n"},
        {"a comment character of two", "[core]\n\tcommentChar = xx\n"},
        {"a colour switch of no boolean", "[color]\n\tui = bogus\n"},
        {"a column mode git does not know", "[column]\n\tui = bogus\n"},
        {"a signing switch of no boolean", "[tag]\n\tgpgSign = x\n"},
        {"a sort by no field", "[tag]\n\tsort = bogus\n"},
        {"a sharing git cannot read after a colour it cannot", "[color]\n\tui = bogus\n[core]\n\tsharedRepository = bogus\n"},
        // In other words of git's: a mode or level git does not know.
        {"an object creation mode git does not know", "[core]\n\tcreateObject = x\n"},
        {"a compression level git does not know", "[core]\n\tcompression = 10\n"},
        {"a loose object's compression level git does not know", "[core]\n\tlooseCompression = -2\n"},
        {"a pack's compression level git does not know", "[pack]\n\tcompression = 99\n"},
        // Beside tag.gpgSign, where a lightweight tag git's tag makes is a signed annotated one.
        {"a comment character of two, signing", "[tag]\n\tgpgSign = true\n[core]\n\tcommentChar = xx\n"},
        {"a comment character empty, signing", "[tag]\n\tgpgSign = true\n[core]\n\tcommentChar =\n"},
        {"a comment character as a key alone, signing", "[tag]\n\tgpgSign = true\n[core]\n\tcommentChar\n"},
        {"a nested tag's hint switch of no boolean, signing", "[tag]\n\tgpgSign = on\n[advice]\n\tnestedTag = maybe\n"},
        // git's, read only as git's deletion names what the tag was, once it is gone.
        {"a multi-pack index switch of no boolean", "[core]\n\tmultiPackIndex = x\n"},
        // Lines git cannot read, which git's read of any tag dies of.
        {"packed refs ending in an unfinished line", "",
         [](const std::string& text) { return text.substr(0, text.size() - 1); }},
        {"packed refs holding a line of no form of git's", "", [](const std::string& text) { return text + "garbage\n"; }},
        {"packed refs holding a peeled line twice", "",
         [](const std::string& text) {
             const std::string peeled = "^" + text.substr(text.rfind('\n', text.size() - 2) + 1, 40) + "\n";
             return text + peeled + peeled;
         }},
        {"packed refs holding an empty line", "", [](const std::string& text) { return text + "\n"; }},
        // git's words end at a NUL in the line, which ends no line.
        {"packed refs holding a line of no form of git's with a NUL", "",
         [](const std::string& text) { return text + std::string("garb\0age\n", 9); }},
        {"packed refs holding a ref's id ended by a NUL", "",
         [](const std::string& text) { return text + text.substr(text.find('\n') + 1, 40) + std::string("\0refs/tags/q\n", 13); }},
        {"packed refs holding a peeled line with a NUL", "",
         [](const std::string& text) {
             return text + "^" + text.substr(text.find('\n') + 1, 40) + std::string("\0\n", 2);
         }},
        {"packed refs ending in an unfinished line with a NUL", "",
         [](const std::string& text) { return text + std::string("garb\0age", 8); }},
        {"packed refs holding a line of no form of git's, the Git folder apart", "",
         [](const std::string& text) { return text + "garbage\n"; }, Folder::Apart},
        {"packed refs ending in an unfinished line, the Git folder apart", "",
         [](const std::string& text) { return text.substr(0, text.size() - 1); }, Folder::Apart},
        {"packed refs holding a line of no form of git's, in a linked work tree", "",
         [](const std::string& text) { return text + "garbage\n"; }, Folder::Linked},
        {"packed refs holding a line of no form of git's, in a bare repository", "",
         [](const std::string& text) { return text + "garbage\n"; }, Folder::Bare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-tags-settings");
        GitRepo ours(dir.path() / "ours/work");
        ours.commit_file("a.txt", "a\n", "first");
        ours.git({"tag", "doomed"});
        ours.git({"tag", "kept"});
        ours.git({"pack-refs", "--all"});
        ours.git({"tag", "loose"});
        test::logging_hook(ours, "hooks", "reference-transaction");
        test::write_file(ours.path() / ".git/config",
                         test::read_file(ours.path() / ".git/config") + c.config);
        // The Git folder of each copy, and where the tag is deleted (beside "ran", which the
        // hook writes beside the folder it runs in).
        fs::path git_folder = "work/.git", deleted_in = "work";
        if (c.folder == Folder::Linked) {
            ours.git({"-c", "core.hooksPath=/dev/null", "worktree", "add", "-q", "--detach", "../linked"});
            // Named from where it stands, so each copy's names its own.
            test::write_file(dir.path() / "ours/linked/.git", "gitdir: ../work/.git/worktrees/linked\n");
            deleted_in = "linked";
        }
        if (c.packed)
            test::write_file(ours.path() / ".git/packed-refs", c.packed(test::read_file(ours.path() / ".git/packed-refs")));
        if (c.folder == Folder::Apart || c.folder == Folder::Bare) {
            git_folder = c.folder == Folder::Apart ? "store.git" : "bare.git";
            std::filesystem::rename(ours.path() / ".git", dir.path() / "ours" / git_folder);
        }
        if (c.folder == Folder::Apart) test::write_file(ours.path() / ".git", "gitdir: ../store.git\n");
        if (c.folder == Folder::Bare) {
            ours.git({"--git-dir", (dir.path() / "ours/bare.git").string(), "config", "core.bare", "true"});
            deleted_in = git_folder;
        }
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        const fs::path ours_in = dir.path() / "ours" / deleted_in, git_in = dir.path() / "git" / deleted_in;
        const fs::path ours_folder = dir.path() / "ours" / git_folder, their_folder = dir.path() / "git" / git_folder;
        GitRepo theirs(git_in, GitRepo::Existing{});
        // Deletions, and a lightweight tag made and one moved, as git's tag dies of the same
        // settings as it starts.
        const test::ScopedVar editor{"GIT_EDITOR", "true"};
        const struct {
            const char* name;
            std::function<void()> ours;
            std::vector<std::string> git;
        } steps[] = {
            {"a deletion", [&] { delete_tag(ours_in.string(), "doomed"); }, {"tag", "-d", "doomed"}},
            {"a deletion of a loose tag", [&] { delete_tag(ours_in.string(), "loose"); }, {"tag", "-d", "loose"}},
            {"a tag made", [&] { create_tag(ours_in.string(), "made", std::nullopt, std::nullopt, false, false); },
             {"tag", "made"}},
            {"a tag moved", [&] { create_tag(ours_in.string(), "kept", std::nullopt, std::nullopt, false, true); },
             {"tag", "-f", "kept"}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const test::CommandResult git = theirs.git_result(step.git);
            std::string refused;
            try {
                step.ours();
            } catch (const AppError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Git);
                refused = e.text();
            }
            // Words naming a file name the copy's own.
            for (std::size_t at; (at = refused.find((dir.path() / "ours").string())) != std::string::npos;)
                refused.replace(at, (dir.path() / "ours").string().size(), (dir.path() / "git").string());
            EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(trim(git.err)).text());
            EXPECT_EQ(test::hooks_ran(ours_in), test::hooks_ran(git_in));
            EXPECT_EQ(files_in(ours_folder, "refs/tags"), files_in(their_folder, "refs/tags"));
            EXPECT_EQ(test::read_file(ours_folder / "packed-refs"), test::read_file(their_folder / "packed-refs"));
            EXPECT_EQ(mode_of(ours_folder / "packed-refs"), mode_of(their_folder / "packed-refs"));
            EXPECT_EQ(test::read_file(ours_folder / "TAG_EDITMSG"), test::read_file(their_folder / "TAG_EDITMSG"));
            for (const fs::path& folder : {ours_folder, their_folder}) {
                EXPECT_FALSE(std::filesystem::exists(folder / "packed-refs.lock"));
                EXPECT_FALSE(std::filesystem::exists(folder / "packed-refs.new"));
            }
        }
    }
}

// Where another process holds packed-refs' lock, git's deletion beside a hook waits for it as long
// as git waits (a second unless core.packedRefsTimeout says, in any form of number git reads) and
// then refuses in git's words, no hook run and the lock left as it stands; below 0 it waits for
// ever, here until the other lets go (whenever that is, the tag is then deleted). A setting git
// cannot read is refused in git's words, before the lock is looked at.
TEST(TagsBesideAHook, APackedRefsLockHeldRefusesTheDeletionAsGitsDoes) {
    // Where the Git folder stands: the work tree's `.git`, one that is a link to it, the common one
    // of a linked work tree the tag is deleted in, or a bare repository's, which git names as it
    // found it.
    enum Folder { Own, Link, Worktree, Bare };
    const struct {
        const char* name;
        std::optional<std::string> timeout;
        bool let_go = false;  // the lock taken away while the deletion may wait
        // The file another process holds, in the Git folder; where packed-refs is a link to the
        // file store/packed, the lock and new file git's rewrite makes beside that.
        const char* held = "packed-refs.lock";
        bool linked = false;
        Folder folder = Own;
        // The PWD git inherits, which it names the folder it runs in by where it names that:
        // "link" a link beside each copy to where the tag is deleted.
        const char* pwd = nullptr;
    } cases[] = {
        {"git's own wait", std::nullopt},
        {"no wait", "0"},
        {"a wait written in hex", "0x10"},
        {"a wait in kibi-milliseconds", "1k"},
        {"a timeout git cannot read", "soon"},
        {"a timeout beyond git's range", "3000000000"},
        {"a wait for ever, the lock let go", "-1", true},
        {"the lock of the file packed-refs links to", "0", false, "store/packed.lock", true},
        {"the lock of the file packed-refs links to, let go", "-1", true, "store/packed.lock", true},
        {"the new file of the file packed-refs links to", std::nullopt, false, "store/packed.new", true},
        {"the lock where .git is a link", "0", false, "packed-refs.lock", false, Link},
        {"the new file where .git is a link", std::nullopt, false, "packed-refs.new", false, Link},
        {"the lock of a linked work tree's common folder", "0", false, "packed-refs.lock", false, Worktree},
        {"the new file of the file packed-refs links to, in a linked work tree", std::nullopt, false, "store/packed.new",
         true, Worktree},
        {"the lock of a bare repository", "0", false, "packed-refs.lock", false, Bare},
        {"the new file of a bare repository", std::nullopt, false, "packed-refs.new", false, Bare},
        {"the lock where PWD names the work tree by a link", "0", false, "packed-refs.lock", false, Own, "link"},
        {"the new file of a bare repository PWD names as .", std::nullopt, false, "packed-refs.new", false, Bare, "."},
        {"the lock of a linked work tree's common folder PWD names by a link", "0", false, "packed-refs.lock", false,
         Worktree, "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-tags-locked");
        GitRepo ours(dir.path() / "ours/work");
        ours.commit_file("a.txt", "a\n", "first");
        ours.git({"tag", "kept"});
        if (c.timeout) ours.git({"config", "core.packedRefsTimeout", *c.timeout});
        if (c.linked) {
            ours.git({"pack-refs"});
            std::filesystem::create_directories(ours.path() / ".git/store");
            std::filesystem::rename(ours.path() / ".git/packed-refs", ours.path() / ".git/store/packed");
            std::filesystem::create_symlink("store/packed", ours.path() / ".git/packed-refs");
        }
        test::logging_hook(ours, "hooks", "reference-transaction");
        test::write_file(ours.path() / ".git" / c.held, "");
        // The Git folder and where the tag is deleted, of each copy.
        fs::path git_folder = "work/.git", deleted_in = "work";
        if (c.folder == Link) {
            std::filesystem::rename(ours.path() / ".git", dir.path() / "ours/store.git");
            std::filesystem::create_symlink("../store.git", ours.path() / ".git");
        } else if (c.folder == Worktree) {
            ours.git({"-c", "core.hooksPath=/dev/null", "worktree", "add", "-q", "--detach", "../linked"});
            test::write_file(dir.path() / "ours/linked/.git", "gitdir: ../work/.git/worktrees/linked\n");
            deleted_in = "linked";
        } else if (c.folder == Bare) {
            std::filesystem::rename(ours.path() / ".git", dir.path() / "ours/bare.git");
            ours.git({"--git-dir", (dir.path() / "ours/bare.git").string(), "config", "core.bare", "true"});
            git_folder = deleted_in = "bare.git";
        }
        test::copy_tree(dir.path() / "ours", dir.path() / "git");
        GitRepo theirs(dir.path() / "git" / deleted_in, GitRepo::Existing{});
        const fs::path ours_in = dir.path() / "ours" / deleted_in;
        auto folder_of = [&](const GitRepo& r) { return r.path().parent_path() / git_folder; };
        // The other process's hold, let go of from another thread where the case says.
        auto holding = [&](const GitRepo& r, const std::function<void()>& step) {
            std::thread other;
            if (c.let_go)
                other = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    std::filesystem::remove(folder_of(r) / c.held);
                });
            step();
            if (other.joinable()) other.join();
        };
        auto pwd_of = [&](const char* copy) -> std::optional<std::string> {
            if (!c.pwd) return std::nullopt;
            if (std::string_view(c.pwd) != "link") return std::string(c.pwd);
            const fs::path link = dir.path() / (std::string(copy) + "-link");
            std::filesystem::create_symlink(std::string(copy) + "/" + deleted_in.string(), link);
            return link.string();
        };
        test::CommandResult git;
        holding(theirs, [&] {
            std::optional<test::ScopedVar> pwd;
            if (c.pwd) pwd.emplace("PWD", pwd_of("git"));
            git = theirs.git_result({"tag", "-d", "kept"});
        });
        std::string refused;
        holding(ours, [&] {
            std::optional<test::ScopedVar> pwd;
            if (c.pwd) pwd.emplace("PWD", pwd_of("ours"));
            try {
                delete_tag(ours_in.string(), "kept");
            } catch (const AppError& e) {
                refused = e.text();
            }
        });
        for (std::size_t at; (at = refused.find((dir.path() / "ours").string())) != std::string::npos;)
            refused.replace(at, (dir.path() / "ours").string().size(), (dir.path() / "git").string());
        EXPECT_EQ(refused, git.exit_code == 0 ? "" : AppError::git(trim(git.err)).text());
        EXPECT_EQ(test::hooks_ran(ours_in), test::hooks_ran(theirs.path()));
        GitRepo ours_there(ours_in, GitRepo::Existing{});
        for (const GitRepo* r : {&ours_there, &theirs}) {
            EXPECT_EQ(r->git_result({"show-ref", "--verify", "refs/tags/kept"}).exit_code, c.let_go ? 128 : 0);
            EXPECT_EQ(std::filesystem::exists(folder_of(*r) / c.held), !c.let_go);
        }
        EXPECT_EQ(test::read_file(folder_of(ours_there) / "packed-refs"), test::read_file(folder_of(theirs) / "packed-refs"));
    }
}

TEST_F(Tags, Delete) {
    repo_.commit_file("a.txt", "a\n", "first");
    repo_.git({"tag", "doomed"});
    repo_.git({"tag", "kept"});
    EXPECT_EQ(app_error_of([&] { delete_tag((dir_.path() / "nowhere").string(), " "); }).text(),
              "invalid argument: tag name is empty");
    EXPECT_EQ(app_error_of([&] { delete_tag(path(), "missing"); }).kind(), ErrorKind::Git);
    delete_tag(path(), "doomed");
    EXPECT_EQ(repo_.git({"tag", "--list"}), "kept\n");
}

}  // namespace
}  // namespace qm::git
