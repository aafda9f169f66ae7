#include "features/toolbox/infra/run_gate.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/trust.hpp"

namespace qm::toolbox {

void require_trusted_repo(const std::string& repo) {
    if (!ide::repo_trusted_by_user(repo)) throw AppError::invalid("this repository is not trusted; trust it before running its own definitions");
}

void refuse_option_like(std::string_view name, std::string_view value) {
    if (value.starts_with('-')) throw AppError::invalid(fmt::format("{} must not start with '-'", name));
}

}  // namespace qm::toolbox
