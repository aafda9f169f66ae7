/*
 * Two guards that return quietly on success and throw AppError on refusal, so a caller has to
 * invoke them before it starts anything.
 */
#include "features/toolbox/infra/run_gate.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust_history_records.hpp"

namespace qm::toolbox {

void require_trusted_repo(const std::string& repo) {
    bool trusted = false;
    try {
        trusted = ide::ide_repo_write_trusted(ide::ide_resolve_repo_root(repo).native());
    } catch (const AppError&) {
        // A failed lookup counts as untrusted, so the caller meets the same refusal message below.
        trusted = false;
    }
    if (!trusted) throw AppError::invalid("this repository is not trusted; trust it before running its own definitions");
}

void refuse_option_like(std::string_view name, std::string_view value) {
    if (value.starts_with('-')) throw AppError::invalid(fmt::format("{} must not start with '-'", name));
}

}  // namespace qm::toolbox
