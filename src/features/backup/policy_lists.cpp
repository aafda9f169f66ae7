#include "features/backup/policy_lists.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::backup {

void require_key(std::string_view text, const char* message) {
    if (utf8::trim_white_space(text).empty()) throw AppError::invalid(message);
}

}  // namespace qm::backup
