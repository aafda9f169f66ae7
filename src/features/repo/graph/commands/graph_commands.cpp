/*
 * Decodes the arguments of each graph call and leaves the slow work to a blocking job. Strings and
 * lanes are moved into the lambda, so the job owns its data and does not depend on the command's
 * locals.
 */
#include "features/repo/graph/commands/graph_commands.hpp"

#include <array>
#include <cstdint>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/repo/graph/combine.hpp"
#include "features/repo/graph/graph.hpp"

namespace qm::repo {

call::Answer commit_graph_page(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto all = args.req<bool>("all");
    auto skip = args.req<std::uint32_t>("skip");
    // Neither number is limited here: the page builder caps the rows and reads a limit of 0 as 1.
    auto limit = args.req<std::uint32_t>("limit");
    auto lanes = args.req<std::vector<std::optional<std::string>>>("lanes");
    return call::record_answer(call::blocking_job([path = std::move(path), all, skip, limit, lanes = std::move(lanes)] {
        return build_commit_graph_page(path, all, skip, limit, lanes);
    }));
}

call::Answer commit_graph_combine_preview(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto source = args.ref_name("source");
    return call::record_answer(call::blocking_job([path = std::move(path), source = std::move(source)] {
        return build_combine_preview(path, source);
    }));
}

}  // namespace qm::repo
