/*
 * Counts words across recent commit summaries and keeps the most frequent. The walk hands over one
 * commit at a time; its summary is lowercased, cut into runs and filtered, and the survivors are
 * tallied in a map that is then sorted and trimmed. Lowercasing has to come first, because the
 * stop words are stored in lower case and the tally is by exact spelling.
 */
#include "features/insights/charts/word_cloud.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"
#include "features/insights/charts/chart_walk.hpp"

namespace qm::insights::charts {
namespace {

constexpr std::size_t kCloudWords = 80;

// The views point at string literals, which live as long as the program, so the set can be kept
// for good.
const std::unordered_set<std::string_view>& stop_words() {
    static const std::unordered_set<std::string_view> words = {
        "the", "a", "an", "and", "or", "but", "if", "of", "to", "in", "on", "at", "by", "for", "with",
        "as", "is", "it", "be", "this", "that", "from", "into", "do", "not", "we", "i", "you", "your", "our",
        "their", "them", "he", "she", "they", "its", "his", "her", "no", "yes", "so", "are", "was", "were", "been",
        "being", "have", "has", "had", "will", "would", "should", "could", "can", "may", "might", "must", "shall", "fix",
        "wip", "update", "add", "remove", "use", "make", "test", "tests", "doc", "docs", "build", "ci", "merge", "branch",
        "pr", "mr"};
    return words;
}

// A word: letters (any script, with the marks that belong to them) and digits of any kind.
const regex::Regex& word_pattern() {
    static const regex::Regex re = *regex::Regex::compile(R"([\p{Alphabetic}\p{N}]+)", {.invalid_utf_never_matches = true});
    return re;
}

}  // namespace

std::vector<std::string> cloud_words(const std::string& summary) {
    std::vector<std::string> out;
    const std::string lower = utf8::to_lower(summary);
    // For "Fix parser: parser v2 2024" this yields parser, parser: "fix" is a stop word, "v2" is
    // too short and "2024" is all digits.
    word_pattern().for_each_match(lower, [&](const regex::Match& m) {
        std::string_view w(lower.data() + m.begin, m.end - m.begin);
        // The length is in bytes, not characters, so a single character that takes three bytes in
        // UTF-8 is long enough to be kept.
        if (w.size() < 3 || stop_words().contains(w)) return;
        if (std::ranges::all_of(w, [](char c) { return c >= '0' && c <= '9'; })) return;
        // Makes a copy: `w` points into `lower`, which ends with this function.
        out.emplace_back(w);
    });
    return out;
}

WordCloud word_cloud(const std::string& path, std::int64_t days_back) {
    auto repo = git::HistoryReader::open(path);
    const auto window = chart_window_start(time_text::unix_now(), days_back, WindowUnit::days);
    WordCloud cloud;
    std::unordered_map<std::string, std::uint64_t> counts;
    walk_chart_window(repo, window, [&](const ChartCommit& c) {
        ++cloud.total_messages;
        // Repeats within one summary all count, so one message can raise a word by more than 1.
        for (auto& w : cloud_words(c.summary)) ++counts[std::move(w)];
    });
    for (auto& [w, n] : counts) cloud.words.push_back({w, n});
    // Sorting precedes the cut, so what falls away is the least used. Words with equal counts stay
    // in the map's iteration order, which is unspecified.
    std::ranges::stable_sort(cloud.words, std::greater<>{}, &WordCount::count);
    if (cloud.words.size() > kCloudWords) cloud.words.resize(kCloudWords);
    return cloud;
}

}  // namespace qm::insights::charts
