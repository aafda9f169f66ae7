/*
 * Splits the text at line breaks and sorts each line by what follows its 40-digit id, stopping at
 * the first line without a readable id. Empty input gives no lines and leaves `as_fetch_writes`
 * true.
 */
#include "git/fetch_head.hpp"

#include <algorithm>

namespace qm::git {

std::optional<FetchHeadLines> fetch_head_lines(std::string_view fetch_head) {
    constexpr std::size_t kHex = 40;
    if (fetch_head.find('\0') != std::string_view::npos) return std::nullopt;
    FetchHeadLines read;
    for (std::size_t start = 0; start < fetch_head.size();) {
        const std::size_t end = std::min(fetch_head.find('\n', start), fetch_head.size());
        const std::string_view line = fetch_head.substr(start, end - start);
        // git counts the line break as part of the line it measures.
        const std::size_t measured = line.size() + (end < fetch_head.size() ? 1 : 0);
        start = end + 1;
        // Passing this means the line has at least 41 characters, so the `substr(kHex)` below
        // cannot throw: an id, one tab and a line break measure 42.
        if (measured < kHex + 2 || line.substr(0, kHex).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            read.unread = std::string(line);
            return read;
        }
        const std::string_view rest = line.substr(kHex);
        if (rest.starts_with("\t\t")) read.marked.emplace_back(line);
        // An id with capital letters is still read and may be marked, but it clears
        // `as_fetch_writes` for good.
        const bool fetch_shaped = line.size() > kHex + 2 &&
                                  line.substr(0, kHex).find_first_not_of("0123456789abcdef") == std::string_view::npos &&
                                  (rest.starts_with("\t\t") || rest.starts_with("\tnot-for-merge\t"));
        read.as_fetch_writes = read.as_fetch_writes && fetch_shaped;
    }
    return read;
}

}  // namespace qm::git
