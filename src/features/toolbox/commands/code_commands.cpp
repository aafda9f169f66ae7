/*
 * Connects calls to the toolbox's code tools: each command reads its arguments, hands them to the
 * function of the same name in the enclosing namespace and wraps the result as an answer. Two
 * helpers gather the arguments that the searches and the refactor commands have in common. No
 * state is kept between calls, so applying a refactor does not depend on an earlier preview.
 */
#include "features/toolbox/commands/code_commands.hpp"

#include <cstdint>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/toolbox/code/code_search.hpp"
#include "features/toolbox/code/refactor.hpp"
#include "features/toolbox/code/test_tools.hpp"

namespace qm::toolbox::commands {
namespace {

// A search's three arguments, in the order they are read.
struct SearchArgs {
    std::string repo;
    std::string text;
    std::uint32_t limit;
};

// `text_key` is the name under which the caller sends the search text, "query" or "pattern".
// Reading into locals fixes the order, so with several bad arguments the repository is reported
// first.
SearchArgs search_args(call::Call& call, const char* text_key) {
    call::Args args(call);
    std::string repo = args.path("repo");
    std::string text = args.req<std::string>(text_key);
    // Braced initialisers are evaluated left to right, so `limit` is still read last.
    return {std::move(repo), std::move(text), args.req<std::uint32_t>("limit")};
}

struct RefactorArgs {
    std::vector<std::string> repos;
    std::string find, replace, glob;
};

RefactorArgs refactor_args(call::Call& call) {
    call::Args args(call);
    RefactorArgs r;
    r.repos = args.paths("repos");
    r.find = args.req<std::string>("find");
    r.replace = args.req<std::string>("replace");
    // A glob left out or null becomes the empty text, which means no filter on file names.
    r.glob = args.opt<std::string>("glob").value_or(std::string());
    return r;
}

}  // namespace

call::Answer code_plaintext_search(call::Call& call) {
    auto a = search_args(call, "query");
    return call::record_answer(toolbox::code_plaintext_search(a.repo, a.text, a.limit));
}

call::Answer code_symbol_search(call::Call& call) {
    auto a = search_args(call, "query");
    return call::record_answer(toolbox::code_symbol_search(a.repo, a.text, a.limit));
}

call::Answer code_treesitter_search(call::Call& call) {
    auto a = search_args(call, "pattern");
    return call::record_answer(toolbox::code_treesitter_search(a.repo, a.text, a.limit));
}

call::Answer code_intel_status(call::Call& call) {
    return call::record_answer(toolbox::code_intel_status(call::Args(call).path("repo")));
}

call::Answer codemod_run(call::Call& call) {
    call::Args args(call);
    std::string tool = args.req<std::string>("tool");
    std::string repo = args.path("repo");
    // `tool` and `repo` are read beforehand because C++ leaves the evaluation order of function
    // arguments open.
    return call::record_answer(toolbox::codemod_run(tool, repo, args.req<std::vector<std::string>>("args")));
}

call::Answer multi_repo_refactor_preview(call::Call& call) {
    auto a = refactor_args(call);
    return call::record_answer(toolbox::multi_repo_refactor_preview(a.repos, a.find, a.replace, a.glob));
}

call::Answer multi_repo_refactor_apply(call::Call& call) {
    // Reads exactly what the preview reads, so the same call arguments can be sent to both.
    auto a = refactor_args(call);
    return call::record_answer(toolbox::multi_repo_refactor_apply(a.repos, a.find, a.replace, a.glob));
}

call::Answer test_impact(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    return call::record_answer(toolbox::test_impact(repo, args.req<std::vector<std::string>>("changedFiles")));
}

call::Answer test_snapshot_files(call::Call& call) {
    return call::record_answer(toolbox::test_snapshot_files(call::Args(call).path("repo")));
}

call::Answer coverage_overlay(call::Call& call) {
    call::Args args(call);
    std::string repo = args.path("repo");
    // `file` is read as plain text, unlike `repo`: it is compared with the ends of the tracefile's
    // source paths and is not opened.
    return call::record_answer(toolbox::coverage_overlay(repo, args.req<std::string>("file")));
}

}  // namespace qm::toolbox::commands
