#include "core/platform/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <new>

namespace qm::regex {
namespace {

// Enough for any sensible pattern on any sensible subject; a pattern written to backtrack without
// end stops here instead.
constexpr std::uint32_t kUserMatchLimit = 1'000'000;

class MatchData {
public:
    // One pair (the whole match) is all that is read; patterns with groups still match.
    MatchData() : data_(pcre2_match_data_create(1, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data_); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* get() const { return data_; }

private:
    pcre2_match_data* data_;
};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

struct Regex::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;  // only with a match limit
    std::uint32_t match_options = 0;

    ~Compiled() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }

    // pcre2_match's answer for a search from `start`.
    int match(std::string_view subject, std::size_t start, pcre2_match_data* data) const {
        // An empty view may have no storage at all; the engine wants a pointer even then.
        const char* bytes = subject.data() != nullptr ? subject.data() : "";
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(bytes), subject.size(), start, match_options, data,
                           context);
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
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), flags, &error, &offset, nullptr);
    if (compiled->code == nullptr) {
        PCRE2_UCHAR message[256] = {};
        pcre2_get_error_message(error, message, sizeof message);
        return std::unexpected(CompileError{reinterpret_cast<const char*>(message), offset});
    }
    // Without JIT support the interpreter runs the same pattern; only the speed differs.
    (void)pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
    if (options.from_user) {
        compiled->context = pcre2_match_context_create(nullptr);
        if (compiled->context == nullptr) throw std::bad_alloc();
        pcre2_set_match_limit(compiled->context, kUserMatchLimit);
    }
    if (options.subjects_are_valid_utf8) compiled->match_options |= PCRE2_NO_UTF_CHECK;
    return Regex(std::move(compiled));
}

bool Regex::matches(std::string_view subject) const {
    MatchData data;
    if (data.get() == nullptr) throw std::bad_alloc();
    return compiled_->match(subject, 0, data.get()) >= 0;
}

bool Regex::for_each_match(std::string_view subject, const std::function<void(const Match&)>& on_match) const {
    MatchData data;
    if (data.get() == nullptr) return false;
    std::size_t start = 0;  // where the next search begins
    while (start <= subject.size()) {
        int rc = compiled_->match(subject, start, data.get());
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        const Match found{ov[0], ov[1]};
        on_match(found);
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

}  // namespace qm::regex
