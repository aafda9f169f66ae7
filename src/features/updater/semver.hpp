#pragma once
// A release version as the update service and the package information write it:
// MAJOR.MINOR.PATCH with optional pre-release and build texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::updater {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
    static std::optional<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

}  // namespace qm::updater
