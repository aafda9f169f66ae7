/*
 * Cuts raw PDF bytes at the page markers, hashes the pieces and compares two versions by position.
 * pdf_page_compare decodes both versions and runs pdf_page_spans on them; the counts come from the
 * hashes and the two list lengths. No PDF structure is parsed, so whatever lies between two
 * markers counts towards the earlier page.
 */
#include "features/insights/workbench/pdf_pages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/platform/hashing.hpp"
#include "features/insights/charts/binary_pair.hpp"

namespace qm::insights::workbench {
namespace {

// An absent version and text that does not decode both become empty bytes, which give size 0 and
// no pages.
std::string decoded(const std::optional<std::string>& base64_text) {
    if (!base64_text) return {};
    return base64::decode(*base64_text).value_or(std::string());
}

}  // namespace

std::vector<PdfPageSpan> pdf_page_spans(std::string_view bytes) {
    constexpr std::string_view kSpaced = "/Type /Page", kTight = "/Type/Page";
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i + kSpaced.size() <= bytes.size()) {
        // 0 can stand for "no marker here", since a match ends at least 10 bytes past i.
        std::size_t end = 0;
        if (bytes.substr(i, kSpaced.size()) == kSpaced) end = i + kSpaced.size();
        else if (bytes.substr(i, kTight.size()) == kTight) end = i + kTight.size();
        if (!end) {
            ++i;
            continue;
        }
        // The end of the bytes is tested first, so bytes[end] is not read past them.
        if (end == bytes.size() || bytes[end] != 's') starts.push_back(i);
        i = end;
    }
    std::vector<PdfPageSpan> pages;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // Starts 100 and 400 in 1000 bytes give [100, 400) and [400, 1000); bytes before the first
        // marker belong to no page.
        const std::size_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
        pages.push_back({static_cast<std::uint32_t>(k), from, to,
                         fmt::format("{:016x}", hashing::fnv1a64(bytes.substr(from, to - from)))});
    }
    return pages;
}

PdfPagesResult pdf_page_compare(const std::string& path, const std::string& file, bool staged) {
    const charts::BinaryPair pair = charts::read_binary_pair(path, file, staged);
    const std::string a = decoded(pair.original_base64), b = decoded(pair.modified_base64);
    PdfPagesResult result;
    result.size_a = a.size();
    result.size_b = b.size();
    result.a_pages = pdf_page_spans(a);
    result.b_pages = pdf_page_spans(b);
    // Pages A, B, C against X, A, B, C count as 3 changed and 1 added, because an insertion shifts
    // what follows. The smaller length also keeps both subtractions below from wrapping.
    const std::size_t both = std::min(result.a_pages.size(), result.b_pages.size());
    for (std::size_t k = 0; k < both; ++k)
        if (result.a_pages[k].hash != result.b_pages[k].hash) ++result.pages_changed;
    result.pages_removed = static_cast<std::uint32_t>(result.a_pages.size() - both);
    result.pages_added = static_cast<std::uint32_t>(result.b_pages.size() - both);
    return result;
}

}  // namespace qm::insights::workbench
