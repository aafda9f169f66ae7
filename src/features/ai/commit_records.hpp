/*
 * Plain result structs, each paired with a constexpr record_fields overload that ties key names to
 * members. The overload's pointer parameter is unnamed and serves only to select the right
 * overload by type, so no object is needed to ask for a description. Small element records come
 * first, and the answers below hold them in vectors next to the provider, model and audit id. A
 * new member must be added to both the struct and its overload, as nothing here checks that the
 * two agree.
 */
#pragma once
// The AI commit assistant's results: message variants in several tones, a change split into
// several commits, changed files grouped by topic for staging, findings on a message, and new
// messages proposed for existing commits. Written only, never read back: keys in declaration
// order on the command channel, in ascending byte order on the bridge (to_json with sorted_keys).
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// One message in one tone. The three strings are separate, so the subject can be used without
// cutting it out of a full message.
struct AiCommitVariant {
    std::string tone;
    std::string subject;
    std::string body;

    // Compares the members in declaration order. CommitVariantSet relies on it: without it the
    // vector of variants could not be compared and the set's own defaulted operator would be
    // deleted.
    bool operator==(const AiCommitVariant&) const = default;
};

// Placed after the struct because the member pointers need the members declared. The order of the
// entries sets the key order on the command channel: tone, subject, body. The bridge sorts them
// instead: body, subject, tone.
constexpr auto record_fields(const AiCommitVariant*) {
    using namespace records;
    return record<AiCommitVariant>("AiCommitVariant",
                                   req("tone", &AiCommitVariant::tone),
                                   req("subject", &AiCommitVariant::subject),
                                   req("body", &AiCommitVariant::body));
}

// One commit of a proposed split: its message, the files that go into it and the reason for the
// grouping. The type does not stop a file from appearing in two proposals.
struct AiCommitSplitProposal {
    std::string subject;
    std::string body;
    std::vector<std::string> files;
    std::string rationale;

    bool operator==(const AiCommitSplitProposal&) const = default;
};

// In declaration order the keys are subject, body, files, rationale; sorted for the bridge they
// become body, files, rationale, subject.
constexpr auto record_fields(const AiCommitSplitProposal*) {
    using namespace records;
    return record<AiCommitSplitProposal>("AiCommitSplitProposal",
                                         req("subject", &AiCommitSplitProposal::subject),
                                         req("body", &AiCommitSplitProposal::body),
                                         req("files", &AiCommitSplitProposal::files),
                                         req("rationale", &AiCommitSplitProposal::rationale));
}

// Shaped like a split proposal, but with a topic and a label in place of a commit message, since
// it describes what to stage and not a commit.
struct AiCommitStageGroup {
    std::string topic;
    std::string label;
    std::vector<std::string> files;
    std::string rationale;

    bool operator==(const AiCommitStageGroup&) const = default;
};

// The key text and the member are given separately, so renaming a member leaves the key as it is
// unless the string is changed too.
constexpr auto record_fields(const AiCommitStageGroup*) {
    using namespace records;
    return record<AiCommitStageGroup>("AiCommitStageGroup",
                                      req("topic", &AiCommitStageGroup::topic),
                                      req("label", &AiCommitStageGroup::label),
                                      req("files", &AiCommitStageGroup::files),
                                      req("rationale", &AiCommitStageGroup::rationale));
}

// One finding. The severity is free text here, not an enum, so a reader of this record cannot
// count on a closed set of values from the type.
struct AiCommitLintIssue {
    std::string severity;
    std::string message;

    bool operator==(const AiCommitLintIssue&) const = default;
};

// Sorting swaps the two keys: severity then message on the command channel, message then severity
// on the bridge.
constexpr auto record_fields(const AiCommitLintIssue*) {
    using namespace records;
    return record<AiCommitLintIssue>("AiCommitLintIssue",
                                     req("severity", &AiCommitLintIssue::severity),
                                     req("message", &AiCommitLintIssue::message));
}

// One commit's proposed new message: the answer of "/ai/commit/reword" and each element of the
// list "/ai/commit/bulk_reword" answers.
struct AiCommitRewordProposal {
    // Carries the old message beside the new one, so the two can be compared without reading the
    // commit again. Provider, model and audit id sit on the proposal itself, so each element of a
    // bulk list is complete alone; variants, split proposals and stage groups leave them to the
    // record that holds the list.
    std::string oid;
    std::string original_subject;
    std::string original_body;
    std::string proposed_subject;
    std::string proposed_body;
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const AiCommitRewordProposal&) const = default;
};

