/*
 * Runs container tools and returns their output unparsed, and reads build-cache settings. A scan
 * falls through a list of programs until one starts, while a build knows only docker and throws
 * when that fails. Arguments that look like options are refused before a command is put together.
 */
#include "features/toolbox/infra/containers.hpp"

#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "features/toolbox/infra/run_gate.hpp"
#include "features/toolbox/tool_lookup.hpp"
#include "features/toolbox/tool_run.hpp"

namespace qm::toolbox {

ImageScanResult image_vuln_scan(const std::string& image) {
    refuse_option_like("image", image);
    // In order of preference. The first word is both the program looked up and the scanner name
    // reported, so Docker Scout answers as "docker".
    const std::vector<std::vector<std::string>> scanners = {
        {"trivy", "image", "--format", "json", image},
        {"grype", image, "-o", "json"},
        {"docker", "scout", "cves", image},
    };
    for (const auto& command : scanners) {
        if (!toolbox_find_on_path(command.front())) continue;
        auto run = run_tool(command, std::nullopt);
        if (!run) continue;
        return {image, command.front(), std::move(run->out), std::move(run->err), run->exit_code};
    }
    return {image, "none", "", "no scanner installed (trivy, grype, docker scout)", std::nullopt};
}

ContainerBuildResult container_build(const std::string& repo, const std::string& tag,
                                     const std::optional<std::string>& dockerfile) {
    refuse_option_like("tag", tag);
    if (dockerfile) refuse_option_like("dockerfile", *dockerfile);
    // A Dockerfile's steps run during the build, so the repository must pass this gate first.
    require_trusted_repo(repo);
    std::vector<std::string> command{"docker", "build", "-t", tag};
    if (dockerfile) {
        command.push_back("-f");
        command.push_back(*dockerfile);
    }
    command.push_back(".");
    // There is no PATH lookup beforehand, so a missing docker ends in the throw below and not in a
    // result.
    auto run = run_tool(command, repo);
    if (!run) throw AppError::other("docker spawn: " + os_error_text(run.error()));
    return {repo, tag, std::move(run->out), std::move(run->err), run->exit_code};
}

BuildCacheStatus build_cache_status(const std::string& repo) {
    BuildCacheStatus status{repo, std::nullopt, toolbox_find_on_path("mold").has_value(), std::nullopt};
    // A substring test, so a full path such as "/usr/bin/sccache" counts while "ccache" does not.
    if (auto wrapper = env::get_utf8("RUSTC_WRAPPER"); wrapper && wrapper->find("sccache") != std::string::npos)
        status.sccache_env = std::move(*wrapper);
    status.bazel_cache_dir = env::get_utf8("BAZEL_DISK_CACHE_DIR");
    return status;
}

}  // namespace qm::toolbox
