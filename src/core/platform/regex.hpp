#pragma once
// Regular expressions: PCRE2 in UTF mode with Unicode properties (so \d \s \w \b know every
// script's letters and digits), compiled once and JIT-compiled where the machine allows it.
// A pattern that comes from a user gets a match limit as well, so that catastrophic
// backtracking ends in a failed match instead of a stalled caller.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::regex {

struct Options {
    // Bytes of a subject that are not UTF-8 simply never match, instead of failing the match.
    bool invalid_utf_never_matches = false;
    // The pattern must match the whole subject: anchored at its start and at its very end (so a
    // "$" does not also match before a final line break, and an alternation cannot escape).
    bool whole_subject = false;
    // The pattern comes from a user: the work one match may take is bounded.
    bool from_user = false;
    // The caller vouches that every subject is valid UTF-8, so matching does not check it again.
    bool subjects_are_valid_utf8 = false;
};

struct CompileError {
    std::string message;  // the engine's own text
    std::size_t offset;   // where in the pattern it stopped
};

// Byte offsets of a match in its subject: [begin, end).
struct Match {
    std::size_t begin;
    std::size_t end;
};

// The groups of one match: element 0 the whole match, then each group by number, none for a
// group that took no part.
using Groups = std::vector<std::optional<Match>>;

// The text of group `i` in `subject`; nothing when the group took no part or does not exist.
inline std::optional<std::string_view> group_text(std::string_view subject, const Groups& groups, std::size_t i) {
    if (i >= groups.size() || !groups[i]) return std::nullopt;
    return subject.substr(groups[i]->begin, groups[i]->end - groups[i]->begin);
}

// A compiled pattern. Matching does not change it: one object serves any number of threads.
class Regex {
public:
    static std::expected<Regex, CompileError> compile(std::string_view pattern, const Options& options = {});

    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Whether the subject matches. A match that fails with an error (a subject that is not
    // UTF-8, the match limit reached) counts as no match.
    bool matches(std::string_view subject) const;

    // Every non-overlapping match, leftmost first. After an empty match the search goes on one
    // whole character further. False when the engine reported an error (out of memory, the match
    // limit, a subject that is not UTF-8): the matches before it have been handed over, the rest
    // of the subject was not searched.
    bool for_each_match(std::string_view subject, const std::function<void(const Match&)>& on_match) const;

    // The leftmost match and its groups: element 0 the whole match, then each group by number,
    // none for a group that took no part. Nothing when there is no match or the match failed
    // with an error.
    std::optional<Groups> first_match(std::string_view subject) const;

    // for_each_match with the groups of every match.
    bool for_each_groups(std::string_view subject, const std::function<void(const Groups&)>& on_match) const;

private:
    struct Compiled;
    explicit Regex(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace qm::regex
