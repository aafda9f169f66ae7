#pragma once
// The release cut: a dated CHANGELOG.md entry committed, an annotated tag, the tag pushed to
// "origin" through the push gate when asked, and the hosted release made when the repository's
// auto-commit policy asks for it.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/autocommit/release_request_records.hpp"
#include "features/autocommit/result_records.hpp"

namespace qm::release {

inline constexpr const char* kReleaseCutEvent = "autocommit::release_cut";

// The tag of a version: the version itself when it begins with "v", else "v" before it.
std::string release_tag(std::string_view version);
// The notes when they hold more than white space (untrimmed), else "Release {tag}".
std::string release_message(const std::optional<std::string>& notes, std::string_view tag);
// "## {tag} - {date}\n\n{message}\n\n".
std::string changelog_entry(std::string_view tag, std::string_view utc_date, std::string_view message);

// What the cut needs from around it: today's UTC date ("%Y-%m-%d") and the event channel.
struct ReleaseCutContext {
    std::string utc_date;
    std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
};

// Runs the cut (blocking). Throws AppError: Invalid when CHANGELOG.md is a symbolic link or no
// regular file (it is neither read nor written through), Io when an existing CHANGELOG.md cannot
// be read or the new one cannot be written (nothing is changed then), git's start failures, Other with the
// fixed texts when the changelog commit or the tag fails, the push gate's refusal, and the
// offline queue's message for a push held back.
autocommit::ReleaseCutResult cut_release(const autocommit::CutReleaseReq& req, const ReleaseCutContext& context);

}  // namespace qm::release
