#pragma once
// Which pages of a PDF differ between two versions of the file (HEAD against the index when
// staged, else the index against the working tree), without rendering: each version's bytes are
// cut into pages at the page-object markers and each page fingerprinted.
#include <string>
#include <string_view>
#include <vector>

#include "features/insights/workbench/workbench_records.hpp"

namespace qm::insights::workbench {

// The pages of raw PDF bytes: a page starts at each "/Type /Page" or "/Type/Page" not followed
// by "s" (a page-tree node) and runs to the next start, the last one to the end. Objects inside
// compressed object streams are not seen.
std::vector<PdfPageSpan> pdf_page_spans(std::string_view bytes);

// Pages compared by position. The versions are read as the binary pair reads them (its refusals
// and errors unchanged); a missing version has no pages.
PdfPagesResult pdf_page_compare(const std::string& path, const std::string& file, bool staged);

}  // namespace qm::insights::workbench
