/*
 * Finds Git repositories by walking folders depth first and returns them sorted by lower-cased
 * name. One Walk serves all roots and extras, so its seen_ set drops a repository reached twice,
 * whichever list led to it. walk hands each hit to record, and take_sorted empties the collected
 * list, so it comes last.
 */
#include "discovery/find_repos.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <glib.h>

namespace qm::discovery {
namespace fs = std::filesystem;
namespace {

bool can_stat(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool is_folder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string valid_utf8(const std::string& text) {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

std::string lower(const std::string& text) {
    gchar* folded = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out(folded);
    g_free(folded);
    return out;
}

bool skipped_name(const std::string& name) {
    static const std::set<std::string, std::less<>> skipped = {
        "node_modules", "target", "vendor", "dist", "build", "tmp", "venv", "__pycache__", "bower_components"};
    // Hidden folders are passed over except .github. The name test applies to children alone, so a
    // root that is itself called build is still walked.
    if (name.starts_with('.') && name != ".github") return true;
    return skipped.contains(name);
}

class Walk {
public:
    explicit Walk(std::uint32_t max_depth) : max_depth_(max_depth) {}

    // depth is wider than max_depth_, so depth + 1 cannot wrap even at the largest limit. The
    // limit also ends walks through symbolic link cycles, because stat follows links.
    void walk(const fs::path& folder, std::uint64_t depth) {
        if (depth > max_depth_) return;
        // The entry may be a file or a folder. The walk stops here, so repositories nested inside
        // this one are not listed.
        if (can_stat(folder / ".git")) {
            record(folder);
            return;
        }
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        // Names are gathered and the handle closed before descending, so deep trees do not hold
        // one open directory per level.
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(std::move(name));
        }
        ::closedir(dir);
        for (const auto& name : names) {
            fs::path child = folder / name;
            if (!is_folder(child)) continue;
            if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
            if (skipped_name(name)) continue;
            walk(child, depth + 1);
        }
    }

    void record(const fs::path& reached) {
        fs::path canonical = reached;
        if (char* resolved = ::realpath(reached.c_str(), nullptr)) {
            canonical = resolved;
            std::free(resolved);
        }
        // The first arrival wins; later paths that resolve to the same folder are dropped.
        if (!seen_.insert(canonical).second) return;
        DiscoveredRepo repo;
        repo.path = valid_utf8(canonical.string());
        fs::path text_path(repo.path);
        // The root folder "/" has no last component, so it gets the name "?" and an empty parent.
        if (text_path.has_filename()) {
            repo.name = text_path.filename().string();
            repo.parent = text_path.parent_path().string();
        } else {
            repo.name.assign(1, '?');
        }
        found_.push_back(std::move(repo));
    }

    std::vector<DiscoveredRepo> take_sorted() {
        std::vector<std::pair<std::string, DiscoveredRepo>> keyed;
        // std::move is only a cast here, so lower still reads the name before the pair takes over
        // r.
        for (auto& r : found_) keyed.emplace_back(lower(r.name), std::move(r));
        std::ranges::stable_sort(keyed, {}, &std::pair<std::string, DiscoveredRepo>::first);
        std::vector<DiscoveredRepo> out;
        for (auto& [key, r] : keyed) out.push_back(std::move(r));
        return out;
    }

private:
    std::uint32_t max_depth_;
    std::set<fs::path> seen_;
    std::vector<DiscoveredRepo> found_;
};

}  // namespace

std::vector<DiscoveredRepo> find_repos(const std::vector<std::string>& roots, const std::vector<std::string>& extras,
                                       std::uint32_t max_depth) {
    Walk walk(max_depth);
    for (const auto& root : roots) {
        if (can_stat(root)) walk.walk(root, 0);
    }
    for (const auto& extra : extras) {
        // A repository given as an extra is recorded directly; an extra that cannot be reached is
        // dropped.
        if (can_stat(fs::path(extra) / ".git")) walk.record(extra);
        else if (can_stat(extra)) walk.walk(extra, 0);
    }
    return walk.take_sorted();
}

}  // namespace qm::discovery
