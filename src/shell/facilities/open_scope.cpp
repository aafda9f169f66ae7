#include "shell/facilities/open_scope.hpp"

#include <fmt/format.h>

#include "core/platform/log.hpp"
#include "core/platform/regex.hpp"

namespace qm::shell {

struct OpenScope::Compiled {
    std::optional<regex::Regex> re;  // none when the configured text does not compile
};

OpenScope::OpenScope(std::string_view configured_pattern)
    : pattern_("^" + std::string(configured_pattern) + "$"), compiled_(std::make_unique<Compiled>()) {
    // Matched against the whole subject: "$" alone also matches before a final line break, and
    // an alternation in the configured text would otherwise escape the outer anchors. The text
    // comes from the configuration, so its matching is bounded like any user's pattern.
    auto re = regex::Regex::compile(pattern_, {.whole_subject = true, .from_user = true});
    if (re) {
        compiled_->re = std::move(*re);
    } else {
        log::logger("quillmoor_lib::shell")
            .error("shell open pattern does not compile at offset {}: {}", re.error().offset, re.error().message);
    }
}

OpenScope::~OpenScope() = default;
OpenScope::OpenScope(OpenScope&&) noexcept = default;
OpenScope& OpenScope::operator=(OpenScope&&) noexcept = default;

std::optional<std::string> OpenScope::check(std::string_view target, std::size_t position) const {
    // Text that is not valid UTF-8 fails the match: refused like a mismatch.
    if (compiled_ && compiled_->re && compiled_->re->matches(target)) return std::nullopt;
    return fmt::format("Scoped command argument at position {} was found, but failed regex validation {}", position,
                       pattern_);
}

}  // namespace qm::shell
