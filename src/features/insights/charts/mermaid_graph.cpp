/*
 * Writes the commits walked from HEAD as gitGraph text. Commits are collected newest first with
 * the local branch whose tip they are, then reversed and written line by line, switching branch
 * where a tip's name differs from the current one. Text from the repository passes through the
 * sanitizer before it is quoted.
 */
#include "features/insights/charts/mermaid_graph.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "features/insights/charts/chart_walk.hpp"

namespace qm::insights::charts {
namespace {

constexpr std::string_view kInit = "%%{init: {'theme':'dark'} }%%";

bool kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '_' || c == '-' || c == '/';
}

// Adds no escaping, so the text must not hold a quote; kept lets none through.
std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string mermaid_sanitize(std::string_view text, std::size_t max) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        // A byte of a character beyond ASCII is no letter here: it becomes a space like the rest.
        if (!kept(c) || c == ' ') {
            gap = true;
            continue;
        }
        // A gap is written only before a kept character that has something ahead of it, which
        // squashes runs and trims both ends: " fix: a  b " becomes "fix a b".
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += c;
    }
    // The text is plain ASCII by now, so the cut cannot split a character. The dots come on top of
    // max: 48 allows 51 bytes.
    if (out.size() > max) {
        out.resize(max);
        out += "...";
    }
    return out;
}

MermaidGraph mermaid_commit_graph(const std::string& path, std::uint64_t max_commits) {
    auto repo = git::HistoryReader::open(path);
    // 0 becomes 5 and 1000 becomes 200, so the narrowing cast loses nothing.
    const auto limit = static_cast<std::uint32_t>(std::clamp(max_commits, kMermaidMinCommits, kMermaidMaxCommits));
    struct Entry {
        std::string short_id;
        std::string label;
        std::optional<std::string> tip;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::string> tips;
    bool walked = false;
    if (repo.head_commit()) {
        for (auto& b : repo.local_branches()) tips.emplace(b.oid, b.name);  // the first listed keeps a commit
        walked = walk_chart_history(repo, [&](const ChartCommit& c) {
            Entry e{c.oid.substr(0, 7), mermaid_sanitize(c.summary, 48), std::nullopt};
            if (auto it = tips.find(c.oid); it != tips.end()) e.tip = it->second;
            entries.push_back(std::move(e));
        }, limit);
    }
    MermaidGraph g;
    if (!walked) {
        g.source = std::string(kInit) + "\ngitGraph\n   commit id: \"empty\"\n";
        return g;
    }
    std::ranges::reverse(entries);
    std::vector<std::string> lines = {std::string(kInit), "gitGraph", "   commit id: " + in_quotes("start")};
    // gitGraph starts on main, so main counts as declared and is only ever checked out.
    std::set<std::string> declared = {"main"};
    std::string current = "main";
    for (const auto& e : entries) {
        if (e.tip) {
            std::string name = mermaid_sanitize(*e.tip, 30);
            if (name != current) {
                // The first use of a name declares it, later ones check it out. With A the tip of
                // dev, then B, then C the tip of main, the lines are branch dev, A, B, checkout
                // main, C.
                lines.push_back((declared.insert(name).second ? "   branch " : "   checkout ") + in_quotes(name));
                current = std::move(name);
            }
        }
        lines.push_back("   commit id: " + in_quotes(e.short_id) + " tag: " + in_quotes(e.label));
    }
    for (const auto& l : lines) g.source += l + "\n";
    g.commits_included = static_cast<std::uint32_t>(entries.size());
    g.branches_seen = static_cast<std::uint32_t>(declared.size());
    return g;
}

}  // namespace qm::insights::charts
