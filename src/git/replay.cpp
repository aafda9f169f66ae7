/*
 * Replays a commit's change, or its reversal, onto a tree without touching the work tree, and
 * writes commit objects without moving a reference. replay_commit settles the simple cases by
 * comparing tree ids; for the rest it shapes scratch commits so that `git merge-tree` finds the
 * wanted merge base. read_commit and clean_message give the parts from which write_commit can
 * build a rewritten commit. attribute_folder lays out a tree's .gitattributes files in a temporary
 * folder for such a merge, while replay_merges_files and same_attribute_files tell whether
 * attributes can matter and whether two trees differ in them.
 */
#include "git/replay.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

using Odb = Handle<git_odb, &git_odb_free>;

// A bare repository has no work tree, so git is run in its Git folder instead.
std::string where(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    return workdir ? workdir : git_repository_path(repo);
}

std::string tree_of(git_repository* repo, const std::string& commit) {
    git_oid id{};
    check(git_oid_fromstr(&id, commit.c_str()));
    Commit c;
    check(git_commit_lookup(out(c), repo, &id));
    return oid_hex(git_commit_tree_id(c.get()));
}

// `git merge-tree --write-tree` of two commits whose only merge base is the base wanted.
// git's merge reads the .gitattributes of the folder it runs in as the work tree's: those of
// `attributes` where given.
std::optional<std::string> merge_commits(git_repository* repo, const std::string& ours, const std::string& theirs,
                                         const AttributeFolder* attributes) {
    RunOptions options;
    // The temporary folder is no repository, so GIT_DIR has to name the real one, and
    // GIT_WORK_TREE makes git take the folder's attribute files.
    if (attributes) options.env = {{"GIT_DIR", git_repository_path(repo)}, {"GIT_WORK_TREE", attributes->path}};
    const GitOutput merge = run_git(attributes ? attributes->path : where(repo),
                                    {"merge-tree", "--write-tree", "--no-messages", ours, theirs}, options);
    // Exit code 1 is how merge-tree reports conflicts, an ordinary answer here; other codes
    // besides 0 are errors and throw.
    if (merge.exit_code == 1) return std::nullopt;
    if (merge.exit_code != 0) {
        const std::string said(utf8::trim_white_space(merge.stderr));
        throw AppError::git(said.empty() ? "git merge-tree failed" : said);
    }
    std::string tree(utf8::trim_white_space(merge.stdout));
    // The id of the merged tree is the first line of the output; what follows is dropped.
    if (const std::size_t nl = tree.find('\n'); nl != std::string::npos) tree.resize(nl);
    return tree;
}

}  // namespace

std::string write_commit(git_repository* repo, const std::string& tree, const std::vector<std::string>& parents,
                         const std::string& author, const std::string& committer, const std::string& message) {
    // The object is put together by hand in the order the commit format fixes, with an empty line
    // before the message. `author` and `committer` go in as they stand, so they must already carry
    // name, address, time and zone.
    std::string text = "tree " + tree + "\n";
    for (const std::string& p : parents) text += "parent " + p + "\n";
    text += "author " + author + "\ncommitter " + committer + "\n\n" + message;
    Odb odb;
    check(git_repository_odb(out(odb), repo));
    git_oid id{};
    check(git_odb_write(&id, odb.get(), text.data(), text.size(), GIT_OBJECT_COMMIT));
    return oid_hex(&id);
}

std::string scratch_commit(git_repository* repo, const std::string& tree, const std::vector<std::string>& parents,
                           const std::string& message) {
    // The fixed name and the time 0 make the id depend only on tree, parents and message, so
    // repeating a replay gives the same object again.
    const std::string who = "stash <stash@localhost> 0 +0000";
    return write_commit(repo, tree, parents, who, who, message + "\n");
}

