/*
 * Looks up the secrets that workflow placeholders name and blanks their values out of texts.
 */
#include "features/automation/workflow/secrets.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"

namespace qm::automation {

std::optional<std::string_view> secret_placeholder_name(std::string_view content) {
    constexpr std::string_view kPrefix = "secret:";
    // The bare content "secret:" yields an empty name rather than nothing, so it still counts as a
    // secret.
    if (!content.starts_with(kPrefix)) return std::nullopt;
    return content.substr(kPrefix.size());
}

std::string automation_secret_item(std::string_view name) { return "service:secret:" + std::string(name); }

std::string resolve_workflow_secret(std::string_view name,
                                    const std::function<std::optional<std::string>(std::string_view)>& lookup) {
    std::optional<std::string> value =
        lookup ? lookup(name) : credentials::vault_get(automation_secret_item(name), std::nullopt);
    if (!value)
        throw AppError::invalid(
            fmt::format("secret `{}` is not set: save it under Automate, Workflows, Secrets", name));
    return std::move(*value);
}

std::string mask_secret_values(std::string text, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        // An empty value is found at every position, so the loop below would never end.
        if (value.empty()) continue;
        std::size_t at = 0;
        while ((at = text.find(value, at)) != std::string::npos) {
            text.replace(at, value.size(), "***");
            // Searching on behind the mask keeps a value such as "*" from matching the stars just
            // written.
            at += 3;
        }
    }
    return text;
}

}  // namespace qm::automation
