#pragma once
// The description, homepage, topics and default branch of the forge project behind a local
// repository (GitHub or GitLab): read, and saved then read back. Every function here blocks: call
// it from a runtime task or a blocking job.
#include <string>

#include "features/forge/forge_target.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/request_records.hpp"

namespace qm::forge {

// The form fetch_repo_metadata takes.
ForgeRepoTarget repo_target_of(const ForgeTarget& target);

// Throws the target's errors and those of fetch_repo_metadata.
ForgeRepoMetadata repo_metadata_for(const std::string& repo_path);

// Sends what the request gives, in order: description and homepage (GitHub PATCH; GitLab PUT of
// description and topics, never the homepage), GitHub's topics (their outcome is not looked at),
// a read-back, the default branch when given and not empty; then answers the metadata read last.
// A failure stops the sequence; what the forge already accepted stays. Throws the target's
// errors, Other "github patch repo returned {}" / "gitlab put project returned {}", Other with
// the client's text when the update got no answer, fetch_repo_metadata's errors, Other "github
// default branch: {}" / "gitlab default branch: {}", Other "github set default_branch returned
// {}: {}" / "gitlab set default_branch returned {}: {}".
ForgeRepoMetadata save_forge_repo_settings(const RepoEditFullReq& req);

}  // namespace qm::forge
