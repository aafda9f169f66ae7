#include "git/tags.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ctime>
#include <map>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/branch_switch.hpp"
#include "git/revision.hpp"
#include "git/runner.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/pack_reader.hpp"
#include "git/plain_log.hpp"
#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "git/ref_files.hpp"
#include "git/shared_repository.hpp"

namespace qm::git {
namespace {

using Odb = Handle<git_odb, &git_odb_free>;
using OdbObject = Handle<git_odb_object, &git_odb_object_free>;

void refuse_blank_name(const std::string& name) {
    if (utf8::trim_white_space(name).empty()) throw AppError::invalid("tag name is empty");
}

// The tagger and message of an annotated tag as the library read them.
void take_library_tag(const git_tag* tag, TagInfo& info) {
    if (const char* message = git_tag_message(tag)) {
        std::string text = lossy_text(message);
        std::string_view trimmed = utf8::trim_white_space(text);
        if (!trimmed.empty()) info.message = std::string(trimmed);
    }
    if (const git_signature* tagger = git_tag_tagger(tag)) {
        info.tagger_name = utf8_text(tagger->name);
        info.tagger_email = utf8_text(tagger->email);
        info.tagger_timestamp = static_cast<std::int64_t>(tagger->when.time);
    }
}

// The tags' objects and the commits they tag, read from the packs where they are (a clone's are):
// through the library each lookup maps a window of the pack, and a few tags far apart in a large
// pack map and unmap one window after the other, most of a short list's time. An object the
// packs do not hold, or whose text the plain readers might read otherwise than the library, is
// read through the library.
class TagReader {
public:
    explicit TagReader(git_repository* repo)
        : repo_(repo), packs_((std::filesystem::path(git_repository_commondir(repo)) / "objects").string(), false) {}

    std::optional<TagInfo> operator()(const std::string& full_name, const git_oid& target) {
        std::optional<std::string> name = utf8_text(full_name.c_str() + std::strlen("refs/tags/"));
        if (!name) return std::nullopt;
        TagInfo info;
        info.name = std::move(*name);
        info.oid = oid_hex(&target);
        git_oid commit_id = target;
        std::shared_ptr<const std::string> bytes;
        git_object_t type = GIT_OBJECT_INVALID;
        const bool packed = packs_.read(target, bytes, type);
        std::optional<PlainTag> plain;
        if (packed && type == GIT_OBJECT_TAG) plain = plain_tag_info(*bytes);
        Tag tag;
        if (plain) {
            info.is_annotated = true;
            commit_id = plain->target;
            info.target_oid = oid_hex(&commit_id);
            if (plain->message) {
                std::string text = lossy_text(plain->message->c_str());
                std::string_view trimmed = utf8::trim_white_space(text);
                if (!trimmed.empty()) info.message = std::string(trimmed);
            }
            info.tagger_name = utf8_text(plain->tagger_name.c_str());
            info.tagger_email = utf8_text(plain->tagger_email.c_str());
            info.tagger_timestamp = plain->tagger_time;
        } else if (!(packed && type != GIT_OBJECT_TAG) && git_tag_lookup(out(tag), repo_, &target) == 0) {
            info.is_annotated = true;
            commit_id = *git_tag_target_id(tag.get());
            info.target_oid = oid_hex(&commit_id);
            take_library_tag(tag.get(), info);
            if (git_tag_tagger(tag.get())) take_listed_tagger(target, info);
        } else {
            // No tag object: a lightweight tag (the library's lookup of a tag finds none in an
            // object of another type either).
            git_error_clear();
            info.target_oid = info.oid;
        }
        if (!commit_from_packs(commit_id, info)) {
            Commit commit;
            if (git_commit_lookup(out(commit), repo_, &commit_id) == 0) {
                take_commit(text_or_empty(git_commit_summary(commit.get())), git_commit_time(commit.get()),
                            commit.get(), info);
            } else {
                git_error_clear();
            }
        }
        return info;
    }

private:
    // What the tag shows of the commit it tags: its subject, and its time and author where the tag
    // has no tagger.
    static void take_commit(std::string summary, std::int64_t time, const git_commit* commit, TagInfo& info) {
        info.last_commit_summary = std::move(summary);
        if (!info.tagger_timestamp) info.tagger_timestamp = time;
        if (!info.tagger_name) {
            // Read as the plain reader above reads it, so that where the commit is does not matter.
            ShownPerson author = commit_author_as_git_logs(commit);
            info.tagger_name = std::move(author.name);
            info.tagger_email = std::move(author.email);
        }
    }

    // The tagged commit read from the packs; false where the library has to read it. An object
    // of another type is no commit, as the library's lookup of a commit finds none there.
    bool commit_from_packs(const git_oid& id, TagInfo& info) {
        std::shared_ptr<const std::string> bytes;
        git_object_t type = GIT_OBJECT_INVALID;
        if (!packs_.read(id, bytes, type)) return false;
        if (type != GIT_OBJECT_COMMIT) return true;
        std::optional<CommitInfo> commit = plain_commit_info(*bytes, id);
        // The plain reader gives an author's name or address that is not UTF-8 as empty, where
        // the list has none: an empty one is left to the library, which tells them apart.
        if (!commit || commit->author_name.empty() || commit->author_email.empty()) return false;
        info.last_commit_summary = std::move(commit->summary);
        if (!info.tagger_timestamp) info.tagger_timestamp = commit->timestamp;
        if (!info.tagger_name) {
            info.tagger_name = std::move(commit->author_name);
            info.tagger_email = std::move(commit->author_email);
        }
        return true;
    }

    // The tagger's name and address as git lists them, from the tag's own text: the library's
    // reading of a signature drops the spaces and punctuation around them. Where the text cannot
    // be read again, the library's stand.
    void take_listed_tagger(const git_oid& id, TagInfo& info) {
        if (!odb_ && git_repository_odb(out(odb_), repo_) != 0) {
            git_error_clear();
            return;
        }
        OdbObject read;
        if (git_odb_read(out(read), odb_.get(), &id) != 0) {
            git_error_clear();
            return;
        }
        const std::string_view raw(static_cast<const char*>(git_odb_object_data(read.get())),
                                   git_odb_object_size(read.get()));
        if (std::optional<TaggerText> listed = tagger_as_git_lists(raw)) {
            info.tagger_name = utf8_text(listed->name.c_str());
            info.tagger_email = utf8_text(listed->email.c_str());
        }
    }

