#pragma once
// A changelog entry drafted for the commits between two references of a repository (typically
// two tags) from Git's one-line log of that range, in one of three named styles or a plain
// fallback. A range Git cannot read is an error: an entry written from other commits than the
// ones asked for would be silently wrong. Only reads the repository.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/ai/assist_feature_records.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

// "{from}..{to}" when `tag_from` holds more than white space, else `tag_to` alone; neither is
// trimmed.
std::string changelog_range(const std::string& tag_from, const std::string& tag_to);

// The lines of the log that hold more than white space.
std::uint32_t changelog_commit_count(std::string_view log);

// The instruction of a style, compared exactly; any other style gets the plain one.
std::string_view changelog_style_instruction(std::string_view style);

// The one-line log of the range ("{short id} {subject} ({author})", merges left out), at most
// 40,000 bytes cut on a character boundary. The range always reaches Git as a revision, never as
// an option or a path. Throws AppError: the runner's when `git` cannot run; Invalid "could not
// resolve changelog range {range}: {Git's first line}" when Git refuses the range.
std::string changelog_log(const std::string& repo, const std::string& range);

// `ai_changelog`. Throws AppError: Invalid "unknown provider" (before Git runs); changelog_log's
// errors; Other with the engine's text. Blocking.
ChangelogDraft draft_changelog(const std::shared_ptr<call::AppHandle>& app, const AiChangelogReq& req);

}  // namespace qm::ai
