#include "features/advanced/learning/commands/learning_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/learning/what_broke.hpp"

namespace qm::advanced::commands {

ipc::Answer what_broke_summary(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.req<std::string>("repo");
    auto limit = args.opt<std::uint32_t>("limit");
    return qm::commands::answer_job([repo, limit] { return advanced::what_broke_summary(repo, limit); });
}

}  // namespace qm::advanced::commands
