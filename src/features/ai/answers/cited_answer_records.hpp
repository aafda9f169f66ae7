#pragma once
// The records of answers that cite files: one file and line with a preview and a score (a chip in
// the window, also a failure-triage file and a search-by-meaning hit), one question with its
// answer, and a conversation's turns, oldest first. The window keeps the conversation and hands it
// back for clamping, so all three are read as well as written: every key is required except
// `used_provider`, in the array form too.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

struct CodeCitation {
    std::string repo;        // the repository path as the command received it
    std::string file;        // "/" separators
    std::uint32_t line = 1;  // 1-based
    std::string preview;     // empty when the line cannot be read
    float score = 0.0F;      // 1.0 where no search scored it

    bool operator==(const CodeCitation&) const = default;
};

constexpr auto record_fields(const CodeCitation*) {
    using namespace records;
    using R = CodeCitation;
    return record<R>("CodeCitation", req("repo", &R::repo), req("file", &R::file), req("line", &R::line),
                     req("preview", &R::preview), req("score", &R::score));
}

inline constexpr std::string_view kQaModeLocal = "local";
inline constexpr std::string_view kQaModeAi = "ai";

struct CodeQaTurn {
    std::string question;  // trimmed
    std::string answer;
    std::vector<CodeCitation> citations;
    std::optional<std::string> used_provider;  // none for a local answer
    std::string mode;                          // kQaModeLocal or kQaModeAi
    std::int64_t generated_at = 0;             // seconds since the Unix epoch

    bool operator==(const CodeQaTurn&) const = default;
};

constexpr auto record_fields(const CodeQaTurn*) {
    using namespace records;
    using R = CodeQaTurn;
    return record<R>("CodeQaTurn", req("question", &R::question), req("answer", &R::answer),
                     req("citations", &R::citations), opt("used_provider", &R::used_provider), req("mode", &R::mode),
                     req("generated_at", &R::generated_at));
}

struct ChatHistory {
    std::vector<CodeQaTurn> turns;  // oldest first

    bool operator==(const ChatHistory&) const = default;
};

constexpr auto record_fields(const ChatHistory*) {
    using namespace records;
    using R = ChatHistory;
    return record<R>("ChatHistory", req("turns", &R::turns));
}

}  // namespace qm::ai
