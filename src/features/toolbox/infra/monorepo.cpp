#include "features/toolbox/infra/monorepo.hpp"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/platform/utf8.hpp"
#include "features/toolbox/repo_files.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

bool indented(std::string_view line) { return !line.empty() && (line.front() == '\t' || line.front() == ' '); }

// The words of `text` split at runs of (Unicode) white space.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        const std::size_t ws = utf8::white_space_at(text, i);
        if (ws > 0) {
            if (start != std::string_view::npos) words.emplace_back(text.substr(start, i - start));
            start = std::string_view::npos;
            i += ws;
        } else {
            if (start == std::string_view::npos) start = i;
            ++i;
        }
    }
    if (start != std::string_view::npos) words.emplace_back(text.substr(start));
    return words;
}

// The manifest `name` at the top of the repository, read where the gate's walk judged it: a link
// standing for it is followed only while it stays in the repository, and a FIFO is never waited
// on. Empty when it cannot be read so.
std::string manifest_text(const fs::path& repo, std::string_view name) {
    return read_utf8_beneath(repo, name).value_or(std::string());
}

void make_targets(const fs::path& repo, std::vector<MonorepoTask>& tasks) {
    if (!path_exists(repo / "Makefile")) return;
    for_each_line(manifest_text(repo, "Makefile"), [&](std::string_view line) {
        if (indented(line)) return true;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const std::string_view target = utf8::trim_white_space(line.substr(0, colon));
        if (target.empty() || target.find('=') != std::string_view::npos) return true;
        tasks.push_back({"make", std::string(target), words_of(line.substr(colon + 1)), "Makefile"});
        return true;
    });
}

void just_recipes(const fs::path& repo, std::vector<MonorepoTask>& tasks) {
    std::string name = "justfile";
    if (!path_exists(repo / name)) name = "Justfile";
    if (!path_exists(repo / name)) return;
    for_each_line(manifest_text(repo, name), [&](std::string_view line) {
        if (indented(line)) return true;
        const std::string_view recipe = utf8::trim_white_space(line.substr(0, line.find(':')));
        if (recipe.empty() || recipe.starts_with('#')) return true;
        tasks.push_back({"just", std::string(recipe), {}, name});
        return true;
    });
}

void package_scripts(const fs::path& repo, std::vector<MonorepoTask>& tasks) {
    if (!path_exists(repo / "package.json")) return;
    const nlohmann::json doc = nlohmann::json::parse(manifest_text(repo, "package.json"), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    const auto scripts = doc.find("scripts");
    if (scripts == doc.end() || !scripts->is_object() || scripts->empty()) return;
    const std::string source = path_exists(repo / "turbo.json") ? "turbo" : path_exists(repo / "nx.json") ? "nx" : "npm";
    // nlohmann::json keeps an object's keys in ascending byte order.
    for (const auto& [key, value] : scripts->items()) tasks.push_back({source, key, {}, "package.json"});
}

}  // namespace

std::vector<MonorepoTask> monorepo_task_graph(const std::string& repo) {
    std::vector<MonorepoTask> tasks;
    make_targets(repo, tasks);
    just_recipes(repo, tasks);
    package_scripts(repo, tasks);
    return tasks;
}

}  // namespace qm::toolbox
