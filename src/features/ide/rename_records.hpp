#pragma once
// Renaming the identifier under the cursor across the files of its language family: the preview
// of every whole-word occurrence (`ide_rename_preview`) and the apply result, which carries the
// preview computed again at apply time and the files rewritten (`ide_rename_apply`). Written
// only; keys in declaration order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/replace_records.hpp"
#include "features/ide/search_match_records.hpp"

namespace qm::ide {

struct IdeRenameFileMatches {
    std::string rel_path;
    std::vector<IdeSearchMatch> matches;  // line order, left to right
    std::uint32_t match_count = 0;
};

constexpr auto record_fields(const IdeRenameFileMatches*) {
    using namespace records;
    using R = IdeRenameFileMatches;
    return record<R>("IdeRenameFileMatches", req("rel_path", &R::rel_path), req("matches", &R::matches),
                     req("match_count", &R::match_count));
}

struct IdeRenamePreview {
    std::string repo_path;
    std::string rel_path;
    std::string language;
    std::string symbol;    // as written under the cursor
    std::string new_name;  // validated, surrounding white space removed
    std::vector<IdeRenameFileMatches> files;  // only files with an occurrence, in walk order
    std::uint32_t total_matches = 0;
    bool truncated = false;  // an occurrence beyond the limit was found; apply refuses such a preview
};

constexpr auto record_fields(const IdeRenamePreview*) {
    using namespace records;
    using R = IdeRenamePreview;
    return record<R>("IdeRenamePreview", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("language", &R::language), req("symbol", &R::symbol), req("new_name", &R::new_name),
                     req("files", &R::files), req("total_matches", &R::total_matches),
                     req("truncated", &R::truncated));
}

struct IdeRenameApplyResult {
    IdeRenamePreview preview;
    std::vector<IdeReplaceFileChange> changed_files;  // in preview order
    std::uint32_t total_replacements = 0;
    std::uint64_t bytes_written = 0;
};

constexpr auto record_fields(const IdeRenameApplyResult*) {
    using namespace records;
    using R = IdeRenameApplyResult;
    return record<R>("IdeRenameApplyResult", req("preview", &R::preview), req("changed_files", &R::changed_files),
                     req("total_replacements", &R::total_replacements), req("bytes_written", &R::bytes_written));
}

}  // namespace qm::ide
