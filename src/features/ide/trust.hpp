#pragma once
// Project trust: the user's decision that the IDE may run a repository's tools and rewrite its
// files (tasks, project checks, language servers, rename and refactor application). It lives
// only in the user's own store (trust_history_records.hpp); nothing a repository ships can set
// it. Every gated feature calls require_ide_trust; reporting features read the status.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/records/fields.hpp"

namespace qm::ide {

// What the status and set commands answer.
struct IdeTrustStatus {
    std::string repo_path;  // the canonical root as text
    bool trusted = false;   // stored `trusted` and `read_write_trusted`, for this root
    bool read_write_trusted = false;  // the same value
    std::string storage;       // "user_config", or "default" when no decision was stored
    std::string storage_path;  // the user's trust file (also for "default": where it would be)
    std::optional<std::string> updated_at;  // none for "default"

    bool operator==(const IdeTrustStatus&) const = default;
};

constexpr auto record_fields(const IdeTrustStatus*) {
    using namespace records;
    using R = IdeTrustStatus;
    return record<R>("IdeTrustStatus", req("repo_path", &R::repo_path), req("trusted", &R::trusted),
                     req("read_write_trusted", &R::read_write_trusted), req("storage", &R::storage),
                     req("storage_path", &R::storage_path), opt("updated_at", &R::updated_at));
}

// The user's trust file for a canonical root. Throws AppError Other "could not resolve OS config
// dir".
std::filesystem::path ide_trust_user_config_path(const std::filesystem::path& root);

// The trust status of a canonical root. Throws AppError: Other "could not resolve OS config dir";
// Io when the trust file exists but cannot be read (or is not UTF-8); Json with the reader's text
// when it is not a complete trust record.
IdeTrustStatus load_ide_trust_record(const std::filesystem::path& root);

// The status when the root is trusted; load_ide_trust_record's errors, or AppError Invalid "IDE
// project trust is required for {}" with `action` when it is not.
IdeTrustStatus require_ide_trust(const std::filesystem::path& root, std::string_view action);

// The refusal of a command that a repository's own files proposed (a detected lint or test
// command, a hook's or a rule's line) when the user has neither confirmed it nor trusted the
// repository: "The command \"{}\" was proposed by this repository's own files. Confirm it before
// it runs here." with the command line.
std::string proposed_command_refusal(std::string_view command);

// The same refusal as the error a command throws, `more` (a sentence of its own) after it: AppError
// Invalid whose quoted command is kept whole through the user-error sanitiser, so the user judges
// the very line that would run (a path or an address in it is part of the command, not a detail
// to hide); the rest of the text is cleaned as every error is.
AppError proposed_command_error(std::string_view command, std::string_view more = {});

// Whether the user's trust store trusts the repository folder `repo` (resolved to its real path
// first); a folder that cannot be resolved is not trusted.
bool repo_trusted_by_user(std::string_view repo) noexcept;

// Stores the decision for a canonical root (both flags `trusted`, the time now) in the user's
// store: folders 0700, the file 0600, replaced in one step. Returns the new status. Throws
// AppError Other "could not resolve OS config dir", or Io.
IdeTrustStatus set_ide_trust(const std::filesystem::path& root, bool trusted);

}  // namespace qm::ide
