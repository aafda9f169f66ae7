#pragma once
// Identifiers and times of the records the workspace store's commands create.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::workspace {

// Milliseconds since 1970-01-01 00:00:00 UTC from the system clock (the fraction truncated).
std::int64_t now_ms();

// The kind word, a hyphen and a fresh random version-4 UUID as 32 lower-case hexadecimal digits
// ("todo-…", "j-…", "pin-…", "filt-…", "notif-…"). Uniqueness rests on the randomness: new ids
// are never compared with stored ones. Throws AppError Io when the random source fails.
std::string new_item_id(std::string_view kind);

// The UTC calendar day of a time in milliseconds, "%Y-%m-%d".
std::string utc_date(std::int64_t ms);

}  // namespace qm::workspace
