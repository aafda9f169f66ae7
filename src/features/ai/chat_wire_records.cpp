/*
 * Turns a completion request into the chat-completions record and its JSON text, and settles the
 * token usage reported by a reply.
 */
#include "features/ai/chat_wire_records.hpp"

#include <limits>

namespace qm::ai {

ChatCompletionsRequest chat_completions_request(const CompletionRequest& request, ChatForm form) {
    ChatCompletionsRequest out;
    if (form != ChatForm::azure) out.model = request.model;
    out.messages.reserve(request.messages.size());
    for (const Message& m : request.messages) out.messages.push_back({m.role, m.content});
    out.max_tokens = request.max_tokens;
    out.temperature = request.temperature;
    out.stop = request.stop;
    if (form == ChatForm::with_stream) out.stream = false;
    return out;
}

std::string chat_completions_body(const CompletionRequest& request, ChatForm form) {
    return records::to_json(chat_completions_request(request, form));
}

Usage chat_completions_usage(std::uint32_t prompt, std::uint32_t completion, std::uint32_t total) {
    // A nonzero total is kept as reported, even if it differs from the sum.
    if (total == 0) {
        // Added in 64 bits: 4294967290 plus 10 is 4294967300, which is capped at 4294967295, where
        // 32-bit addition would wrap to 4.
        const std::uint64_t sum = std::uint64_t{prompt} + completion;
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
        total = static_cast<std::uint32_t>(sum > kMax ? kMax : sum);
    }
    return {prompt, completion, total};
}

}  // namespace qm::ai