// The local alias R only shortens the member pointers; the record name is still given in full as a
// string. Sorted by bytes the keys run audit_id, model, oid, original_body, original_subject,
// proposed_body, proposed_subject, provider.
constexpr auto record_fields(const AiCommitRewordProposal*) {
    using namespace records;
    using R = AiCommitRewordProposal;
    return record<R>("AiCommitRewordProposal",
                     req("oid", &R::oid),
                     req("original_subject", &R::original_subject),
                     req("original_body", &R::original_body),
                     req("proposed_subject", &R::proposed_subject),
                     req("proposed_body", &R::proposed_body),
                     req("provider", &R::provider),
                     req("model", &R::model),
                     req("audit_id", &R::audit_id));
}

// The features' own names for the same records.
using CommitVariant = AiCommitVariant;
using SplitProposal = AiCommitSplitProposal;
using SmartStageGroup = AiCommitStageGroup;
using CommitLintIssue = AiCommitLintIssue;
using RewordProposal = AiCommitRewordProposal;

// The answer of ai_commit_variants.
struct CommitVariantSet {
    // Provider, model and audit id are held once for the whole set, not per variant.
    std::vector<AiCommitVariant> variants;
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const CommitVariantSet&) const = default;
};

// The variants entry names a vector of records, whose elements are described by the
// AiCommitVariant overload above.
constexpr auto record_fields(const CommitVariantSet*) {
    using namespace records;
    return record<CommitVariantSet>("CommitVariantSet",
                                    req("variants", &CommitVariantSet::variants),
                                    req("provider", &CommitVariantSet::provider),
                                    req("model", &CommitVariantSet::model),
                                    req("audit_id", &CommitVariantSet::audit_id));
}

// The answer of ai_commit_split.
struct CommitSplitPlan {
    // The vector keeps the order in which the proposals were put in, and that order takes part in
    // the comparison: the same proposals in another order make an unequal plan.
    std::vector<AiCommitSplitProposal> proposals;
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const CommitSplitPlan&) const = default;
};

// On the bridge proposals comes before provider, since the two first differ at their fourth letter
// and p sorts before v.
constexpr auto record_fields(const CommitSplitPlan*) {
    using namespace records;
    return record<CommitSplitPlan>("CommitSplitPlan",
                                   req("proposals", &CommitSplitPlan::proposals),
                                   req("provider", &CommitSplitPlan::provider),
                                   req("model", &CommitSplitPlan::model),
                                   req("audit_id", &CommitSplitPlan::audit_id));
}

// The answer of ai_commit_smart_stage.
struct SmartStagePlan {
    // An empty vector stands for no groups; the type has no separate state for it.
    std::vector<AiCommitStageGroup> groups;
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const SmartStagePlan&) const = default;
};

// The keys differ from those of CommitSplitPlan only in the first, groups instead of proposals.
constexpr auto record_fields(const SmartStagePlan*) {
    using namespace records;
    return record<SmartStagePlan>("SmartStagePlan",
                                  req("groups", &SmartStagePlan::groups),
                                  req("provider", &SmartStagePlan::provider),
                                  req("model", &SmartStagePlan::model),
                                  req("audit_id", &SmartStagePlan::audit_id));
}

// The answer of ai_commit_lint.
struct CommitLintScore {
    // The two scalars have initializers because, unlike the strings and the vector, they would
    // otherwise be indeterminate in a default-initialized record. Such a record reads as score 0
    // and not passing.
    std::uint32_t score = 0;
    // Held apart from the score, so the type does not tie the two together; the code that fills
    // the record has to keep them consistent.
    bool passes = false;
    std::vector<AiCommitLintIssue> issues;
    // A single string, where the other records split a message into subject and body.
    std::string suggested_rewrite;
    std::string provider;
    std::string model;
    std::string audit_id;

    bool operator==(const CommitLintScore&) const = default;
};

// Lists the seven members in declaration order, score first; the bridge order is audit_id, issues,
// model, passes, provider, score, suggested_rewrite.
constexpr auto record_fields(const CommitLintScore*) {
    using namespace records;
    return record<CommitLintScore>("CommitLintScore",
                                   req("score", &CommitLintScore::score),
                                   req("passes", &CommitLintScore::passes),
                                   req("issues", &CommitLintScore::issues),
                                   req("suggested_rewrite", &CommitLintScore::suggested_rewrite),
                                   req("provider", &CommitLintScore::provider),
                                   req("model", &CommitLintScore::model),
                                   req("audit_id", &CommitLintScore::audit_id));
}

}  // namespace qm::ai
