/*
 * Pairs each request struct with a constexpr record_fields overload that ties its members to the
 * keys a caller sends. The overload is picked by the struct's type and lists req for a key that
 * must be there, opt for a std::optional member and def for a key that falls back on the member's
 * own initializer. The order of the entries matters as much as the names, since the array form
 * gives values by position. The structs only hold data: ranges, known styles and the choice of
 * branches are left to the commands.
 */
#pragma once
// The requests of the AI assistance, pull-request, review and authoring commands: natural-language
// search, questions about a repository, standup, end-of-day and weekly summaries and the semantic
// index (which the bridge reads with the same records), names for branches and symbols, changelogs,
// doc comments and tests, pull-request texts, reviews, conflict help, and inline commit-message
// completion. An optional key may be absent, null, or (in the array form) left off the end; a key
// with a default refuses null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// A count of the machine's size, named "usize" in reading failures.
struct UsizeCodec {
    template <class Src>
    static void read(Src& src, std::uint64_t& out) {
        // The assignment happens after read_int returns, so a read that throws leaves the earlier
        // value, such as a member's default, in place.
        out = src.template read_int<std::uint64_t>("usize");
    }
    template <class W>
    static void write(W& w, std::uint64_t v) {
        w.uinteger(v);
    }
};

struct AiSearchNlReq {
    std::string query;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    // Tells three cases apart: no value when the key is absent or null, an empty list for [], and
    // a filled list. Test the optional first; asking for the length alone would read an optional
    // that holds nothing.
    std::optional<std::vector<std::string>> repos;

    // Compares every member, even one that record_fields does not list. A member added to the
    // struct alone would keep its initial value after reading, so a request written and read back
    // could differ from the first.
    bool operator==(const AiSearchNlReq&) const = default;
};

// The pointer only selects the overload by its type; it has no name and is not read, so a null
// pointer of the right type is enough.
constexpr auto record_fields(const AiSearchNlReq*) {
    using namespace records;
    using R = AiSearchNlReq;
    // Positions follow this list in the array form: ["login bug", null, "m1"] sets query and
    // model, leaves provider empty and lets repos fall off the end. An entry added anywhere but
    // last shifts the values of such callers.
    return record<R>("AiSearchNlReq",
                     req("query", &R::query),
                     opt("provider", &R::provider),
                     opt("model", &R::model),
                     opt("repos", &R::repos))
        .settings_rules();
}

struct AiQnaReq {
    std::string repo;
    std::string question;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const AiQnaReq&) const = default;
};