    git_repository* repo_;
    PackReader packs_;
    Odb odb_;
};

// Whether a reference-transaction hook stands where git finds its hooks: git's `tag` runs it as
// it makes, moves or deletes the tag, which the library does not. Beside one git's `update-ref`
// makes or moves a lightweight tag, a tag is deleted in git's two transactions (the packed refs'
// first, run here, then git's update of the loose ref), and git's `tag` makes annotated ones.
bool ref_hook_stands(git_repository* repo, std::string& at) {
    const char* workdir = git_repository_workdir(repo);
    at = workdir ? workdir : git_repository_path(repo);
    return qm::git::ref_hook_stands(at);
}

// `git tag <args>` at `at`; Git with git's words where it fails.
void tag_through_git(const std::string& at, std::vector<std::string> args) {
    args.insert(args.begin(), "tag");
    run_git_or_say_why(at, args);
}

// The reflog message git's `tag` writes for the tag it points at `object`: the reflog action (or
// "tag: tagging" and the object's short name), then what the object is, a commit by the first
// line of its message and the day of its committer date in UTC. None where the object cannot
// be read as git would describe it.
std::optional<std::string> tag_reflog_message(git_repository* repo, const std::string& at, const git_oid& object) {
    std::string message;
    if (const char* action = std::getenv("GIT_REFLOG_ACTION")) {
        message = action;
    } else {
        const GitOutput abbrev = run_git(at, {"rev-parse", "--short", oid_hex(&object)});
        const std::string_view short_name = utf8::trim_white_space(abbrev.stdout);
        if (abbrev.exit_code != 0 || short_name.empty()) return std::nullopt;
        message = "tag: tagging " + std::string(short_name);
    }
    Object target;
    if (git_object_lookup(out(target), repo, &object, GIT_OBJECT_ANY) < 0) return std::nullopt;
    switch (git_object_type(target.get())) {
        case GIT_OBJECT_COMMIT: {
            const auto* commit = reinterpret_cast<const git_commit*>(target.get());
            // The first line that is not blank, as it stands, trailing spaces and all.
            const char* raw = git_commit_message_raw(commit);
            std::string_view text = raw ? raw : "";
            for (;;) {
                const std::size_t end = text.find('\n');
                const std::string_view line = text.substr(0, end);
                if (line.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos || end == std::string_view::npos) {
                    text = line;
                    break;
                }
                text.remove_prefix(end + 1);
            }
            const std::time_t when = static_cast<std::time_t>(git_commit_time(commit));
            std::tm day{};
            if (!gmtime_r(&when, &day)) return std::nullopt;
            message += fmt::format(" ({}, {:04}-{:02}-{:02})", text, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
            break;
        }
        case GIT_OBJECT_TREE:
            message += " (tree object)";
            break;
        case GIT_OBJECT_BLOB:
            message += " (blob object)";
            break;
        case GIT_OBJECT_TAG:
            message += " (other tag object)";
            break;
        default:
            return std::nullopt;
    }
    return message;
}

// The id git's `tag` finds for the ref `ref` as it reads it (a name git takes, a loose or packed
// ref, or a symbolic ref leading to one within the few steps git follows), empty where it finds
// none; git's own read of it answers, one naming an object the repository lacks too (which git's
// read names as it refuses to show it). None where that read says anything else.
std::optional<std::string> ref_as_git_reads_it(const std::string& at, const std::string& ref) {
    const GitOutput read = run_git(at, {"show-ref", "--verify", ref});
    auto is_id = [](std::string_view hex) {
        return hex.size() == 40 && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    if (read.exit_code == 0 && read.stdout.size() == 40 + 1 + ref.size() + 1 &&
        read.stdout.substr(40) == " " + ref + "\n" && is_id(std::string_view(read.stdout).substr(0, 40)))
        return read.stdout.substr(0, 40);
    if (read.exit_code == 128 && read.stderr == fmt::format("fatal: '{}' - not a valid ref\n", ref)) return "";
    const std::string lacking = fmt::format("fatal: git show-ref: bad ref {} (", ref);
    if (read.exit_code == 128 && read.stdout.empty() && read.stderr.size() == lacking.size() + 40 + 2 &&
        read.stderr.starts_with(lacking) && read.stderr.ends_with(")\n") &&
        is_id(std::string_view(read.stderr).substr(lacking.size(), 40)))
        return read.stderr.substr(lacking.size(), 40);
    return std::nullopt;
}

// The first folder on the way to `path` (its parts below the folder `dir` split at '/') that is a
// link; none where each is a folder, or one is missing or something else (which git's own write
// refuses or makes).
std::optional<std::string> link_on_the_way(const std::string& dir, const std::string& path) {
    files::UniqueFd at(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) return std::nullopt;
    for (std::size_t from = 0, slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string part = path.substr(from, slash - from);
        files::UniqueFd next(::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!next.valid()) {
            struct stat st {};
            if (::fstatat(at.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return path.substr(0, slash);
            return std::nullopt;
        }
        at = std::move(next);
    }
    return std::nullopt;
}

// Refuses (AppError Invalid, in words starting `what`) a ref under refs/ whose file or reflog lies
// beyond a link in the Git folder (`refs/tags/h` a link to the hooks): git's update of it writes
// or deletes through the link, a file in the folder it leads to ("hooks/post-checkout" planted).
void refuse_ref_beyond_a_link(git_repository* repo, const std::string& ref, const std::string& what) {
    if (!ref.starts_with("refs/")) return;
    for (const char* folder : {git_repository_path(repo), git_repository_commondir(repo)})
        for (const std::string& path : {ref, "logs/" + ref})
            if (const std::optional<std::string> link = link_on_the_way(folder, path))
                throw AppError::invalid(fmt::format("{}: {} is a link, through which git's update of {} would write "
                                                    "in the folder it leads to",
                                                    what, *link, ref));
}

// git's `tag` reads its settings (and its sort order) before it looks at what it was asked to
// do, so a deletion of no tag, which reads no ref (packed-refs a FIFO would hold a read of them
// for ever), dies of the same value in the same words as any tag made, moved or deleted there
// would, before anything is written: refused so (AppError Git), of a value or variable git cannot
// read, a sort by no field, an object creation mode or a compression level git does not know.
// False where it fails otherwise (in other words, or a crash), which is left to git's tag.
bool settings_git_tag_reads(const std::string& at) {
    const GitOutput none = run_git(at, {"tag", "-d"});
    const std::string& said = none.stderr;
    const std::string_view lines = utf8::trim_white_space(said);
    const std::size_t end = lines.rfind('\n');
    const std::string_view last = end == std::string_view::npos ? lines : lines.substr(end + 1);
    const bool of_a_setting = last.starts_with("fatal: bad boolean config value '") ||
                              last.starts_with("fatal: bad numeric config value '") ||
                              last.starts_with("fatal: bad config variable '") ||
                              last.starts_with("fatal: unknown field name: ") ||
                              last.starts_with("fatal: invalid mode for object creation: ") ||
                              last.starts_with("fatal: bad zlib compression level ") ||
                              last.starts_with("fatal: bad pack compression level ");
    if (none.exit_code == 128 && none.stdout.empty() && said.ends_with('\n') && said.find('\0') == std::string::npos &&
        of_a_setting)
        throw AppError::git(std::string(utf8::trim_white_space(said)));
    return none.exit_code == 0;
}

// Where tag.gpgSign is on, git's `tag` makes a signed annotated tag in place of a lightweight
// one, its message what the editor leaves in the Git folder's TAG_EDITMSG. This program's editor
// leaves the file as git wrote it (made 0600 under the umask, or cut short where it stands): the
// template naming the tag where git's read of it found none, and what git takes of the old tag's
// message otherwise, which is nothing for a ref naming no tag object (a commit, a tree, a blob,
// one the repository lacks) and the old tag object's message for one naming a tag object. Where
// that, cleaned of its comments and blank lines, is empty, git dies of no message before it signs
// or writes a ref, no hook run and the file left: written so here, and refused in git's words,
// after git's hint of a nested tag where the object is a tag (naming it by `revision`, as the user
// gave it). False, with nothing written, for what is left to git: an old tag object's message that
// leaves anything once cleaned (signed by git), holds a NUL or a signature's first line, or one
// the library cannot read but for its lack, a comment character that is a line break where git
// writes the template, an
// `advice.nestedTag` the library cannot read, a TAG_EDITMSG that is neither a regular file, a
// link nor a FIFO (git's open fails in its words). A link is refused, git writing the template
// where it leads, and so is a FIFO, on which git's open would wait for ever.
bool refuse_as_git_signing_dies(git_repository* repo, const std::string& name, const std::string& revision,
                                const git_oid& object, const std::string& found) {
    // None where the object cannot be read but for its lack (git's read of it may die).
    auto is_tag_object = [&](const git_oid& id) -> std::optional<bool> {
        Object read;
        if (const int rc = git_object_lookup(out(read), repo, &id, GIT_OBJECT_ANY); rc != 0) {
            git_error_clear();
            return rc == GIT_ENOTFOUND ? std::optional<bool>(false) : std::nullopt;
        }
        return git_object_type(read.get()) == GIT_OBJECT_TAG;
    };
    const std::optional<bool> nested = is_tag_object(object);
    if (!nested) return false;
    // The old tag object as git reads it, whole; none where its value names no tag object.
    std::optional<std::string> old_tag;
    if (!found.empty()) {
        git_oid old{};
        if (git_oid_fromstr(&old, found.c_str()) != 0) return false;
        Odb odb;
        OdbObject read;
        if (git_repository_odb(out(odb), repo) != 0) {
            git_error_clear();
            return false;
        }
        if (const int rc = git_odb_read(out(read), odb.get(), &old); rc != 0) {
            git_error_clear();
            if (rc != GIT_ENOTFOUND) return false;
        } else if (git_odb_object_type(read.get()) == GIT_OBJECT_TAG) {
            old_tag.emplace(static_cast<const char*>(git_odb_object_data(read.get())), git_odb_object_size(read.get()));
        }
    }
    std::string said;
    char comment = '#';
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo) < 0) return false;
        // The comment character as git reads it: one byte, or `auto` ('#' in a tag's message).
        // One git refuses was refused as git's tag starts; a line break, which makes the
        // template's lines no comments (git signs them), is left to git where it writes that.
        git_config_entry* entry = nullptr;
        int rc = git_config_get_entry(&entry, config.get(), "core.commentChar");
        const std::optional<std::string> value =
            rc == 0 && entry->value ? std::optional<std::string>(entry->value) : std::nullopt;
        git_config_entry_free(entry);
        git_error_clear();
        if (rc == 0 && value && value->size() == 1 && (value->front() != '\n' || !found.empty()))
            comment = value->front();
        else if (rc == 0 && value && value->size() == 4 && strncasecmp(value->c_str(), "auto", 4) == 0)
            comment = '#';
        else if (rc != GIT_ENOTFOUND)
            return false;
        int hint = 1;
        rc = git_config_get_bool(&hint, config.get(), "advice.nestedTag");
        git_error_clear();
        if (rc == GIT_ENOTFOUND) hint = 1;
        else if (rc < 0) return false;
        if (hint && *nested)
            said = fmt::format("hint: You have created a nested tag. The object referred to by your new tag is\n"
                               "hint: already a tag. If you meant to tag the object that it points to, use:\n"
                               "hint: \n"
                               "hint: \tgit tag -f {} {}^{{}}\n"
                               "hint: Disable this message with \"git config advice.nestedTag false\"\n",
                               name, revision);
    }
    // What git takes of the old tag's message: all after the blank line ending its header (nothing
    // where there is none), up to a signature, which is left to git (where its lines start, git
    // cuts), as is a NUL. Cleaned of its comments and of lines of white space alone as git's
    // cleanup reads them (a space, a tab, a carriage return; not a vertical tab or a form feed) it
    // must leave nothing, or git signs what it left.
    std::string kept;
    if (old_tag) {
        if (old_tag->find('\0') != std::string::npos) return false;
        if (const std::size_t blank = old_tag->find("\n\n"); blank != std::string::npos) kept = old_tag->substr(blank + 2);
        if (kept.find("-----BEGIN") != std::string::npos) return false;
        for (std::size_t from = 0; from < kept.size();) {
            const std::size_t end = std::min(kept.find('\n', from), kept.size());
            const std::string_view line = std::string_view(kept).substr(from, end - from);
            const bool commented = !line.empty() && line.front() == comment;
            if (!commented && line.find_first_not_of(" \t\r") != std::string_view::npos) return false;
            from = end + 1;
        }
    }
    const std::string folder = git_repository_path(repo);
    const files::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return false;
    struct stat st {};
    if (::fstatat(dir.get(), "TAG_EDITMSG", &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            throw AppError::invalid(fmt::format("the tag '{}' was not made: {}TAG_EDITMSG is a link, through which git "
                                                "would write the tag's message where it leads",
                                                name, folder));
        if (S_ISFIFO(st.st_mode))
            throw AppError::invalid(fmt::format("the tag '{}' was not made: {}TAG_EDITMSG is a FIFO, which git would "
                                                "wait on for ever as it writes the tag's message there",
                                                name, folder));
        if (!S_ISREG(st.st_mode)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // Never through a link or blocking on a FIFO put there since.
    files::UniqueFd file(::openat(dir.get(), "TAG_EDITMSG",
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string text =
        found.empty()
            ? fmt::format("\n{0}\n{0} Write a message for tag:\n{0}   {1}\n{0} Lines starting with '{0}' will be ignored.\n",
                          comment, name)
            : kept;
    if (!files::write_all(file.get(), text) || file.close() != 0) return false;
    throw AppError::git(said + "fatal: no tag message?");
}

// Points the lightweight tag `name` at `object` beside a reference-transaction hook, as git's
// `tag` (`-f` for `force`) does: one transaction of the one ref, its old value the tag's (none
// where there is none), so that the hook reads the same lines, in a `git update-ref` that words
// its refusals as git's tag does; a symbolic tag moves what it names (a tag, a branch, one not
// there made, through other symbolic ones), as git's tag writes through it, the hook told of
// each; a setting git's tag dies of as it starts is refused in its words first (see
// settings_git_tag_reads); where tag.gpgSign is on, git's `tag` asks for a message and dies of
// none (see refuse_as_git_signing_dies). False, with nothing done, for a shape left to git's
// `tag`: a start of it failing otherwise, a signing setting the library cannot read, a signed tag
// git's `tag` might make, an object git would describe in other words.
bool tag_through_update_ref(git_repository* repo, const std::string& at, const std::string& name,
                            const std::string& revision, const git_oid& object, bool force) {
    if (name.find('\0') != std::string::npos) return false;
    if (!settings_git_tag_reads(at)) return false;
    int sign = 0;
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo) < 0) return false;
        const int rc = git_config_get_bool(&sign, config.get(), "tag.gpgSign");
        if (rc == GIT_ENOTFOUND) sign = 0;
        else if (rc < 0) return false;
    }
    const std::string ref = "refs/tags/" + name;
    if (name.front() == '-' || run_git(at, {"check-ref-format", ref}).exit_code != 0)
        throw AppError::git(fmt::format("fatal: '{}' is not a valid tag name.", name));
    const std::string new_value = oid_hex(&object);
    // The old value git's tag hands its update: what its read of the tag finds (through a
    // symbolic tag, whatever it names), none where it finds nothing; the update then writes
    // through a symbolic tag as git's does.
    const std::optional<std::string> found = ref_as_git_reads_it(at, ref);
    if (!found) return false;
    if (!found->empty() && !force) throw AppError::git(fmt::format("fatal: tag '{}' already exists", name));
    if (sign) return refuse_as_git_signing_dies(repo, name, revision, object, *found);
    // Where git's read finds nothing, git's update writes the id where the tag's symbolic refs
    // lead. Out of refs/ to a name nothing stands at, that is a new file in the Git folder
    // ("hooks/post-checkout" made holding the id): refused. A file standing there that holds no
    // ref git's update refuses in its words. A ref on the way whose file or reflog lies beyond a
    // link git's update would write through: refused.
    std::vector<std::string> seen;
    for (std::string to = ref; std::find(seen.begin(), seen.end(), to) == seen.end();) {
        seen.push_back(to);
        refuse_ref_beyond_a_link(repo, to, fmt::format("the tag '{}' was not made", name));
        if (!found->empty()) {
            Reference next;
            const int rc = git_reference_lookup(out(next), repo, to.c_str());
            if (rc != 0 || git_reference_type(next.get()) == GIT_REFERENCE_DIRECT) {
                git_error_clear();
                break;
            }
            to = git_reference_symbolic_target(next.get());
            continue;
        }
        Reference next;
        const int rc = git_reference_lookup(out(next), repo, to.c_str());
        git_error_clear();
        auto stands_in = [&](const char* folder) {
            struct stat st {};
            return ::lstat((std::string(folder) + to).c_str(), &st) == 0 || errno != ENOENT;
        };
        if (rc != 0 && !to.starts_with("refs/") && !stands_in(git_repository_path(repo)) &&
            !stands_in(git_repository_commondir(repo)))
            throw AppError::invalid(fmt::format(
                "the tag '{}' was not made: {} is a symbolic ref leading to '{}', outside refs/, where git would make a "
                "file holding the tag's id",
                name, ref, to));
        if (rc != 0 || git_reference_type(next.get()) == GIT_REFERENCE_DIRECT) break;
        to = git_reference_symbolic_target(next.get());
    }
    const std::string old_value = found->empty() ? std::string(new_value.size(), '0') : *found;
    const std::optional<std::string> message = tag_reflog_message(repo, at, object);
    if (!message) return false;
    const GitOutput run = run_git(at, {"update-ref", "-m", *message, "--stdin"},
                                  {.input = fmt::format("update {} {} {}\n", ref, new_value, old_value)});
    if (run.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
    return true;
}

// The reference-transaction hook as git's ref store runs it: the file git finds, handed the
// state and the transaction's lines on its standard input, from the top of the work tree, in the
// environment git gives its hooks (git's own folder first on PATH, GIT_EXEC_PATH, an empty
// GIT_PREFIX), what it says, its standard output too, going where git's standard error goes. A
// file the system will not start as a program (no "#!" line, no program's format) is handed to
// the shell, as git hands it. One that is not executable is passed over, git's hint said at the
// first run as one git process says it once (unless `advice.ignoredHook` is off, as git reads
// the setting's every spelling of a boolean).
struct RefHook {
    std::string at;     // the top of the work tree
    std::string named;  // the path git starts it by, from there
    std::map<std::string, std::optional<std::string>> env;
    bool ignored = false;
    bool cannot_exec = false;  // executable but no file the system starts (a FIFO, a socket, a folder)
    bool hint = false;
    mutable bool hinted = false;

    std::string ignored_hint() const {
        return fmt::format("hint: The '{}' hook was ignored because it's not set as executable.\n"
                           "hint: You can disable this warning with `git config advice.ignoredHook false`.\n",
                           named);
    }

    // Whether the hook let `state` pass (its exit status 0); what it said is added to `said`.
    bool run(const char* state, const std::string& lines, std::string& said) const {
        if (ignored) {
            if (hint && !hinted) said += ignored_hint();
            hinted = hint;
            return true;
        }
        // git's child fails to start it, saying so, and git takes that for a refusal.
        if (cannot_exec) {
            said += fmt::format("fatal: cannot exec '{}': Permission denied\n", named);
            return false;
        }
        process::Command cmd;
        cmd.program = named;
        cmd.program_from_cwd = true;
        cmd.args = {state};
        cmd.env = env;
        cmd.cwd = at;
        cmd.input = lines;
        cmd.keep_per_stream = 0;
        cmd.on_output = [&](int, std::string_view chunk) { said += chunk; };
        auto ran = process::run(cmd);
        if (!ran && ran.error().stage == process::Error::Stage::Start && ran.error().code == ENOEXEC) {
            cmd.program = "/bin/sh";
            cmd.args = {named, state};
            ran = process::run(cmd);
        }
        return ran && ran->exit_code.value_or(-1) == 0;
    }
};

// The reference-transaction hook git run at `at` would run, where this program can run it as git
// does: a regular file (through a link too) that starts with "#!", or any other that git would
// start or hand to the shell, one not executable that git passes over (whatever it is), or a FIFO,
// socket or folder the system lets git try to start, which fails each run in git's words, or a link
// leading nowhere (to itself, through a file too), which git passes over without a word. None
// where git's run of it might differ: no such file, git unable to say, `advice.ignoredHook` not a
// boolean, another file of no regular kind.
std::optional<RefHook> ref_hook_as_git_runs_it(const std::string& at) {
    const GitOutput where = run_git(at, {"rev-parse", "--git-path", "hooks/reference-transaction"});
    const GitOutput exec = run_git(at, {"--exec-path"});
    if (where.exit_code != 0 || exec.exit_code != 0) return std::nullopt;
    RefHook hook;
    hook.at = at;
    hook.named = std::string(utf8::trim_white_space(where.stdout));
    const std::string file = hook.named.starts_with('/') ? hook.named : at + "/" + hook.named;
    const std::string exec_path(utf8::trim_white_space(exec.stdout));
    if (hook.named.empty() || exec_path.empty()) return std::nullopt;
    if (::access(file.c_str(), X_OK) != 0) {
        const int why = errno;
        hook.ignored = true;
        // A link leading nowhere (to no file, to itself, through a file) git takes for no hook at
        // all, passed over without a word.
        struct stat st {};
        const bool nowhere = (why == ENOENT || why == ELOOP || why == ENOTDIR) && ::lstat(file.c_str(), &st) == 0 &&
                             S_ISLNK(st.st_mode);
        if (!nowhere) {
            if (why != EACCES) return std::nullopt;
            // git's own read of each value, the last one taking effect.
            const GitOutput advise = run_git(at, {"config", "--bool", "--get-all", "advice.ignoredHook"});
            const std::string_view last = utf8::trim_white_space(advise.stdout.substr(
                advise.stdout.rfind('\n', advise.stdout.size() >= 2 ? advise.stdout.size() - 2 : 0) + 1));
            if (advise.exit_code != 1 && (advise.exit_code != 0 || (last != "true" && last != "false")))
                return std::nullopt;
            hook.hint = advise.exit_code == 1 || last == "true";
        }
    } else if (struct stat st {}; ::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode)) {
        hook.cannot_exec = true;
    } else if (!files::open_regular_file(file)) {
        return std::nullopt;
    }
    hook.env = git_run_env(at);
    const char* path = std::getenv("PATH");
    hook.env["PATH"] = exec_path + ":" + (path ? path : "/usr/local/bin:/usr/bin:/bin");
    hook.env["GIT_EXEC_PATH"] = exec_path;
    hook.env["GIT_PREFIX"] = "";
    return hook;
}

// The objects git's rewrite of packed-refs reads as it peels the refs it writes, held as git's
// object store holds them through that one process: each id known by the type it was first looked
// up as (its own where git reads the object, the type a tag says it names where git reads that in
// the tag, none where the repository lacks it), a tag parsed once git's parse of it went through.
// A lookup of an id as another type than it is known by fails in git's words, which git says as it
// peels (`said`), and so does a tag saying a type git does not know or naming what it cannot look
// up; a tag that fails so (or that git's parse cannot read, silently) is peeled to nothing, and it
// is parsed again, saying so again, each time git's peel comes to it.
class PeelReads {
public:
    explicit PeelReads(git_odb* odb) : odb_(odb) {}

    std::string said;

    // The id git's peel of `id` ends at: that of the first object not known as a tag, reached
    // from `id` through the tags it is known as; none where `id` is not known as a tag, or the
    // repository lacks it, or a tag on the way cannot be parsed. Nullopt where an object cannot
    // be read but for its lack.
    std::optional<std::optional<git_oid>> peel(const git_oid& id) {
        Known* known = &known_[key(id)];
        if (known->type == GIT_OBJECT_INVALID) {
            const std::optional<git_object_t> type = type_of(id);
            if (!type) return std::nullopt;
            if (*type == GIT_OBJECT_INVALID) return std::optional<git_oid>();
            known->type = *type;
        }
        if (known->type != GIT_OBJECT_TAG) return std::optional<git_oid>();
        git_oid at = id;
        while (known->type == GIT_OBJECT_TAG) {
            if (!known->parsed) {
                if (const std::optional<bool> went = parse(at); !went) return std::nullopt;
            }
            if (!known->parsed) return std::optional<git_oid>();
            at = known->tagged;
            known = &known_.at(key(at));
        }
        return std::optional<git_oid>(at);
    }

private:
    struct Known {
        git_object_t type = GIT_OBJECT_INVALID;  // none yet
        bool parsed = false;
        git_oid tagged{};  // of a tag parsed
    };

    static std::string key(const git_oid& id) { return std::string(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ); }

    // The object's own type; GIT_OBJECT_INVALID where the repository lacks it.
    std::optional<git_object_t> type_of(const git_oid& id) {
        std::size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        if (const int rc = git_odb_read_header(&size, &type, odb_, &id); rc != 0) {
            git_error_clear();
            if (rc == GIT_ENOTFOUND) return GIT_OBJECT_INVALID;
            return std::nullopt;
        }
        return type;
    }

    // The id looked up as `type`: known so from now on where it was not known yet, failing in
    // git's words where it is known as another.
    Known* look_up_as(const git_oid& id, git_object_t type) {
        Known& known = known_[key(id)];
        if (known.type == GIT_OBJECT_INVALID) known.type = type;
        if (known.type == type) return &known;
        said += fmt::format("error: object {} is a {}, not a {}\n", oid_hex(&id), git_object_type2string(known.type),
                            git_object_type2string(type));
        return nullptr;
    }

    // git's parse of the object `id`, known as a tag and not parsed yet: read as what it is, a tag's
    // header then read as git reads it. Whether that went through (marking it parsed); nullopt where
    // the object cannot be read but for its lack.
    std::optional<bool> parse(const git_oid& id) {
        OdbObject read;
        if (const int rc = git_odb_read(out(read), odb_, &id); rc != 0) {
            git_error_clear();
            if (rc == GIT_ENOTFOUND) return false;
            return std::nullopt;
        }
        Known* known = look_up_as(id, git_odb_object_type(read.get()));
        if (!known) return false;
        const std::string_view data(static_cast<const char*>(git_odb_object_data(read.get())),
                                    git_odb_object_size(read.get()));
        if (data.size() < 40 + 24 || !data.starts_with("object ") || data[47] != '\n') return false;
        git_oid target;
        const std::string_view hex = data.substr(7, 40);
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos ||
            git_oid_fromstrn(&target, hex.data(), 40) < 0)
            return false;
        std::string_view rest = data.substr(48);
        if (!rest.starts_with("type ")) return false;
        rest.remove_prefix(5);
        const std::size_t line_end = rest.find('\n');
        if (line_end == std::string_view::npos || line_end >= 20) return false;
        // Read as far as a NUL, as git compares it and says it.
        std::string_view said_type = rest.substr(0, line_end);
        said_type = said_type.substr(0, said_type.find('\0'));
        rest.remove_prefix(line_end + 1);
        git_object_t type = GIT_OBJECT_INVALID;
        for (const git_object_t named : {GIT_OBJECT_BLOB, GIT_OBJECT_TREE, GIT_OBJECT_COMMIT, GIT_OBJECT_TAG})
            if (said_type == git_object_type2string(named)) type = named;
        if (type == GIT_OBJECT_INVALID) {
            said += fmt::format("error: unknown tag type '{}' in {}\n", said_type, oid_hex(&id));
            return false;
        }
        if (!look_up_as(target, type)) {
            said += fmt::format("error: bad tag pointer to {} in {}\n", oid_hex(&target), oid_hex(&id));
            return false;
        }
        // Its name's line, ended by a line break.
        if (rest.size() <= 4 || !rest.starts_with("tag ") || rest.find('\n', 4) == std::string_view::npos) return false;
        known = &known_.at(key(id));
        known->parsed = true;
        known->tagged = target;
        return true;
    }

    git_odb* odb_;
    std::map<std::string, Known> known_;
};

// packed-refs as git's ref store writes it anew, the lines of `drop` (and its peeled line) left
// out: its header, then every ref in order of name, with the peeled line it has, and where it has
// none and the old file's header does not say it needs none (`fully-peeled`, or `peeled` for one
// under refs/tags/), the peeled line git's peel of it ends at (see PeelReads), what git says as it
// peels added to `said`. The old
// header's traits are its words after "# pack-refs with:" split at spaces; without `sorted` the
// refs are put in order of name, copies of one name in the order they stand in (white space other
// than spaces is part of a word; a NUL ends them). A ref's id ends at a space, a tab or a carriage
// return, written as a space; its name as git names it (and writes it) ends at a NUL, while git
// puts refs in order by all that stands between the id and the line's end. A name
// listed more than once keeps every copy, but for the first of `drop`'s, as git's rewrite takes out
// one copy only (its update of the loose ref then takes out the next). An empty file reads as none,
// which git writes as its header alone. A line git cannot read refused (AppError Git) in the words
// git dies in, where `named_by_git` says how git names the file. None where git's read of the file
// might differ (an object that cannot be read but for its lack, a line break ending an id where
// the header does not say the refs are sorted). Refused
// (AppError Invalid) where git's rewrite would lose a ref or keep the tag: a name no ref may have (git writes it with a null id),
// refs out of the order the header claims (git's rewrite passes over the tag it says it deleted),
// the tag listed three times or more (git's two rewrites leave it, its deletion saying nothing
// failed).
constexpr std::string_view kPackedHeader = "# pack-refs with: peeled fully-peeled sorted \n";
constexpr std::string_view kPackedPrefix = "# pack-refs with:";
std::optional<std::string> packed_refs_without(git_repository* repo, const std::string& text, const std::string& drop,
                                               const std::string& name, const std::string& file,
                                               const std::optional<std::string>& named_by_git, std::string& said) {
    if (text.empty()) return std::string(kPackedHeader);
    // git dies of the first line it cannot read, an unfinished one at the end before any other,
    // naming the file as it does and the line as far as a NUL, where its words end.
    auto unreadable = [&](const char* what, std::string_view line) -> std::optional<std::string> {
        if (line.ends_with('\n')) line.remove_suffix(1);
        line = line.substr(0, line.find('\0'));
        if (!named_by_git) return std::nullopt;
        throw AppError::git(std::string(
            utf8::trim_white_space(fmt::format("fatal: {} line in {}: {}", what, *named_by_git, line))));
    };
    if (!text.ends_with('\n')) return unreadable("unterminated", std::string_view(text).substr(text.rfind('\n') + 1));
    // Ids in either case, as git reads them; it writes them in lower case.
    auto is_id = [](std::string_view hex) {
        return hex.size() == 40 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    };
    auto lowered = [](std::string_view line) {
        std::string text(line);
        for (std::size_t i = line.starts_with('^') ? 1 : 0, end = i + 40; i < end; ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        return text;
    };
    auto refuse = [&](std::string_view why) {
        return AppError::invalid(fmt::format("the tag '{}' was not deleted: {} {}", name, file, why));
    };
    bool peeled = false, fully_peeled = false, sorted = false;
    std::size_t at = 0;
    if (text.starts_with(kPackedPrefix)) {
        const std::size_t end = text.find('\n');
        // Read as far as a NUL, as git reads them.
        std::string_view traits = std::string_view(text).substr(kPackedPrefix.size(), end - kPackedPrefix.size());
        traits = traits.substr(0, traits.find('\0'));
        for (std::size_t from = 0; from <= traits.size();) {
            const std::size_t space = std::min(traits.find(' ', from), traits.size());
            const std::string_view word = traits.substr(from, space - from);
            peeled |= word == "peeled";
            fully_peeled |= word == "fully-peeled";
            sorted |= word == "sorted";
            from = space + 1;
        }
        at = end + 1;
    }
    struct Entry {
        std::string name;   // as git names the ref, as far as a NUL
        std::string order;  // the whole of what stands between the id and the line's end
        std::string lines;  // the ref's line and its peeled line, as git writes them
    };
    std::vector<Entry> entries;
    bool peelable = false, out_of_order = false;
    for (; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end + 1 - at);
        at = end + 1;
        if (line.starts_with('^')) {
            if (!peelable || !is_id(line.substr(1, line.size() - 2))) return unreadable("unexpected", line);
            entries.back().lines += lowered(line);
            peelable = false;
            continue;
        }
        // The id ends at any of git's white space. A line break there makes git's read of the refs
        // in turn take the next line for the name; where git sorts them first, its sort takes each
        // line for a ref, which is left to git.
        std::string_view order;
        if (line.size() == 41 && is_id(line.substr(0, 40)) && at < text.size()) {
            if (!sorted) return std::nullopt;
            const std::size_t name_end = text.find('\n', at);
            order = std::string_view(text).substr(at, name_end - at);
            at = name_end + 1;
        } else if (line.size() < 42 || !is_id(line.substr(0, 40)) ||
                   (line[40] != ' ' && line[40] != '\t' && line[40] != '\r')) {
            return unreadable("unexpected", line);
        } else {
            order = line.substr(41, line.size() - 42);
        }
        // git puts the refs in order, and finds them, by all of it, a NUL too, but names each as far
        // as a NUL, as it writes it.
        const std::string_view ref = order.substr(0, order.find('\0'));
        if (!refname_is_valid(ref))
            throw refuse(fmt::format("holds a ref by a name no ref may have, whose id a rewrite would lose: {}", ref));
        if (!entries.empty()) out_of_order |= order < entries.back().order;
        entries.push_back({std::string(ref), std::string(order), lowered(line.substr(0, 40)) + " " + std::string(ref) + "\n"});
        peelable = true;
    }
    if (out_of_order && sorted)
        throw refuse("is not in the order its header says, which a rewrite would keep the tag in");
    // Refs git puts in order, by name alone: copies of one name keep the order they stand in, as
    // the C library's sort git's read uses (a merge sort) keeps them.
    if (!sorted)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.order < y.order; });
    const auto copies = std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == drop; });
    if (copies > 2)
        throw refuse(fmt::format("lists the tag {} times, of which git's deletion would take out two and keep it", copies));
    Odb odb;
    if (git_repository_odb(out(odb), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    // git reads the objects through of those whose peeled line it cannot tell from the header, in
    // the order it writes them, one store of what it read serving them all.
    PeelReads reads(odb.get());
    std::string kept(kPackedHeader);
    bool dropped = false;
    for (const Entry& entry : entries) {
        if (entry.name == drop && !dropped) {
            dropped = true;
            continue;
        }
        kept += entry.lines;
        if (entry.lines.find('^') != std::string::npos || fully_peeled || (peeled && entry.name.starts_with("refs/tags/")))
            continue;
        git_oid id;
        if (git_oid_fromstrn(&id, entry.lines.data(), 40) < 0) return std::nullopt;
        const std::optional<std::optional<git_oid>> to = reads.peel(id);
        if (!to) return std::nullopt;
        if (*to) kept += "^" + oid_hex(&**to) + "\n";
    }
    said += reads.said;
    return kept;
}

// The settings git's ref store reads as it rewrites packed-refs, as git reads them: how long it
// waits for the lock another process holds (in milliseconds, 0 not at all, below 0 for ever;
// 1000 unless `core.packedRefsTimeout` says), and the sharing `core.sharedRepository` asks of
// the files it makes (0 none, above 0 the bits added to what the umask leaves, below 0 the file
// mode the bits are set to, negated). Where git dies of them, refused (AppError Git) in its words:
// a timeout no number of git's or out of an int's range, a sharing none of git's names for it, an
// octal number or a boolean as git reads one, or a file mode whose owner cannot read and write.
struct PackedRefsSettings {
    long wait_ms = 1000;
    int shared = 0;
};
std::optional<PackedRefsSettings> packed_refs_settings(const std::string& at) {
    PackedRefsSettings settings;
    const GitOutput listed =
        run_git(at, {"config", "-z", "--get-regexp", "^core\\.(sharedrepository|packedrefstimeout)$"});
    if (listed.exit_code == 1 && listed.stdout.empty()) return settings;
    if (listed.exit_code != 0) return std::nullopt;
    // The last value of each, none where it is a key alone.
    bool timeout_set = false, shared_set = false;
    std::optional<std::string> timeout, shared;
    for (std::size_t from = 0; from < listed.stdout.size();) {
        std::size_t end = listed.stdout.find('\0', from);
        if (end == std::string::npos) end = listed.stdout.size();
        const std::string entry = listed.stdout.substr(from, end - from);
        from = end + 1;
        const std::size_t line = entry.find('\n');
        const std::string key = entry.substr(0, line);
        const std::optional<std::string> value =
            line == std::string::npos ? std::nullopt : std::optional<std::string>(entry.substr(line + 1));
        if (key == "core.packedrefstimeout") {
            timeout_set = true;
            timeout = value;
        } else if (key == "core.sharedrepository") {
            shared_set = true;
            shared = value;
        } else {
            return std::nullopt;
        }
    }
    if (timeout_set) {
        // A key alone reads as an empty value, which git cannot read as a number.
        const std::optional<std::string> number = config_value_read_as(at, "int", "core.packedrefstimeout", timeout.value_or(""));
        if (!number) return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const long long ms = number->empty() ? 0 : std::strtoll(number->c_str(), &end, 10);
        if (number->empty() || errno != 0 || *end != '\0') return std::nullopt;
        if (ms < INT32_MIN || ms > INT32_MAX)
            throw AppError::git(fmt::format("fatal: bad numeric config value '{}' for 'core.packedrefstimeout': out of range",
                                            timeout.value_or("")));
        settings.wait_ms = static_cast<long>(ms);
    }
    if (shared_set) {
        const std::optional<int> sharing = sharing_of(at, shared);
        if (!sharing) return std::nullopt;
        settings.shared = *sharing;
    }
    return settings;
}

// Makes the packed refs' lock `lock_name` in the folder `dir` as git's ref store does, waiting
// while another process has it up to `wait_ms` as git waits (not at all for 0, for ever below 0).
// Its descriptor, the lock listed in `held` for an ending on a signal (with `new_name`, the new
// file only the lock's holder makes); none with errno set where it cannot be made (EEXIST: still
// held at the end).
files::UniqueFd take_packed_refs_lock(int dir, const std::string& lock_name, const std::string& new_name,
                                      termination::HeldLockFile& held, long wait_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0L));
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        auto made = termination::HeldLockFile::make(held, dir, lock_name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666,
                                                    {new_name});
        if (made) return std::move(*made);
        errno = made.error();
        if (errno != EEXIST) return files::UniqueFd();
        const Clock::time_point now = Clock::now();
        if (wait_ms >= 0 && now >= deadline) {
            errno = EEXIST;
            return files::UniqueFd();
        }
        std::this_thread::sleep_for(wait_ms < 0 ? pause : std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// Where the link packed-refs in the Git folder open at `top` (its absolute names `names`) leads to
// a file of the Git folder as git's lock of it resolves the link: the folder holding that file, and
// the name git's lock gives it. git reads each link's text in turn (five at most), a relative one
// taking the place of the last part of the name it read it at, an absolute one of the whole name,
// and locks, writes anew and replaces the file the last names, through the folders the system
// walks to it. Those are walked here as the system walks them, from the Git folder by a relative
// name or an absolute one starting with one of `names`, from the root by another: "." stays, ".."
// goes up a folder, out of the Git folder too where the name comes back into the Git folder
// itself, and a link of the Git folder's own folders leads where its text says, walked so from the
// folder holding it. None where the file lies outside the Git folder or is reached through a link
// outside it, where git would lock a link (more than five of them in turn) or the last part is no
// name of a file ("", "." or ".."), or where nothing stands there.
struct PackedRefsWalk {
    std::vector<files::UniqueFd> folders;  // from the Git folder down; out of it, the one folder reached
    bool within = true;
};
std::optional<std::pair<files::UniqueFd, std::string>> packed_refs_link_within(int top,
                                                                              const std::vector<std::string>& names) {
    struct stat git_folder {};
    if (::fstat(top, &git_folder) != 0) return std::nullopt;
    auto is_git_folder = [&](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_dev == git_folder.st_dev && st.st_ino == git_folder.st_ino;
    };
    auto link_text = [](int dir, const char* name) -> std::optional<std::string> {
        char text[4096];
        const ssize_t length = ::readlinkat(dir, name, text, sizeof text);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return std::nullopt;
        return std::string(text, static_cast<std::size_t>(length));
    };
    int links_walked = 0;  // the system's own limit on links followed in one name
    // Where an absolute name starts its walk, and what is left of it to walk from there.
    auto start_of = [&](PackedRefsWalk& walk, const std::string& leads) -> std::optional<std::string_view> {
        const auto by = std::find_if(names.begin(), names.end(), [&](const std::string& folder) {
            return !folder.empty() && leads.starts_with(folder.ends_with('/') ? folder : folder + "/");
        });
        walk.within = by != names.end();
        walk.folders.clear();
        walk.folders.emplace_back(walk.within ? ::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                              : ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!walk.folders.back().valid()) return std::nullopt;
        return std::string_view(leads).substr(walk.within ? by->size() + (by->ends_with('/') ? 0 : 1) : 1);
    };
    // Walks the folders of `path` from where `walk` stands.
    std::function<bool(PackedRefsWalk&, std::string_view)> walk_folders = [&](PackedRefsWalk& walk,
                                                                               std::string_view path) {
        for (std::size_t from = 0; from < path.size();) {
            const std::size_t slash = std::min(path.find('/', from), path.size());
            const std::string part(path.substr(from, slash - from));
            from = slash + 1;
            if (part.empty() || part == ".") continue;
            if (part == ".." && walk.within && walk.folders.size() > 1) {
                walk.folders.pop_back();
                continue;
            }
            files::UniqueFd next(::openat(walk.folders.back().get(), part.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!next.valid()) {
                struct stat st {};
                if (!walk.within || ++links_walked > 40 ||
                    ::fstatat(walk.folders.back().get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISLNK(st.st_mode))
                    return false;
                const std::optional<std::string> leads = link_text(walk.folders.back().get(), part.c_str());
                if (!leads) return false;
                std::string_view rest = *leads;
                if (leads->front() == '/') {
                    const std::optional<std::string_view> from_start = start_of(walk, *leads);
                    if (!from_start) return false;
                    rest = *from_start;
                }
                if (!walk_folders(walk, rest)) return false;
                continue;
            }
            if (walk.within && part != "..") {
                walk.folders.push_back(std::move(next));
                continue;
            }
            walk.within = is_git_folder(next.get());
            walk.folders.clear();
            walk.folders.push_back(std::move(next));
        }
        return true;
    };
    PackedRefsWalk walk;
    walk.folders.emplace_back(::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!walk.folders.back().valid()) return std::nullopt;
    std::string name = "packed-refs", locked = "packed-refs";
    for (int read = 0;; ++read) {
        const std::optional<std::string> leads = link_text(walk.folders.back().get(), name.c_str());
        if (!leads) {
            if (read == 0 || errno != EINVAL) return std::nullopt;
            break;
        }
        if (read == 5) return std::nullopt;
        const std::size_t slash = leads->rfind('/');
        name = leads->substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        std::string_view folders = std::string_view(*leads).substr(0, slash == std::string::npos ? 0 : slash + 1);
        if (leads->front() == '/') {
            const std::optional<std::string_view> rest = start_of(walk, *leads);
            if (!rest) return std::nullopt;
            folders = rest->substr(0, rest->size() - name.size());
            locked = *leads;
        } else {
            locked = locked.substr(0, locked.rfind('/') == std::string::npos ? 0 : locked.rfind('/') + 1) + *leads;
        }
        if (!walk_folders(walk, folders)) return std::nullopt;
    }
    struct stat st {};
    if (!walk.within || ::fstatat(walk.folders.back().get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return std::make_pair(std::move(walk.folders.back()), locked);
}

// packed-refs as git run at `at` names it in its words: its common Git folder as git found it
// (".git" of the work tree there, "." of a bare repository, the absolute name it resolved a `.git`
// file or a linked work tree's common folder to) and "/packed-refs", which git's rev-parse prints
// as it holds it where git starts at its top. None where git starts below it (rev-parse then
// prints the folder from there).
std::optional<std::string> packed_named_by_git(const std::string& at) {
    const GitOutput dirs = run_git(at, {"rev-parse", "--show-prefix", "--git-common-dir"});
    // An empty prefix is an empty line; the folder's name is all that follows, up to its line
    // break (a name holding one too).
    const std::string& said = dirs.stdout;
    if (dirs.exit_code != 0 || said.size() < 3 || !said.starts_with('\n') || !said.ends_with('\n'))
        return std::nullopt;
    return said.substr(1, said.size() - 2) + "/packed-refs";
}

// The Git folder as git run at `at` names it in the words of its lock and new files, which it
// makes by absolute names: the folder as packed_named_by_git found it (`named`, its packed-refs)
// where that is absolute, else joined to the name git takes for the folder it runs in. That is
// the PWD it inherits from this process where that names the folder (read from there, as it
// stands, a relative one too), else the folder's physical name.
std::optional<std::string> git_folder_as_git_locks_in_it(const std::string& at, const std::string& named) {
    const std::string folder = named.substr(0, named.size() - std::string_view("/packed-refs").size());
    if (folder.starts_with('/')) return folder;
    const files::UniqueFd there(::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(at.c_str(), nullptr), &std::free);
    if (!there.valid() || !real) return std::nullopt;
    std::string in = real.get();
    if (const char* pwd = std::getenv("PWD"); pwd && *pwd) {
        struct stat by_pwd {}, st {};
        if (::fstatat(there.get(), pwd, &by_pwd, 0) == 0 && ::fstat(there.get(), &st) == 0 &&
            by_pwd.st_dev == st.st_dev && by_pwd.st_ino == st.st_ino)
            in = pwd;
    }
    return in.ends_with('/') ? in + folder : in + "/" + folder;
}

// Deletes the tag `name` beside a reference-transaction hook as git's `tag -d` deletes it: a value
// git's tag dies of as it reads its settings refused in git's words, nothing written; a tag
// git does not find (missing, a name git's store would not write, a symbolic ref leading nowhere)
// refused in git's words, nothing written and no hook run; else, under the packed refs' lock
// (waited for as git waits, then refused in git's words), first a transaction of the packed refs
// (the file written anew without the tag, as git writes it even where it held none or was missing)
// that this program runs the hook for as git's ref store does, "prepared" once the new file is
// written beside the old, "committed" once it took the old one's place; then the loose ref's (the
// symbolic ref itself, for one) by git's update of it, which tells the hook "aborted" of the packed
// refs' part it finds nothing to do for, then "prepared" and "committed", and takes the reflog
// away. A hook refusing a "prepared" ends it there, as git's tag dies there: the packed refs' part
// told "aborted" and nothing of it kept, the loose ref's after the packed refs' took the tag out of
// them (as git's leaves it). The loose ref's lock held fails that part in git's words, the packed
// refs' part done; a `packed-refs.new` standing fails the packed refs' part in git's words, nothing
// written and no hook run. False, with nothing done, for a shape left to git's tag: a start of it
// failing otherwise than of a setting it names, a hook this program cannot run as git does,
// packed-refs a link leading into the Git folder otherwise than packed_refs_link_within walks it,
// packed-refs in a form git's rewrite might change,
// core.sharedRepository or core.packedRefsTimeout that git might read otherwise (the lock is waited
// for as long as the one says, the files made with the modes the other asks). packed-refs a link so
// is written through as git's rewrite writes through it: the file it leads to replaced, the lock
// and new file beside it. Where packed-refs is no regular file nor link (a FIFO, which git's read
// would wait on for ever) the deletion is refused.
bool delete_tag_beside_hook(git_repository* repo, const std::string& at, const std::string& name) {
    const std::string ref = "refs/tags/" + name;
    if (name.find('\0') != std::string::npos) return false;
    if (!settings_git_tag_reads(at)) return false;
    const std::optional<std::string> stands = ref_as_git_reads_it(at, ref);
    if (!stands) {
        // What git's tag dies of as its read of the tag here did, in the same words: an
        // `advice.ignoredHook` that is no boolean, as git reads its settings before anything else,
        // or packed-refs holding a line git cannot read (one unfinished or of no form of its).
        const GitOutput read = run_git(at, {"show-ref", "--verify", ref});
        const std::string& said = read.stderr;
        const bool one_line = read.exit_code == 128 && read.stdout.empty() && said.find('\n') == said.size() - 1 &&
                              said.find('\0') == std::string::npos;
        const bool advice = said.starts_with("fatal: bad boolean config value '") &&
                            said.ends_with("' for 'advice.ignoredhook'\n");
        const bool packed = (said.starts_with("fatal: unterminated line in ") ||
                             said.starts_with("fatal: unexpected line in ")) &&
                            said.find("packed-refs: ") != std::string::npos;
        if (one_line && (advice || packed)) throw AppError::git(std::string(utf8::trim_white_space(said)));
        return false;
    }
    if (stands->empty()) throw AppError::git(fmt::format("error: tag '{}' not found.", name));
    refuse_ref_beyond_a_link(repo, ref, fmt::format("the tag '{}' was not deleted", name));
    const std::optional<PackedRefsSettings> settings = packed_refs_settings(at);
    if (!settings) return false;
    const std::optional<RefHook> hook = ref_hook_as_git_runs_it(at);
    if (!hook) return false;

    const std::string common = git_repository_commondir(repo);
    const files::UniqueFd top(::open(common.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) return false;
    const std::optional<std::string> named_by_git = packed_named_by_git(at);
    const std::optional<std::string> locked_in =
        named_by_git ? git_folder_as_git_locks_in_it(at, *named_by_git) : std::nullopt;
    // git's rewrite of packed-refs that is a link locks, writes and replaces the file it leads to,
    // wherever that is, the link kept: its lock and new file are that file's name and ".lock" or
    // ".new", beside it. One leading to a file of the Git folder through its folders and its links
    // (by a relative or absolute name, through "." and "..", out of the Git folder and back into it
    // by folders alone) is written so here; one leading to a file in the Git folder otherwise
    // (through a link outside it, or more than five links in turn) is left to git, any other (one
    // leading nowhere too) refused before anything is written.
    std::string packed = "packed-refs";  // in the folder `dir`, and as git's words name it from the Git folder's
    files::UniqueFd dir(::openat(top.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return false;
    if (struct stat st {}; ::fstatat(top.get(), "packed-refs", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(common.c_str(), nullptr), &std::free);
        std::vector<std::string> names{common};
        if (real) names.emplace_back(real.get());
        if (std::optional<std::pair<files::UniqueFd, std::string>> leads = packed_refs_link_within(top.get(), names)) {
            dir = std::move(leads->first);
            packed = std::move(leads->second);
        } else {
            std::unique_ptr<char, decltype(&std::free)> folder(::realpath(common.c_str(), nullptr), &std::free);
            std::unique_ptr<char, decltype(&std::free)> target(::realpath((common + "packed-refs").c_str(), nullptr),
                                                               &std::free);
            if (folder && target && std::string_view(target.get()).starts_with(std::string(folder.get()) + "/"))
                return false;
            throw AppError::invalid(fmt::format("the tag '{}' was not deleted: {}packed-refs is a link leading out of "
                                                "the Git folder, through which git would write the packed refs anew "
                                                "where it leads",
                                                name, common));
        }
    }
    const std::string name_in_dir = packed.substr(packed.rfind('/') + 1);
    const std::string lock_name = name_in_dir + ".lock", new_name = name_in_dir + ".new";
    termination::HeldLockFile held;
    files::UniqueFd lock = take_packed_refs_lock(dir.get(), lock_name, new_name, held, settings->wait_ms);
    if (!lock.valid()) {
        // git names the lock by the Git folder's absolute name as it found it, packed-refs' own
        // lock where that is a link too.
        if (errno != EEXIST || !locked_in) return false;
        throw AppError::git(fmt::format(
            "error: could not delete reference {}: Unable to create '{}/packed-refs.lock': File exists.\n\n"
            "Another git process seems to be running in this repository, e.g.\n"
            "an editor opened by 'git commit'. Please make sure all processes\n"
            "are terminated then try again. If it still fails, a git process\n"
            "may have crashed in this repository earlier:\n"
            "remove the file manually to continue.",
            ref, *locked_in));
    }
    // Whatever ends the packed refs' part takes its files away: the new file where it is left, the
    // lock while it is this program's.
    bool new_written = false, locked = true;
    struct Release {
        int dir;
        const std::string& new_name;
        const std::string& lock_name;
        bool& new_written;
        bool& locked;
        termination::HeldLockFile& held;
        ~Release() {
            held.release([&] {
                if (new_written) ::unlinkat(dir, new_name.c_str(), 0);
                if (locked) ::unlinkat(dir, lock_name.c_str(), 0);
            });
        }
    } release{dir.get(), new_name, lock_name, new_written, locked, held};
    // Each file made with the modes git's sharing gives it.
    if (!share_as_git_does(lock.get(), settings->shared) || lock.close() != 0) return false;

    std::string text;
    if (auto file = files::open_regular_file_at(dir.get(), name_in_dir.c_str(), O_NOFOLLOW)) {
        auto read = files::read_to_end(file->get());
        if (!read) return false;
        text = std::move(*read);
    } else if (file.error() == files::kNotRegularFile || file.error() == EISDIR) {
        const std::string where = packed.starts_with('/') ? packed : common + packed;
        throw AppError::invalid(fmt::format("the tag '{}' was not deleted: {} is not a regular file", name, where))
            .keep(where);
    } else if (file.error() != ENOENT) {
        return false;
    }
    // What git says as it peels the refs it writes comes before anything a hook says.
    std::string said;
    const std::optional<std::string> rewritten =
        packed_refs_without(repo, text, ref, name, common + "packed-refs", named_by_git, said);
    if (!rewritten) return false;
    // A new file standing already (a link too, never written through) fails the packed refs' part
    // in git's words, the tag kept and no hook run.
    // Made in one step against an ending on a signal, which takes it away with the lock: git
    // refuses every later write of the packed refs while one stands.
    files::UniqueFd fresh = held.change([&] {
        return files::UniqueFd(
            ::openat(dir.get(), new_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    });
    if (!fresh.valid()) {
        if (errno != EEXIST || !locked_in) return false;
        // Named as git joins the link's text to the folder holding it.
        throw AppError::git(fmt::format("error: could not delete reference {0}: unable to create file "
                                        "{1}.new: File exists\nerror: could not delete reference {0}:",
                                        ref, packed.starts_with('/') ? packed : *locked_in + "/" + packed));
    }
    new_written = true;
    if (!share_as_git_does(fresh.get(), settings->shared) || !files::write_all(fresh.get(), *rewritten) ||
        fresh.close() != 0)
        return false;

    const std::string lines = fmt::format("{0} {0} {1}\n", std::string(40, '0'), ref);
    if (!hook->run("prepared", lines, said)) {
        ::unlinkat(dir.get(), new_name.c_str(), 0);
        new_written = false;
        hook->run("aborted", lines, said);
        throw AppError::git(std::string(utf8::trim_white_space(said + "fatal: ref updates aborted by hook")));
    }
    if (const int err = held.change([&] {
            return ::renameat(dir.get(), new_name.c_str(), dir.get(), name_in_dir.c_str()) == 0 ? 0 : errno;
        });
        err != 0) {
        throw AppError::git(fmt::format("error: could not delete reference {}: unable to overwrite old ref-pack file: {}",
                                        ref, std::strerror(err)));
    }
    new_written = false;
    hook->run("committed", lines, said);
    held.release([&] { ::unlinkat(dir.get(), lock_name.c_str(), 0); });
    locked = false;

    // git's update dies where the hook refuses (as git's tag dies there) and fails where it cannot
    // lock or remove the ref, which git's tag says it could not.
    const GitOutput loose = run_git(at, {"update-ref", "--no-deref", "-d", ref});
    if (loose.exit_code != 0) {
        // One git process hints of a hook passed over once.
        std::string_view from_git = loose.stderr;
        if (hook->hinted && from_git.starts_with(hook->ignored_hint())) from_git.remove_prefix(hook->ignored_hint().size());
        std::string words(utf8::trim_white_space(said + std::string(from_git)));
        if (loose.exit_code == 1) words += "\nerror: could not remove reference " + ref;
        throw AppError::git(words);
    }
    return true;
}

}  // namespace

std::vector<TagInfo> repo_tag_list(const std::string& path) {
    Repository repo = open_repo(path);
    std::vector<TagInfo> tags;
    TagReader read_tag(repo.get());
    for (const auto& [name, target] : tag_references(repo.get())) {
        if (auto tag = read_tag(name, target)) tags.push_back(std::move(*tag));
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagInfo& a, const TagInfo& b) {
        return a.tagger_timestamp.value_or(0) > b.tagger_timestamp.value_or(0);
    });
    return tags;
}

void create_tag(const std::string& path, const std::string& name, const std::optional<std::string>& revision,
                const std::optional<std::string>& message, bool annotated, bool force) {
    refuse_blank_name(name);
    Repository repo = open_repo(path);
    const std::string rev_text = revision.value_or("HEAD");
    Object target;
    int rc = resolve_revision(out(target), repo.get(), rev_text.c_str());
    if (rc < 0) throw AppError::invalid(fmt::format("cannot resolve '{}': {}", rev_text, last_error_message(rc)));

    git_oid created;
    std::string at;
    const bool by_git = ref_hook_stands(repo.get(), at);
    if (annotated) {
        // Who tags is asked first, as before any message: git names no tagger it cannot trust.
        if (const GitOutput ident = run_git(at, {"var", "GIT_COMMITTER_IDENT"}); ident.exit_code != 0)
            throw AppError::git(std::string(utf8::trim_white_space(ident.stderr)));
        if (utf8::trim_white_space(message.value_or("")).empty())
            throw AppError::invalid("annotated tag requires a non-empty message");
    } else if (!by_git) {
        check(library_write([&] { return git_tag_create_lightweight(&created, repo.get(), name.c_str(), target.get(), force ? 1 : 0); }));
        return;
    } else if (tag_through_update_ref(repo.get(), at, name, rev_text, *git_object_id(target.get()), force)) {
        return;
    }
    // git's own tag of the object resolved. An annotated tag is always git's: its object names the
    // tagger git names (the environment's committer, at the time git takes) and holds the message
    // as git's `-m` cleans it up (comment lines and trailing spaces gone, a closing line break),
    // and git signs it where tag.gpgSign asks.
    std::vector<std::string> args;
    if (force) args.push_back("-f");
    if (annotated) args.insert(args.end(), {"-a", "-m", *message});
    args.insert(args.end(), {"--end-of-options", name, oid_hex(git_object_id(target.get()))});
    tag_through_git(at, args);
}

void delete_tag(const std::string& path, const std::string& name) {
    refuse_blank_name(name);
    Repository repo = open_repo(path);
    if (std::string at; ref_hook_stands(repo.get(), at)) {
        if (delete_tag_beside_hook(repo.get(), at, name)) return;
        return tag_through_git(at, {"-d", "--end-of-options", name});
    }
    check(library_write([&] { return git_tag_delete(repo.get(), name.c_str()); }));
}

}  // namespace qm::git
