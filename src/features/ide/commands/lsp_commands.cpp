/*
 * Answers the IDE's language server and symbol commands. Each handler reads its arguments from the
 * call first, then hands on_root the command name, the repository path and a job that does the
 * work once it is given the root. Jobs capture their arguments by value, so they hold no reference
 * to the call. Those that start a server or send it something go through trusted_language before
 * anything else; the diagnostics, status and symbol lookups don't use that step.
 */
#include "features/ide/commands/lsp_commands.hpp"

#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ide/commands/root_job.hpp"
#include "features/ide/lsp/registry.hpp"
#include "features/ide/lsp/requests.hpp"
#include "features/ide/lsp/server_command.hpp"
#include "features/ide/lsp/service.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/symbols/lookups.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// These name the attempted action for the trust check. The document symbols and completion resolve
// commands use the request text too, as both are sent as ordinary requests.
constexpr std::string_view kStartAction = "external language server start";
constexpr std::string_view kNotifyAction = "external language server notification";
constexpr std::string_view kRequestAction = "external language server request";

// The beginning every command that starts or talks to a server shares: the repository's trust,
// then the language. An untrusted repository is refused before a bad language is.
std::string_view trusted_language(const fs::path& root, std::string_view action, const std::string& language) {
    require_ide_trust(root, action);
    return parse_lsp_language(language);
}

// An optional argument of any JSON value: absent and null are both "none".
std::optional<json> any_value(const call::Args& args, std::string_view key) {
    // Only null counts as none: false, 0, an empty string and an empty object are all passed on as
    // values.
    const json& v = args.value(key);
    if (v.is_null()) return std::nullopt;
    return v;
}

// The arguments the positional symbol commands read.
struct Position {
    std::string repo, rel;
    std::uint32_t line = 0, column = 0;
};

// All four arguments are read as required ones. Line and column are unsigned and are handed on as
// received, with no shift between zero-based and one-based counting here.
Position read_position(call::Call& call) {
    call::Args args(call);
    Position p;
    p.repo = args.path("repoPath");
    p.rel = args.path("relPath");
    p.line = args.req<std::uint32_t>("line");
    p.column = args.req<std::uint32_t>("column");
    return p;
}

}  // namespace

call::Answer ide_lsp_start(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto language = args.req<std::string>("language");
    return on_root("ide_lsp_start", std::move(repo), [language = std::move(language)](const fs::path& root) {
        // The inner call is an argument, so trust and language are settled before
        // start_language_server is entered.
        return start_language_server(root, trusted_language(root, kStartAction, language));
    });
}

call::Answer ide_lsp_notify(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto language = args.req<std::string>("language");
    auto method = args.req<std::string>("method");
    auto params = any_value(args, "params");
    return on_root("ide_lsp_notify", std::move(repo),
                   [language = std::move(language), method = std::move(method), params = std::move(params)](const fs::path& root) {
                       // Kept as a statement of its own: C++ leaves the order of a call's
                       // arguments open, so folding this into the next line could let the method
                       // be validated before trust is checked.
                       std::string_view id = trusted_language(root, kNotifyAction, language);
                       return lsp_send_notification(root, id, validate_lsp_method(method), params);
                   });
}

// Same order as the notification: trust, language, then method. The timeout stays optional all the
// way, so leaving it out reaches lsp_send_request as "none" and not as 0.
call::Answer ide_lsp_request(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto language = args.req<std::string>("language");
    auto method = args.req<std::string>("method");
    auto params = any_value(args, "params");
    auto timeout = args.opt<std::uint64_t>("timeoutMs");
    return on_root("ide_lsp_request", std::move(repo),
                   [language = std::move(language), method = std::move(method), params = std::move(params),
                    timeout](const fs::path& root) {
                       std::string_view id = trusted_language(root, kRequestAction, language);
                       return lsp_send_request(root, id, validate_lsp_method(method), params, timeout);
                   });
}