constexpr auto record_fields(const AiQnaReq*) {
    using namespace records;
    using R = AiQnaReq;
    return record<R>("AiQnaReq",
                     req("repo", &R::repo),
                     req("question", &R::question),
                     req("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

// Has no required key, so {} is a complete request and reads as a default-made value with all
// three members empty.
struct AiStandupReq {
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<std::vector<std::string>> repos;

    bool operator==(const AiStandupReq&) const = default;
};

constexpr auto record_fields(const AiStandupReq*) {
    using namespace records;
    using R = AiStandupReq;
    return record<R>("AiStandupReq", opt("provider", &R::provider), opt("model", &R::model), opt("repos", &R::repos))
        .settings_rules();
}

struct AiEodReq {
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const AiEodReq&) const = default;
};

constexpr auto record_fields(const AiEodReq*) {
    using namespace records;
    return record<AiEodReq>("AiEodReq", opt("provider", &AiEodReq::provider), opt("model", &AiEodReq::model))
        .settings_rules();
}

// A type of its own although its members match those of AiEodReq: the overload and the record's
// name follow from the type, so either request can gain a key without changing the other.
struct AiWeeklyReq {
    std::optional<std::string> provider;
    std::optional<std::string> model;

    bool operator==(const AiWeeklyReq&) const = default;
};

constexpr auto record_fields(const AiWeeklyReq*) {
    using namespace records;
    return record<AiWeeklyReq>("AiWeeklyReq", opt("provider", &AiWeeklyReq::provider), opt("model", &AiWeeklyReq::model))
        .settings_rules();
}

struct AiSemanticRefreshReq {
    std::string repo;  // spelled as given: the cache file is named after this exact text

    bool operator==(const AiSemanticRefreshReq&) const = default;
};

constexpr auto record_fields(const AiSemanticRefreshReq*) {
    using namespace records;
    return record<AiSemanticRefreshReq>("AiSemanticRefreshReq", req("repo", &AiSemanticRefreshReq::repo))
        .settings_rules();
}

struct AiSemanticSearchReq {
    // Has to be spelled as in the AiSemanticRefreshReq that built the index: with the cache file
    // named after the exact text, "/w/app" and "/w/app/" are two different names.
    std::string repo;
    std::string query;
    std::uint64_t top_k = 20;  // 0 counts as 1, more than 50 as 50 (the search's rule)

    bool operator==(const AiSemanticSearchReq&) const = default;
};

constexpr auto record_fields(const AiSemanticSearchReq*) {
    using namespace records;
    using R = AiSemanticSearchReq;
    // An absent top_k keeps the 20 of the member's initializer. A given one goes through
    // UsizeCodec, which sets no limit: 500 stays 500 in the struct until the search cuts it.
    return record<R>("AiSemanticSearchReq",
                     req("repo", &R::repo),
                     req("query", &R::query),
                     def("top_k", &R::top_k).codec<UsizeCodec>())
        .settings_rules();
}

// Adds the null case to UsizeCodec for members that may hold no number, and hands numbers on to it
// so that both codecs report failures alike.
struct OptionalUsizeCodec {
    template <class Src>
    static void read(Src& src, std::optional<std::uint64_t>& out) {
        if (src.take_null()) {
            out.reset();
            return;
        }
        // emplace() first puts a 0 into the optional and passes on a reference to it. If the read
        // then throws, the optional holds 0 and not nothing, so a half-read target must not be
        // used.
        UsizeCodec::read(src, out.emplace());
    }
    template <class W>
    static void write(W& w, const std::optional<std::uint64_t>& v) {
        // The test asks whether a number is held, not whether it is nonzero: 0 is written as 0,
        // and only the empty optional as null.
        if (v) w.uinteger(*v);
        else w.null();
    }
};

// ai_rename_suggest
struct RenameReq {
    // May be left out because the code to work on travels in snippet; TestGenReq, which sends a
    // path and no code, requires its repo.
    std::optional<std::string> repo;
    std::string snippet;
    std::string symbol;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const RenameReq&) const = default;
};

constexpr auto record_fields(const RenameReq*) {
    using namespace records;
    using R = RenameReq;
    return record<R>("RenameReq", opt("repo", &R::repo),
                                  req("snippet", &R::snippet),
                                  req("symbol", &R::symbol),
                                  req("provider", &R::provider),
                                  opt("model", &R::model))
        .settings_rules();
}

// ai_doc_comment_generate; style "rustdoc", "jsdoc", "pydoc" or "godoc", else the language decides
struct DocCommentReq {
    std::optional<std::string> repo;
    std::string snippet;
    // Free text and not an enumeration, so an unlisted style still reads here and the choice falls
    // to the command.
    std::optional<std::string> style;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const DocCommentReq&) const = default;
};

constexpr auto record_fields(const DocCommentReq*) {
    using namespace records;
    using R = DocCommentReq;
    return record<R>("DocCommentReq", opt("repo", &R::repo),
                                      req("snippet", &R::snippet),
                                      opt("style", &R::style),
                                      req("provider", &R::provider),
                                      opt("model", &R::model))
        .settings_rules();
}

// ai_test_generate
struct TestGenReq {
    std::string repo;
    std::string file_rel;
    std::optional<std::string> framework_hint;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const TestGenReq&) const = default;
};

constexpr auto record_fields(const TestGenReq*) {
    using namespace records;
    using R = TestGenReq;
    return record<R>("TestGenReq", req("repo", &R::repo),
                                   req("file_rel", &R::file_rel),
                                   opt("framework_hint", &R::framework_hint),
                                   req("provider", &R::provider),
                                   opt("model", &R::model))
        .settings_rules();
}

// ai_branch_name
struct AiBranchNameReq {
    std::string seed;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const AiBranchNameReq&) const = default;
};

constexpr auto record_fields(const AiBranchNameReq*) {
    using namespace records;
    using R = AiBranchNameReq;
    return record<R>("AiBranchNameReq", req("seed", &R::seed),
                                        req("provider", &R::provider),
                                        opt("model", &R::model))
        .settings_rules();
}

// ai_changelog
struct AiChangelogReq {
    std::string repo;
    std::string tag_from;
    std::string tag_to;
    // def is given only the key and the member, so this initializer is itself the key's default:
    // changing it changes what a request without style means.
    std::string style = "keep-a-changelog";
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const AiChangelogReq&) const = default;
};

