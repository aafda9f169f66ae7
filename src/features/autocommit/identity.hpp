#pragma once
// The author identity and commit signing a repository's policy names, written into the
// repository's own Git configuration (never the user's global one). No key material is handled:
// the policy holds only the key reference Git resolves.
#include <optional>
#include <string>
#include <utility>

#include "features/autocommit/policy.hpp"

namespace qm::autocommit {

// `identity_name` and `identity_email`, trimmed, as "user.name" and "user.email" (an empty one
// is not written). Nothing when both are empty; else the pair applied. Git's exit status is not
// looked at. Throws the runner's AppError when Git cannot be run (later keys then stay unwritten).
std::optional<std::pair<std::string, std::string>> apply_autocommit_identity(const std::string& repo,
                                                                             const AutoCommitPolicy& policy);

// Signing off: "commit.gpgsign" is removed (whatever happens) and the answer is false. On with a
// blank key: nothing is written, false. Otherwise "gpg.format" ("ssh" for the kind ssh in any
// letter case, else "openpgp"), "user.signingkey", "commit.gpgsign" and "tag.gpgsign" true, in
// that order, and true. Throws the runner's AppError when Git cannot be run.
bool apply_autocommit_signing(const std::string& repo, const AutoCommitPolicy& policy);

}  // namespace qm::autocommit
