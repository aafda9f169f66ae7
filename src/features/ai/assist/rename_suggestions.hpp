#pragma once
// Better names for one identifier, given the code around it: the model's lines are cleaned into a
// short list, and a plain-text preview shows what renaming to the first suggestion would change in
// the snippet. Nothing is renamed.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

inline constexpr std::size_t kRenameMaxSuggestions = 5;
// A cleaned line of this many bytes or more is no name.
inline constexpr std::size_t kRenameMaxNameBytes = 80;
// The preview looks at no more lines of the snippet than this.
inline constexpr std::size_t kRenamePreviewLines = 40;

struct RenameResult {
    std::string original;                  // the symbol, trimmed
    std::vector<std::string> suggestions;  // at most five, in the answer's order
    std::string diff_preview;              // empty without suggestions

    bool operator==(const RenameResult&) const = default;
};

constexpr auto record_fields(const RenameResult*) {
    using namespace records;
    using R = RenameResult;
    return record<R>("RenameResult", req("original", &R::original), req("suggestions", &R::suggestions),
                     req("diff_preview", &R::diff_preview));
}

// The names of an answer: each line trimmed, its leading "-" marks and then "*" marks removed,
// trimmed again; empty lines and lines of 80 bytes or more passed over; the first five kept as
// they stand (numbering, quotes and repeats stay).
std::vector<std::string> rename_suggestion_lines(std::string_view answer);

// "- n: line" / "+ n: renamed line" for every one of the first 40 lines holding `symbol` (as a
// plain case-sensitive substring, every occurrence replaced), or a note that there was none.
std::string rename_diff_preview(std::string_view snippet, std::string_view symbol, std::string_view new_name);

// Checks the provider ("unknown provider"), then the symbol ("symbol is empty"), cuts the snippet
// to 60000 bytes at a character boundary without a mark, then one completion. Throws AppError.
// Synchronous: run it on the blocking pool.
RenameResult suggest_renames(const std::shared_ptr<call::AppHandle>& app, const RenameReq& req);

}  // namespace qm::ai
