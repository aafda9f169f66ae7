/*
 * Measures the entries directly under a folder, then sorts, cuts and totals them. Folders are
 * summed by a recursive walk, while links and files are sized one by one. File system calls report
 * through error codes, so an entry that can't be measured keeps 0 bytes or a partial sum and the
 * listing goes on.
 */
#include "features/insights/charts/size_breakdown.hpp"

#include <algorithm>
#include <limits>

#include "core/platform/utf8.hpp"

namespace qm::insights::charts {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kSizeEntries = 40;

// Tests before adding, because unsigned addition would wrap and make a huge folder look small.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Whether `link` resolves to a place strictly below `root` (both resolved).
bool resolves_inside(const fs::path& link, const fs::path& root) {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec) return false;
    const fs::path base = fs::canonical(root, ec);
    if (ec) return false;
    // Compares whole path components, not characters: for root /work/app, the target /work/app2
    // differs at the last component and is outside. A target equal to the root uses up both paths
    // and is refused too, which keeps a link to the root from counting everything again.
    auto [b, t] = std::ranges::mismatch(base, target);
    return b == base.end() && t != target.end();
}

}  // namespace

std::uint64_t dir_size(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_regular_file(folder, ec)) {
        auto n = fs::file_size(folder, ec);
        return ec ? 0 : n;
    }
    std::uint64_t total = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // An error while advancing ends the walk, and the sum so far is returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // is_regular_file follows links, so the second test is what keeps a linked file's length
        // out of the sum.
        if (it->is_regular_file(e2) && !it->is_symlink(e2)) {
            auto n = it->file_size(e2);
            if (!e2) total = add_sat(total, n);
        }
    }
    return total;
}

SizeBreakdown size_breakdown(const std::string& path) {
    SizeBreakdown out;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        SizeEntry e;
        // The cleaned name is only for the record; measuring goes on with `p`, which still holds
        // the real bytes of the name.
        e.name = utf8::lossy(p.filename().string());
        std::error_code e2;
        if (e.name == ".git") {
            e.name = ".git (excluded)";
            e.bytes = dir_size(p);
            e.is_dir = true;
        } else if (const bool link = fs::is_symlink(p, e2); fs::is_directory(p, e2) && (!link || resolves_inside(p, path))) {
            e.bytes = dir_size(p);
            e.is_dir = true;
        } else {
            // Reads the entry itself without following it, so a dangling link is still recognised
            // as a link. Sockets, devices and the like match neither case and stay at 0.
            const auto st = fs::symlink_status(p, e2);
            if (!e2 && fs::is_symlink(st)) {
                // The link's own length: the length of the text it holds.
                const auto target = fs::read_symlink(p, e2);
                e.bytes = e2 ? 0 : target.native().size();
            } else if (!e2 && fs::is_regular_file(st)) {
                const auto n = fs::file_size(p, e2);
                e.bytes = e2 ? 0 : n;
            }
        }
        out.entries.push_back(std::move(e));
    }
    std::ranges::stable_sort(out.entries, std::greater<>{}, &SizeEntry::bytes);
    // The cut comes before the sum, so the total covers just the entries that are kept: with 50
    // entries, the 10 smallest add nothing.
    if (out.entries.size() > kSizeEntries) out.entries.resize(kSizeEntries);
    for (const auto& e : out.entries)
        if (e.name.find("(excluded)") == std::string::npos) out.total_bytes = add_sat(out.total_bytes, e.bytes);
    return out;
}

}  // namespace qm::insights::charts
