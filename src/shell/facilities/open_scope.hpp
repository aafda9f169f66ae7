#pragma once
// The bound of the shell facility's `open`: a target is opened only when the whole of it
// matches the configured pattern.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::shell {

class OpenScope {
public:
    // Wraps the configured text as "^" + text + "$" and compiles it once (UTF, Unicode classes).
    // A text that does not compile refuses every target.
    explicit OpenScope(std::string_view configured_pattern);
    ~OpenScope();
    OpenScope(OpenScope&&) noexcept;
    OpenScope& operator=(OpenScope&&) noexcept;

    // Nothing when `target` may be opened; else the validation text naming the argument
    // position (0 for the URL) and the wrapped pattern.
    std::optional<std::string> check(std::string_view target, std::size_t position = 0) const;

    // The wrapped pattern as compiled.
    const std::string& pattern() const { return pattern_; }

private:
    struct Compiled;
    std::string pattern_;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace qm::shell