constexpr auto record_fields(const AiChangelogReq*) {
    using namespace records;
    using R = AiChangelogReq;
    // style has a default but stands before the required provider. In the array form it cannot
    // drop off the end, and null is refused, so it has to be written out: ["/w/app", "v1", "v2",
    // "keep-a-changelog", "p"].
    return record<R>("AiChangelogReq", req("repo", &R::repo),
                                       req("tag_from", &R::tag_from),
                                       req("tag_to", &R::tag_to),
                                       def("style", &R::style),
                                       req("provider", &R::provider),
                                       opt("model", &R::model))
        .settings_rules();
}

// ai_pr_self_review, ai_pr_risk_score, ai_pr_test_plan, ai_pr_title and ai_pr_description
struct PrInput {
    std::string repo;
    std::optional<std::string> base_ref;
    std::optional<std::string> source_ref;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const PrInput&) const = default;
};

// Serves five commands, so a key added, renamed or moved here changes the input of each of them.
constexpr auto record_fields(const PrInput*) {
    using namespace records;
    using R = PrInput;
    return record<R>("PrInput", req("repo", &R::repo),
                                opt("base_ref", &R::base_ref),
                                opt("source_ref", &R::source_ref),
                                req("provider", &R::provider),
                                opt("model", &R::model))
        .settings_rules();
}

// one entry the release notes are written from
struct ReleaseNoteItem {
    std::string title;
    // An absent body reads as an empty string, so the code that writes the notes cannot tell it
    // from a body sent empty.
    std::string body;

    bool operator==(const ReleaseNoteItem&) const = default;
};

constexpr auto record_fields(const ReleaseNoteItem*) {
    using namespace records;
    using R = ReleaseNoteItem;
    return record<R>("ReleaseNoteItem", req("title", &R::title),
                                        def("body", &R::body))
        .settings_rules();
}

// ai_pr_release_notes; style "developer", "marketing" or "user-facing", else general notes
struct ReleaseNotesInput {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> style;
    // An absent list and an empty one come out the same, unlike the optional repos of
    // AiSearchNlReq: the command sees zero items in both cases.
    std::vector<ReleaseNoteItem> items;

    bool operator==(const ReleaseNotesInput&) const = default;
};

constexpr auto record_fields(const ReleaseNotesInput*) {
    using namespace records;
    using R = ReleaseNotesInput;
    return record<R>("ReleaseNotesInput", req("repo", &R::repo),
                                          req("provider", &R::provider),
                                          opt("model", &R::model),
                                          opt("style", &R::style),
                                          def("items", &R::items))
        .settings_rules();
}

// ai_review_diff; pass "security", "performance" or "a11y" focuses the review
struct ReviewDiffInput {
    std::string repo;
    std::optional<std::string> base_ref;
    std::optional<std::string> source_ref;
    std::string provider;
    std::optional<std::string> model;
    bool use_style_guide = false;
    std::optional<std::string> pass;

    bool operator==(const ReviewDiffInput&) const = default;
};

constexpr auto record_fields(const ReviewDiffInput*) {
    using namespace records;
    using R = ReviewDiffInput;
    // The first five entries match PrInput in keys and order; the two review options follow. To
    // give pass in the array form, the flag before it needs a real boolean, since null is refused:
    // ["/w/app", null, null, "p", null, false, "security"].
    return record<R>("ReviewDiffInput", req("repo", &R::repo),
                                        opt("base_ref", &R::base_ref),
                                        opt("source_ref", &R::source_ref),
                                        req("provider", &R::provider),
                                        opt("model", &R::model),
                                        def("use_style_guide", &R::use_style_guide),
                                        opt("pass", &R::pass))
        .settings_rules();
}

// ai_review_file
struct ReviewFileInput {
    std::string repo;
    std::string file;
    std::string provider;
    std::optional<std::string> model;
    bool use_style_guide = false;

    bool operator==(const ReviewFileInput&) const = default;
};

constexpr auto record_fields(const ReviewFileInput*) {
    using namespace records;
    using R = ReviewFileInput;
    return record<R>("ReviewFileInput", req("repo", &R::repo),
                                        req("file", &R::file),
                                        req("provider", &R::provider),
                                        opt("model", &R::model),
                                        def("use_style_guide", &R::use_style_guide))
        .settings_rules();
}

// ai_conflict_resolve
struct ConflictResolverInput {
    std::string repo;
    std::string file;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const ConflictResolverInput&) const = default;
};

// Same keys and order as ConflictExplainerInput, but a record of its own, so the two commands can
// change apart and each keeps its own record name.
constexpr auto record_fields(const ConflictResolverInput*) {
    using namespace records;
    using R = ConflictResolverInput;
    return record<R>("ConflictResolverInput", req("repo", &R::repo),
                                              req("file", &R::file),
                                              req("provider", &R::provider),
                                              opt("model", &R::model))
        .settings_rules();
}

