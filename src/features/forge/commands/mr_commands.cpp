#include "features/forge/commands/mr_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/merge_requests.hpp"

namespace qm::commands_settings {
namespace {

// The repository's forge, then `work` with it; both block (libgit2, config.toml, the keyring,
// the forge's answer), so the whole exchange is one blocking-pool job.
template <class F>
auto with_forge(std::string path, F work) {
    return commands::blocking_job([path = std::move(path), work = std::move(work)] {
        return work(forge::resolve_forge_for_repo(path));
    });
}

struct MrRef {
    std::string path;
    std::int64_t number = 0;
};

MrRef mr_ref(const ipc::Args& args) { return {args.repo("path"), args.req<std::int64_t>("number")}; }

}  // namespace

ipc::Answer list_mrs(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(with_forge(std::move(path), [](const forge::ResolvedRepoForge& f) {
        return forge::list_merge_requests(f);
    }));
}

ipc::Answer create_mr(ipc::Call& call) {
    const ipc::Args args(call);
    auto path = args.repo("path");
    auto source = args.req<std::string>("sourceBranch");
    auto target = args.req<std::string>("targetBranch");
    auto title = args.req<std::string>("title");
    auto description = args.req<std::string>("description");
    const bool draft = args.req<bool>("draft");
    return ipc::record_answer(with_forge(std::move(path), [=](const forge::ResolvedRepoForge& f) {
        return forge::forge_create_merge_request(f.token, source, target, title, description, f.remote, draft);
    }));
}

ipc::Answer merge_mr(ipc::Call& call) {
    const ipc::Args args(call);
    auto [path, number] = mr_ref(args);
    const auto method = args.req<forge::MergeMethod>("method");
    const bool delete_source = args.req<bool>("deleteSource");
    return ipc::record_answer(with_forge(std::move(path), [=](const forge::ResolvedRepoForge& f) {
        return forge::merge_merge_request(f, number, method, delete_source).web_url;
    }));
}

ipc::Answer list_mr_comments(ipc::Call& call) {
    auto [path, number] = mr_ref(ipc::Args(call));
    return ipc::record_answer(with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        return forge::list_mr_comments(f, number);
    }));
}

ipc::Answer post_mr_comment(ipc::Call& call) {
    const ipc::Args args(call);
    auto [path, number] = mr_ref(args);
    auto body = args.req<std::string>("body");
    return ipc::record_answer(with_forge(std::move(path), [number, body](const forge::ResolvedRepoForge& f) {
        return forge::post_mr_comment(f, number, body);
    }));
}

ipc::Answer mr_approvals(ipc::Call& call) {
    auto [path, number] = mr_ref(ipc::Args(call));
    return ipc::record_answer(with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        return forge::mr_approvals(f, number);
    }));
}

ipc::Answer mr_approve(ipc::Call& call) {
    auto [path, number] = mr_ref(ipc::Args(call));
    with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        forge::mr_approve(f, number);
        return true;
    });
    return {};
}

ipc::Answer mr_pipeline(ipc::Call& call) {
    auto [path, number] = mr_ref(ipc::Args(call));
    return ipc::record_answer(with_forge(std::move(path), [number](const forge::ResolvedRepoForge& f) {
        return forge::mr_pipeline(f, number);
    }));
}

}  // namespace qm::commands_settings
