/*
 * Provides a start-up step that does nothing and cannot throw.
 */
#include "multiforge/init.hpp"

namespace qm::multiforge {

void init_multiforge() noexcept {}

}  // namespace qm::multiforge
