/*
 * Answers the notes commands inside the call itself, without a job: arguments are read, one
 * function does the work and its result becomes the answer. The list commands share list_answer,
 * which reads the whole store of the repository and lets a small lambda pick one list from it. The
 * add and toggle commands answer with what the change returned, and the remove commands answer
 * null. The two diagram commands work on the repository folder itself instead of its notes.
 */
#include "features/productivity/commands/notes_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/productivity/diagram_extract.hpp"
#include "features/productivity/repo_notes.hpp"

namespace qm::productivity::commands {
namespace pr = qm::productivity;
namespace {

// The repository text selects the notes file only (by its hash); it is taken exactly as sent,
// a NUL character refused.
std::string repo_of(const call::Args& args) { return args.path("repo"); }
// Shared by the toggle and remove commands, so that an id is read under one name and as one type.
std::uint64_t id_of(const call::Args& args) { return args.req<std::uint64_t>("id"); }

// One list of the notes, as stored.
template <class F>
call::Answer list_answer(call::Call& call, F field) {
    // field gets the store by reference but returns by value, because a lambda's deduced return
    // type drops the reference. The answer is thus built from a copy of the list, not from
    // something pointing into the store.
    return call::record_answer(field(pr::read_repo_store(repo_of(call::Args(call)))));
}

}  // namespace

call::Answer todo_list(call::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.todos; });
}

call::Answer todo_add(call::Call& call) {
    call::Args args(call);
    // C++ leaves the evaluation order of these two arguments open, so when both are bad either one
    // may be the one reported.
    return call::record_answer(pr::todo_add(repo_of(args), args.req<std::string>("text")));
}

call::Answer todo_toggle(call::Call& call) {
    call::Args args(call);
    return call::record_answer(pr::todo_toggle(repo_of(args), id_of(args)));
}

call::Answer todo_remove(call::Call& call) {
    call::Args args(call);
    pr::todo_remove(repo_of(args), id_of(args));
    return nullptr;
}

call::Answer journal_list(call::Call& call) {
    // The journal goes through journal_sorted before it is answered; the other lists here go out
    // in stored order.
    return list_answer(call, [](const pr::RepoStore& s) { return pr::journal_sorted(s.journal); });
}

call::Answer journal_add(call::Call& call) {
    call::Args args(call);
    return call::record_answer(
        pr::journal_add(repo_of(args), args.req<std::string>("date"), args.req<std::string>("text")));
}

call::Answer journal_remove(call::Call& call) {
    call::Args args(call);
    pr::journal_remove(repo_of(args), id_of(args));
    return nullptr;
}

call::Answer doc_link_add(call::Call& call) {
    call::Args args(call);
    return call::record_answer(
        pr::doc_link_add(repo_of(args), args.req<std::string>("label"), args.req<std::string>("url")));
}

call::Answer doc_link_list(call::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.doc_links; });
}

call::Answer doc_link_remove(call::Call& call) {
    call::Args args(call);
    pr::doc_link_remove(repo_of(args), id_of(args));
    return nullptr;
}

call::Answer productivity_bookmark_add(call::Call& call) {
    call::Args args(call);
    // target is read as a path but need not be absolute, unlike the diagram commands' repo. line
    // is optional, so a bookmark can be made without one.
    return call::record_answer(pr::bookmark_add(repo_of(args), args.req<std::string>("kind"),
                                               args.path("target"), args.opt<std::uint32_t>("line"),
                                               args.req<std::string>("note")));
}

call::Answer productivity_bookmark_list(call::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.bookmarks; });
}

call::Answer productivity_bookmark_remove(call::Call& call) {
    call::Args args(call);
    pr::bookmark_remove(repo_of(args), id_of(args));
    return nullptr;
}

call::Answer launcher_add(call::Call& call) {
    call::Args args(call);
    return call::record_answer(
        pr::launcher_add(repo_of(args), args.req<std::string>("label"), args.req<std::string>("url")));
}

call::Answer launcher_list(call::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.launchers; });
}

call::Answer launcher_remove(call::Call& call) {
    call::Args args(call);
    pr::launcher_remove(repo_of(args), id_of(args));
    return nullptr;
}

call::Answer productivity_pin_toggle(call::Call& call) {
    call::Args args(call);
    // file is read with path, not abs_path, so a name relative to the repository is accepted.
    return call::record_answer(pr::pin_toggle(repo_of(args), args.path("file")));
}

call::Answer productivity_pin_list(call::Call& call) {
    return list_answer(call, [](const pr::RepoStore& s) { return s.pinned_files; });
}

// The diagrams are read from the repository's folder: an absolute path.
call::Answer plantuml_extract(call::Call& call) {
    return call::record_answer(pr::extract_diagrams(call::Args(call).abs_path("repo"), pr::DiagramKind::plantuml));
}

call::Answer graphviz_extract(call::Call& call) {
    // The same extraction as plantuml_extract with only the kind changed, so a change in
    // extract_diagrams affects both commands.
    return call::record_answer(pr::extract_diagrams(call::Args(call).abs_path("repo"), pr::DiagramKind::graphviz));
}

}  // namespace qm::productivity::commands
