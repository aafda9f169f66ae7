#pragma once
// The words commit summaries used most over a recent window, for a word cloud: summaries of at
// most kChartWalkCap commits from HEAD, cut into letter-and-digit runs, with short words, numbers
// and a list of common and commit-jargon words left out.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct WordCount {
    std::string word;  // lower case
    std::uint64_t count = 0;
};
constexpr auto record_fields(const WordCount*) {
    using namespace records;
    using R = WordCount;
    return record<R>("WordCount", req("word", &R::word), req("count", &R::count));
}

struct WordCloud {
    std::vector<WordCount> words;  // at most 80, most used first
    std::uint64_t total_messages = 0;  // commits of the window whose summaries were read
};
constexpr auto record_fields(const WordCloud*) {
    using namespace records;
    using R = WordCloud;
    return record<R>("WordCloud", req("words", &R::words), req("total_messages", &R::total_messages));
}

// The counted words of one summary, in order (stop words, numbers and short words left out).
std::vector<std::string> cloud_words(const std::string& summary);

// AppError from opening the repository; empty for an unborn HEAD.
WordCloud word_cloud(const std::string& path, std::int64_t days_back);

}  // namespace qm::insights::charts
