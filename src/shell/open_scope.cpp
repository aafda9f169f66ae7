#include "shell/open_scope.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace qm::shell {

struct OpenScope::Compiled {
    pcre2_code* code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

OpenScope::OpenScope(std::string_view configured_pattern)
    : pattern_("^" + std::string(configured_pattern) + "$"), compiled_(std::make_unique<Compiled>()) {
    // Anchored at both ends of the subject: "$" alone also matches before a final line break,
    // and an alternation in the configured text would otherwise escape the outer anchors.
    const std::uint32_t options =
        PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_DOLLAR_ENDONLY;
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options,
                                    &error, &offset, nullptr);
    if (compiled_->code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        log::logger("quillmoor_lib::shell")
            .error("shell open pattern does not compile at offset {}: {}", offset,
                   reinterpret_cast<const char*>(message));
    }
}

OpenScope::~OpenScope() = default;
OpenScope::OpenScope(OpenScope&&) noexcept = default;
OpenScope& OpenScope::operator=(OpenScope&&) noexcept = default;

std::optional<std::string> OpenScope::check(std::string_view target, std::size_t position) const {
    bool matched = false;
    if (compiled_ && compiled_->code != nullptr) {
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
        if (data == nullptr) throw std::bad_alloc();
        // Text that is not valid UTF-8 fails the match with an error code: refused like a mismatch.
        const char* subject = target.data() != nullptr ? target.data() : "";
        const int rc =
            pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject), target.size(), 0, 0, data, nullptr);
        pcre2_match_data_free(data);
        matched = rc >= 0;
    }
    if (matched) return std::nullopt;
    return fmt::format("Scoped command argument at position {} was found, but failed regex validation {}", position,
                       pattern_);
}

}  // namespace qm::shell
