/*
 * Carries out merge-request calls against the forge that a repository's origin points to. Each
 * handler reads all its arguments on the calling side, then gives with_forge a lambda that does
 * the one forge operation. with_forge resolves the forge and its token inside the job and passes
 * them to that lambda, so nothing about the forge is kept between calls. A bad argument therefore
 * ends the call before the repository is resolved or a request is sent.
 */
#include "features/forge/commands/mr_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/merge_requests.hpp"

namespace qm::forge::commands {
namespace {

// The repository's forge, then `work` with it; both block (libgit2, config.toml, the keyring,
// the forge's answer), so the whole exchange is one blocking-pool job.
template <class F>
auto with_forge(std::string path, F work) {
    // Path and work are moved into the job, so it depends on nothing in the handler's frame. The
    // type work returns becomes the type with_forge returns, which lets each handler choose its
    // own result.
    return call::blocking_job([path = std::move(path), work = std::move(work)] {
        return work(forge::resolve_forge_for_repo(path));
    });
}

// The two arguments that single out one merge request. It owns its path, so it stays valid after
// the Args it was read from is gone.
struct MrRef {
    std::string path;
    std::int64_t number = 0;
};

// Braced initialisation evaluates left to right, so the path is read before the number. Reordering
// the fields of MrRef means reordering these too.
MrRef mr_ref(const call::Args& args) { return {args.repo("path"), args.req<std::int64_t>("number")}; }

}  // namespace

call::Answer list_mrs(call::Call& call) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(with_forge(std::move(path), [](const forge::ResolvedRepoForge& f) {
        return forge::list_merge_requests(f);
    }));
}

call::Answer create_mr(call::Call& call) {
    const call::Args args(call);
    auto path = args.repo("path");
    auto source = args.req<std::string>("sourceBranch");
    auto target = args.req<std::string>("targetBranch");
    auto title = args.req<std::string>("title");
    auto description = args.req<std::string>("description");
    const bool draft = args.req<bool>("draft");
    return call::record_answer(with_forge(std::move(path), [=](const forge::ResolvedRepoForge& f) {
        // This call takes the token and remote as separate arguments, where the other operations
        // here take the whole resolved forge.
        return forge::forge_create_merge_request(f.token, source, target, title, description, f.remote, draft);
    }));
}

call::Answer merge_mr(call::Call& call) {
    const call::Args args(call);
    // Moving path out below leaves number usable, as they are separate members of one MrRef.
    auto [path, number] = mr_ref(args);
    const auto method = args.req<forge::MergeMethod>("method");
    const bool delete_source = args.req<bool>("deleteSource");
    return call::record_answer(with_forge(std::move(path), [=](const forge::ResolvedRepoForge& f) {
        // Only the address is taken from the merge result, inside the job, so the rest of that
        // record never reaches the answer.
        return forge::merge_merge_request(f, number, method, delete_source).web_url;
    }));
}

call::Answer list_mr_comments(call::Call& call) {
    auto [path, number] = mr_ref(call::Args(call));
    return call::record_answer(with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        return forge::list_mr_comments(f, number);
    }));
}

call::Answer post_mr_comment(call::Call& call) {
    const call::Args args(call);
    auto [path, number] = mr_ref(args);
    auto body = args.req<std::string>("body");
    return call::record_answer(with_forge(std::move(path), [number, body](const forge::ResolvedRepoForge& f) {
        return forge::post_mr_comment(f, number, body);
    }));
}

call::Answer mr_approvals(call::Call& call) {
    auto [path, number] = mr_ref(call::Args(call));
    return call::record_answer(with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        return forge::mr_approvals(f, number);
    }));
}

call::Answer mr_approve(call::Call& call) {
    auto [path, number] = mr_ref(call::Args(call));
    // The lambda's true is discarded; the caller learns of success from the null answer alone.
    with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        forge::mr_approve(f, number);
        return true;
    });
    return {};
}

call::Answer mr_pipeline(call::Call& call) {
    auto [path, number] = mr_ref(call::Args(call));
    return call::record_answer(with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        return forge::mr_pipeline(f, number);
    }));
}

}  // namespace qm::forge::commands
