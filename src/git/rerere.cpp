#include "git/rerere.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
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

// A file in a held folder replaced whole by `text`.
void put_file(int dir, const char* name, std::string_view text) {
    if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) throw AppError::io_errno(errno);
    files::UniqueFd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) throw AppError::io_errno(errno);
    if (auto written = files::write_all(fd.get(), text); !written) throw AppError::io_errno(written.error());
    if (fd.close() != 0) throw AppError::io_errno(errno);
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

void write_merge_rr(git_repository* repo, const std::string& text) {
    const std::string file = std::string(git_repository_path(repo)) + "MERGE_RR";
    if (auto written = files::write_file(file, text, 0666, O_NOFOLLOW); !written) throw AppError::io_errno(written.error());
}

// Whether git would convert or mark the paths otherwise than the plain form read here: any
// attribute on them (conflict-marker-size, eol, text, a filter, ...) or line-ending configuration.
bool converted(git_repository* repo, const std::vector<std::string>& paths) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return true;
    }
    for (const char* key : {"core.autocrlf", "core.eol", "core.sharedRepository"}) {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config.get(), key) == 0) {
            git_config_entry_free(entry);
            return true;
        }
        git_error_clear();
    }
    if (paths.empty()) return false;
    std::string input;
    for (const std::string& p : paths) input += p + '\0';
    const GitOutput attrs = run_git(git_repository_workdir(repo), {"check-attr", "-z", "--all", "--stdin"}, {.input = input});
    return attrs.exit_code != 0 || !attrs.stdout.empty();
}

std::optional<std::string> blob_at(git_repository* repo, const std::string& tree, const std::string& path) {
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
    // A merge driver or renormalisation configured would merge otherwise, and git takes a text
    // holding a NUL early on as binary, which it refuses with a warning: git's own.
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    for (const char* key : {"merge.default", "merge.renormalize"}) {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config.get(), key) == 0) {
            git_config_entry_free(entry);
            return std::nullopt;
        }
        git_error_clear();
    }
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

std::optional<RerereForm> rerere_form(std::string_view file) {
    RerereForm form;
    std::string hashed;
    enum class Part { outside, one, base, two } part = Part::outside;
    std::string one, two;
    while (!file.empty()) {
        const std::size_t nl = file.find('\n');
        const std::size_t end = nl == std::string_view::npos ? file.size() : nl + 1;
        const std::string_view line = file.substr(0, end);
        file.remove_prefix(end);
        if (part == Part::outside) {
            if (is_marker(line, '<')) {
                part = Part::one;
                one.clear();
                two.clear();
            } else {
                form.text += line;
            }
            continue;
        }
        if (is_marker(line, '<')) return std::nullopt;  // a conflict inside a conflict
        if (is_marker(line, '|')) {
            if (part != Part::one) return std::nullopt;
            part = Part::base;
        } else if (is_marker(line, '=')) {
            if (part != Part::one && part != Part::base) return std::nullopt;
            part = Part::two;
        } else if (is_marker(line, '>')) {
            if (part != Part::two) return std::nullopt;
            if (one > two) std::swap(one, two);
            form.text += marker('<') + one + marker('=') + two + marker('>');
            hashed += one;
            hashed += '\0';
            hashed += two;
            hashed += '\0';
            ++form.hunks;
            part = Part::outside;
        } else if (part == Part::one) {
            one += line;
        } else if (part == Part::two) {
            two += line;
        }
    }
    if (part != Part::outside) return std::nullopt;  // a conflict left open
    form.id = digest::lower_hex(digest::sha1(hashed));
    return form;
}

std::optional<RerereStop> plan_rerere_stop(git_repository* repo, const MergedTrees& merged) {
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
    if (converted(repo, std::vector<std::string>(conflicted.begin(), conflicted.end()))) return std::nullopt;
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
    std::map<std::string, int> ids;  // each id met, with the variants it has taken
    for (const std::string& path : paths) {
        const std::optional<std::string> content = blob_at(repo, merged.tree, path);
        if (!content) return std::nullopt;
        std::optional<RerereForm> form = rerere_form(*content);
        if (!form) return std::nullopt;
        if (form->hunks == 0) continue;  // no markers (a binary file): nothing for rerere
        RerereStop::Path p{path, form->id, std::move(form->text), std::nullopt};
        if (const auto seen = ids.find(p.id); seen != ids.end()) {
            // Another path of an id met here: git gives it the next variant, where the id was
            // new (recorded before, git would try each variant's resolution on it).
            if (seen->second < 0) return std::nullopt;
            p.variant = ++seen->second;
            plan.paths.push_back(std::move(p));
            continue;
        }
        ids[p.id] = 0;
        if (cache.valid()) {
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), false);
            if (recorded.valid()) {
                ids[p.id] = -1;
                const std::optional<std::vector<unsigned>> kept = recorded_variants(listed(recorded.get()));
                if (!kept) return std::nullopt;
                // Each variant holding a resolution is tried in turn, merged into the file's form;
                // the first that merges cleanly is replayed.
                for (std::size_t v = 0; v < kept->size() && !p.postimage; ++v) {
                    if ((*kept)[v] != (kHasPreimage | kHasPostimage)) continue;
                    const int variant = static_cast<int>(v);
                    const std::optional<std::string> pre = read_at(recorded.get(), ("preimage" + suffix_of(variant)).c_str());
                    const std::optional<std::string> post = read_at(recorded.get(), ("postimage" + suffix_of(variant)).c_str());
                    if (!pre || !post) return std::nullopt;
                    const std::optional<Replayed> replayed = replay(repo, *pre, p.preimage, *post);
                    if (!replayed) return std::nullopt;
                    p.tried.push_back(variant);
                    if (replayed->clean) {
                        p.postimage = replayed->text;
                        p.variant = variant;
                    }
                }
                // None replays: the form is recorded as a new variant, in the first place holding
                // neither image.
                if (!p.postimage) {
                    std::size_t v = 0;
                    while (v < kept->size() && (*kept)[v] != 0) ++v;
                    p.variant = static_cast<int>(v);
                }
            }
        }
        plan.paths.push_back(std::move(p));
    }
    return plan;
}

