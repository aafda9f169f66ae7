#pragma once
// Git's compressed bitmaps (EWAH, as the index's extensions keep them): runs of all-zero or
// all-one 64-bit words, each run followed by literal words.
//
// Part of the Git engine; uses no function of the library.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::git {

struct EwahBitmap {
    std::size_t bits = 0;             // the size the bitmap was made for
    std::vector<std::size_t> set;     // the positions of its one bits, ascending
    std::size_t bytes = 0;            // what it took of the data it was read from
};

// The bitmap at the start of `data`; nothing when it runs past the end, or names a one bit at or
// past `most` (the caller's bound on positions, such as the number of things it marks).
std::optional<EwahBitmap> read_ewah(std::string_view data, std::size_t most);

}  // namespace qm::git
