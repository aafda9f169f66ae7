#pragma once
// Random identifiers.
#include <string>

namespace qm::uuid {

// A random version-4 UUID in its 36-character lower-case hyphenated form, from the kernel's
// secure random source. Throws AppError Io when that source fails.
std::string new_v4();

}  // namespace qm::uuid
