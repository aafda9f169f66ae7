#include "git/rerere.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/uuid.hpp"
#include "git/runner.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {

constexpr std::size_t kMarkerSize = 7;

// A marker line of `c`: seven of them, then for "<" and ">" a blank before the label, for "="
// and "|" any white space (the end of the line).
bool is_marker(std::string_view line, char c) {
    if (line.size() <= kMarkerSize) return false;
    for (std::size_t i = 0; i < kMarkerSize; ++i)
        if (line[i] != c) return false;
    const char next = line[kMarkerSize];
    if ((c == '<' || c == '>') && next != ' ') return false;
    return std::isspace(static_cast<unsigned char>(next)) != 0;
}

std::string marker(char c) { return std::string(kMarkerSize, c) + "\n"; }

bool is_hex_id(std::string_view text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A folder of the Git folder held by its descriptor, made first where `make` asks; never through
// a link standing in its place.
files::UniqueFd held_folder(int parent, const char* name, bool make) {
    if (make && ::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) throw AppError::io_errno(errno);
    files::UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && (make || errno != ENOENT)) throw AppError::io_errno(errno);
    return fd;
}

files::UniqueFd common_folder(git_repository* repo) {
    files::UniqueFd fd(::open(git_repository_commondir(repo), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw AppError::io_errno(errno);
    return fd;
}

// A file in a held folder of rr-cache (`cache`) replaced whole by `text`: written to a temporary in
// rr-cache itself, where git's rerere takes no name that is not a conflict's for one, and renamed
// into place, so that no reader ever takes a part of an image for the whole (a resolution replayed
// from half a postimage) and a run ended on a signal leaves no part behind.
void put_file(int cache, int dir, const char* name, std::string_view text) {
    const std::string temporary = "." + std::string(name) + "." + uuid::new_v4_simple() + ".tmp";
    termination::HeldLockFile listed;
    if (auto written = confine::write_listed_file_at(listed, cache, temporary, text, std::nullopt, false); !written)
        throw AppError::io_errno(written.error());
    if (auto put = confine::put_listed_in_place(listed, cache, temporary, dir, name); !put)
        throw AppError::io_errno(put.error());
}

std::optional<std::string> read_at(int dir, const char* name) {
    auto fd = files::open_regular_file_at(dir, name, O_NOFOLLOW);
    if (!fd) return std::nullopt;
    auto text = files::read_to_end(fd->get());
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The names a held folder lists.
std::set<std::string> listed(int dir) {
    std::set<std::string> names;
    const int copy = ::dup(dir);
    if (copy < 0) throw AppError::io_errno(errno);
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        throw AppError::io_errno(errno);
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace(n);
    }
    ::closedir(d);
    return names;
}

// A record of MERGE_RR: the conflict's id, its variant (0 for "<id>", n for "<id>.<n>") and path.
struct MergeRecord {
    std::string id;
    int variant = 0;
    std::string path;
    // The names of the variant's files in rr-cache/<id>.
    std::string suffix() const { return variant ? "." + std::to_string(variant) : ""; }
};

// MERGE_RR as "<id>[.<n>]\t<path>" records each ended by a NUL; none for another form.
std::optional<std::vector<MergeRecord>> read_merge_rr(git_repository* repo) {
    auto text = files::read_regular_file(std::string(git_repository_path(repo)) + "MERGE_RR", 1 << 24, O_NOFOLLOW);
    if (!text) return std::nullopt;
    std::vector<MergeRecord> records;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) return std::nullopt;
        const std::string_view record = rest.substr(0, nul);
        rest.remove_prefix(nul + 1);
        const std::size_t tab = record.find('\t');
        if (tab == std::string_view::npos || tab < 40 || !is_hex_id(record.substr(0, 40)) || tab + 1 == record.size())
            return std::nullopt;
        MergeRecord r{std::string(record.substr(0, 40)), 0, std::string(record.substr(tab + 1))};
        if (tab != 40) {
            const std::string_view n = record.substr(41, tab - 41);
            if (record[40] != '.' || n.empty() || n.size() > 6 || n[0] == '0' ||
                n.find_first_not_of("0123456789") != std::string_view::npos)
                return std::nullopt;
            r.variant = std::stoi(std::string(n));
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::string> merge_rr_bytes(git_repository* repo) {
    auto text = files::read_regular_file(std::string(git_repository_path(repo)) + "MERGE_RR", 1 << 24, O_NOFOLLOW);
    if (!text) return std::nullopt;
    return std::move(*text);
}

void write_merge_rr(git_repository* repo, const std::string& text) {
    const std::string file = std::string(git_repository_path(repo)) + "MERGE_RR";
    if (auto written = files::write_file(file, text, 0666, O_NOFOLLOW); !written) throw AppError::io_errno(written.error());
}

// What git's rerere would make of the paths otherwise than of the plain bytes of their files.
struct PathAttributes {
    // A resolution git merges with its binary driver (`-merge`, `binary`).
    std::set<std::string> binary_merge;
    // Line endings converted between the index and the work tree (`text`, `eol`, core.autocrlf,
    // core.eol): rerere reads and writes the work tree's bytes, the index holds them converted.
    bool line_endings = false;
    // Whether that conversion guesses text (`text=auto`, core.autocrlf=true), which git's staging
    // of a conflicted path judges otherwise than the index on disk.
    bool guessed = false;
};
// None where git would convert or mark the paths otherwise: another attribute on them
// (conflict-marker-size, a filter, ident, ...), core.sharedRepository, or line endings
// renormalised by merge.renormalize.
std::optional<PathAttributes> path_attributes(git_repository* repo, const std::vector<std::string>& paths) {
    PathAttributes found;
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const auto value_of = [&](const char* key) -> std::optional<std::string> {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config.get(), key) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        std::string value = entry->value ? entry->value : "";
        git_config_entry_free(entry);
        return value;
    };
    if (value_of("core.sharedRepository")) return std::nullopt;
    if (const auto autocrlf = value_of("core.autocrlf")) {
        int on = 0;
        if (git_config_parse_bool(&on, autocrlf->c_str()) == 0) {
            found.line_endings = found.line_endings || on;
            found.guessed = found.guessed || on;
        } else if (*autocrlf == "input") {
            found.line_endings = found.guessed = true;
        } else {
            git_error_clear();
            return std::nullopt;
        }
    }
    if (value_of("core.eol")) found.line_endings = true;
    if (!paths.empty()) {
        std::string input;
        for (const std::string& p : paths) input += p + '\0';
        const GitOutput attrs =
            run_git(git_repository_workdir(repo), {"check-attr", "-z", "--all", "--stdin"}, {.input = input});
        if (attrs.exit_code != 0) return std::nullopt;
        // "<path>\0<attribute>\0<value>\0" each.
        std::string_view rest = attrs.stdout;
        std::string field[3];
        while (!rest.empty()) {
            for (std::string& f : field) {
                const std::size_t nul = rest.find('\0');
                if (nul == std::string_view::npos) return std::nullopt;
                f = rest.substr(0, nul);
                rest.remove_prefix(nul + 1);
            }
            const std::string& attr = field[1];
            const std::string& value = field[2];
            if (attr == "merge" && value == "unset") {
                found.binary_merge.insert(field[0]);
            } else if (attr == "text" || attr == "eol" || attr == "crlf") {
                if (attr == "text" && value == "unset") continue;
                if (attr == "text" && value != "set" && value != "auto") return std::nullopt;
                if (attr == "eol" && value != "crlf" && value != "lf") return std::nullopt;
                if (attr == "crlf") return std::nullopt;
                found.line_endings = true;
                if (value == "auto") found.guessed = true;
            } else if (!(attr == "diff" && value == "unset") && !(attr == "binary" && value == "set")) {
                return std::nullopt;
            }
        }
    }
    if (found.line_endings) {
        int on = 0;
        if (git_config_get_bool(&on, config.get(), "merge.renormalize") == 0 && on) return std::nullopt;
        git_error_clear();
    }
    return found;
}

// The blob git's staging makes of a file's bytes at `path`, its line endings converted for the
// index.
using FilterList = Handle<git_filter_list, &git_filter_list_free>;

std::string stored_bytes(git_repository* repo, const std::string& path, const std::string& bytes) {
    FilterList filters;
    check(git_filter_list_load(out(filters), repo, nullptr, path.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT));
    if (!filters) return bytes;
    git_buf converted = GIT_BUF_INIT;
    const int rc = git_filter_list_apply_to_buffer(&converted, filters.get(), bytes.data(), bytes.size());
    std::string stored = rc == 0 ? std::string(converted.ptr, converted.size) : std::string();
    git_buf_dispose(&converted);
    check(rc);
    return stored;
}

std::optional<std::string> blob_at(git_repository* repo, const std::string& tree, const std::string& path,
                                   bool regular = false) {
    git_oid id{};
    if (git_oid_fromstr(&id, tree.c_str()) != 0) return std::nullopt;
    Tree t;
    check(git_tree_lookup(out(t), repo, &id));
    TreeEntry entry;
    if (git_tree_entry_bypath(out(entry), t.get(), path.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::nullopt;
    if (regular && (git_tree_entry_filemode(entry.get()) & 0170000) != 0100000) return std::nullopt;
    Blob blob;
    check(git_blob_lookup(out(blob), repo, git_tree_entry_id(entry.get())));
    return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                       static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

constexpr unsigned kHasPreimage = 1, kHasPostimage = 2;

std::string suffix_of(int variant) { return variant ? "." + std::to_string(variant) : std::string(); }

// The variants a conflict's folder holds, each with the images it has ("preimage", "postimage",
// "<image>.<n>"); none for a name git would read otherwise than this does.
std::optional<std::vector<unsigned>> recorded_variants(const std::set<std::string>& names) {
    std::vector<unsigned> kept;
    for (const std::string& n : names) {
        const std::size_t dot = n.find('.');
        const std::string image = n.substr(0, dot);
        unsigned bit = 0;
        if (image == "preimage") bit = kHasPreimage;
        else if (image == "postimage") bit = kHasPostimage;
        else if (image != "thisimage") return std::nullopt;
        int variant = 0;
        if (dot != std::string::npos) {
            const std::string number = n.substr(dot + 1);
            if (number.empty() || number.size() > 4 || number[0] == '0' ||
                number.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            variant = std::stoi(number);
        }
        if (!bit) continue;
        if (kept.size() <= static_cast<std::size_t>(variant)) kept.resize(static_cast<std::size_t>(variant) + 1, 0);
        kept[static_cast<std::size_t>(variant)] |= bit;
    }
    return kept;
}

// A recorded resolution merged into a file's form as git's rerere merges it: the variant's
// preimage as the base, the form as ours, its postimage as theirs.
struct Replayed {
    bool clean = false;
    std::string text;
};
std::optional<Replayed> replay(git_repository* repo, const std::string& pre, const std::string& form,
                               const std::string& post) {
    // A merge driver configured as the default merges with that driver: the built-in text one is
    // the merge below, and the union one takes the resolution where the file is its preimage, as
    // any merge of a side left as its base does; any other is git's. Renormalising changes nothing
    // of a path whose line endings are not converted, which is all that reaches here with it.
    // git takes a text holding a NUL early on as binary, which it refuses with a warning: git's own.
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    std::string driver = "text";
    {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config.get(), "merge.default") == 0) {
            driver = entry->value ? entry->value : "";
            git_config_entry_free(entry);
        }
        git_error_clear();
    }
    if (driver != "text" && !(driver == "union" && pre == form)) return std::nullopt;
    for (const std::string* text : {&pre, &form, &post})
        if (std::string_view(*text).substr(0, 8000).find('\0') != std::string_view::npos) return std::nullopt;
    if (pre == form) return Replayed{true, post};
    git_merge_file_input base = GIT_MERGE_FILE_INPUT_INIT, ours = GIT_MERGE_FILE_INPUT_INIT,
                         theirs = GIT_MERGE_FILE_INPUT_INIT;
    base.ptr = pre.data();
    base.size = pre.size();
    ours.ptr = form.data();
    ours.size = form.size();
    theirs.ptr = post.data();
    theirs.size = post.size();
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    git_merge_file_result result{};
    if (git_merge_file(&result, &base, &ours, &theirs, &options) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    Replayed replayed{result.automergeable != 0, {}};
    if (replayed.clean) replayed.text.assign(result.ptr, result.len);
    git_merge_file_result_free(&result);
    return replayed;
}
bool auto_update(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return true;
    }
    int on = 0;
    const bool said = git_config_get_bool(&on, config.get(), "rerere.autoUpdate") == 0;
    git_error_clear();
    return said && on != 0;
}

// A resolution written into a file in the work tree, its mode kept and the index left as it is, as
// git's rerere rewrites a file it resolves.
void write_resolution(git_repository* repo, const std::string& path, const std::string& text) {
    WorktreeWriter writer(repo);
    const WorktreeWriter::Found found = writer.look(path);
    if (found.kind != WorktreeWriter::Kind::File) throw AppError::io_errno(ENOENT);
    git_index_entry entry{};
    entry.path = path.c_str();
    entry.mode = (found.st.st_mode & 0100) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
    check(git_blob_create_from_buffer(&entry.id, repo, text.data(), text.size()));
    writer.write(entry);
}
}  // namespace

bool rerere_enabled(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return true;
    }
    int enabled = 0;
    const bool said = git_config_get_bool(&enabled, config.get(), "rerere.enabled") == 0;
    git_error_clear();
    if (said) return enabled != 0;
    struct stat st {};
    return ::lstat((std::string(git_repository_commondir(repo)) + "rr-cache").c_str(), &st) == 0;
}

namespace {

std::string_view next_line(std::string_view& file) {
    const std::size_t nl = file.find('\n');
    const std::size_t end = nl == std::string_view::npos ? file.size() : nl + 1;
    const std::string_view line = file.substr(0, end);
    file.remove_prefix(end);
    return line;
}

// The conflict whose "<<<<<<<" line was just read, up to its ">>>>>>>" line: its two sides, the
// smaller first, each holding a conflict nested in it in its own normalised form (one nested in a
// diff3 base section goes with the second side, as git's rerere takes it). None for markers out
// of order or a conflict left open.
std::optional<std::pair<std::string, std::string>> read_conflict(std::string_view& file) {
    enum class Part { one, base, two } part = Part::one;
    std::string one, two;
    while (!file.empty()) {
        const std::string_view line = next_line(file);
        if (is_marker(line, '<')) {
            const auto nested = read_conflict(file);
            if (!nested) return std::nullopt;
            (part == Part::one ? one : two) +=
                marker('<') + nested->first + marker('=') + nested->second + marker('>');
        } else if (is_marker(line, '|')) {
            if (part != Part::one) return std::nullopt;
            part = Part::base;
        } else if (is_marker(line, '=')) {
            if (part == Part::two) return std::nullopt;
            part = Part::two;
        } else if (is_marker(line, '>')) {
            if (part != Part::two) return std::nullopt;
            if (one > two) std::swap(one, two);
            return std::pair{std::move(one), std::move(two)};
        } else if (part == Part::one) {
            one += line;
        } else if (part == Part::two) {
            two += line;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<RerereForm> rerere_form(std::string_view file) {
    RerereForm form;
    std::string hashed;
    while (!file.empty()) {
        const std::string_view line = next_line(file);
        if (!is_marker(line, '<')) {
            // git writes a line outside the conflicts as a string: up to a NUL in it, the rest of
            // the line (its end too) left out. The conflicts' sides it writes whole.
            form.text += line.substr(0, line.find('\0'));
            continue;
        }
        const auto sides = read_conflict(file);
        if (!sides) return std::nullopt;
        form.text += marker('<') + sides->first + marker('=') + sides->second + marker('>');
        hashed += sides->first;
        hashed += '\0';
        hashed += sides->second;
        hashed += '\0';
        ++form.hunks;
    }
    form.id = digest::lower_hex(digest::sha1(hashed));
    return form;
}

namespace {

// The records of rr-cache as git's rerere sees them through one run: each conflict's variants and
// the images they hold, read from its folder once and then changed as the run changes them, and
// the images written earlier in the same run (not yet on disk) read back from here.
class CacheView {
public:
    explicit CacheView(git_repository* repo) : common_(common_folder(repo)) {
        cache_ = held_folder(common_.get(), "rr-cache", false);
    }
    // None for a folder holding a name git would read otherwise.
    std::vector<unsigned>* variants(const std::string& id) {
        if (auto found = status_.find(id); found != status_.end()) return &found->second;
        std::vector<unsigned> kept;
        if (cache_.valid()) {
            files::UniqueFd recorded = held_folder(cache_.get(), id.c_str(), false);
            if (recorded.valid()) {
                const std::optional<std::vector<unsigned>> listed_variants = recorded_variants(listed(recorded.get()));
                if (!listed_variants) return nullptr;
                kept = *listed_variants;
            }
        }
        return &status_.emplace(id, std::move(kept)).first->second;
    }
    unsigned& bits(const std::string& id, int variant) {
        std::vector<unsigned>& kept = status_.at(id);
        if (kept.size() <= static_cast<std::size_t>(variant)) kept.resize(static_cast<std::size_t>(variant) + 1, 0);
        return kept[static_cast<std::size_t>(variant)];
    }
    void written(const std::string& id, const std::string& name, std::string text) {
        images_[{id, name}] = std::move(text);
    }
    std::optional<std::string> read(const std::string& id, const std::string& name) {
        if (auto found = images_.find({id, name}); found != images_.end()) return found->second;
        if (!cache_.valid()) return std::nullopt;
        files::UniqueFd recorded = held_folder(cache_.get(), id.c_str(), false);
        if (!recorded.valid()) return std::nullopt;
        return read_at(recorded.get(), name.c_str());
    }
    bool folder_exists(const std::string& id) {
        for (const auto& [key, text] : images_)
            if (key.first == id) return true;
        if (!cache_.valid()) return false;
        return held_folder(cache_.get(), id.c_str(), false).valid();
    }

private:
    files::UniqueFd common_, cache_;
    std::map<std::string, std::vector<unsigned>> status_;
    std::map<std::pair<std::string, std::string>, std::string> images_;
};

// A path joined of `folder` and a link's text, as the system reads it: parts "/"-joined, empty and
// "." parts dropped. None for a text that leaves the work tree (a ".." part, from "/"), names a
// folder ("/" at its end) or the top itself.
std::optional<std::string> link_target(const std::string& folder, const std::string& text) {
    if (text.empty() || text.front() == '/' || text.back() == '/') return std::nullopt;
    std::string joined;
    std::size_t start = 0;
    const std::string whole = folder.empty() ? text : folder + "/" + text;
    for (;;) {
        const std::size_t slash = whole.find('/', start);
        const std::string part = whole.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") joined += (joined.empty() ? "" : "/") + part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// What git's rerere finds at a path once a stop has landed the merge's result: the bytes of the
// file it opens there (through a symbolic link, as git opens it), or why it cannot open one. The
// landing moves each entry the merge changes to its result and leaves the rest as the work tree
// holds it; a link it meets is followed once to a path of the work tree, never into the Git
// folder or out of the top. None wherever that cannot be told as git would find it: a link
// followed to another link or to a path this stop's rerere writes, an entry the landing changes
// in a work tree that does not hold it as the index does, a folder the landing may empty, links
// written as files.
//
// Where local changes are set aside first, `index` is HEAD's, which the hard reset writes, and
// `before_reset` the index it stood as: each of HEAD's files is then as the reset writes it back.
// A path whose file the reset takes away (staged anew, or below one staged anew), one left out
// with its bit, anything the reset would have to replace other than a file, and any link are git's.
class LandedView {
public:
    struct Found {
        std::optional<std::string> bytes;
        std::string unopened;  // why git cannot open it, where it finds no file
        bool through_link = false;
    };
    LandedView(git_repository* repo, const MergedTrees& merged, git_index* index, git_index* before_reset,
               std::set<std::string> conflicted, std::set<std::string> rerere_paths)
        : repo_(repo), merged_(merged), index_(index), before_reset_(before_reset), look_(repo),
          conflicted_(std::move(conflicted)),
          rerere_paths_(std::move(rerere_paths)) {
        Config config;
        if (git_repository_config_snapshot(out(config), repo) != 0) {
            git_error_clear();
            symlinks_ = false;
            return;
        }
        int on = 1;
        if (git_config_get_bool(&on, config.get(), "core.symlinks") == 0) symlinks_ = on != 0;
        git_error_clear();
    }

    std::optional<Found> at(const std::string& path) { return at(path, false); }
    // The paths links led to, which attributes may convert as well.
    const std::vector<std::string>& targets() const { return targets_; }

private:
    struct Spot {
        std::uint32_t mode = 0;
        git_oid id{};
    };
    // The result's entry at `path`; `blocked` where a part above it is no folder there.
    std::optional<Spot> result_at(const std::string& path, bool& blocked) {
        git_oid id{};
        check(git_oid_fromstr(&id, merged_.tree.c_str()));
        Tree t;
        check(git_tree_lookup(out(t), repo_, &id));
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            TreeEntry up;
            if (git_tree_entry_bypath(out(up), t.get(), path.substr(0, slash).c_str()) != 0) {
                git_error_clear();
                return std::nullopt;
            }
            if (git_tree_entry_type(up.get()) != GIT_OBJECT_TREE) {
                blocked = true;
                return std::nullopt;
            }
        }
        TreeEntry entry;
        if (git_tree_entry_bypath(out(entry), t.get(), path.c_str()) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return Spot{static_cast<std::uint32_t>(git_tree_entry_filemode(entry.get())), *git_tree_entry_id(entry.get())};
    }
    std::optional<std::string> blob(const git_oid& id) {
        Blob b;
        if (git_blob_lookup(out(b), repo_, &id) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return std::string(static_cast<const char*>(git_blob_rawcontent(b.get())),
                           static_cast<std::size_t>(git_blob_rawsize(b.get())));
    }
    static bool hashes_to(const std::optional<std::string>& bytes, const git_oid& id) {
        if (!bytes) return false;
        git_oid hashed{};
        check(git_odb_hash(&hashed, bytes->data(), bytes->size(), GIT_OBJECT_BLOB));
        return git_oid_equal(&hashed, &id) != 0;
    }
    static bool indexed_below(git_index* index, const std::string& path) {
        std::size_t at = 0;
        const std::string prefix = path + "/";
        if (git_index_find_prefix(&at, index, prefix.c_str()) != 0) {
            git_error_clear();
            return false;
        }
        return true;
    }

    std::optional<Found> follow(const std::string& path, const std::string& text) {
        if (!symlinks_ || before_reset_) return std::nullopt;
        const std::optional<std::string> target = link_target(folder_of(path), text);
        if (!target) return std::nullopt;
        targets_.push_back(*target);
        std::optional<Found> found = at(*target, true);
        if (found) found->through_link = true;
        return found;
    }

    // What stands in the work tree at `path`, which the landing leaves alone.
    std::optional<Found> as_it_stands(const std::string& path, const WorktreeWriter::Found& w, bool followed) {
        switch (w.kind) {
        case WorktreeWriter::Kind::File: {
            std::optional<std::string> bytes = look_.read_file(path);
            if (!bytes) return std::nullopt;
            return Found{std::move(bytes), {}};
        }
        case WorktreeWriter::Kind::Missing: return Found{std::nullopt, "No such file or directory"};
        case WorktreeWriter::Kind::Folder: return Found{std::nullopt, "Is a directory"};
        case WorktreeWriter::Kind::Link: {
            if (followed) return std::nullopt;
            const std::optional<std::string> text = look_.read_link(path);
            if (!text) return std::nullopt;
            return follow(path, *text);
        }
        default: return std::nullopt;
        }
    }

    std::optional<Found> at(const std::string& path, bool followed) {
        if (link_target("", path) != path || confine::names_git_folder(path)) return std::nullopt;
        if (followed && rerere_paths_.contains(path)) return std::nullopt;
        for (int stage = 1; stage <= 3; ++stage)
            if (git_index_get_bypath(index_, path.c_str(), stage)) return std::nullopt;
        bool blocked = false;
        const std::optional<Spot> result = result_at(path, blocked);
        if (blocked) return std::nullopt;
        const WorktreeWriter::Found w = look_.look(path);
        if (!w.blocked_at.empty()) return std::nullopt;
        const git_index_entry* e = git_index_get_bypath(index_, path.c_str(), 0);
        // Where the hard reset comes first, the work tree holds each of HEAD's files as it is.
        bool reset = false;
        if (before_reset_) {
            for (int stage = 1; stage <= 3; ++stage)
                if (git_index_get_bypath(before_reset_, path.c_str(), stage)) return std::nullopt;
            const git_index_entry* was = git_index_get_bypath(before_reset_, path.c_str(), 0);
            if (e) {
                if ((e->mode & 0170000) != 0100000 || (was && (was->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) ||
                    (w.kind != WorktreeWriter::Kind::File && w.kind != WorktreeWriter::Kind::Missing))
                    return std::nullopt;
                reset = true;
            } else if (was || indexed_below(before_reset_, path)) {
                return std::nullopt;
            }
        }
        // Whether the work tree holds the index's entry as it is: where the landing replaces it.
        const auto clean = [&] {
            if (reset) return true;
            if (!e) return w.kind == WorktreeWriter::Kind::Missing;
            if ((e->mode & 0170000) == 0100000)
                return w.kind == WorktreeWriter::Kind::File && hashes_to(look_.read_file(path), e->id);
            if (e->mode == GIT_FILEMODE_LINK)
                return w.kind == WorktreeWriter::Kind::Link && hashes_to(look_.read_link(path), e->id);
            // A submodule's folder, or its absence, the landing never changes.
            if (e->mode == GIT_FILEMODE_COMMIT)
                return w.kind == WorktreeWriter::Kind::Missing || w.kind == WorktreeWriter::Kind::Folder;
            return false;
        };
        if (!result) {
            if (e || indexed_below(index_, path)) return std::nullopt;
            return as_it_stands(path, w, followed);
        }
        if (result->mode == GIT_FILEMODE_TREE) {
            if (w.kind != WorktreeWriter::Kind::Folder && !clean()) return std::nullopt;
            return Found{std::nullopt, "Is a directory"};
        }
        const bool kept = e && e->mode == result->mode && git_oid_equal(&e->id, &result->id);
        if (kept) {
            if (conflicted_.contains(path) && !clean()) return std::nullopt;
            if (reset) return Found{look_.work_tree_bytes(path, e->id), {}};
            return as_it_stands(path, w, followed);
        }
        if (!clean()) return std::nullopt;
        if ((result->mode & 0170000) == 0100000) return Found{look_.work_tree_bytes(path, result->id), {}};
        if (result->mode == GIT_FILEMODE_LINK && !followed) {
            const std::optional<std::string> text = blob(result->id);
            if (!text) return std::nullopt;
            return follow(path, *text);
        }
        return std::nullopt;
    }

    git_repository* repo_;
    const MergedTrees& merged_;
    git_index* index_;
    git_index* before_reset_;
    WorktreeWriter look_;
    std::set<std::string> conflicted_, rerere_paths_;
    bool symlinks_ = true;
    std::vector<std::string> targets_;
};

// A record MERGE_RR holds for a path, or one this stop makes: the conflict's id, and its variant
// once it is known (-1 before, as git's rerere keeps it).
struct Entry {
    std::string id;
    int variant = -1;
    bool carried = false;  // an earlier stop's record
};

}  // namespace

bool rerere_cache_holds_other_than_folders(git_repository* repo) {
    files::UniqueFd cache(
        ::openat(common_folder(repo).get(), "rr-cache", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!cache.valid()) return false;
    for (const std::string& name : listed(cache.get())) {
        struct stat st {};
        if (::fstatat(cache.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return true;
    }
    return false;
}

std::optional<std::string> rerere_folder_refused(git_repository* repo, const MergedTrees& merged) {
    files::UniqueFd cache(
        ::openat(common_folder(repo).get(), "rr-cache", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!cache.valid()) return std::nullopt;
    std::set<std::string> paths;
    for (const ConflictStage& c : merged.conflicts) paths.insert(c.path);
    for (const std::string& path : paths) {
        const std::optional<std::string> content = blob_at(repo, merged.tree, path);
        if (!content) continue;
        const std::optional<RerereForm> form = rerere_form(*content);
        if (!form || form->hunks == 0) continue;
        struct stat st {};
        if (::fstatat(cache.get(), form->id.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) return "rr-cache/" + form->id + " in the Git folder is a symbolic link";
        if (!S_ISDIR(st.st_mode)) return "rr-cache/" + form->id + " in the Git folder is not a folder";
    }
    return std::nullopt;
}

std::optional<RerereStop> plan_rerere_stop(git_repository* repo, const MergedTrees& merged, git_index* index,
                                           const RerereCommit* committed, git_index* before_reset) {
    RerereStop plan;
    {
        Config config;
        if (git_repository_config_snapshot(out(config), repo) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        int on = 0;
        if (git_config_get_bool(&on, config.get(), "rerere.autoUpdate") == 0) plan.auto_update = on != 0;
        git_error_clear();
    }
    CacheView cache(repo);
    plan.merge_rr = merge_rr_bytes(repo);
    // The records an earlier stop left: MERGE_RR as it is, or as the commit about to be written
    // leaves it (its files' forms recorded again where they were added with their markers).
    std::map<std::string, Entry> rr;  // by path, as git keeps them
    if (committed) {
        for (const RerereCommit::Path& p : committed->paths) {
            if (!cache.variants(p.id) || p.replayed) return std::nullopt;
            if (p.conflicted) {
                cache.bits(p.id, p.variant) |= kHasPreimage;
                cache.written(p.id, "preimage" + suffix_of(p.variant), p.postimage);
                if (!rr.emplace(p.path, Entry{p.id, p.variant, true}).second) return std::nullopt;
            } else {
                cache.bits(p.id, p.variant) |= kHasPostimage;
                cache.written(p.id, "postimage" + suffix_of(p.variant), p.postimage);
            }
        }
    } else {
        const auto records = read_merge_rr(repo);
        if (records) {
            // A merge's stop meeting them is git's.
            if (!records->empty() && !index) return std::nullopt;
            for (const MergeRecord& r : *records) {
                if (!cache.variants(r.id)) return std::nullopt;
                cache.bits(r.id, r.variant);
                if (!rr.emplace(r.path, Entry{r.id, r.variant, true}).second) return std::nullopt;
            }
        } else {
            struct stat st {};
            if (::lstat((std::string(git_repository_path(repo)) + "MERGE_RR").c_str(), &st) == 0 || errno != ENOENT)
                return std::nullopt;
        }
    }
    // The paths whose sides are both regular files: the only ones git's rerere looks at.
    std::map<std::string, std::pair<bool, bool>> sides;
    std::set<std::string> conflicted;
    for (const ConflictStage& c : merged.conflicts) {
        conflicted.insert(c.path);
        const bool regular = (c.mode & 0170000) == 0100000;
        if (c.stage == 2) sides[c.path].first = regular;
        if (c.stage == 3) sides[c.path].second = regular;
    }
    std::vector<std::string> paths;
    for (const auto& [path, both] : sides)
        if (both.first && both.second) paths.push_back(path);
    std::vector<std::string> judged(conflicted.begin(), conflicted.end());
    for (const auto& [path, entry] : rr) judged.push_back(path);
    const std::optional<PathAttributes> attributes = path_attributes(repo, judged);
    if (!attributes) return std::nullopt;
    // A resolution git would merge into a path with its binary driver is git's to try.
    const std::set<std::string>& binary_merge = attributes->binary_merge;
    std::unique_ptr<WorktreeWriter> writer;
    if (attributes->line_endings) writer = std::make_unique<WorktreeWriter>(repo);

    // The file each path holds once the stop has landed: the merge's result, as the work tree's
    // writer converts it.
    std::map<std::string, std::string> files_after;
    for (const std::string& path : paths) {
        const std::optional<std::string> content = blob_at(repo, merged.tree, path);
        if (!content) return std::nullopt;
        if (writer) {
            git_oid id{};
            check(git_odb_hash(&id, content->data(), content->size(), GIT_OBJECT_BLOB));
            files_after[path] = writer->work_tree_bytes(path, id);
        } else {
            files_after[path] = *content;
        }
    }
    // An earlier record's file is read as the stop leaves it: the merge's result where the landing
    // writes it, else the work tree as it stands (changed since and not added, deleted, a folder,
    // a link git reads through). Where nothing can be opened at the path git says so and keeps the
    // record as it was.
    std::map<std::string, std::string> unopened;  // by path, the reason git gives
    std::set<std::string> through_link;           // read through a link, which the writer never writes through
    if (!rr.empty()) {
        // A link may lead to a path this run of rerere writes (a resolution replayed into it): the
        // order git reads and writes them in is git's.
        std::set<std::string> written(paths.begin(), paths.end());
        for (const auto& [path, entry] : rr) written.insert(path);
        LandedView view(repo, merged, index, before_reset, conflicted, std::move(written));
        for (const auto& [path, entry] : rr) {
            if (files_after.contains(path)) continue;
            std::optional<LandedView::Found> found = view.at(path);
            if (!found) return std::nullopt;
            if (found->through_link) through_link.insert(path);
            if (found->bytes) files_after[path] = std::move(*found->bytes);
            else unopened[path] = found->unopened;
        }
        if (!path_attributes(repo, view.targets())) return std::nullopt;
    }
    for (const auto& [path, bytes] : files_after) plan.read[path] = bytes;
    for (const auto& [path, why] : unopened) plan.read[path] = std::nullopt;
    plan.read_through_link = !through_link.empty();

    // First each conflict is given its id; an earlier record of its path gives way to it, that
    // record's images dropped.
    std::map<std::string, RerereForm> forms;
    for (const std::string& path : paths) {
        std::optional<RerereForm> form = rerere_form(files_after.at(path));
        if (!form) {
            // Markers out of order or a conflict left open: git says it cannot read the file and
            // passes it over (dropping an earlier record of the path: git's own).
            if (rr.contains(path)) return std::nullopt;
            plan.unparsed.push_back(path);
            continue;
        }
        // No markers (a binary file): nothing for rerere; an earlier record of the path takes
        // the file as its resolution.
        if (form->hunks == 0) continue;
        if (auto old = rr.find(path); old != rr.end()) {
            plan.dropped.push_back({old->second.id, old->second.variant});
            cache.bits(old->second.id, old->second.variant) = 0;
            rr.erase(old);
        }
        if (!cache.variants(form->id)) return std::nullopt;
        rr[path] = Entry{form->id, -1, false};
        forms.emplace(path, std::move(*form));
    }

    // Then each record in turn, by path.
    for (auto& [path, entry] : rr) {
        RerereStop::Path p{path, entry.id, {}, std::nullopt};
        p.carried = entry.carried;
        if (entry.carried && unopened.contains(path)) {
            // git fails to open it twice (to see whether it was resolved, then to take its
            // preimage again) and keeps the record; a resolution it would try on it, or one left
            // in the record's variant, is git's.
            for (const unsigned bits : *cache.variants(entry.id))
                if (bits & kHasPostimage) return std::nullopt;
            p.unopened = unopened.at(path);
            p.variant = entry.variant;
            cache.bits(entry.id, entry.variant) |= kHasPreimage;
            plan.paths.push_back(std::move(p));
            continue;
        }
        // A record whose folder is gone (and that no conflict of this stop makes again) has
        // nowhere to take its images: git fails to write its preimage and keeps the record. Its
        // resolution git cannot record either, and it stops short of its own records then.
        const bool gone = entry.carried && !cache.folder_exists(entry.id) &&
                          std::none_of(forms.begin(), forms.end(),
                                       [&](const auto& f) { return f.second.id == entry.id; });
        if (entry.carried) {
            std::optional<RerereForm> form = rerere_form(files_after.at(path));
            if (!form) return std::nullopt;
            if (gone) {
                if (form->hunks == 0) return std::nullopt;
                // Named as git names it, from the top of the work tree.
                const char* workdir = git_repository_workdir(repo);
                if (!workdir || std::string(git_repository_commondir(repo)) != std::string(workdir) + ".git/")
                    return std::nullopt;
                p.unwritable = true;
                p.variant = entry.variant;
                p.preimage = std::move(form->text);
                cache.bits(entry.id, entry.variant) |= kHasPreimage;
                plan.paths.push_back(std::move(p));
                continue;
            }
            if (form->hunks == 0) {
                // Resolved since: the file is the variant's resolution.
                if (!cache.folder_exists(entry.id)) return std::nullopt;
                p.resolution = true;
                p.variant = entry.variant;
                p.preimage = files_after.at(path);
                cache.bits(entry.id, entry.variant) |= kHasPostimage;
                cache.written(entry.id, "postimage" + suffix_of(entry.variant), p.preimage);
                plan.paths.push_back(std::move(p));
                continue;
            }
            p.preimage = std::move(form->text);
        } else {
            p.preimage = std::move(forms.at(path).text);
        }
        // Each variant holding a resolution is tried in turn, merged into the file's form; the
        // first that merges cleanly is replayed.
        const std::vector<unsigned> kept = *cache.variants(entry.id);
        for (std::size_t v = 0; v < kept.size(); ++v) {
            if (kept[v] != (kHasPreimage | kHasPostimage)) continue;
            const int variant = static_cast<int>(v);
            const std::optional<std::string> pre = cache.read(entry.id, "preimage" + suffix_of(variant));
            const std::optional<std::string> post = cache.read(entry.id, "postimage" + suffix_of(variant));
            if (!pre || !post || binary_merge.contains(path)) return std::nullopt;
            const std::optional<Replayed> replayed = replay(repo, *pre, p.preimage, *post);
            if (!replayed) return std::nullopt;
            p.tried.push_back(variant);
            if (replayed->clean) {
                // Replayed into a file the merge leaves alone, the resolution is written into the
                // file once the stop has landed, the index left as it is. Staged, or replayed from
                // another variant than the record's own (which git then drops), or written through
                // the link git read it through, it is git's.
                if (entry.carried &&
                    (plan.auto_update || variant != entry.variant || through_link.contains(path)))
                    return std::nullopt;
                if (writer) {
                    // The landing writes the resolution from a blob the writer turns back into the
                    // same bytes: the one git's staging would make of it where it is staged (exact
                    // only where that comes back the same), else that or the bytes as they are.
                    const bool staged = !entry.carried && plan.auto_update;
                    if (!entry.carried && attributes->guessed) {
                        if (staged) return std::nullopt;
                        plan.staging_guessed = true;
                    }
                    std::vector<std::string> blobs{stored_bytes(repo, path, replayed->text)};
                    if (!staged) blobs.push_back(replayed->text);
                    for (std::string& blob : blobs) {
                        git_oid id{};
                        check(git_blob_create_from_buffer(&id, repo, blob.data(), blob.size()));
                        if (writer->work_tree_bytes(path, id) != replayed->text) continue;
                        p.blob = std::move(blob);
                        break;
                    }
                    if (!p.blob) return std::nullopt;
                }
                p.postimage = replayed->text;
                p.variant = variant;
                break;
            }
        }
        if (!p.postimage) {
            // None replays: the form is recorded as the record's variant again, or as a new one
            // in the first place holding neither image (a resolution left there dropped).
            int v = entry.variant;
            if (v < 0) {
                v = 0;
                while (static_cast<std::size_t>(v) < kept.size() && kept[static_cast<std::size_t>(v)] != 0) ++v;
            }
            p.variant = v;
            unsigned& bits = cache.bits(entry.id, v);
            p.stray_postimage = (bits & kHasPostimage) != 0;
            bits = (bits & ~kHasPostimage) | kHasPreimage;
            cache.written(entry.id, "preimage" + suffix_of(v), p.preimage);
        }
        plan.paths.push_back(std::move(p));
    }
    return plan;
}

bool RerereStop::replays() const {
    return std::any_of(paths.begin(), paths.end(), [](const Path& p) { return p.postimage.has_value(); });
}

bool rerere_reads_as_planned(git_repository* repo, const RerereStop& plan) {
    if (plan.read_through_link || merge_rr_bytes(repo) != plan.merge_rr) return false;
    WorktreeWriter look(repo);
    for (const auto& [path, bytes] : plan.read) {
        const WorktreeWriter::Found found = look.look(path);
        if (found.kind == WorktreeWriter::Kind::File) {
            if (!bytes || look.read_file(path) != bytes) return false;
            continue;
        }
        // Nothing opened there: still for the same reason.
        const auto p = std::find_if(plan.paths.begin(), plan.paths.end(), [&](const RerereStop::Path& r) { return r.path == path; });
        const std::string why = p == plan.paths.end() ? std::string() : p->unopened;
        if (bytes || !found.blocked_at.empty()) return false;
        if (!(found.kind == WorktreeWriter::Kind::Missing && why == "No such file or directory") &&
            !(found.kind == WorktreeWriter::Kind::Folder && why == "Is a directory"))
            return false;
    }
    return true;
}

MergedTrees with_resolutions(git_repository* repo, const MergedTrees& merged, const RerereStop& plan) {
    MergedTrees landed = merged;
    std::set<std::string> staged;
    Index index;
    bool any = false;
    for (const RerereStop::Path& p : plan.paths) {
        if (!p.postimage || p.carried) continue;
        if (!any) {
            check(git_index_new(out(index)));
            git_oid id{};
            check(git_oid_fromstr(&id, merged.tree.c_str()));
            Tree t;
            check(git_tree_lookup(out(t), repo, &id));
            check(git_index_read_tree(index.get(), t.get()));
            any = true;
        }
        const git_index_entry* e = git_index_get_bypath(index.get(), p.path.c_str(), 0);
        if (!e) throw AppError::git("the merge's result holds no " + p.path);
        git_index_entry entry = *e;
        const std::string& blob = p.blob ? *p.blob : *p.postimage;
        check(git_blob_create_from_buffer(&entry.id, repo, blob.data(), blob.size()));
        check(git_index_add(index.get(), &entry));
        if (plan.auto_update) staged.insert(p.path);
    }
    if (!any) return landed;
    git_oid tree{};
    check(git_index_write_tree_to(&tree, index.get(), repo));
    landed.tree = oid_hex(&tree);
    std::erase_if(landed.conflicts, [&](const ConflictStage& c) { return staged.contains(c.path); });
    landed.staged.assign(staged.begin(), staged.end());
    return landed;
}

std::string record_rerere_stop(git_repository* repo, const RerereStop& plan) {
    return record_rerere_stop(repo, plan, nullptr);
}

std::string record_rerere_stop(git_repository* repo, const RerereStop& plan, const std::function<std::string()>& after_files) {
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", true);
    for (const auto& [id, variant] : plan.dropped) {
        files::UniqueFd recorded = held_folder(cache.get(), id.c_str(), false);
        if (!recorded.valid()) continue;
        for (const char* image : {"postimage", "preimage"})
            if (::unlinkat(recorded.get(), (image + suffix_of(variant)).c_str(), 0) != 0 && errno != ENOENT)
                throw AppError::io_errno(errno);
    }
    std::string said, records, staged;
    for (const std::string& path : plan.unparsed) said += "error: could not parse conflict hunks in '" + path + "'\n";
    for (const RerereStop::Path& p : plan.paths) {
        if (!p.unopened.empty()) {
            const std::string failed = "error: could not open '" + p.path + "': " + p.unopened + "\n";
            records += p.id + suffix_of(p.variant) + "\t" + p.path + '\0';
            said += failed + failed + "Recorded preimage for '" + p.path + "'\n";
        } else if (p.unwritable) {
            records += p.id + suffix_of(p.variant) + "\t" + p.path + '\0';
            said += "error: could not write '.git/rr-cache/" + p.id + "/preimage" + suffix_of(p.variant) +
                    "': No such file or directory\nRecorded preimage for '" + p.path + "'\n";
        } else if (p.resolution) {
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), false);
            if (!recorded.valid()) throw AppError::io_errno(ENOENT);
            put_file(cache.get(), recorded.get(), ("postimage" + suffix_of(p.variant)).c_str(), p.preimage);
            said += "Recorded resolution for '" + p.path + "'.\n";
        } else if (p.postimage) {
            // Each variant tried leaves the file's form as its "thisimage", as git's merge of it does.
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), false);
            if (!recorded.valid()) throw AppError::io_errno(ENOENT);
            for (const int v : p.tried) put_file(cache.get(), recorded.get(), ("thisimage" + suffix_of(v)).c_str(), p.preimage);
            // git marks the resolution as used, for its garbage collection.
            (void)::utimensat(recorded.get(), ("postimage" + suffix_of(p.variant)).c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
            // A file the merge left alone takes it in the work tree alone; so does each file of
            // a stop landed with its markers (`after_files`).
            if (p.carried || after_files) write_resolution(repo, p.path, p.blob ? *p.blob : *p.postimage);
            // Staged paths are named once every record is gone through.
            (plan.auto_update ? staged : said) +=
                (plan.auto_update ? "Staged '" : "Resolved '") + p.path + "' using previous resolution.\n";
        } else {
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), true);
            for (const int v : p.tried) put_file(cache.get(), recorded.get(), ("thisimage" + suffix_of(v)).c_str(), p.preimage);
            const std::string suffix = suffix_of(p.variant);
            put_file(cache.get(), recorded.get(), ("preimage" + suffix).c_str(), p.preimage);
            if (p.stray_postimage && ::unlinkat(recorded.get(), ("postimage" + suffix).c_str(), 0) != 0 && errno != ENOENT)
                throw AppError::io_errno(errno);
            records += p.id + suffix + "\t" + p.path + '\0';
            said += "Recorded preimage for '" + p.path + "'\n";
        }
    }
    if (!after_files) {
        write_merge_rr(repo, records);
        return said + staged;
    }
    // git's rerere holds MERGE_RR's lock throughout and puts the records in place last, after its
    // write of the index where it stages the resolutions.
    files::UniqueFd git_dir(::open(git_repository_path(repo), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!git_dir.valid()) throw AppError::io_errno(errno);
    // Listed while held, so that an ending on a signal takes the lock away.
    termination::HeldLockFile held;
    auto drop_lock = [&] { held.release([&] { ::unlinkat(git_dir.get(), "MERGE_RR.lock", 0); }); };
    {
        auto made = termination::HeldLockFile::make(held, git_dir.get(), "MERGE_RR.lock",
                                                    O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (!made) throw AppError::io_errno(made.error());
        files::UniqueFd lock = std::move(*made);
        if (auto written = files::write_all(lock.get(), records); !written) {
            drop_lock();
            throw AppError::io_errno(written.error());
        }
        if (lock.close() != 0) {
            const int failed = errno;
            drop_lock();
            throw AppError::io_errno(failed);
        }
    }
    std::string after;
    try {
        after = after_files();
    } catch (...) {
        drop_lock();
        throw;
    }
    int failed = 0;
    held.release([&] {
        if (::renameat(git_dir.get(), "MERGE_RR.lock", git_dir.get(), "MERGE_RR") == 0) return;
        failed = errno;
        ::unlinkat(git_dir.get(), "MERGE_RR.lock", 0);
    });
    if (failed != 0) throw AppError::io_errno(failed);
    return said + staged + after;
}

std::optional<RerereCommit> plan_rerere_commit(git_repository* repo, git_index* index, bool into_files) {
    auto records = read_merge_rr(repo);
    if (!records) return std::nullopt;
    RerereCommit plan;
    if (records->empty()) return plan;
    // git goes through them by path.
    std::stable_sort(records->begin(), records->end(),
                     [](const MergeRecord& x, const MergeRecord& y) { return x.path < y.path; });
    std::vector<std::string> paths;
    for (const MergeRecord& r : *records) paths.push_back(r.path);
    const std::optional<PathAttributes> attributes = path_attributes(repo, paths);
    if (!attributes) return std::nullopt;
    const std::set<std::string>& binary_merge = attributes->binary_merge;
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
    if (!cache.valid()) return std::nullopt;
    WorktreeWriter look(repo);
    std::set<std::string> seen;
    // Each id's variants as this run changes them, and the resolutions it records, which a file
    // still holding its markers met later tries.
    std::map<std::string, std::vector<unsigned>> variants;
    std::map<std::pair<std::string, int>, std::string> resolved;
    for (const MergeRecord& r : *records) {
        const std::string& id = r.id;
        const std::string& path = r.path;
        if (!seen.insert(path).second) return std::nullopt;
        if (!git_index_get_bypath(index, path.c_str(), 0)) return std::nullopt;  // resolved some other way
        for (int stage = 1; stage <= 3; ++stage)
            if (git_index_get_bypath(index, path.c_str(), stage)) return std::nullopt;
        files::UniqueFd recorded = held_folder(cache.get(), id.c_str(), false);
        if (!recorded.valid()) return std::nullopt;
        const std::set<std::string> names = listed(recorded.get());
        if (!names.contains("preimage" + r.suffix()) || names.contains("postimage" + r.suffix())) return std::nullopt;
        if (!variants.contains(id)) {
            std::optional<std::vector<unsigned>> kept = recorded_variants(names);
            if (!kept) return std::nullopt;
            variants.emplace(id, std::move(*kept));
        }
        std::vector<unsigned>& status = variants.at(id);
        std::optional<std::string> bytes = look.read_file(path);
        if (!bytes) return std::nullopt;
        std::optional<RerereForm> form = rerere_form(*bytes);
        if (!form) return std::nullopt;
        if (form->hunks != 0) {
            // Markers left in: git's rerere tries each variant's resolution on the file's form (one
            // recorded by this commit too); none merging, it takes the form as the record's preimage
            // again. One that merges would be written into the file after the commit: git's own.
            RerereCommit::Path p{path, id, std::move(form->text), true, r.variant};
            for (std::size_t v = 0; v < status.size(); ++v) {
                if (status[v] != (kHasPreimage | kHasPostimage)) continue;
                const int variant = static_cast<int>(v);
                const std::optional<std::string> pre = read_at(recorded.get(), ("preimage" + suffix_of(variant)).c_str());
                std::optional<std::string> post;
                const auto found = resolved.find({id, variant});
                if (found != resolved.end()) post = found->second;
                else post = read_at(recorded.get(), ("postimage" + suffix_of(variant)).c_str());
                if (!pre || !post || binary_merge.contains(path)) return std::nullopt;
                const std::optional<Replayed> replayed = replay(repo, *pre, p.postimage, *post);
                if (!replayed) return std::nullopt;
                p.tried.push_back(variant);
                if (!replayed->clean) continue;
                // git drops the record's own variant for the one that merges: only where it holds
                // nothing but its preimage is that matched here.
                if (!into_files || found != resolved.end() || auto_update(repo) || variant == r.variant ||
                    attributes->line_endings ||
                    names.contains("thisimage" + r.suffix()))
                    return std::nullopt;
                p.replayed = replayed->text;
                status[static_cast<std::size_t>(r.variant)] = 0;
                break;
            }
            plan.paths.push_back(std::move(p));
            continue;
        }
        if (status.size() <= static_cast<std::size_t>(r.variant)) status.resize(static_cast<std::size_t>(r.variant) + 1, 0);
        status[static_cast<std::size_t>(r.variant)] |= kHasPostimage;
        resolved[{id, r.variant}] = *bytes;
        plan.paths.push_back({path, id, std::move(*bytes), false, r.variant});
    }
    return plan;
}

std::string record_rerere_commit(git_repository* repo, const RerereCommit& plan) {
    std::string said, kept;
    if (!plan.paths.empty()) {
        files::UniqueFd common = common_folder(repo);
        files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
        if (!cache.valid()) throw AppError::io_errno(ENOENT);
        for (const RerereCommit::Path& p : plan.paths) {
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), false);
            if (!recorded.valid()) throw AppError::io_errno(ENOENT);
            if (p.replayed) {
                for (const int v : p.tried) put_file(cache.get(), recorded.get(), ("thisimage" + suffix_of(v)).c_str(), p.postimage);
                (void)::utimensat(recorded.get(), ("postimage" + suffix_of(p.tried.back())).c_str(), nullptr,
                                  AT_SYMLINK_NOFOLLOW);
                if (::unlinkat(recorded.get(), ("preimage" + suffix_of(p.variant)).c_str(), 0) != 0 && errno != ENOENT)
                    throw AppError::io_errno(errno);
                write_resolution(repo, p.path, *p.replayed);
                said += "Resolved '" + p.path + "' using previous resolution.\n";
            } else if (p.conflicted) {
                // Each variant tried leaves the file's form as its "thisimage".
                for (const int v : p.tried) put_file(cache.get(), recorded.get(), ("thisimage" + suffix_of(v)).c_str(), p.postimage);
                put_file(cache.get(), recorded.get(), ("preimage" + suffix_of(p.variant)).c_str(), p.postimage);
                kept += p.id + suffix_of(p.variant) + "\t" + p.path + '\0';
                said += "Recorded preimage for '" + p.path + "'\n";
            } else {
                const std::string name = "postimage" + (p.variant ? "." + std::to_string(p.variant) : std::string());
                put_file(cache.get(), recorded.get(), name.c_str(), p.postimage);
                said += "Recorded resolution for '" + p.path + "'.\n";
            }
        }
    }
    write_merge_rr(repo, kept);
    return said;
}

std::optional<std::string> counted_tree(git_repository* repo, const std::string& parent, const std::string& tree,
                                        const RerereCommit& plan) {
    if (std::none_of(plan.paths.begin(), plan.paths.end(),
                     [](const RerereCommit::Path& p) { return p.replayed.has_value(); }))
        return tree;
    git_oid from{}, to{};
    check(git_oid_fromstr(&from, parent.c_str()));
    check(git_oid_fromstr(&to, tree.c_str()));
    Tree old_tree, new_tree;
    check(git_tree_lookup(out(old_tree), repo, &from));
    check(git_tree_lookup(out(new_tree), repo, &to));
    Diff diff;
    check(git_diff_tree_to_tree(out(diff), repo, old_tree.get(), new_tree.get(), nullptr));
    for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (d->status != GIT_DELTA_MODIFIED || d->old_file.mode != d->new_file.mode) return std::nullopt;
    }
    Index index;
    check(git_index_new(out(index)));
    check(git_index_read_tree(index.get(), new_tree.get()));
    for (const RerereCommit::Path& p : plan.paths) {
        if (!p.replayed) continue;
        const git_index_entry* e = git_index_get_bypath(index.get(), p.path.c_str(), 0);
        if (!e) return std::nullopt;
        git_index_entry entry = *e;
        check(git_blob_create_from_buffer(&entry.id, repo, p.replayed->data(), p.replayed->size()));
        check(git_index_add(index.get(), &entry));
    }
    git_oid counted{};
    check(git_index_write_tree_to(&counted, index.get(), repo));
    return oid_hex(&counted);
}

std::string recounted_summary(git_repository* repo, const std::string& summary, const std::string& parent,
                              const std::string& counted) {
    const GitOutput stat = run_git(git_repository_workdir(repo), {"diff", "--shortstat", parent, counted, "--"});
    if (stat.exit_code != 0) return summary;
    // The counts are the summary's last line.
    const std::size_t last = summary.rfind('\n', summary.size() >= 2 ? summary.size() - 2 : 0);
    if (last == std::string::npos || summary.find(" changed", last) == std::string::npos) return summary;
    return summary.substr(0, last + 1) + stat.stdout;
}

std::optional<RerereClear> plan_rerere_clear(git_repository* repo) {
    RerereClear plan;
    if (!rerere_enabled(repo)) return plan;
    struct stat st {};
    const std::string file = std::string(git_repository_path(repo)) + "MERGE_RR";
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return plan;
        return std::nullopt;
    }
    const auto records = read_merge_rr(repo);
    if (!records) return std::nullopt;
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
    std::set<std::pair<std::string, int>> seen;
    // Each id's variants, read once; none for a folder gone, which has nothing to drop.
    std::map<std::string, std::optional<std::vector<unsigned>>> kept;
    for (const MergeRecord& r : *records) {
        if (!seen.insert({r.id, r.variant}).second) continue;
        if (!cache.valid()) return std::nullopt;
        auto found = kept.find(r.id);
        if (found == kept.end()) {
            files::UniqueFd recorded = held_folder(cache.get(), r.id.c_str(), false);
            std::optional<std::vector<unsigned>> variants;
            if (recorded.valid()) {
                variants = recorded_variants(listed(recorded.get()));
                if (!variants) return std::nullopt;
            }
            found = kept.emplace(r.id, std::move(variants)).first;
        }
        if (!found->second) continue;
        // A variant holding both images is a resolution: kept.
        const std::vector<unsigned>& variants = *found->second;
        const auto v = static_cast<std::size_t>(r.variant);
        if (v < variants.size() && variants[v] == (kHasPreimage | kHasPostimage)) continue;
        plan.records.push_back({r.id, r.variant});
    }
    return plan;
}

void clear_rerere(git_repository* repo, const RerereClear& plan) {
    if (plan.records.empty()) return;
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
    if (!cache.valid()) return;
    for (const auto& [id, variant] : plan.records) {
        {
            files::UniqueFd recorded = held_folder(cache.get(), id.c_str(), false);
            if (!recorded.valid()) continue;
            for (const char* name : {"thisimage", "postimage", "preimage"})
                if (::unlinkat(recorded.get(), (name + suffix_of(variant)).c_str(), 0) != 0 && errno != ENOENT)
                    throw AppError::io_errno(errno);
        }
        // Left where other records (another variant's) remain in it, as git leaves it.
        (void)::unlinkat(cache.get(), id.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace qm::git
