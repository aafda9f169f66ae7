#pragma once
// An AI provider a test scripts: each call takes the next queued answer (or the default one) and
// is kept with the request and settings it was given. Install it for a kind with
// ProviderOverride.
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "features/ai/providers/provider.hpp"

namespace qm::test {

class ScriptedProvider final : public ai::AiProvider {
public:
    using Answer = std::function<ai::CompletionResult(const ai::CompletionRequest&, const ai::ProviderCallSettings&)>;

    struct Seen {
        ai::CompletionRequest request;
        ai::ProviderCallSettings settings;
    };

    explicit ScriptedProvider(Answer fallback) : default_(std::move(fallback)) {}

    // An answer for one call, before the default takes over again.
    void queue(Answer answer) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(answer));
    }

    ai::CompletionResult complete(ai::CompletionRequest request, ai::ProviderCallSettings settings) const override {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({request, settings});
            if (queued_.empty()) {
                answer = default_;
            } else {
                answer = std::move(queued_.front());
                queued_.pop_front();
            }
        }
        return answer(request, settings);
    }

    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t calls() const { return seen().size(); }

private:
    Answer default_;
    mutable std::mutex mutex_;
    mutable std::deque<Answer> queued_;
    mutable std::vector<Seen> seen_;
};

// An answer as `provider` would give it: that provider's id, the model asked for, and the counts.
inline ScriptedProvider::Answer answering(ai::ProviderKind provider, std::string text, ai::Usage usage = {3, 4, 7},
                                          std::uint64_t latency_ms = 25) {
    return [=](const ai::CompletionRequest& request, const ai::ProviderCallSettings&) -> ai::CompletionResult {
        return ai::provider_response(provider, request.model, text, usage, latency_ms);
    };
}

inline ScriptedProvider::Answer failing(ai::AiError error) {
    return [=](const ai::CompletionRequest&, const ai::ProviderCallSettings&) -> ai::CompletionResult {
        return std::unexpected(error);
    };
}

}  // namespace qm::test
