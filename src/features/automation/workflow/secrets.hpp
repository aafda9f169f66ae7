#pragma once
// Secrets in workflows: a "${secret:NAME}" placeholder takes the value of the automation secret
// NAME from the secret vault when the step runs, so that a workflow document, and with it
// automation.json, never holds the value itself.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::automation {

// NAME of a placeholder's content "secret:NAME"; nothing for any other content.
std::optional<std::string_view> secret_placeholder_name(std::string_view content);

// The vault item an automation secret is kept under: "service:secret:" and the name, the item
// the automation secret commands write.
std::string automation_secret_item(std::string_view name);

// The secret's value through `lookup` (the vault when none is given). Throws AppError Invalid
// "secret `NAME` is not set: save it under Automate, Workflows, Secrets" when there is none, or
// the vault's own error.
std::string resolve_workflow_secret(std::string_view name,
                                    const std::function<std::optional<std::string>(std::string_view)>& lookup);

// The text with every occurrence of each value replaced by "***".
std::string mask_secret_values(std::string text, const std::vector<std::string>& values);

}  // namespace qm::automation
