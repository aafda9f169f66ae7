/*
 * Looks up token prices and normalises optional texts, giving an empty value where there is
 * nothing to return.
 */
#include "features/ai/complete.hpp"

#include "core/platform/utf8.hpp"

namespace qm::ai {

Prices price_for(ProviderKind provider, std::string_view model) {
    // The whole name must match: "gpt-5.6-luna" does not take the "gpt-5.6" row.
    for (const ModelPrice& row : MODEL_PRICES)
        if (row.provider == provider && row.model == model) return {row.input_per_million, row.output_per_million};
    return {};
}

std::optional<std::string> trimmed_optional_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view trimmed = utf8::trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace qm::ai
