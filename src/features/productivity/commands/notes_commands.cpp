#include "features/productivity/commands/notes_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/productivity/diagram_extract.hpp"
#include "features/productivity/repo_notes.hpp"

namespace qm::commands_repo_notes {
namespace pr = qm::productivity;
namespace {

// The repository text selects the notes file only (by its hash); it is taken exactly as sent,
// a NUL character refused.
std::string repo_of(const ipc::Args& args) { return args.path("repo"); }
std::uint64_t id_of(const ipc::Args& args) { return args.req<std::uint64_t>("id"); }

// One list of the notes, as stored.
template <class F>
ipc::Answer list_answer(ipc::Call& call, F field) {
    return ipc::record_answer(field(pr::read_repo_store(repo_of(ipc::Args(call)))));
}

}  // namespace

ipc::Answer todo_list(ipc::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.todos; });
}

ipc::Answer todo_add(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(pr::todo_add(repo_of(args), args.req<std::string>("text")));
}

ipc::Answer todo_toggle(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(pr::todo_toggle(repo_of(args), id_of(args)));
}

ipc::Answer todo_remove(ipc::Call& call) {
    ipc::Args args(call);
    pr::todo_remove(repo_of(args), id_of(args));
    return nullptr;
}

ipc::Answer journal_list(ipc::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return pr::journal_sorted(s.journal); });
}

ipc::Answer journal_add(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(
        pr::journal_add(repo_of(args), args.req<std::string>("date"), args.req<std::string>("text")));
}

ipc::Answer journal_remove(ipc::Call& call) {
    ipc::Args args(call);
    pr::journal_remove(repo_of(args), id_of(args));
    return nullptr;
}

ipc::Answer doc_link_add(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(
        pr::doc_link_add(repo_of(args), args.req<std::string>("label"), args.req<std::string>("url")));
}

ipc::Answer doc_link_list(ipc::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.doc_links; });
}

ipc::Answer doc_link_remove(ipc::Call& call) {
    ipc::Args args(call);
    pr::doc_link_remove(repo_of(args), id_of(args));
    return nullptr;
}

ipc::Answer productivity_bookmark_add(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(pr::bookmark_add(repo_of(args), args.req<std::string>("kind"),
                                               args.path("target"), args.opt<std::uint32_t>("line"),
                                               args.req<std::string>("note")));
}

ipc::Answer productivity_bookmark_list(ipc::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.bookmarks; });
}

ipc::Answer productivity_bookmark_remove(ipc::Call& call) {
    ipc::Args args(call);
    pr::bookmark_remove(repo_of(args), id_of(args));
    return nullptr;
}

ipc::Answer launcher_add(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(
        pr::launcher_add(repo_of(args), args.req<std::string>("label"), args.req<std::string>("url")));
}

ipc::Answer launcher_list(ipc::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.launchers; });
}

ipc::Answer launcher_remove(ipc::Call& call) {
    ipc::Args args(call);
    pr::launcher_remove(repo_of(args), id_of(args));
    return nullptr;
}

ipc::Answer productivity_pin_toggle(ipc::Call& call) {
    ipc::Args args(call);
    return ipc::record_answer(pr::pin_toggle(repo_of(args), args.path("file")));
}

ipc::Answer productivity_pin_list(ipc::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.pinned_files; });
}

// The diagrams are read from the repository's folder: an absolute path.
ipc::Answer plantuml_extract(ipc::Call& call) {
    return ipc::record_answer(pr::extract_diagrams(ipc::Args(call).abs_path("repo"), pr::DiagramKind::plantuml));
}

ipc::Answer graphviz_extract(ipc::Call& call) {
    return ipc::record_answer(pr::extract_diagrams(ipc::Args(call).abs_path("repo"), pr::DiagramKind::graphviz));
}

}  // namespace qm::commands_repo_notes
