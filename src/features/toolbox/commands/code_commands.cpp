#include "features/toolbox/commands/code_commands.hpp"

#include <cstdint>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/code/code_search.hpp"
#include "features/toolbox/code/refactor.hpp"
#include "features/toolbox/code/test_tools.hpp"

namespace qm::commands_toolbox {
namespace {

// A search's three arguments, in the order they are read.
struct SearchArgs {
    std::string repo;
    std::string text;
    std::uint32_t limit;
};

SearchArgs search_args(ipc::Call& call, const char* text_key) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    std::string text = args.req<std::string>(text_key);
    return {std::move(repo), std::move(text), args.req<std::uint32_t>("limit")};
}

struct RefactorArgs {
    std::vector<std::string> repos;
    std::string find, replace, glob;
};

RefactorArgs refactor_args(ipc::Call& call) {
    ipc::Args args(call);
    RefactorArgs r;
    r.repos = args.paths("repos");
    r.find = args.req<std::string>("find");
    r.replace = args.req<std::string>("replace");
    r.glob = args.opt<std::string>("glob").value_or(std::string());
    return r;
}

}  // namespace

ipc::Answer code_plaintext_search(ipc::Call& call) {
    auto a = search_args(call, "query");
    return ipc::record_answer(toolbox::code_plaintext_search(a.repo, a.text, a.limit));
}

ipc::Answer code_symbol_search(ipc::Call& call) {
    auto a = search_args(call, "query");
    return ipc::record_answer(toolbox::code_symbol_search(a.repo, a.text, a.limit));
}

ipc::Answer code_treesitter_search(ipc::Call& call) {
    auto a = search_args(call, "pattern");
    return ipc::record_answer(toolbox::code_treesitter_search(a.repo, a.text, a.limit));
}

ipc::Answer code_intel_status(ipc::Call& call) {
    return ipc::record_answer(toolbox::code_intel_status(ipc::Args(call).path("repo")));
}

ipc::Answer codemod_run(ipc::Call& call) {
    ipc::Args args(call);
    std::string tool = args.req<std::string>("tool");
    std::string repo = args.path("repo");
    return ipc::record_answer(toolbox::codemod_run(tool, repo, args.req<std::vector<std::string>>("args")));
}

ipc::Answer multi_repo_refactor_preview(ipc::Call& call) {
    auto a = refactor_args(call);
    return ipc::record_answer(toolbox::multi_repo_refactor_preview(a.repos, a.find, a.replace, a.glob));
}

ipc::Answer multi_repo_refactor_apply(ipc::Call& call) {
    auto a = refactor_args(call);
    return ipc::record_answer(toolbox::multi_repo_refactor_apply(a.repos, a.find, a.replace, a.glob));
}

ipc::Answer test_impact(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    return ipc::record_answer(toolbox::test_impact(repo, args.req<std::vector<std::string>>("changedFiles")));
}

ipc::Answer test_snapshot_files(ipc::Call& call) {
    return ipc::record_answer(toolbox::test_snapshot_files(ipc::Args(call).path("repo")));
}

ipc::Answer coverage_overlay(ipc::Call& call) {
    ipc::Args args(call);
    std::string repo = args.path("repo");
    return ipc::record_answer(toolbox::coverage_overlay(repo, args.req<std::string>("file")));
}

}  // namespace qm::commands_toolbox
