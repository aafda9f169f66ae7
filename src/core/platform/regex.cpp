#include "core/platform/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <new>

#include "core/platform/handle.hpp"

namespace qm::regex {
namespace {

// Enough for any sensible pattern on any sensible subject; a pattern written to backtrack without
// end stops here instead.
constexpr std::uint32_t kUserMatchLimit = 1'000'000;

using MatchData = platform::Handle<pcre2_match_data, &pcre2_match_data_free>;

// One pair (the whole match) is all that is read; patterns with groups still match.
MatchData new_match_data() { return MatchData(pcre2_match_data_create(1, nullptr)); }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The ovector's pairs as groups; a group that took no part holds PCRE2_UNSET.
Groups groups_of(const PCRE2_SIZE* ov, std::uint32_t pairs) {
    Groups groups(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i)
        if (ov[2 * i] != PCRE2_UNSET) groups[i] = Match{ov[2 * i], ov[2 * i + 1]};
    return groups;
}

// Every non-overlapping match from the start of `subject`, leftmost first; `match_at(start)` is
// the engine's answer for a search from `start` into `data`. After an empty match the search
// goes on one whole character further. False on an engine error.
template <class MatchAt, class F>
bool each_match(std::string_view subject, pcre2_match_data* data, MatchAt match_at, F on_match) {
    std::size_t start = 0;  // where the next search begins
    while (start <= subject.size()) {
        int rc = match_at(start);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        const Match found{ov[0], ov[1]};
        on_match(ov);
        if (found.end > found.begin) {
            start = found.end;
            continue;
        }
        // An empty match: step over one whole character before searching again.
        if (found.end >= subject.size()) break;
        start = found.end + 1;
        while (start < subject.size() && is_continuation(subject[start])) ++start;
    }
    return true;
}

}  // namespace

struct Regex::Compiled {
    platform::Handle<pcre2_code, &pcre2_code_free> code;
    platform::Handle<pcre2_match_context, &pcre2_match_context_free> context;  // only with a match limit
    std::uint32_t match_options = 0;

    // pcre2_match's answer for a search from `start`.
    int match(std::string_view subject, std::size_t start, pcre2_match_data* data) const {
        // An empty view may have no storage at all; the engine wants a pointer even then.
        const char* bytes = subject.data() != nullptr ? subject.data() : "";
        return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(bytes), subject.size(), start, match_options, data,
                           context.get());
    }
};

Regex::Regex(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::expected<Regex, CompileError> Regex::compile(std::string_view pattern, const Options& options) {
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (options.invalid_utf_never_matches) flags |= PCRE2_MATCH_INVALID_UTF;
    if (options.whole_subject) flags |= PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_DOLLAR_ENDONLY;
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_unique<Compiled>();
    // An empty view may have no storage; this engine version refuses a null pattern even when empty.
    const char* text = pattern.data() != nullptr ? pattern.data() : "";
    compiled->code.reset(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), flags, &error, &offset, nullptr));
    if (compiled->code == nullptr) {
        PCRE2_UCHAR message[256] = {};
        pcre2_get_error_message(error, message, sizeof message);
        return std::unexpected(CompileError{reinterpret_cast<const char*>(message), offset});
    }
    // Without JIT support the interpreter runs the same pattern; only the speed differs.
    (void)pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE);
    if (options.from_user) {
        compiled->context.reset(pcre2_match_context_create(nullptr));
        if (compiled->context == nullptr) throw std::bad_alloc();
        pcre2_set_match_limit(compiled->context.get(), kUserMatchLimit);
    }
    if (options.subjects_are_valid_utf8) compiled->match_options |= PCRE2_NO_UTF_CHECK;
    return Regex(std::move(compiled));
}

bool Regex::matches(std::string_view subject) const {
    MatchData data = new_match_data();
    if (data.get() == nullptr) throw std::bad_alloc();
    return compiled_->match(subject, 0, data.get()) >= 0;
}

bool Regex::for_each_match(std::string_view subject, const std::function<void(const Match&)>& on_match) const {
    MatchData data = new_match_data();
    if (data.get() == nullptr) return false;
    return each_match(
        subject, data.get(), [&](std::size_t start) { return compiled_->match(subject, start, data.get()); },
        [&](const PCRE2_SIZE* ov) { on_match(Match{ov[0], ov[1]}); });
}

std::optional<Groups> Regex::first_match(std::string_view subject) const {
    MatchData data(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (data.get() == nullptr) throw std::bad_alloc();
    if (compiled_->match(subject, 0, data.get()) < 0) return std::nullopt;
    return groups_of(pcre2_get_ovector_pointer(data.get()), pcre2_get_ovector_count(data.get()));
}

bool Regex::for_each_groups(std::string_view subject, const std::function<void(const Groups&)>& on_match) const {
    MatchData data(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (data.get() == nullptr) return false;
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    return each_match(
        subject, data.get(), [&](std::size_t start) { return compiled_->match(subject, start, data.get()); },
        [&](const PCRE2_SIZE* ov) { on_match(groups_of(ov, pairs)); });
}

}  // namespace qm::regex
