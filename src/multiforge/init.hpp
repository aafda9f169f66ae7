#pragma once
// The multi-forge start-up step.

namespace qm::multiforge {

// Start-up step; never fails.
void init_multiforge() noexcept;

}  // namespace qm::multiforge
