#pragma once
// Secret redaction: every text the program hands to an AI provider or to an outside bridge client
// passes seventeen fixed rules first. Each rule replaces what it recognises with a label beginning
// "[REDACTED:" and counts its replacements under its name. The rules run in a fixed order, each
// over the output of the ones before it, so a secret is replaced and counted once.
#include <string>
#include <string_view>
#include <utility>

#include "features/ai/audit_records.hpp"

namespace qm::ai {

// The redacted copy of `text` and what was replaced. Never fails and has no side effects; safe
// to call from any number of threads at once. Bytes that are not UTF-8 are replaced by U+FFFD
// before the rules run, so a stray byte can never make the rules skip the rest of a text.
std::pair<std::string, RedactionStats> redact_secrets(std::string_view text);

// False only when redact_secrets would hand `text` back unchanged without running a rule: it is
// UTF-8, holds no "://", and lacks what every rule's matches hold. A caller that scrubs many
// short texts (a reply's every string) skips the copy for those.
bool may_hold_secret(std::string_view text);

// Adds `more` to `into`: the totals, and each rule's count under the same name.
void add_redaction_stats(RedactionStats& into, const RedactionStats& more);

}  // namespace qm::ai
