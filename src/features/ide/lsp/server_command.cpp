/*
 * Maps a language id to a fixed order of candidate programs and returns a command record for the
 * first one found on disk. A project candidate is recorded by the path that was found, a PATH
 * candidate by its bare name. Both helpers return nothing when their candidate is absent, which
 * lets the resolver fall through to the next. The resolver compares ids exactly, so text from a
 * user has to go through parse_lsp_language first.
 */
#include "features/ide/lsp/server_command.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/tool_runner.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// stat follows links, so a link to a regular file counts. A path that is missing or cannot be
// examined gives false, not an error.
bool regular_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A server found on PATH: the bare name as the record shows it.
std::optional<LanguageServerCommand> on_path(const fs::path& root, std::string_view language, const std::string& name,
                                             std::string_view argument, std::string_view note) {
    // The search serves only as a test here: the path it finds is dropped, and the record holds,
    // for instance, "intelephense" and "--stdio".
    if (!command_on_path(name, root)) return std::nullopt;
    return new_language_server_command(language, {name, std::string(argument)}, "path", note);
}

// Takes a finder's result as it comes, so a project lookup that found nothing passes straight
// through as no command.
std::optional<LanguageServerCommand> in_project(std::optional<std::string> found, std::string_view language,
                                                std::string_view argument, std::string_view source,
                                                std::string_view note) {
    if (!found) return std::nullopt;
    return new_language_server_command(language, {std::move(*found), std::string(argument)}, source, note);
}

}  // namespace

// "  TS " is lowered and trimmed to "ts" and gives "typescript". The returned view points at a
// literal or at the constant table, never at the local key, so it stays valid after the call.
std::string_view parse_lsp_language(std::string_view text) {
    const std::string key = utf8::ascii_lower(utf8::trim_white_space(text));
    if (key == "ts") return "typescript";
    if (key == "js") return "javascript";
    for (std::string_view id : kLspLanguages)
        if (key == id) return id;
    throw AppError::invalid(fmt::format("unsupported language server language '{}'", text));
}

LanguageServerCommand new_language_server_command(std::string_view language, std::vector<std::string> command,
                                                  std::string_view source, std::string_view note) {
    LanguageServerCommand out;
    out.language = std::string(language);
    // Must come before the next line, which moves the command's elements away.
    out.display_command = display_command(command);
    out.command = std::move(command);
    out.source = std::string(source);
    out.available = true;
    out.note = std::string(note);
    return out;
}

std::optional<fs::path> command_on_path(const std::string& name, const fs::path& repo_root) {
    const char* path = std::getenv("PATH");
    // An unset PATH ends the search here; one that is set but empty is still passed on to the
    // search.
    if (!path) return std::nullopt;
    return process::find_program_outside(name, path, repo_root, /*executable_only=*/false);
}

// The program name and argument are the same in both places; only the source and the note tell a
// project copy from a global one.
std::optional<LanguageServerCommand> resolve_vscode_language_server(const fs::path& root, std::string_view language,
                                                                    const std::string& server_name) {
    if (auto local = in_project(find_node_bin(root, server_name), language, "--stdio", "node_modules",
                                "project vscode-langservers-extracted command detected"))
        return local;
    return on_path(root, language, server_name, "--stdio", "global vscode-langservers-extracted command detected");
}

std::optional<LanguageServerCommand> resolve_language_server_command(const fs::path& root, std::string_view language) {
    if (language == "typescript" || language == "javascript") {
        // The project's copy counts only as a whole package: its package.json and its .bin entry.
        if (regular_file_at(root / "node_modules/typescript-language-server/package.json")) {
            if (auto local = in_project(find_node_bin(root, "typescript-language-server"), language, "--stdio",
                                        "node_modules", "project typescript-language-server package detected"))
                return local;
        }
        // Reached when either the package.json or the .bin entry is missing, so a .bin entry alone
        // does not keep the PATH copy from being used.
        return on_path(root, language, "typescript-language-server", "--stdio",
                       "global typescript-language-server detected");
    }
    // The order ranks the program above its location: an intelephense on PATH wins over the
    // project's own phpactor. The argument belongs to the program, "--stdio" for the first and
    // "language-server" for the second, so the two must be changed together.
    if (language == "php") {
        if (auto found = in_project(find_node_bin(root, "intelephense"), "php", "--stdio", "node_modules",
                                    "project intelephense command detected"))
            return found;
        if (auto found = on_path(root, "php", "intelephense", "--stdio", "global intelephense detected")) return found;
        if (auto found = in_project(find_vendor_bin(root, "phpactor"), "php", "language-server", "vendor/bin",
                                    "project phpactor command detected"))
            return found;
        return on_path(root, "php", "phpactor", "language-server", "global phpactor detected");
    }
    if (language == "css") return resolve_vscode_language_server(root, "css", "vscode-css-language-server");
    if (language == "json") return resolve_vscode_language_server(root, "json", "vscode-json-language-server");
    if (language == "html") return resolve_vscode_language_server(root, "html", "vscode-html-language-server");
    // An id that was not normalized, such as "ts", also ends here and gets no command instead of
    // an exception.
    return std::nullopt;
}

}  // namespace qm::ide
