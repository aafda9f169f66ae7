#pragma once
// A completion request of a model and messages, nothing else set: what most provider tests send.
#include <string>
#include <utility>
#include <vector>

#include "features/ai/audit_records.hpp"

namespace qm::test {

inline ai::CompletionRequest chat_request(std::string model, std::vector<ai::Message> messages) {
    ai::CompletionRequest r;
    r.model = std::move(model);
    r.messages = std::move(messages);
    return r;
}

}  // namespace qm::test
