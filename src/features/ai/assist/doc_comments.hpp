#pragma once
// Doc comments for a code snippet (typically an editor's selection): the snippet goes to the
// model with a one-sentence instruction for the requested comment style, and the answer comes
// back beside the snippet that was sent so the front end can show both. No file is read or
// written.
#include <memory>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

struct DocCommentResult {
    std::string original_snippet;   // the snippet as sent (cut to the budget)
    std::string annotated_snippet;  // the model's text unchanged, fences and all
    std::string style;              // as requested, "auto" when none was

    bool operator==(const DocCommentResult&) const = default;
};

constexpr auto record_fields(const DocCommentResult*) {
    using namespace records;
    using R = DocCommentResult;
    return record<R>("DocCommentResult", req("original_snippet", &R::original_snippet),
                     req("annotated_snippet", &R::annotated_snippet), req("style", &R::style));
}

// The instruction for a style word, compared exactly ("rustdoc", "jsdoc", "pydoc", "godoc");
// anything else lets the model pick the language's own style.
std::string_view doc_style_instruction(std::string_view style);

// The user prompt for an instruction and the (cut) snippet.
std::string doc_comment_prompt(std::string_view instruction, std::string_view snippet);

// Checks the provider ("unknown provider"), cuts the snippet to 60000 bytes at a character
// boundary without a mark, then one completion. Throws AppError. Synchronous: run it on the
// blocking pool.
DocCommentResult generate_doc_comments(const std::shared_ptr<call::AppHandle>& app, const DocCommentReq& req);

}  // namespace qm::ai
