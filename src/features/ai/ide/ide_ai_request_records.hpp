/*
 * Defines the plain request structs and, beside each, a record_fields overload that lists its keys
 * and ties them to members, marking each as required or optional. The records reader works from
 * those lists, and nested structs are described by their own overloads. A new member therefore
 * needs an entry in the list as well as a declaration. Because a record may also arrive as an
 * array, the order of the entries is part of the format and not just a matter of layout.
 */
#pragma once
// The requests of the editor's six AI commands, each read from the command's one argument "req":
// a question about a selection or about the repository, and docblocks, a refactor, a diagnostic
// fix or tests for a selection. A record is an object (keys in snake_case, others passed over) or
// an array by position; the editor's selection and diagnostic are records nested in them.
// Nothing here is trimmed or checked beyond its type: the commands judge blank texts and ranges.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ai {

// A selection in a file, lines and columns counting from 1 (any value is read).
struct IdeAiTextRange {
    // The zeros are only the state before reading, since all four keys are required. Nothing here
    // makes the end follow the start.
    std::uint32_t start_line = 0;
    std::uint32_t start_column = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_column = 0;

    bool operator==(const IdeAiTextRange&) const = default;
};

// The unnamed pointer only selects the overload by type; its value is never used, so no object is
// needed to ask for the description.
constexpr auto record_fields(const IdeAiTextRange*) {
    using namespace records;
    using R = IdeAiTextRange;
    return record<R>("IdeAiTextRange",
                     req("start_line", &R::start_line),
                     req("start_column", &R::start_column),
                     req("end_line", &R::end_line),
                     req("end_column", &R::end_column))
        .settings_rules();
}

// One diagnostic as the editor's Problems list reports it.
struct IdeAiDiagnosticInput {
    // Used by ide_ai_fix_diagnostic only when the request around it has no path of its own.
    std::optional<std::string> rel_path;
    std::string language;
    std::string severity;
    std::string message;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    std::optional<std::string> code;
    std::string source;

    bool operator==(const IdeAiDiagnosticInput&) const = default;
};

constexpr auto record_fields(const IdeAiDiagnosticInput*) {
    using namespace records;
    using R = IdeAiDiagnosticInput;
    // This order also shows in the prompt, because diagnostic_prompt_json writes the diagnostic
    // through the same description. The required texts must be present but may be empty.
    return record<R>("IdeAiDiagnosticInput",
                     opt("rel_path", &R::rel_path),
                     req("language", &R::language),
                     req("severity", &R::severity),
                     req("message", &R::message),
                     opt("line", &R::line),
                     opt("column", &R::column),
                     opt("code", &R::code),
                     req("source", &R::source))
        .settings_rules();
}

// A selection and the optional provider settings, with no further text from the user.
struct IdeAiSelectionReq {
    std::string repo_path;
    std::string rel_path;
    IdeAiTextRange range;
    // Optional, as are the language, provider and model below; only the repository, the file and
    // the range must be sent.
    std::optional<std::string> selected_text;
    std::optional<std::string> language;
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const IdeAiSelectionReq&) const = default;
};