std::optional<std::string> replay_commit(git_repository* repo, const std::string& commit, const std::string& onto_tree,
                                         ReplayKind kind, unsigned mainline, const AttributeFolder* attributes) {
    git_oid id{};
    check(git_oid_fromstr(&id, commit.c_str()));
    Commit c;
    check(git_commit_lookup(out(c), repo, &id));
    // Parents count from 1, so 0 is refused before the subtraction below could wrap. A commit
    // without parents is refused for every value.
    if (mainline == 0 || git_commit_parentcount(c.get()) < mainline)
        throw AppError::invalid("the commit has no parent " + std::to_string(mainline));
    const std::string parent = oid_hex(git_commit_parent_id(c.get(), mainline - 1));
    const std::string own_tree = oid_hex(git_commit_tree_id(c.get()));
    const std::string parent_tree = tree_of(repo, parent);
    if (kind == ReplayKind::pick) {
        // In a pick the parent's tree is the base, the onto tree is ours and the commit's tree is
        // theirs. When theirs equals the base or ours, the answer is ours; when ours equals the
        // base, it is theirs. With parent A, onto A and commit B, the result is B, and git is not
        // run.
        if (own_tree == parent_tree || own_tree == onto_tree) return onto_tree;
        if (onto_tree == parent_tree) return own_tree;
        // The scratch commit's only merge base with the commit is the parent: the commit's own
        // other parents lie below it or beside it, never above.
        return merge_commits(repo, scratch_commit(repo, onto_tree, {parent}), commit, attributes);
    }
    // A revert swaps the roles: the commit's own tree is the base and the parent's tree is theirs.
    if (own_tree == parent_tree || parent_tree == onto_tree) return onto_tree;
    if (onto_tree == own_tree) return parent_tree;
    // Both scratch commits have the commit as their only parent, which makes it their merge base.
    return merge_commits(repo, scratch_commit(repo, onto_tree, {commit}), scratch_commit(repo, parent_tree, {commit}),
                         attributes);
}

CommitFacts read_commit(git_repository* repo, const std::string& id) {
    git_oid oid{};
    check(git_oid_fromstr(&oid, id.c_str()));
    Commit c;
    check(git_commit_lookup(out(c), repo, &oid));
    CommitFacts facts;
    facts.id = oid_hex(&oid);
    facts.tree = oid_hex(git_commit_tree_id(c.get()));
    for (unsigned i = 0; i < git_commit_parentcount(c.get()); ++i) facts.parents.push_back(oid_hex(git_commit_parent_id(c.get(), i)));
    // The views here and below point into memory of the commit handle, so what is kept is copied
    // into strings before it goes.
    const std::string_view header = git_commit_raw_header(c.get());
    for (std::size_t at = 0; at < header.size();) {
        std::size_t nl = header.find('\n', at);
        if (nl == std::string_view::npos) nl = header.size();
        const std::string_view line = header.substr(at, nl - at);
        // The first author line is kept raw, in the form write_commit takes. Continued header
        // lines, such as those of a signature, start with a space and so do not match.
        if (line.starts_with("author ") && facts.author.empty()) facts.author = std::string(line.substr(7));
        // An encoding line sets this whatever it names, UTF-8 included.
        if (line.starts_with("encoding ")) facts.foreign_encoding = true;
        at = nl + 1;
    }
    std::string_view message = git_commit_message_raw(c.get());
    // The sequencer skips the lines of white space that open a message.
    for (;;) {
        const std::size_t nl = message.find('\n');
        // A last line without a newline stays even when it is blank. "  \n\nFix\n" becomes
        // "Fix\n", while "  " is left as it is.
        if (nl == std::string_view::npos) break;
        const std::string_view line = message.substr(0, nl);
        if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) break;
        message.remove_prefix(nl + 1);
    }
    facts.message = std::string(message);
    return facts;
}

namespace {

// The diff of the trees `a` and `b` (ids), which goes down only into the folders they hold
// differently.
Diff tree_diff(git_repository* repo, const std::string& a, const std::string& b) {
    const auto tree = [&](const std::string& hex) {
        git_oid id{};
        check(git_oid_fromstr(&id, hex.c_str()));
        Tree t;
        check(git_tree_lookup(out(t), repo, &id));
        return t;
    };
    const Tree left = tree(a), right = tree(b);
    Diff diff;
    // Null options mean the library's defaults, under which a renamed file shows as one path
    // deleted and another added.
    check(git_diff_tree_to_tree(out(diff), repo, left.get(), right.get(), nullptr));
    return diff;
}

}  // namespace