MergedTrees with_resolutions(git_repository* repo, const MergedTrees& merged, const RerereStop& plan) {
    MergedTrees landed = merged;
    std::set<std::string> staged;
    Index index;
    bool any = false;
    for (const RerereStop::Path& p : plan.paths) {
        if (!p.postimage) continue;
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
        check(git_blob_create_from_buffer(&entry.id, repo, p.postimage->data(), p.postimage->size()));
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
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", true);
    std::string said, records;
    for (const RerereStop::Path& p : plan.paths) {
        // Each variant tried leaves the file's form as its "thisimage", as git's merge of it does.
        if (p.postimage) {
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), false);
            if (!recorded.valid()) throw AppError::io_errno(ENOENT);
            for (const int v : p.tried) put_file(recorded.get(), ("thisimage" + suffix_of(v)).c_str(), p.preimage);
            // git marks the resolution as used, for its garbage collection.
            (void)::utimensat(recorded.get(), ("postimage" + suffix_of(p.variant)).c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
            said += (plan.auto_update ? "Staged '" : "Resolved '") + p.path + "' using previous resolution.\n";
        } else {
            files::UniqueFd recorded = held_folder(cache.get(), p.id.c_str(), true);
            for (const int v : p.tried) put_file(recorded.get(), ("thisimage" + suffix_of(v)).c_str(), p.preimage);
            const std::string suffix = suffix_of(p.variant);
            put_file(recorded.get(), ("preimage" + suffix).c_str(), p.preimage);
            records += p.id + suffix + "\t" + p.path + '\0';
            said += "Recorded preimage for '" + p.path + "'\n";
        }
    }
    write_merge_rr(repo, records);
    return said;
}

std::optional<RerereCommit> plan_rerere_commit(git_repository* repo, git_index* index) {
    const auto records = read_merge_rr(repo);
    if (!records) return std::nullopt;
    RerereCommit plan;
    if (records->empty()) return plan;
    std::vector<std::string> paths;
    for (const MergeRecord& r : *records) paths.push_back(r.path);
    if (converted(repo, paths)) return std::nullopt;
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
    if (!cache.valid()) return std::nullopt;
    WorktreeWriter look(repo);
    std::set<std::string> seen;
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
        std::optional<std::string> bytes = look.read_file(path);
        if (!bytes) return std::nullopt;
        std::optional<RerereForm> form = rerere_form(*bytes);
        if (!form) return std::nullopt;
        if (form->hunks != 0) {
            // Markers left in: with no other record of the id to try, git's rerere takes the
            // file's form as the preimage again.
            if (r.variant != 0 || names != std::set<std::string>{"preimage"}) return std::nullopt;
            plan.paths.push_back({path, id, std::move(form->text), true});
            continue;
        }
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
            if (p.conflicted) {
                put_file(recorded.get(), "preimage", p.postimage);
                kept += p.id + "\t" + p.path + '\0';
                said += "Recorded preimage for '" + p.path + "'\n";
            } else {
                const std::string name = "postimage" + (p.variant ? "." + std::to_string(p.variant) : std::string());
                put_file(recorded.get(), name.c_str(), p.postimage);
                said += "Recorded resolution for '" + p.path + "'.\n";
            }
        }
    }
    write_merge_rr(repo, kept);
    return said;
}

bool rerere_records_pending(git_repository* repo) {
    struct stat st {};
    const std::string file = std::string(git_repository_path(repo)) + "MERGE_RR";
    return ::lstat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size != 0);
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
    std::set<std::string> seen;
    for (const MergeRecord& r : *records) {
        const std::string& id = r.id;
        if (r.variant != 0) return std::nullopt;  // a variant's records: git's own
        if (!seen.insert(id).second) continue;
        if (!cache.valid()) return std::nullopt;
        files::UniqueFd recorded = held_folder(cache.get(), id.c_str(), false);
        // A folder gone already has nothing to drop.
        if (!recorded.valid()) continue;
        struct stat post {};
        if (::fstatat(recorded.get(), "postimage", &post, 0) == 0) continue;  // resolved: kept
        plan.ids.push_back(id);
    }
    return plan;
}

void clear_rerere(git_repository* repo, const RerereClear& plan) {
    if (plan.ids.empty()) return;
    files::UniqueFd common = common_folder(repo);
    files::UniqueFd cache = held_folder(common.get(), "rr-cache", false);
    if (!cache.valid()) return;
    for (const std::string& id : plan.ids) {
        {
            files::UniqueFd recorded = held_folder(cache.get(), id.c_str(), false);
            if (!recorded.valid()) continue;
            for (const char* name : {"thisimage", "postimage", "preimage"})
                if (::unlinkat(recorded.get(), name, 0) != 0 && errno != ENOENT) throw AppError::io_errno(errno);
        }
        // Left where other records (a variant's) remain in it, as git leaves it.
        (void)::unlinkat(cache.get(), id.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace qm::git
