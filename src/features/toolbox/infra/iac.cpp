/*
 * Classifies a repository's infrastructure files, runs one fixed tool command in it, and reports
 * its environment managers. iac_inspect asks kind_by_name first and turns to kind_by_head only for
 * YAML files whose name tells nothing. iac_run does not depend on those findings: the caller names
 * the kind of run. env_status looks only at whether files and programs exist.
 */
#include "features/toolbox/infra/iac.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/infra/run_gate.hpp"
#include "features/toolbox/repo_files.hpp"
#include "features/toolbox/tool_lookup.hpp"
#include "features/toolbox/tool_run.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kIacFileBudget = 2'000;
constexpr int kIacDepth = 4;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The kind a name alone gives; nothing when the file has to be read to tell.
std::optional<std::string> kind_by_name(std::string_view path) {
    // "main.tf.json" does not end with ".tf", hence the second test.
    if (path.ends_with(".tf") || path.ends_with(".tf.json")) return "terraform";
    if (path.ends_with("Pulumi.yaml") || path.ends_with("Pulumi.dev.yaml")) return "pulumi";
    // Matched anywhere in the relative path, so a file of any type below a "helmfile.d" folder is
    // k8s too.
    if (contains(path, "kustomization.yaml") || contains(path, "helmfile")) return "k8s";
    return std::nullopt;
}

std::optional<std::string> kind_by_head(std::string_view text) {
    const std::string head = first_lines(text, 20);
    // Tested before Ansible because manifests often hold "- name:" for their containers. Both
    // words are required, and both within the first 20 lines.
    if (contains(head, "apiVersion:") && contains(head, "kind:")) return "k8s";
    if (contains(head, "- hosts:") || contains(head, "- name:")) return "ansible";
    return std::nullopt;
}

}  // namespace

std::vector<IacFinding> iac_inspect(const std::string& repo) {
    std::vector<IacFinding> found;
    walk_repo_files(repo, {.max_depth = kIacDepth, .max_files = kIacFileBudget, .skips = holds_git_folder},
                    [&](const RepoFile& f) {
                        const std::string path = utf8::lossy(f.rel);
                        std::optional<std::string> kind = kind_by_name(path);
                        // Other files are passed over before the read, so their content is not
                        // loaded.
                        if (!kind && !path.ends_with(".yaml") && !path.ends_with(".yml")) return true;
                        // An unreadable file counts as empty text: one known by name is still
                        // listed, with an empty preview, and one that needed its head read is
                        // dropped.
                        const std::string text = read_utf8_entry(f.entry).value_or(std::string());
                        if (!kind) kind = kind_by_head(text);
                        if (kind) found.push_back({std::move(*kind), path, first_lines(text, 8)});
                        // Returned for every file, so no finding cuts the walk short; depth and
                        // file budget bound it.
                        return true;
                    });
    return found;
}

IacRunResult iac_run(const std::string& repo, const std::string& kind, const std::optional<std::string>& path) {
    std::vector<std::string> command;
    // The first two only show what would change; ansible-playbook and kubectl apply act on real
    // hosts and clusters.
    if (kind == "terraform-plan") command = {"terraform", "plan"};
    else if (kind == "pulumi-preview") command = {"pulumi", "preview"};
    else if (kind == "ansible-run") command = {"ansible-playbook", path.value_or("playbook.yml")};
    else if (kind == "k8s-apply") command = {"kubectl", "apply", "-f", path.value_or(".")};
    else throw AppError::invalid(fmt::format("unknown iac kind {}", kind));
    // Only the two runs that take a path pass it on.
    if (path && (kind == "ansible-run" || kind == "k8s-apply")) refuse_option_like("path", *path);
    // Comes before the PATH lookup, so an untrusted repository is refused even where the tool is
    // missing.
    require_trusted_repo(repo);
    IacRunResult result{kind, "", "", std::nullopt, command};
    if (!toolbox_find_on_path(command.front())) {
        result.stderr_text = fmt::format("`{}` is not installed", command.front());
        return result;
    }
    auto run = run_tool(command, repo);
    if (!run) throw AppError::other("iac spawn: " + os_error_text(run.error()));
    result.stdout_text = std::move(run->out);
    result.stderr_text = std::move(run->err);
    result.exit_code = run->exit_code;
    return result;
}

EnvStatus env_status(const std::string& repo) {
    const fs::path root(repo);
    auto has = [&](const char* name) { return path_exists(root / name); };
    auto on_path = [](const char* program) { return toolbox_find_on_path(program).has_value(); };
    EnvStatus status;
    status.repo = repo;
    // pyproject.toml is common to Python projects in general, so it counts only with pixi on PATH.
    status.pixi = has("pixi.toml") || (has("pyproject.toml") && on_path("pixi"));
    // .tool-versions is read by both mise and asdf: with that file and mise on PATH, both flags
    // are set.
    status.mise = has(".mise.toml") || (has(".tool-versions") && on_path("mise"));
    // Unlike the others, asdf is also reported for the program alone, with no marker file.
    status.asdf = has(".tool-versions") || on_path("asdf");
    status.devbox = has("devbox.json");
    status.nix_flake = has("flake.nix");
    status.direnv = has(".envrc");
    return status;
}

}  // namespace qm::toolbox
