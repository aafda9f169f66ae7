#pragma once
// The requests of the AI commit-message commands, each read whole from the argument "req": the
// generate and reword requests and the seven the AI features read (variants, split, inline,
// smart stage, lint, bulk reword, from issue), with the commit-message style they share.
//
// All of them read like settings: an optional or defaulted field may be left off the end of the
// positional form, a required one may not, and a longer array fails. `model`, `custom_rule` and
// the other optional texts read null as absent; `style` does not take null.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// Compared exactly: "Plain" is not a style.
enum class CommitStyle { conventional_commits, gitmoji, plain, custom };

constexpr auto keyword_spellings(const CommitStyle*) {
    using S = CommitStyle;
    return records::keyword<S>("CommitStyle", {
                                                  {S::conventional_commits, "conventional_commits"},
                                                  {S::gitmoji, "gitmoji"},
                                                  {S::plain, "plain"},
                                                  {S::custom, "custom"},
                                              });
}

// `provider` is a provider id ("openai", "lmstudio", ...), checked by the command, not here.
struct AiCommitGenerateReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;  // absent or empty: the provider's default model
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;  // used with the style "custom"
    bool include_co_authors = false;
    std::optional<std::string> issue_context;

    bool operator==(const AiCommitGenerateReq&) const = default;
};

constexpr auto record_fields(const AiCommitGenerateReq*) {
    using namespace records;
    using R = AiCommitGenerateReq;
    return record<R>("AiCommitGenerateReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule),
                     def("include_co_authors", &R::include_co_authors),
                     opt("issue_context", &R::issue_context))
        .settings_rules();
}

struct AiCommitRewordReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;
    std::string oid;  // a commit id or another revision

    bool operator==(const AiCommitRewordReq&) const = default;
};

constexpr auto record_fields(const AiCommitRewordReq*) {
    using namespace records;
    using R = AiCommitRewordReq;
    return record<R>("AiCommitRewordReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule),
                     req("oid", &R::oid))
        .settings_rules();
}

// The variants and split requests have the same fields; they stay two records so that each
// command's argument names its own record in the reader's texts.
struct AiCommitVariantsReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;

    bool operator==(const AiCommitVariantsReq&) const = default;
};

constexpr auto record_fields(const AiCommitVariantsReq*) {
    using namespace records;
    using R = AiCommitVariantsReq;
    return record<R>("AiCommitVariantsReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule))
        .settings_rules();
}

struct AiCommitSplitReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;

    bool operator==(const AiCommitSplitReq&) const = default;
};

constexpr auto record_fields(const AiCommitSplitReq*) {
    using namespace records;
    using R = AiCommitSplitReq;
    return record<R>("AiCommitSplitReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule))
        .settings_rules();
}

struct AiCommitInlineReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> partial;  // what the user has typed so far
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;

    bool operator==(const AiCommitInlineReq&) const = default;
};

constexpr auto record_fields(const AiCommitInlineReq*) {
    using namespace records;
    using R = AiCommitInlineReq;
    return record<R>("AiCommitInlineReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     opt("partial", &R::partial),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule))
        .settings_rules();
}

struct AiCommitSmartStageReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;

    bool operator==(const AiCommitSmartStageReq&) const = default;
};

constexpr auto record_fields(const AiCommitSmartStageReq*) {
    using namespace records;
    using R = AiCommitSmartStageReq;
    return record<R>("AiCommitSmartStageReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model))
        .settings_rules();
}

// The one request of the family without a required repository: a message can be linted on its
// own. Its positional form therefore starts with the repository or null.
struct AiCommitLintReq {
    std::optional<std::string> repo;
    std::string provider;
    std::optional<std::string> model;
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;
    std::string message;

    bool operator==(const AiCommitLintReq&) const = default;
};

constexpr auto record_fields(const AiCommitLintReq*) {
    using namespace records;
    using R = AiCommitLintReq;
    return record<R>("AiCommitLintReq",
                     opt("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule),
                     req("message", &R::message))
        .settings_rules();
}

struct AiCommitBulkRewordReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;
    std::vector<std::string> oids;

    bool operator==(const AiCommitBulkRewordReq&) const = default;
};

constexpr auto record_fields(const AiCommitBulkRewordReq*) {
    using namespace records;
    using R = AiCommitBulkRewordReq;
    return record<R>("AiCommitBulkRewordReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule),
                     req("oids", &R::oids))
        .settings_rules();
}

struct AiCommitFromIssueReq {
    std::string repo;
    std::string provider;
    std::optional<std::string> model;
    CommitStyle style = CommitStyle::conventional_commits;
    std::optional<std::string> custom_rule;
    std::string issue_id;
    std::string issue_title;
    std::string issue_description;

    bool operator==(const AiCommitFromIssueReq&) const = default;
};

constexpr auto record_fields(const AiCommitFromIssueReq*) {
    using namespace records;
    using R = AiCommitFromIssueReq;
    return record<R>("AiCommitFromIssueReq",
                     req("repo", &R::repo),
                     req("provider", &R::provider),
                     opt("model", &R::model),
                     def("style", &R::style),
                     opt("custom_rule", &R::custom_rule),
                     req("issue_id", &R::issue_id),
                     req("issue_title", &R::issue_title),
                     req("issue_description", &R::issue_description))
        .settings_rules();
}

}  // namespace qm::ai
