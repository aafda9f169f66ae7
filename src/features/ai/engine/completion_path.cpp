// The completion path: ai_complete, declared in features/ai/complete.hpp.
#include "features/ai/complete.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/uuid.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/budget.hpp"
#include "features/ai/cost_ledger.hpp"
#include "features/ai/latency_ledger.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider.hpp"
#include "features/ai/providers/provider_key_binding.hpp"
#include "features/ai/redaction.hpp"

namespace qm::ai {

namespace {

auto engine_log() { return log::logger("quillmoor_lib::ai::engine"); }

double cost_of(const Prices& prices, std::uint64_t input_tokens, std::uint64_t output_tokens) {
    return static_cast<double>(input_tokens) / 1'000'000.0 * prices.input_per_million +
           static_cast<double>(output_tokens) / 1'000'000.0 * prices.output_per_million;
}

// Unicode scalar values of well-formed UTF-8: every byte that does not continue a sequence.
std::uint64_t scalar_count(std::string_view text) {
    std::uint64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::uint32_t clamp_u32(std::uint64_t n) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The prompt estimate: a quarter of the characters of the contents joined by "\n", at least 1.
std::uint32_t prompt_estimate(const std::vector<Message>& messages) {
    std::uint64_t chars = messages.empty() ? 0 : messages.size() - 1;
    for (const Message& m : messages) chars += scalar_count(m.content);
    return clamp_u32(std::max<std::uint64_t>(chars / 4, 1));
}

call::Json optional_json(const std::optional<std::string>& text) { return text ? call::Json(*text) : call::Json(nullptr); }

void emit_budget_warning(const CompletionCall& call, const CompletionRequest& request, const std::string& reason,
                         std::uint64_t estimated_tokens, double estimated_usd) {
    if (!call.app) return;
    call::Json payload = call::Json::object();
    payload["reason"] = reason;
    payload["estimated_tokens"] = estimated_tokens;
    payload["estimated_usd"] = std::isfinite(estimated_usd) ? call::Json(estimated_usd) : call::Json(nullptr);
    payload["feature"] = optional_json(request.feature);
    payload["repo"] = optional_json(request.repo);
    try {
        (void)call.app->emit(kBudgetWarningEvent, payload);
    } catch (const std::exception&) {
        // A window that cannot be told does not stop the request.
    }
}

CompletionResult complete_once(const CompletionCall& call, CompletionRequest request) {
    const ProviderKind kind = call.provider;

    if (!request.repo) request.repo = call.repo;
    if (!request.feature) request.feature = call.feature;
    if (!request.template_id) request.template_id = call.template_id;

    // A model that takes a reasoning-effort control refuses a temperature; when that cannot be
    // told, none is sent.
    if (supports_reasoning_effort(kind, request.model) != ReasoningSupport::no) request.temperature.reset();

    // From here on the request is the redacted one: the audit log and the provider both get it.
    RedactionStats redaction;
    for (Message& message : request.messages) {
        auto [text, stats] = redact_secrets(message.content);
        message.content = std::move(text);
        add_redaction_stats(redaction, stats);
    }

    const std::uint32_t prompt_tokens = prompt_estimate(request.messages);
    const std::uint32_t completion_tokens = request.max_tokens.value_or(kDefaultCompletionEstimate);
    const double estimated_usd = cost_of(price_for(kind, request.model), prompt_tokens, completion_tokens);

    // The budget judges and holds the estimate in one step, so requests running at once cannot
    // together pass a hard limit; the hold is given back when this call ends unrecorded.
    Budget* held_budget = nullptr;
    BudgetReservation reservation;
    try {
        held_budget = &budget();
        reservation = held_budget->reserve(prompt_tokens, completion_tokens, request.repo, estimated_usd);
    } catch (const std::exception& e) {
        // Limits that cannot be read are not limits that do not exist.
        reservation.decision = {BudgetDecision::Kind::Block,
                                std::string("AI requests are paused because the AI spending limits could not be "
                                            "read: ") + e.what()};
    }
    switch (reservation.decision.kind) {
        case BudgetDecision::Kind::Block:
            try {
                (void)new_ai_audit_entry(kind, request.model, request, redaction, reservation.decision.text);
            } catch (const std::exception&) {
                // The refusal stands whether or not it could be entered.
            }
            return std::unexpected(AiError::budget(reservation.decision.text));
        case BudgetDecision::Kind::Warn:
            emit_budget_warning(call, request, reservation.decision.text,
                                std::uint64_t{prompt_tokens} + completion_tokens, estimated_usd);
            break;
        case BudgetDecision::Kind::Allow:
            break;
    }

    ProviderCallSettings settings;
    settings.base_url = call.base_url;
    settings.timeout = kProviderCallTimeout;
    // A keyring that is locked or out of reach is reported as such: taking it for "no key" would
    // send the user looking for a key that is there.
    std::optional<AiError> key_failure;
    if (provider_stores_key(kind)) {
        try {
            std::optional<std::string_view> scope;
            if (request.repo) scope = *request.repo;
            // Only for the origin the key was saved for: a call or fallback address of another
            // server fails here, with nothing sent.
            settings.api_key = request_api_key(kind, scope, settings.base_url);
        } catch (const AppError& e) {
            key_failure = AiError::other(e.text());
        } catch (const std::exception& e) {
            key_failure = AiError::other(e.what());
        }
    }

    std::string audit_id;
    try {
        audit_id = ai_audit_log().start(kind, request.model, request, redaction, estimated_usd);
    } catch (const std::exception& e) {
        engine_log().warn("ai audit write failed: {}", e.what());
        audit_id = uuid::new_v4();
    }

    auto fail = [&](AiError error) -> CompletionResult {
        try {
            ai_audit_record_failure(audit_id, error.display());
        } catch (const std::exception&) {
            // The entry stays "did not finish", which is no claim of success.
        }
        if (held_budget) held_budget->release(reservation.ticket);
        return std::unexpected(std::move(error));
    };
    if (key_failure) return fail(std::move(*key_failure));

    CompletionResult answer = [&]() -> CompletionResult {
        try {
            return provider_for(kind).complete(request, settings);
        } catch (const std::exception& e) {
            return std::unexpected(AiError::other(e.what()));
        }
    }();
    if (!answer) return fail(std::move(answer.error()));

    CompletionResponse response = std::move(*answer);
    response.request_id = audit_id;
    const Usage& usage = response.usage;
    const std::uint32_t tokens =
        usage.total_tokens != 0 ? usage.total_tokens
                                : clamp_u32(std::uint64_t{usage.prompt_tokens} + usage.completion_tokens);
    const double cost = cost_of(price_for(kind, response.model), usage.prompt_tokens, usage.completion_tokens);

    try {
        ai_audit_append(audit_id, response.text, usage, response.latency_ms);
    } catch (const std::exception& e) {
        engine_log().warn("ai audit append failed: {}", e.what());
    }
    if (held_budget) held_budget->record(reservation.ticket, tokens, cost);
    cost_record(response.provider, request.repo, request.feature, cost, tokens);
    latency_record(response.provider, response.model, response.latency_ms);
    return response;
}

}  // namespace

CompletionResult ai_complete(const CompletionCall& call, CompletionRequest request) {
    try {
        return complete_once(call, std::move(request));
    } catch (const std::exception& e) {
        // Nothing escapes the blocking pool's thread; every failure is the AI layer's error.
        return std::unexpected(AiError::other(e.what()));
    }
}

}  // namespace qm::ai