// ai_conflict_explain
struct ConflictExplainerInput {
    std::string repo;
    std::string file;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const ConflictExplainerInput&) const = default;
};

constexpr auto record_fields(const ConflictExplainerInput*) {
    using namespace records;
    using R = ConflictExplainerInput;
    return record<R>("ConflictExplainerInput", req("repo", &R::repo),
                                               req("file", &R::file),
                                               req("provider", &R::provider),
                                               opt("model", &R::model))
        .settings_rules();
}

// ai_authoring_changed_files
struct ChangedFilesReq {
    std::string repo;
    bool staged_only = false;

    bool operator==(const ChangedFilesReq&) const = default;
};

constexpr auto record_fields(const ChangedFilesReq*) {
    using namespace records;
    using R = ChangedFilesReq;
    return record<R>("ChangedFilesReq", req("repo", &R::repo),
                                        def("staged_only", &R::staged_only))
        .settings_rules();
}

// ai_authoring_file_read; no max_bytes: the command's own limit
struct ReadFileReq {
    std::string repo;
    std::string file_rel;
    // 0 is a limit that was asked for and differs from no value, so test the optional and not the
    // number.
    std::optional<std::uint64_t> max_bytes;

    bool operator==(const ReadFileReq&) const = default;
};

constexpr auto record_fields(const ReadFileReq*) {
    using namespace records;
    using R = ReadFileReq;
    // Needs OptionalUsizeCodec: the read of UsizeCodec takes a plain std::uint64_t&, which an
    // optional member cannot bind to.
    return record<R>("ReadFileReq", req("repo", &R::repo),
                                    req("file_rel", &R::file_rel),
                                    opt("max_bytes", &R::max_bytes).codec<OptionalUsizeCodec>())
        .settings_rules();
}

// ai_test_apply
struct TestApplyReq {
    std::string repo;
    std::string target_rel;
    std::string content;
    bool overwrite = false;

    bool operator==(const TestApplyReq&) const = default;
};

constexpr auto record_fields(const TestApplyReq*) {
    using namespace records;
    using R = TestApplyReq;
    return record<R>("TestApplyReq", req("repo", &R::repo),
                                     req("target_rel", &R::target_rel),
                                     req("content", &R::content),
                                     def("overwrite", &R::overwrite))
        .settings_rules();
}

// ai_doc_comment_apply; unlike the other flags, backup is on when left out
struct DocApplyReq {
    std::string repo;
    std::string file_rel;
    std::string annotated;
    bool backup = true;

    bool operator==(const DocApplyReq&) const = default;
};

constexpr auto record_fields(const DocApplyReq*) {
    using namespace records;
    using R = DocApplyReq;
    // Turning the backup off takes an explicit false; a null is refused and does not count as
    // "no".
    return record<R>("DocApplyReq", req("repo", &R::repo),
                                    req("file_rel", &R::file_rel),
                                    req("annotated", &R::annotated),
                                    def("backup", &R::backup))
        .settings_rules();
}

// ai_commit_inline_complete
struct InlineCommitReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> partial;

    bool operator==(const InlineCommitReq&) const = default;
};

constexpr auto record_fields(const InlineCommitReq*) {
    using namespace records;
    using R = InlineCommitReq;
    return record<R>("InlineCommitReq", req("repo", &R::repo),
                                        req("provider", &R::provider),
                                        opt("model", &R::model),
                                        opt("partial", &R::partial))
        .settings_rules();
}

// ai_commit_inline_completions; the command clamps count
struct InlineCompletionsReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> partial;
    // Held as sent, so 0 or a very large count passes through the struct; code that uses it ahead
    // of the command's clamp would see the raw number.
    std::uint32_t count = 3;

    bool operator==(const InlineCompletionsReq&) const = default;
};

constexpr auto record_fields(const InlineCompletionsReq*) {
    using namespace records;
    using R = InlineCompletionsReq;
    // The first four entries are those of InlineCommitReq in the same order, with count added at
    // the end. ["/w/app", "p"] therefore fits both records and gives count 3 here.
    return record<R>("InlineCompletionsReq", req("repo", &R::repo),
                                             req("provider", &R::provider),
                                             opt("model", &R::model),
                                             opt("partial", &R::partial),
                                             def("count", &R::count))
        .settings_rules();
}
}  // namespace qm::ai
