#pragma once
// What the editor's two answer commands read out of the AI's reply (an answer and its citations)
// and what they answer the window: the answer, its citations, the indexed hits the question was
// answered from, and how the call went.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

struct IdeAiCitation {
    std::string rel_path;
    std::optional<std::uint32_t> line;
    std::optional<std::string> label;

    bool operator==(const IdeAiCitation&) const = default;
};

constexpr auto record_fields(const IdeAiCitation*) {
    using namespace records;
    using R = IdeAiCitation;
    return record<R>("IdeAiCitation", req("rel_path", &R::rel_path), opt("line", &R::line), opt("label", &R::label))
        .settings_rules();
}

// The reply as the answer-mode system prompt asks for it.
struct AnswerPayload {
    std::string answer;
    std::vector<IdeAiCitation> citations;

    bool operator==(const AnswerPayload&) const = default;
};

constexpr auto record_fields(const AnswerPayload*) {
    using namespace records;
    using R = AnswerPayload;
    return record<R>("AnswerPayload", def("answer", &R::answer), def("citations", &R::citations)).settings_rules();
}

// One hit of the index a repository question was answered from.
struct IdeAiContextSource {
    std::string rel_path;
    std::uint32_t line = 0;
    float score = 0.0F;
    std::string preview;

    bool operator==(const IdeAiContextSource&) const = default;
};

constexpr auto record_fields(const IdeAiContextSource*) {
    using namespace records;
    using R = IdeAiContextSource;
    return record<R>("IdeAiContextSource", req("rel_path", &R::rel_path), req("line", &R::line),
                     req("score", &R::score), req("preview", &R::preview));
}

struct IdeAiAnswerResult {
    std::string repo_path;
    std::optional<std::string> rel_path;  // the explained file; left out for a question
    std::string answer;
    std::vector<IdeAiCitation> citations;
    std::vector<IdeAiContextSource> context_sources;
    std::string provider;
    std::string model;
    std::string audit_id;
    std::string provider_source;
    bool routed = false;

    bool operator==(const IdeAiAnswerResult&) const = default;
};

constexpr auto record_fields(const IdeAiAnswerResult*) {
    using namespace records;
    using R = IdeAiAnswerResult;
    return record<R>("IdeAiAnswerResult", req("repo_path", &R::repo_path),
                     opt("rel_path", &R::rel_path).omit_when_absent(), req("answer", &R::answer),
                     req("citations", &R::citations), req("context_sources", &R::context_sources),
                     req("provider", &R::provider), req("model", &R::model), req("audit_id", &R::audit_id),
                     req("provider_source", &R::provider_source), req("routed", &R::routed));
}

}  // namespace qm::ai
