#include "layers.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qm::layers {

namespace fs = std::filesystem;

namespace {

bool is_ident(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Skips a "..." or '...' literal starting at `i` (the opening quote). An unterminated literal
// ends at the newline, so one stray quote (say an apostrophe in #error text) cannot hide the
// rest of the file.
std::size_t skip_quoted(std::string_view s, std::size_t i, int& line) {
    const char quote = s[i];
    std::size_t j = i + 1;
    while (j < s.size()) {
        const char c = s[j];
        if (c == '\\') {
            if (j + 1 < s.size() && s[j + 1] == '\n') ++line;
            j += 2;
        } else if (c == quote) {
            return j + 1;
        } else if (c == '\n') {
            return j;
        } else {
            ++j;
        }
    }
    return s.size();
}

// Skips R"delim( ... )delim" starting at `i` (the quote). Returns nullopt when the opening is
// malformed, in which case the caller treats the quote as an ordinary string.
std::optional<std::size_t> skip_raw(std::string_view s, std::size_t i, int& line) {
    const std::size_t open = s.find('(', i + 1);
    if (open == std::string_view::npos || open - i - 1 > 16) return std::nullopt;
    const std::string_view delim = s.substr(i + 1, open - i - 1);
    if (std::ranges::any_of(delim, [](char c) { return c == ' ' || c == '\\' || c == ')' || c == '\n'; }))
        return std::nullopt;
    const std::string close = ")" + std::string(delim) + "\"";
    const std::size_t end = s.find(close, open + 1);
    const std::size_t stop = end == std::string_view::npos ? s.size() : end + close.size();
    line += static_cast<int>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                        s.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
    return stop;
}

}  // namespace

std::vector<Include> scan_includes(std::string_view s) {
    std::vector<Include> out;
    const std::size_t n = s.size();
    int line = 1;
    // Only blanks and comments so far on this logical line; a `#` here starts a directive.
    bool line_start = true;
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            ++i;
        } else if (c == '\\' && i + 1 < n && s[i + 1] == '\n') {
            ++line;  // a spliced line continues the logical one
            i += 2;
        } else if (is_blank(c)) {
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            i += 2;
            while (i < n && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                    ++line;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // A comment counts as one blank, even across lines, so line_start stays as it was.
            const std::size_t end = s.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? n : end + 2;
            line += static_cast<int>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                                s.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            i = stop;
        } else if (c == '#' && line_start) {
            line_start = false;
            std::size_t j = i + 1;
            while (j < n && is_blank(s[j])) ++j;
            if (s.substr(j, 7) == "include" && (j + 7 >= n || !is_ident(s[j + 7]))) {
                j += 7;
                while (j < n && is_blank(s[j])) ++j;
                if (j < n && (s[j] == '"' || s[j] == '<')) {
                    const bool angled = s[j] == '<';
                    const std::size_t end = s.find_first_of(angled ? ">\n" : "\"\n", j + 1);
                    if (end != std::string_view::npos && s[end] != '\n') {
                        out.push_back({line, angled, std::string(s.substr(j + 1, end - j - 1))});
                        j = end + 1;
                    }
                }
            }
            i = j;
        } else {
            line_start = false;
            if (c == '"' || c == '\'') {
                i = skip_quoted(s, i, line);
            } else if (c >= '0' && c <= '9') {
                // A number may hold digit separators (1'000), which are no character literal.
                ++i;
                while (i < n && (is_ident(s[i]) || s[i] == '.' || (s[i] == '\'' && i + 1 < n && is_ident(s[i + 1]))))
                    ++i;
            } else if (is_ident(c)) {
                const std::size_t start = i;
                while (i < n && is_ident(s[i])) ++i;
                const std::string_view word = s.substr(start, i - start);
                if (i < n && s[i] == '"' && (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
                    if (auto stop = skip_raw(s, i, line)) i = *stop;
                }
            } else {
                ++i;
            }
        }
    }
    return out;
}

namespace {

bool under(std::string_view folder, std::string_view prefix) {
    return folder == prefix || (folder.starts_with(prefix) && folder.size() > prefix.size() && folder[prefix.size()] == '/');
}

std::string_view last_component(std::string_view folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

// Where a folder sits in the picture. `part` tells apart the pieces that share a rank (git and
// wasm), which must not lean on each other either.
struct Layer {
    int rank;
    std::string_view part;
    bool known;
};

Layer layer_of(std::string_view folder) {
    static constexpr std::pair<std::string_view, int> kLayers[] = {
        {"core/error", 0}, {"core/platform", 1}, {"core/records", 2}, {"core/config", 3}, {"core/call", 4},
        {"git", 5},        {"wasm", 5},          {"features", 6},     {"shell", 7},       {"app", 8},
    };
    if (folder.empty()) return {9, "", true};
    for (const auto& [prefix, rank] : kLayers)
        if (under(folder, prefix)) return {rank, prefix, true};
    // Stray folders are reported on their own; ranking them with the features keeps the rest of
    // the check meaningful meanwhile.
    return {6, folder, false};
}

std::string shown(std::string_view folder) { return folder.empty() ? "(root)" : std::string(folder); }

bool is_git_folder(std::string_view folder) { return under(folder, "git"); }

bool names_libgit2(std::string_view path) { return path == "git2.h" || path.starts_with("git2/"); }

bool considered(const fs::path& file) {
    static constexpr std::string_view kExtensions[] = {".cpp", ".hpp", ".h", ".inc", ".ipp"};
    const std::string ext = file.extension().string();
    return std::ranges::find(kExtensions, ext) != std::end(kExtensions);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Place {
    std::string file;
    int line;
};

class Checker {
public:
    explicit Checker(const fs::path& root) : root_(root), prefix_(root.generic_string()) {
        if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
    }

    std::vector<std::string> run(std::size_t* file_count, std::size_t* folder_count) {
        collect();
        std::set<std::string> file_folders;
        std::map<std::string, std::vector<Include>> includes;
        for (const auto& rel : files_) includes[rel] = scan_includes(read_file(root_ / rel));
        // A header of the Git layer that includes libgit2 carries it to whoever includes it.
        for (const auto& [rel, list] : includes) {
            if (!is_git_folder(folder_of(rel))) continue;
            for (const auto& inc : list)
                if (names_libgit2(inc.path)) libgit2_headers_.insert(rel);
        }
        for (const auto& rel : files_) {
            const std::string folder = folder_of(rel);
            file_folders.insert(folder);
            folders_.insert(folder);
            for (const auto& inc : includes[rel]) check_include(rel, folder, inc);
        }
        for (const auto& folder : folders_)
            if (!layer_of(folder).known) errors_.push_back("folder " + folder + " is not in the layer picture");
        report_cycles();

        std::ranges::sort(errors_);
        errors_.erase(std::unique(errors_.begin(), errors_.end()), errors_.end());
        if (file_count) *file_count = files_.size();
        if (folder_count) *folder_count = file_folders.size();
        return std::move(errors_);
    }

private:
    void collect() {
        fs::recursive_directory_iterator it(root_, fs::directory_options::none), end;
        for (; it != end; ++it) {
            const std::string name = it->path().filename().string();
            if (it->is_directory()) {
                if (name == "node_modules" || name.starts_with('.')) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && considered(it->path()))
                files_.push_back(it->path().lexically_relative(root_).generic_string());
        }
        // Sorted so the first include seen for each folder edge, and therefore the output, does
        // not depend on the order the file system lists entries in.
        std::ranges::sort(files_);
        known_.insert(files_.begin(), files_.end());
    }

    static std::string folder_of(std::string_view rel) {
        const std::size_t slash = rel.rfind('/');
        return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
    }

    std::string where(const std::string& rel, int line) const { return prefix_ + rel + ":" + std::to_string(line); }

    bool exists_below_root(const std::string& rel) {
        if (known_.contains(rel)) return true;
        // Headers the check does not read (another extension) still place an include; the
        // answer is cached since generated headers tend to be included from many files.
        auto [slot, fresh] = probed_.try_emplace(rel, false);
        if (fresh) {
            std::error_code ec;
            slot->second = fs::is_regular_file(root_ / rel, ec);
        }
        return slot->second;
    }

    // The file below the root an include names: first as a path from the root, then from the
    // including file's folder. Anything else (generated or system headers) has no place.
    std::optional<std::string> resolve(const std::string& path, const std::string& folder) {
        const fs::path written(path);
        if (path.empty() || written.is_absolute()) return std::nullopt;
        for (const std::string* base : {&kNoFolder, &folder}) {
            if (base == &folder && folder.empty()) break;
            std::string rel = (fs::path(*base) / written).lexically_normal().generic_string();
            if (rel.empty() || rel == "." || rel == ".." || rel.starts_with("../")) continue;
            if (exists_below_root(rel)) return rel;
        }
        return std::nullopt;
    }

    void check_include(const std::string& rel, const std::string& folder, const Include& inc) {
        const bool git_folder = is_git_folder(folder);
        if (inc.angled) {
            if (names_libgit2(inc.path) && !git_folder) errors_.push_back(where(rel, inc.line) + ": <git2.h> outside src/git");
            return;
        }
        const auto target = resolve(inc.path, folder);
        if (!target) {
            // The compiler falls back to the system paths for a quoted name, so "git2.h" is
            // libgit2 just the same.
            if (names_libgit2(inc.path) && !git_folder) errors_.push_back(where(rel, inc.line) + ": <git2.h> outside src/git");
            return;
        }
        if (!git_folder && libgit2_headers_.contains(*target))
            errors_.push_back(where(rel, inc.line) + ": <git2.h> outside src/git (through \"" + inc.path + "\")");
        const std::string to = folder_of(*target);
        folders_.insert(to);
        if (to == folder) return;

        edges_.try_emplace({folder, to}, Place{rel, inc.line});

        const Layer from_layer = layer_of(folder);
        const Layer to_layer = layer_of(to);
        const bool sideways =
            from_layer.rank == to_layer.rank && from_layer.known && to_layer.known && from_layer.part != to_layer.part;
        if (from_layer.rank < to_layer.rank || sideways)
            errors_.push_back(where(rel, inc.line) + ": upward include of \"" + inc.path + "\" (" + shown(folder) +
                              " -> " + shown(to) + ")");

        if (last_component(to) == "commands" && last_component(folder) != "commands" && !under(folder, "app"))
            errors_.push_back(where(rel, inc.line) + ": engine includes command bodies \"" + inc.path + "\"");
    }

    void report_cycles() {
        // Folders are numbered in name order so the search below, and the cycle it prints, are
        // the same on every run.
        std::vector<std::string> names(folders_.begin(), folders_.end());
        std::unordered_map<std::string, int> index;
        for (std::size_t k = 0; k < names.size(); ++k) index.emplace(names[k], static_cast<int>(k));
        std::vector<std::vector<int>> next(names.size());
        for (const auto& [edge, place] : edges_) next[index.at(edge.first)].push_back(index.at(edge.second));
        for (auto& list : next) std::ranges::sort(list);

        for (const auto& component : strong_components(next)) {
            if (component.size() < 2) continue;
            const std::vector<int> cycle = shortest_cycle(next, component);
            std::string text = "cycle between folders: ";
            std::string via;
            for (std::size_t k = 0; k < cycle.size(); ++k) {
                const int from = cycle[k];
                const int to = cycle[(k + 1) % cycle.size()];
                text += shown(names[from]) + " -> ";
                const Place& place = edges_.at({names[from], names[to]});
                via += (k ? ", " : "") + where(place.file, place.line);
            }
            text += shown(names[cycle.front()]) + " (via " + via + ")";
            if (component.size() > cycle.size()) {
                // Breaking the printed loop alone would leave the rest tangled; say so now.
                text += "; also tangled:";
                for (const int k : component)
                    if (std::ranges::find(cycle, k) == cycle.end()) text += " " + shown(names[k]);
            }
            errors_.push_back(std::move(text));
        }
    }

    // Tarjan's algorithm; each component comes back sorted.
    static std::vector<std::vector<int>> strong_components(const std::vector<std::vector<int>>& next) {
        const int count = static_cast<int>(next.size());
        std::vector<int> order(count, -1), low(count, 0);
        std::vector<bool> on_stack(count, false);
        std::vector<int> stack;
        std::vector<std::vector<int>> components;
        int counter = 0;
        std::function<void(int)> visit = [&](int v) {
            order[v] = low[v] = counter++;
            stack.push_back(v);
            on_stack[v] = true;
            for (const int w : next[v]) {
                if (order[w] < 0) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], order[w]);
                }
            }
            if (low[v] == order[v]) {
                std::vector<int> component;
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[w] = false;
                    component.push_back(w);
                } while (w != v);
                std::ranges::sort(component);
                components.push_back(std::move(component));
            }
        };
        for (int v = 0; v < count; ++v)
            if (order[v] < 0) visit(v);
        return components;
    }

