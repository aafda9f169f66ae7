/*
 * Builds the token and the small texts that refactor previews and their refusals share.
 */
#include "features/ide/refactor_common.hpp"

#include <fmt/format.h>

#include "core/platform/digest.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {

std::string refactor_apply_token(const std::filesystem::path& root, std::string_view tag, std::string_view first,
                                 std::string_view second) {
    return digest::sha256_hex(fmt::format("{}|{}|{}|{}", path_to_lossy_string(root), tag, first, second));
}

// Columns start at 1, so the column just past "abc" is 4 and the count 3.
std::uint32_t char_count(std::string_view text) { return column_of(text, text.size()) - 1; }

std::string join_blockers(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        // Tests the output, not the index, so leading empty texts add no separator.
        if (!out.empty()) out += "; ";
        out += t;
    }
    return out;
}

}  // namespace qm::ide