call::Answer ide_lsp_document_symbols(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto language = args.req<std::string>("language");
    auto rel = args.path("relPath");
    auto timeout = args.opt<std::uint64_t>("timeoutMs");
    return on_root("ide_lsp_document_symbols", std::move(repo),
                   [language = std::move(language), rel = std::move(rel), timeout](const fs::path& root) {
                       std::string_view id = trusted_language(root, kRequestAction, language);
                       // The parameters are built from the relative path only after the trust
                       // check, so an untrusted repository is refused before its path is looked
                       // at. The method is a literal and needs no validate_lsp_method.
                       json params = lsp_document_uri(root, id, rel);
                       return lsp_send_request(root, id, "textDocument/documentSymbol", params, timeout);
                   });
}

call::Answer ide_lsp_completion_item_resolve(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto language = args.req<std::string>("language");
    // Required, but read as any JSON value; whether it is an object is checked inside the job,
    // after trust and language, so those errors come first.
    auto item = args.req<json>("item");
    auto timeout = args.opt<std::uint64_t>("timeoutMs");
    return on_root("ide_lsp_completion_item_resolve", std::move(repo),
                   [language = std::move(language), item = std::move(item), timeout](const fs::path& root) {
                       std::string_view id = trusted_language(root, kRequestAction, language);
                       return lsp_send_request(root, id, "completionItem/resolve", require_completion_item_object(item),
                                               timeout);
                   });
}

// Both filters are optional, and leaving one out passes "none" for it. A language that is given
// must still parse, so a misspelt one doesn't pass as an unfiltered list.
call::Answer ide_lsp_list_diagnostics(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto language = args.opt<std::string>("language");
    auto rel = args.opt_path("relPath");
    return on_root("ide_lsp_list_diagnostics", std::move(repo),
                   [language = std::move(language), rel = std::move(rel)](const fs::path& root) {
                       std::optional<std::string_view> id;
                       if (language) id = parse_lsp_language(*language);
                       // Owns the resolved path for the whole job: the view passed to
                       // list_lsp_diagnostics points into this string, so it must be declared
                       // outside the block that fills it.
                       std::optional<std::string> filter;
                       if (rel) {
                           // Reserved paths are refused before resolution. The filter then takes
                           // the resolver's rel_path instead of the caller's spelling.
                           reject_reserved_ide_path(*rel);
                           filter = ide_resolve_repo_path(root, *rel).rel_path;
                       }
                       return list_lsp_diagnostics(root, id, filter ? std::optional<std::string_view>(*filter) : std::nullopt);
                   });
}

call::Answer ide_lsp_list_statuses(call::Call& call) {
    auto repo = call::Args(call).path("repoPath");
    return on_root("ide_lsp_list_statuses", std::move(repo),
                   [](const fs::path& root) { return list_language_server_statuses(root); });
}

// Takes no language argument, and an absent maxSymbols is forwarded as "none", which leaves the
// limit to collect_document_symbols.
call::Answer ide_document_symbols(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    auto max = args.opt<std::uint32_t>("maxSymbols");
    return on_root("ide_document_symbols", std::move(repo), [rel = std::move(rel), max](const fs::path& root) {
        return collect_document_symbols(root, rel, max);
    });
}

call::Answer ide_hover_info(call::Call& call) {
    Position p = read_position(call);
    // p.repo is moved from in the same call that copies p into the job, and the order of the two
    // is open, so the job's copy may hold an empty repo. The job must take the repository from
    // `root` and use only rel, line and column from p.
    return on_root("ide_hover_info", std::move(p.repo), [p](const fs::path& root) {
        return build_hover_info(root, p.rel, p.line, p.column);
    });
}

call::Answer ide_definition_lookup(call::Call& call) {
    Position p = read_position(call);
    // The same rule on p.repo as in ide_hover_info holds here.
    return on_root("ide_definition_lookup", std::move(p.repo), [p](const fs::path& root) {
        return definition_lookup(root, p.rel, p.line, p.column);
    });
}

}  // namespace qm::ide
