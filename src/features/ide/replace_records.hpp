#pragma once
// Repository-wide literal replacement as the front end sees it: the preview of every match with
// its line before and after (`ide_replace_preview`) and the apply result, which carries the
// preview computed again at apply time and the files rewritten (`ide_replace_apply`). Written
// only; keys in declaration order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

struct IdeReplaceMatch {
    std::string rel_path;           // "/"-separated
    std::uint32_t line_number = 0;  // 1-based
    std::uint32_t column = 0;       // 1 plus the characters before the match
    std::uint32_t line_byte_offset = 0;
    std::string line_text;              // excerpt around the match
    std::string replacement_line_text;  // the same line with every match in it replaced
    bool line_text_truncated = false;   // either excerpt is not its whole line
};

constexpr auto record_fields(const IdeReplaceMatch*) {
    using namespace records;
    using R = IdeReplaceMatch;
    return record<R>("IdeReplaceMatch", req("rel_path", &R::rel_path), req("line_number", &R::line_number),
                     req("column", &R::column), req("line_byte_offset", &R::line_byte_offset),
                     req("line_text", &R::line_text), req("replacement_line_text", &R::replacement_line_text),
                     req("line_text_truncated", &R::line_text_truncated));
}

struct IdeReplaceFilePreview {
    std::string rel_path;
    std::vector<IdeReplaceMatch> matches;  // line order, left to right
    std::uint32_t match_count = 0;
};

constexpr auto record_fields(const IdeReplaceFilePreview*) {
    using namespace records;
    using R = IdeReplaceFilePreview;
    return record<R>("IdeReplaceFilePreview", req("rel_path", &R::rel_path), req("matches", &R::matches),
                     req("match_count", &R::match_count));
}

struct IdeReplacePreview {
    std::string repo_path;
    std::string query;
    std::string replacement;
    bool case_sensitive = false;
    std::vector<IdeReplaceFilePreview> files;  // only files with a match, in walk order
    std::uint32_t total_matches = 0;
    bool truncated = false;  // a match beyond the limit was found; apply refuses such a preview
    std::uint32_t files_scanned = 0;
    std::uint32_t files_skipped = 0;
};

constexpr auto record_fields(const IdeReplacePreview*) {
    using namespace records;
    using R = IdeReplacePreview;
    return record<R>("IdeReplacePreview", req("repo_path", &R::repo_path), req("query", &R::query),
                     req("replacement", &R::replacement), req("case_sensitive", &R::case_sensitive),
                     req("files", &R::files), req("total_matches", &R::total_matches),
                     req("truncated", &R::truncated), req("files_scanned", &R::files_scanned),
                     req("files_skipped", &R::files_skipped));
}

struct IdeReplaceFileChange {
    std::string rel_path;
    std::uint32_t replacements = 0;
    std::uint64_t bytes_written = 0;
};

constexpr auto record_fields(const IdeReplaceFileChange*) {
    using namespace records;
    using R = IdeReplaceFileChange;
    return record<R>("IdeReplaceFileChange", req("rel_path", &R::rel_path), req("replacements", &R::replacements),
                     req("bytes_written", &R::bytes_written));
}

struct IdeReplaceApplyResult {
    IdeReplacePreview preview;
    std::vector<IdeReplaceFileChange> changed_files;  // in the order of the preview's files
    std::uint32_t total_replacements = 0;
    std::uint64_t bytes_written = 0;
};

constexpr auto record_fields(const IdeReplaceApplyResult*) {
    using namespace records;
    using R = IdeReplaceApplyResult;
    return record<R>("IdeReplaceApplyResult", req("preview", &R::preview), req("changed_files", &R::changed_files),
                     req("total_replacements", &R::total_replacements), req("bytes_written", &R::bytes_written));
}

}  // namespace qm::ide