bool replay_merges_files(git_repository* repo, const CommitFacts& commit, const std::string& onto_tree, ReplayKind kind,
                         unsigned mainline) {
    // A missing parent answers false here, where replay_commit throws.
    if (mainline == 0 || commit.parents.size() < mainline) return false;
    const std::string parent_tree = read_commit(repo, commit.parents[mainline - 1]).tree;
    if (commit.tree == parent_tree) return false;
    // A pick merges the commit's change into the onto tree from its parent; a revert the other way.
    const std::string& base = kind == ReplayKind::pick ? parent_tree : commit.tree;
    const std::string& theirs = kind == ReplayKind::pick ? commit.tree : parent_tree;
    // Together with the test above, these are the cases replay_commit settles by tree ids, without
    // a merge.
    if (onto_tree == theirs || onto_tree == base) return false;
    // git's merge reads the attributes only for a path both sides changed (a rename shows as its
    // old path changed), whose contents it merges; every other path is taken whole from one side.
    const auto changed = [&](const std::string& from, const std::string& to) {
        const Diff diff = tree_diff(repo, from, to);
        std::set<std::string> paths;
        for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
            const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
            if (d->old_file.path) paths.insert(d->old_file.path);
            if (d->new_file.path) paths.insert(d->new_file.path);
        }
        return paths;
    };
    const std::set<std::string> theirs_changed = changed(base, theirs);
    // If theirs changed a.txt and b.txt since the base and the onto tree changed b.txt and c.txt,
    // b.txt makes the answer true.
    for (const std::string& p : changed(base, onto_tree))
        if (theirs_changed.contains(p)) return true;
    return false;
}

bool same_attribute_files(git_repository* repo, const std::string& a, const std::string& b) {
    if (a == b) return true;
    const Diff diff = tree_diff(repo, a, b);
    const auto attributes = [](const char* path) {
        const std::string_view p = path ? path : "";
        // The slash in the suffix keeps a file such as "docs/my.gitattributes" from counting.
        return p == ".gitattributes" || p.ends_with("/.gitattributes");
    };
    for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (attributes(d->old_file.path) || attributes(d->new_file.path)) return false;
    }
    return true;
}

AttributeFolder::~AttributeFolder() {
    // Folders are recorded before what lies in them, so going backwards empties each one before
    // its own turn. unlink fails on a folder, and rmdir then removes it. Errors are passed over,
    // as a destructor has nobody to tell.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const std::string at = path + "/" + *it;
        if (::unlink(at.c_str()) != 0) ::rmdir(at.c_str());
    }
    if (!path.empty()) ::rmdir(path.c_str());
}

