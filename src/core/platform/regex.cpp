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
    return for_each_match_groups(subject, [&](const std::vector<std::optional<Match>>& groups) {
        on_match(*groups[0]);
        return true;
    });
}

bool Regex::for_each_match_groups(std::string_view subject,
                                  const std::function<bool(const std::vector<std::optional<Match>>&)>& on_match) const {
    MatchData data(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (data.get() == nullptr) return false;
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    std::vector<std::optional<Match>> groups(pairs);
    std::size_t start = 0;
    while (start <= subject.size()) {
        int rc = compiled_->match(subject, start, data.get());
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        for (std::uint32_t i = 0; i < pairs; ++i)
            groups[i] = ov[2 * i] == PCRE2_UNSET ? std::nullopt : std::optional<Match>(Match{ov[2 * i], ov[2 * i + 1]});
        const Match found{ov[0], ov[1]};
        if (!on_match(groups)) break;
        if (found.end > found.begin) {
            start = found.end;
            continue;
        }
        if (found.end >= subject.size()) break;
        start = found.end + 1;
        while (start < subject.size() && is_continuation(subject[start])) ++start;
    }
    return true;
}

std::optional<std::vector<std::optional<Match>>> Regex::first_match(std::string_view subject) const {
    MatchData data(pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (data.get() == nullptr) throw std::bad_alloc();
    const int rc = compiled_->match(subject, 0, data.get());
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    std::vector<std::optional<Match>> groups(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i)
        if (ov[2 * i] != PCRE2_UNSET) groups[i] = Match{ov[2 * i], ov[2 * i + 1]};
    return groups;
}

}  // namespace qm::regex
