/*
 * Returns the text that the QM_APP_VERSION macro expands to.
 */
#include "core/platform/app_version.hpp"

namespace qm {

std::string_view app_version() { return QM_APP_VERSION; }

}  // namespace qm
