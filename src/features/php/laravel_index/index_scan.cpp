/*
 * Builds the index of a Laravel application from six of its folders. Lister finds the files of a
 * folder, blanked_text reads each one, and text scanners pick out the entries; view templates are
 * listed by path without being read. A folder that does not exist adds nothing, but a failed
 * listing or read ends the whole scan with its error. The lists are sorted at the end by path and
 * line.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/judged_read.hpp"
#include "features/php/laravel_index/laravel_index.hpp"

namespace qm::php {
namespace fs = std::filesystem;

namespace {

// One listed file: its path and its path relative to the scan root.
struct Listed {
    // The path is used to read the file. rel_path is for showing and sorting: it may hold
    // replacement characters, so it must not be used to open anything.
    fs::path path;
    std::string rel_path;
};

using Predicate = bool (*)(const fs::path&);

// Lists the files of one folder of the application, following folder links that stay inside the
// application root and entering each folder (by device and inode) once.
class Lister {
public:
    // Both paths are held by reference and have to outlive the lister.
    Lister(const fs::path& root, const fs::path& real_root) : root_(root), real_root_(real_root) {}

    std::expected<std::vector<Listed>, AppError> list(std::string_view folder_rel, Predicate accept) {
        std::vector<Listed> out;
        // Cleared for each listing, so a folder that can be reached from two of the listed folders
        // appears in both results.
        visited_.clear();
        const fs::path folder = root_ / folder_rel;
        struct stat st {};
        // A missing folder, a file in its place or a link that leads out of the application gives
        // an empty list and no error, since an application need not have all of these folders.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !inside(folder)) return out;
        // The starting folder is recorded too, so a link below it that leads back to it is not
        // entered.
        visited_.insert({st.st_dev, st.st_ino});
        if (auto failed = walk(folder, std::string(folder_rel), accept, out)) return std::unexpected(*failed);
        std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.path.native() < b.path.native(); });
        return out;
    }

private:
    // Compares resolved paths, so links anywhere along the way count. A path that cannot be
    // resolved counts as outside.
    bool inside(const fs::path& path) const {
        auto real = confine::real_path(path);
        return real && confine::is_within(real_root_, *real);
    }

    // Reads the whole folder into a list and closes it before going deeper, so nested folders do
    // not each hold a descriptor open. Stops at the first error and hands it up.
    std::optional<AppError> walk(const fs::path& folder, const std::string& rel, Predicate accept, std::vector<Listed>& out) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return AppError::io_errno(errno);
        std::vector<std::pair<std::string, bool>> entries;  // name, is a folder to enter
        for (;;) {
            // readdir returns null both at the end and on failure, and only errno tells them
            // apart, so it is cleared before each call.
            errno = 0;
            dirent* d = ::readdir(dir);
            if (d == nullptr) {
                // Saved before closedir, which may change errno.
                const int code = errno;
                ::closedir(dir);
                if (code != 0) return AppError::io_errno(code);
                break;
            }
            const std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            // A regular file listed as one needs no further look; anything else may be (or lead
            // to) a folder.
            if (d->d_type == DT_REG) {
                entries.emplace_back(std::string(name), false);
                continue;
            }
            const fs::path path = folder / d->d_name;
            struct stat st {};
            // stat follows a link and lstat looks at the entry itself. Both are needed: the first
            // to see that the entry leads to a folder, the second to see whether it is a link and
            // has to be checked against the root.
            if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                struct stat own {};
                const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
                if (link && !inside(path)) continue;
                // The folder is claimed when it is listed, before it is entered, so of two names
                // for one folder the first one read wins, and a link to a parent already entered
                // ends here instead of looping. The check against the root comes first, so a
                // refused link claims nothing.
                if (!visited_.insert({st.st_dev, st.st_ino}).second) continue;
                entries.emplace_back(std::string(name), true);
            } else {
                // What is not a folder goes on as a file, a dangling link included; the predicate
                // and the later read decide about it.
                entries.emplace_back(std::string(name), false);
            }
        }
        for (const auto& [name, is_folder] : entries) {
            const fs::path path = folder / name;
            const std::string child_rel = rel + "/" + utf8::lossy(name);
            if (is_folder) {
                if (auto failed = walk(path, child_rel, accept, out)) return failed;
            } else if (accept(path)) {
                out.push_back({path, child_rel});
            }
        }
        return std::nullopt;
    }

    const fs::path& root_;
    const fs::path& real_root_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

// A listed file's text, comments blanked, read where the path gate's walk from the application
// root judged it, never by the joined name: a folder swapped for a link since the listing is not
// read through. Nothing for a file that now lies out of the root (or where a link now stands).
std::expected<std::optional<std::string>, AppError> blanked_text(const fs::path& root, const fs::path& path) {
    // The lister names every file as the root's text with names joined below it.
    std::string_view rel(path.native());
    // The cut is capped at the path's length, since removing more than a view holds is undefined.
    // The slashes are stripped separately, so a root with or without a trailing one gives the same
    // remainder.
    rel.remove_prefix(std::min(rel.size(), root.native().size()));
    while (rel.starts_with('/')) rel.remove_prefix(1);
    auto bytes = confine::read_judged_beneath(root, rel, std::numeric_limits<std::uint64_t>::max(),
                                              {.trim = false, .backslash_separates = false});
    // These two errors mean the path leads out of the root or meets a link that is not followed;
    // the file is passed over and the scan goes on.
    if (!bytes && (bytes.error() == EXDEV || bytes.error() == ELOOP)) return std::nullopt;
    // Other read failures are errors for the whole scan. A FIFO or a device is reported as EISDIR.
    if (!bytes) return std::unexpected(AppError::io_errno(bytes.error() == files::kNotRegularFile ? EISDIR : bytes.error()));
    if (!utf8::is_valid(*bytes)) return std::unexpected(AppError::io("stream did not contain valid UTF-8"));
    // The scanners count lines in the blanked text, so blanking has to leave each newline in place
    // for their numbers to fit the file.
    return index_blank_comments(*bytes);
}

// "App\Models" and "Post" give "App\Models\Post"; without a namespace the bare name is the full
// one.
std::string qualified(const std::optional<std::string>& ns, const std::string& name) {
    return ns ? *ns + "\\" + name : name;
}

// The class name in snake case with "s" after it: BlogPost gives blog_posts, XMLFeed xmlfeeds.
// Class names here hold only ASCII letters, digits and "_".
std::string derived_table(std::string_view name) {
    std::string out;
    char previous = 0;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            // An underscore goes in only where a capital follows a lower-case letter or a digit,
            // so OAuth2Token gives oauth2_tokens. previous keeps the character as written; if it
            // held the lowered one, a run such as XML would be split into x_m_l.
            if ((previous >= 'a' && previous <= 'z') || (previous >= '0' && previous <= '9')) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
        previous = c;
    }
    return out + "s";
}

// Works line by line: "public" has to stand before "function" on the same line, so "public static
// function index" counts and a declaration broken across lines does not. Classes are not told
// apart, so the list belongs to the file.
std::vector<LaravelIndexMethod> public_methods(std::string_view text, const std::string& rel_path) {
    std::vector<LaravelIndexMethod> out;
    std::size_t start = 0;
    for (std::uint32_t number = 1;; ++number) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (std::size_t fn = line.find("function"); fn != std::string_view::npos &&
                                                    line.substr(0, fn).find("public") != std::string_view::npos) {
            // Eight is the length of "function". When no name follows, as in a closure, nothing is
            // added.
            std::size_t at = index_skip_whitespace(line, fn + 8);
            std::size_t end = at;
            while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= 'A' && line[end] <= 'Z') ||
                                         (line[end] >= '0' && line[end] <= '9') || line[end] == '_'))
                ++end;
            if (end > at) out.push_back({std::string(line.substr(at, end - at)), rel_path, number});
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

// Takes whatever word follows the facade as the operation's kind, so Schema::create('posts', ...)
// gives "create" on "posts", and hasTable('posts') would be listed in the same way. A call whose
// first argument holds no quoted string is skipped.
std::vector<LaravelIndexOperation> schema_operations(std::string_view text, const std::string& rel_path) {
    std::vector<LaravelIndexOperation> out;
    constexpr std::string_view kSchema = "Schema::";
    for (std::size_t at = text.find(kSchema); at != std::string_view::npos; at = text.find(kSchema, at + 1)) {
        std::size_t end = at + kSchema.size();
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                                     (text[end] >= '0' && text[end] <= '9') || text[end] == '_'))
            ++end;
        const std::string kind(text.substr(at + kSchema.size(), end - at - kSchema.size()));
        const std::size_t open = index_skip_whitespace(text, end);
        // Set before the checks below, so that each continue moves on past this word; the loop
        // adds the one back.
        at = end - 1;  // the search goes on after the kind word
        if (open >= text.size() || text[open] != '(') continue;
        auto close = index_matching_close(text, open, '(', ')');
        if (!close) continue;
        const auto args = index_split_arguments(text.substr(open + 1, *close - open - 1));
        if (args.empty()) continue;
        auto table = index_first_quoted(args[0]);
        if (!table) continue;
        LaravelIndexOperation op{kind, std::move(*table), rel_path, 0, std::nullopt};
        // The start of the match is worked out again from the end, because at has already been
        // moved.
        const std::size_t schema_at = end - kind.size() - kSchema.size();
        op.line = 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(schema_at), '\n'));
        // For rename('posts', 'articles') the first argument is the old name and the second goes
        // into new_table.
        if (kind == "rename" && args.size() >= 2) op.new_table = index_first_quoted(args[1]);
        out.push_back(std::move(op));
    }
    return out;
}

std::string file_name_of(const fs::path& path) { return utf8::lossy(path.filename().native()); }

// Works for records with a rel_path and a line. The sort is stable, so entries of the same line,
// such as two routes written side by side, keep the order of the scan.
template <class T>
void sort_by_place(std::vector<T>& list) {
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
        if (a.rel_path != b.rel_path) return a.rel_path < b.rel_path;
        return a.line < b.line;
    });
}

}  // namespace

bool index_is_php_file(const fs::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    // A name whose only dot is its first character has no extension, so a file called ".php" is
    // refused, while "web.PHP" passes because the comparison ignores letter case.
    if (dot == std::string::npos || dot == 0) return false;
    return utf8::ascii_iequals(std::string_view(name).substr(dot + 1), "php");
}

bool index_is_blade_file(const fs::path& path) {
    const std::string name = file_name_of(path);
    // The suffix is ten characters long and has to match in letter case, unlike the extension of a
    // PHP file.
    return name.size() >= 10 && name.ends_with(".blade.php");
}

std::expected<LaravelIndex, AppError> laravel_index_scan(const fs::path& root) {
    LaravelIndex index;
    auto real_root = confine::real_path(root);
    // A root that cannot be resolved gives an empty index and no error.
    if (!real_root) return index;
    Lister lister(root, *real_root);

    // Each folder's files, read and blanked, handed to `scan` with their relative paths.
    auto each_file = [&](std::string_view folder, Predicate accept, auto scan) -> std::optional<AppError> {
        // The files come in path order, and the first failure ends the folder and is returned for
        // the caller to pass on.
        auto files = lister.list(folder, accept);
        if (!files) return files.error();
        for (const Listed& f : *files) {
            auto text = blanked_text(root, f.path);
            if (!text) return text.error();
            // An empty inner value is a file that no longer lies in the root; it is skipped
            // without an error.
            if (*text) scan(f, **text);
        }
        return std::nullopt;
    };

    if (auto failed = each_file("routes", index_is_php_file, [&](const Listed& f, const std::string& text) {
            auto routes = index_scan_routes(text, f.rel_path);
            index.routes.insert(index.routes.end(), std::make_move_iterator(routes.begin()),
                                std::make_move_iterator(routes.end()));
        }))
        return std::unexpected(*failed);

    if (auto failed = each_file("app/Http/Controllers", index_is_php_file, [&](const Listed& f, const std::string& text) {
            const auto ns = index_namespace(text);
            // Gathered once for the file, so with several classes in it each controller gets the
            // same list.
            const auto methods = public_methods(text, f.rel_path);
            for (auto& [name, line] : index_class_declarations(text))
                index.controllers.push_back({name, qualified(ns, name), methods, f.rel_path, line});
        }))
        return std::unexpected(*failed);

    if (auto failed = each_file("app/Models", index_is_php_file, [&](const Listed& f, const std::string& text) {
            const auto ns = index_namespace(text);
            // Also looked up once for the file. The derived table name is stored beside the
            // declared value, which stays empty when the property is not found, so a reader of the
            // record can tell a declared table from a guessed one.
            auto table = index_property_string(text, "$table");
            for (auto& [name, line] : index_class_declarations(text)) {
                std::optional<std::string> value;
                if (table) value = table->first;
                index.models.push_back({name, qualified(ns, name), derived_table(name), f.rel_path, line, value});
            }
        }))
        return std::unexpected(*failed);

    if (auto failed = each_file("database/migrations", index_is_php_file, [&](const Listed& f, const std::string& text) {
            LaravelIndexMigration m;
            std::string name = file_name_of(f.path);
            // Drops the last extension only: "create_posts_table.php" gives "create_posts_table".
            if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
            m.name = std::move(name);
            m.operations = schema_operations(text, f.rel_path);
            m.rel_path = f.rel_path;
            auto classes = index_class_declarations(text);
            // Laravel allows a migration to return an anonymous class, so a file without a named
            // class is still recorded.
            if (!classes.empty()) m.class_name = classes.front().first;
            index.migrations.push_back(std::move(m));
        }))
        return std::unexpected(*failed);

    auto templates = lister.list("resources/views", index_is_blade_file);
    if (!templates) return std::unexpected(templates.error());
    constexpr std::string_view kViews = "resources/views/";
    constexpr std::string_view kBlade = ".blade.php";
    for (const Listed& f : *templates) {
        const std::string_view rel = f.rel_path;
        // The length test keeps the subtraction below from wrapping and the name from being empty:
        // "resources/views/.blade.php" is exactly prefix plus suffix and is dropped.
        if (rel.size() <= kViews.size() + kBlade.size() || !rel.starts_with(kViews) || !rel.ends_with(kBlade)) continue;
        std::string name(rel.substr(kViews.size(), rel.size() - kViews.size() - kBlade.size()));
        // Gives the dotted form used by Laravel's view function:
        // "resources/views/posts/show.blade.php" becomes "posts.show".
        std::replace(name.begin(), name.end(), '/', '.');
        index.templates.push_back({std::move(name), f.rel_path, 1});
    }

    if (auto failed = each_file("app/Console/Commands", index_is_php_file, [&](const Listed& f, const std::string& text) {
            auto classes = index_class_declarations(text);
            if (classes.empty()) return;
            // Only the first class of the file is taken as the command. The names refer into
            // classes, which therefore has to stay alive and unchanged until the end.
            const auto& [name, class_line] = classes.front();
            LaravelIndexCommand c{name, qualified(index_namespace(text), name), f.rel_path, class_line, {}, {}};
            auto signature = index_property_string(text, "$signature");
            // A command may declare $name in place of $signature, so it is the second choice.
            // Whichever is found also moves the entry's line from the class to the property.
            if (!signature) signature = index_property_string(text, "$name");
            if (signature) {
                c.signature = signature->first;
                c.line = signature->second;
            }
            if (auto description = index_property_string(text, "$description")) c.description = description->first;
            index.commands.push_back(std::move(c));
        }))
        return std::unexpected(*failed);

    sort_by_place(index.routes);
    sort_by_place(index.controllers);
    sort_by_place(index.models);
    sort_by_place(index.migrations);
    sort_by_place(index.templates);
    sort_by_place(index.commands);
    return index;
}

}  // namespace qm::php
