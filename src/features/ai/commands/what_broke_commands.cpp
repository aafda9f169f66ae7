/*
 * Two handlers for a pasted failure: one builds a local report, the other adds a provider and
 * model. Both resolve the repository before the job and read the current time inside it.
 */
#include "features/ai/commands/what_broke_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/time_text.hpp"
#include "features/ai/assist/what_broke.hpp"

namespace qm::ai::commands {

call::Answer ai_what_broke_paste(call::Call& call) {
    const call::Args args(call);
    auto repo = args.repo("repo");
    auto text = args.req<std::string>("failureText");
    // No app handle is captured, in line with a pass that calls no provider.
    return call::record_answer(call::blocking_job([repo = std::move(repo), text = std::move(text)] {
        return ai::what_broke_local_report(repo, text, time_text::unix_now());
    }));
}

call::Answer ai_what_broke_paste_ai(call::Call& call) {
    const call::Args args(call);
    auto repo = args.repo("repo");
    auto text = args.req<std::string>("failureText");
    // The provider is required here while the model may be absent; an absent one reaches
    // what_broke_ai_report as an empty optional.
    auto provider = args.req<std::string>("provider");
    auto model = args.opt<std::string>("model");
    return call::record_answer(call::blocking_job([app = call.app, repo = std::move(repo), text = std::move(text),
                                                      provider = std::move(provider), model = std::move(model)] {
        return ai::what_broke_ai_report(app, repo, text, provider, model, time_text::unix_now());
    }));
}

}  // namespace qm::ai::commands