    // The shortest loop through the component's first folder, found breadth-first.
    static std::vector<int> shortest_cycle(const std::vector<std::vector<int>>& next, const std::vector<int>& component) {
        const int start = component.front();
        std::unordered_map<int, int> parent{{start, -1}};
        std::queue<int> queue;
        queue.push(start);
        while (!queue.empty()) {
            const int v = queue.front();
            queue.pop();
            for (const int w : next[v]) {
                if (w == start) {
                    std::vector<int> cycle;
                    for (int k = v; k != -1; k = parent.at(k)) cycle.push_back(k);
                    std::ranges::reverse(cycle);
                    return cycle;
                }
                if (!std::ranges::binary_search(component, w) || parent.contains(w)) continue;
                parent.emplace(w, v);
                queue.push(w);
            }
        }
        return {start};  // unreachable for a component of two or more folders
    }

    static inline const std::string kNoFolder;

    fs::path root_;
    std::string prefix_;
    std::vector<std::string> files_;
    std::unordered_set<std::string> known_;
    std::set<std::string> libgit2_headers_;
    std::unordered_map<std::string, bool> probed_;
    std::set<std::string> folders_;
    // Folder edge -> the first include that makes it, in file then line order.
    std::map<std::pair<std::string, std::string>, Place> edges_;
    std::vector<std::string> errors_;
};

}  // namespace

std::vector<std::string> check_layers(const fs::path& root, std::size_t* files, std::size_t* folders) {
    return Checker(root).run(files, folders);
}

}  // namespace qm::layers
