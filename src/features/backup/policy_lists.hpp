#pragma once
// What the backup engines share: the list-keeping rules of the policy commands (a required key
// that is blank after trimming is refused before the store is read, and an entry replaces the
// first one whose key is byte-for-byte equal, keeping its place and so its priority, or goes
// last) and the day arithmetic of their plans.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::backup {

// `a / b` rounded towards negative infinity (`b` not 0).
std::int64_t floor_div(std::int64_t a, std::int64_t b);

// Whole days from `ts_ms` to `now_ms`, 0 for a time in the future; computed without overflow for
// any two times (a manifest line may hold any signed 64-bit time).
std::uint64_t age_in_days(std::int64_t now_ms, std::int64_t ts_ms);

// Throws AppError Invalid with `message` when `text` is empty or only white space.
void require_key(std::string_view text, const char* message);

template <class T, class K>
void upsert_by_key(std::vector<T>& list, T item, K T::*key) {
    for (T& stored : list) {
        if (stored.*key == item.*key) {
            stored = std::move(item);
            return;
        }
    }
    list.push_back(std::move(item));
}

}  // namespace qm::backup
