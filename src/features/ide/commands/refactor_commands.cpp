/*
 * Turns calls from the front end into project-wide edit work: it reads the named arguments, then
 * hands a lambda to on_root, which resolves the repository root and runs the lambda as a blocking
 * job. Arguments are read before the job is made, so a bad one fails the call with no work
 * started. The lambdas own what they need by value and hold neither the call nor its argument
 * reader. The searching, patch parsing and writing are done by the functions they call; what is
 * decided here is the defaults and where the trust check stands.
 */
#include "features/ide/commands/refactor_commands.hpp"

#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "features/ide/commands/root_job.hpp"
#include "features/ide/patch/ai_patch_preview.hpp"
#include "features/ide/refactor/apply.hpp"
#include "features/ide/refactor/move.hpp"
#include "features/ide/refactor/rename.hpp"
#include "features/ide/refactor/safe_delete.hpp"
#include "features/ide/symbols/lookups.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// The arguments of the commands that start from the identifier under the cursor.
struct Cursor {
    std::string repo, rel;
    std::uint32_t line = 0, column = 0;
    // Empty when the caller sent no `maxResults`; it is passed on that way, so the function called
    // settles the limit.
    std::optional<std::uint32_t> max_results;
};

// Reads the shared keys in a fixed order, ahead of any key a command adds. With both `line` and
// `newName` missing, for example, the failure is about `line`.
Cursor read_cursor(const call::Args& args) {
    Cursor c;
    c.repo = args.path("repoPath");
    c.rel = args.path("relPath");
    c.line = args.req<std::uint32_t>("line");
    c.column = args.req<std::uint32_t>("column");
    c.max_results = args.opt<std::uint32_t>("maxResults");
    return c;
}

}  // namespace

call::Answer ide_rename_preview(call::Call& call) {
    call::Args args(call);
    Cursor c = read_cursor(args);
    auto new_name = args.req<std::string>("newName");
    // The repo string is moved out while the lambda copies `c`, and C++ leaves the order of the
    // two open. `c.repo` may therefore be empty inside the body, which must work from `root`
    // alone.
    return on_root("ide_rename_preview", std::move(c.repo), [c, new_name = std::move(new_name)](const fs::path& root) {
        return build_rename_preview(root, c.rel, c.line, c.column, new_name, c.max_results);
    });
}

call::Answer ide_rename_apply(call::Call& call) {
    call::Args args(call);
    Cursor c = read_cursor(args);
    auto new_name = args.req<std::string>("newName");
    auto expected = args.opt<std::uint32_t>("expectedMatches");
    return on_root("ide_rename_apply", std::move(c.repo),
                   [c, new_name = std::move(new_name), expected](const fs::path& root) {
                       // Trust is checked inside the job because it is asked of the resolved root,
                       // and before the apply so that a refusal leaves the files untouched.
                       require_ide_trust(root, "rename apply");
                       // No preview comes back from the caller here: the rename is worked out
                       // again from the cursor and the new name, with `expected` as the caller's
                       // match count.
                       return apply_rename(root, c.rel, c.line, c.column, new_name, c.max_results, expected);
                   });
}

call::Answer ide_refactor_find_usages(call::Call& call) {
    call::Args args(call);
    Cursor c = read_cursor(args);
    // Leaving the key out counts the declaration among the usages; only an explicit false drops
    // it.
    const bool include_declaration = args.opt<bool>("includeDeclaration").value_or(true);
    return on_root("ide_refactor_find_usages", std::move(c.repo), [c, include_declaration](const fs::path& root) {
        return find_symbol_usages(root, c.rel, c.line, c.column, include_declaration, c.max_results);
    });
}

call::Answer ide_refactor_rename_symbol_preview(call::Call& call) {
    call::Args args(call);
    Cursor c = read_cursor(args);
    auto new_name = args.req<std::string>("newName");
    // Only whether `content` was sent goes further; the text itself is not kept or passed to the
    // preview.
    const bool with_content = args.opt_content("content").has_value();
    return on_root("ide_refactor_rename_symbol_preview", std::move(c.repo),
                   [c, new_name = std::move(new_name), with_content](const fs::path& root) {
                       return rename_symbol_preview(root, c.rel, c.line, c.column, new_name, with_content, c.max_results);
                   });
}

call::Answer ide_refactor_file_move_preview(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto from = args.path("fromRelPath");
    auto to = args.path("toRelPath");
    const bool update_imports = args.opt<bool>("updateImports").value_or(true);
    auto max = args.opt<std::uint32_t>("maxResults");
    return on_root("ide_refactor_file_move_preview", std::move(repo),
                   [from = std::move(from), to = std::move(to), update_imports, max](const fs::path& root) {
                       return move_file_refactor_preview(root, from, to, update_imports, max);
                   });
}

call::Answer ide_refactor_safe_delete_preview(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    auto max = args.opt<std::uint32_t>("maxResults");
    return on_root("ide_refactor_safe_delete_preview", std::move(repo), [rel = std::move(rel), max](const fs::path& root) {
        return safe_delete_preview(root, rel, max);
    });
}

call::Answer ide_refactor_apply(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    // The whole preview record arrives as an argument and must decode before the job starts. The
    // job owns it, so it stays valid while the edits are applied.
    auto preview = args.req<IdeRefactorPreview>("preview");
    auto edits = args.opt<std::uint32_t>("expectedEdits");
    auto refs = args.opt<std::uint32_t>("expectedReferences");
    return on_root("ide_refactor_apply", std::move(repo),
                   [preview = std::move(preview), edits, refs](const fs::path& root) {
                       // This has to stay ahead of the apply, which is the step that writes.
                       require_ide_trust(root, "refactor apply");
                       return apply_refactor_preview(root, preview, edits, refs);
                   });
}

call::Answer ide_ai_patch_preview(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    // The patch text travels under the key `diff`, not `patch`.
    auto patch = args.req<std::string>("diff");
    auto title = args.opt<std::string>("title");
    auto summary = args.opt<std::string>("summary");
    return on_root("ide_ai_patch_preview", std::move(repo),
                   [patch = std::move(patch), title = std::move(title), summary = std::move(summary)](const fs::path& root) {
                       return build_ai_patch_preview(root, patch, title, summary);
                   });
}

}  // namespace qm::ide