// Null means that the attributes cannot be stood in for and the replay is git's to do; failures of
// the system or the library throw. The folder lives as long as the returned object.
std::unique_ptr<AttributeFolder> attribute_folder(git_repository* repo, const std::string& tree) {
    // Attributes git reads beside the tree's own, by a precedence and (for a relative
    // core.attributesFile) a folder of their own, are left to git's replay.
    std::error_code ec;
    const std::string common = git_repository_commondir(repo);
    // symlink_status does not follow links, so a dangling link counts as present. A path whose
    // state cannot be read also gives null.
    if (std::filesystem::symlink_status(common + "info/attributes", ec).type() != std::filesystem::file_type::not_found)
        return nullptr;
    const std::string top = where(repo);
    // `git config --get` exits with 1 when the key is not set. Both a set key (0) and a failure
    // end here.
    if (const GitOutput set = run_git(top, {"config", "--get", "core.attributesFile"}); set.exit_code != 1) return nullptr;

    struct Found {
        std::string path;
        git_oid blob;
    };
    // The walk's callback is a plain function pointer and can capture nothing, so its results
    // travel through this payload.
    struct Walk {
        std::vector<Found> found;
        bool fit = true;
    } walk;
    git_oid id{};
    check(git_oid_fromstr(&id, tree.c_str()));
    Tree t;
    check(git_tree_lookup(out(t), repo, &id));
    const auto visit = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
        auto& w = *static_cast<Walk*>(payload);
        const std::string_view name = git_tree_entry_name(entry);
        if (name != ".gitattributes") return 0;
        // Folders of names a checkout refuses to write are no folder's to stand in for.
        for (std::string_view rest = root; !rest.empty();) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            std::string lower(part);
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (part.empty() || part == "." || part == ".." || lower == ".git") {
                w.fit = false;
                return -1;
            }
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        }
        const git_filemode_t mode = git_tree_entry_filemode(entry);
        // A symbolic link, a folder or a submodule of this name is not an ordinary file whose
        // bytes could be copied.
        if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) {
            w.fit = false;
            return -1;
        }
        w.found.push_back({std::string(root) + std::string(name), *git_tree_entry_id(entry)});
        return 0;
    };
    const int walked = git_tree_walk(t.get(), GIT_TREEWALK_PRE, visit, &walk);
    // The flag is tested first because a refusal also ends the walk with an error code, which
    // check would turn into an exception.
    if (!walk.fit) return nullptr;
    if (walked != 0) check(walked);

    // The object exists before anything is made on disk, so its destructor clears up whatever was
    // recorded when a later step throws.
    auto folder = std::make_unique<AttributeFolder>();
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-attributes-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw AppError::io_errno(errno);
    folder->path = pattern;
    std::set<std::string> folders;
    for (const Found& f : walk.found) {
        // "a/b/.gitattributes" makes "a" and then "a/b". The set skips folders already made for an
        // earlier file, for which mkdir would fail.
        for (std::size_t slash = f.path.find('/'); slash != std::string::npos; slash = f.path.find('/', slash + 1)) {
            const std::string sub = f.path.substr(0, slash);
            if (!folders.insert(sub).second) continue;
            if (::mkdir((folder->path + "/" + sub).c_str(), 0700) != 0) throw AppError::io_errno(errno);
            folder->made.push_back(sub);
        }
        Blob blob;
        check(git_blob_lookup(out(blob), repo, &f.blob));
        const auto* bytes = static_cast<const char*>(git_blob_rawcontent(blob.get()));
        const auto size = static_cast<std::size_t>(git_blob_rawsize(blob.get()));
        // O_EXCL refuses a path that already exists, so each file written is a new one.
        const int fd = ::open((folder->path + "/" + f.path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) throw AppError::io_errno(errno);
        // Recorded before the first byte is written, so that a half-written file is removed as
        // well.
        folder->made.push_back(f.path);
        for (std::size_t done = 0; done < size;) {
            // write may take fewer bytes than offered, so the loop goes on from where it stopped;
            // a call broken off by a signal is repeated.
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The error is saved because close may overwrite errno.
                const int err = errno;
                ::close(fd);
                throw AppError::io_errno(err);
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) throw AppError::io_errno(errno);
    }
    // The files hold their stored bytes: a checkout that would change them more than by the ends
    // of their lines (which git's reading of them passes over) is left to git.
    if (!walk.found.empty()) {
        std::vector<std::string> args{"check-attr", "-z", "filter", "ident", "working-tree-encoding", "--"};
        for (const Found& f : walk.found) args.push_back(f.path);
        RunOptions options;
        // GIT_INDEX_FILE names a path beside the folder that is not created here, so the
        // repository's own index does not add attributes to the answer.
        options.env = {{"GIT_DIR", git_repository_path(repo)},
                       {"GIT_WORK_TREE", folder->path},
                       {"GIT_INDEX_FILE", folder->path + ".index"}};
        const GitOutput attrs = run_git(folder->path, args, options);
        if (attrs.exit_code != 0) return nullptr;
        // Each answer is path, attribute, value, every part ending in a NUL.
        std::size_t at = 0, part = 0;
        // Parts 0, 1 and 2 might be ".gitattributes", "filter" and "unspecified"; only every third
        // is a value. Anything but "unspecified", even "unset", gives up the folder.
        for (std::size_t nul; (nul = attrs.stdout.find('\0', at)) != std::string::npos; at = nul + 1, ++part)
            if (part % 3 == 2 && attrs.stdout.compare(at, nul - at, "unspecified") != 0) return nullptr;
    }
    return folder;
}

// Trims line ends, folds runs of blank lines into one and drops those at either end. With comments
// stripped, "Fix\n\n\n# x\nMore  \n\n" becomes "Fix\n\nMore\n". Text of nothing but white space
// gives an empty string.
std::string clean_message(std::string_view text, bool strip_comments) {
    std::string cleaned;
    std::size_t empties = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(at, end - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        // Skipped before the blank lines are counted, so a comment between two lines leaves no
        // gap. The "#" has to be the very first character.
        if (strip_comments && !line.empty() && line.front() == '#') continue;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty()) {
            ++empties;
            continue;
        }
        // The gap is written only when another line of text follows, which is what drops blank
        // lines at the start and the end.
        if (empties > 0 && !cleaned.empty()) cleaned += '\n';
        empties = 0;
        cleaned += line;
        cleaned += '\n';
    }
    return cleaned;
}

// Without a newline, find gives npos and the whole message is returned.
std::string first_line(std::string_view message) { return std::string(message.substr(0, message.find('\n'))); }

}  // namespace qm::git