constexpr auto record_fields(const IdeAiSelectionReq*) {
    using namespace records;
    using R = IdeAiSelectionReq;
    // The key strings are the wire names; renaming a member leaves the format alone as long as its
    // string stays.
    return record<R>("IdeAiSelectionReq",
                     req("repo_path", &R::repo_path),
                     req("rel_path", &R::rel_path),
                     req("range", &R::range),
                     opt("selected_text", &R::selected_text),
                     opt("language", &R::language),
                     opt("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

// Repeats the selection fields under the same names because selection_for reads them by name from
// whichever request it is given.
struct IdeAiGenerateTestsReq {
    std::string repo_path;
    std::string rel_path;
    IdeAiTextRange range;
    std::optional<std::string> selected_text;
    std::optional<std::string> language;
    // When absent, the prompt says "use project conventions".
    std::optional<std::string> framework_hint;
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const IdeAiGenerateTestsReq&) const = default;
};

constexpr auto record_fields(const IdeAiGenerateTestsReq*) {
    using namespace records;
    using R = IdeAiGenerateTestsReq;
    // By position the hint is the sixth value, between language and provider, so an array laid out
    // for IdeAiSelectionReq does not fit here.
    return record<R>("IdeAiGenerateTestsReq",
                     req("repo_path", &R::repo_path),
                     req("rel_path", &R::rel_path),
                     req("range", &R::range),
                     opt("selected_text", &R::selected_text),
                     opt("language", &R::language),
                     opt("framework_hint", &R::framework_hint),
                     opt("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

// Its selection fields must keep the names that selection_for uses, or the docblocks command stops
// compiling.
struct IdeAiDocblocksReq {
    std::string repo_path;
    std::string rel_path;
    IdeAiTextRange range;
    std::optional<std::string> selected_text;
    std::optional<std::string> language;
    // Free text that goes into the prompt; when absent the prompt says "language default".
    std::optional<std::string> style;
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const IdeAiDocblocksReq&) const = default;
};

constexpr auto record_fields(const IdeAiDocblocksReq*) {
    using namespace records;
    using R = IdeAiDocblocksReq;
    // The style takes the sixth position, which in IdeAiGenerateTestsReq belongs to the framework
    // hint.
    return record<R>("IdeAiDocblocksReq",
                     req("repo_path", &R::repo_path),
                     req("rel_path", &R::rel_path),
                     req("range", &R::range),
                     opt("selected_text", &R::selected_text),
                     opt("language", &R::language),
                     opt("style", &R::style),
                     opt("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

struct IdeAiRefactorSelectionReq {
    std::string repo_path;
    std::string rel_path;
    IdeAiTextRange range;
    // Required as a key, yet a blank text passes the reading; ide_ai_refactor_selection trims it
    // and refuses it when nothing is left.
    std::string instruction;
    std::optional<std::string> selected_text;
    std::optional<std::string> language;
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const IdeAiRefactorSelectionReq&) const = default;
};

constexpr auto record_fields(const IdeAiRefactorSelectionReq*) {
    using namespace records;
    using R = IdeAiRefactorSelectionReq;
    // The instruction is fourth by position, which moves the selected text to fifth, while the
    // other selection requests have it fourth.
    return record<R>("IdeAiRefactorSelectionReq",
                     req("repo_path", &R::repo_path),
                     req("rel_path", &R::rel_path),
                     req("range", &R::range),
                     req("instruction", &R::instruction),
                     opt("selected_text", &R::selected_text),
                     opt("language", &R::language),
                     opt("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

// Concerns the repository as a whole, so it has neither a file path nor a range.
struct IdeAiRepoQuestionReq {
    std::string repo_path;
    // Read as it comes, so an empty question is not refused at this stage.
    std::string question;
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const IdeAiRepoQuestionReq&) const = default;
};

constexpr auto record_fields(const IdeAiRepoQuestionReq*) {
    using namespace records;
    using R = IdeAiRepoQuestionReq;
    // The shortest list: two required texts, then the same optional provider and model that end
    // the other requests.
    return record<R>("IdeAiRepoQuestionReq",
                     req("repo_path", &R::repo_path),
                     req("question", &R::question),
                     opt("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

// Carries no selection; the code to show is found from the diagnostic's line and a file path.
struct IdeAiFixDiagnosticReq {
    std::string repo_path;
    IdeAiDiagnosticInput diagnostic;
    // Takes precedence over the path in the diagnostic: with "b.cpp" here and "a.cpp" there, b.cpp
    // is read. Both may be absent as far as reading goes, and ide_ai_fix_diagnostic then refuses
    // the request.
    std::optional<std::string> rel_path;
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const IdeAiFixDiagnosticReq&) const = default;
};

constexpr auto record_fields(const IdeAiFixDiagnosticReq*) {
    using namespace records;
    using R = IdeAiFixDiagnosticReq;
    // The diagnostic is a nested record with its own required keys, so a missing message inside it
    // fails the whole request.
    return record<R>("IdeAiFixDiagnosticReq",
                     req("repo_path", &R::repo_path),
                     req("diagnostic", &R::diagnostic),
                     opt("rel_path", &R::rel_path),
                     opt("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

}  // namespace qm::ai
