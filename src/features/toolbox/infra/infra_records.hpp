#pragma once
// The answers of the toolbox's infrastructure tools: CI setups and local runs, image scans and
// builds, build caches, a monorepo's tasks, infrastructure-as-code files and runs, and the
// environment managers a repository is set up for. Keys are written in declaration order; an
// absent optional value as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct CiConfigSummary {
    std::string kind;  // "github-actions" or "gitlab-ci"
    std::vector<std::string> files;
    std::vector<std::string> job_names;

    bool operator==(const CiConfigSummary&) const = default;
};

constexpr auto record_fields(const CiConfigSummary*) {
    using namespace records;
    using R = CiConfigSummary;
    return record<R>("CiConfigSummary", req("kind", &R::kind), req("files", &R::files), req("job_names", &R::job_names));
}

// A tool run by iac_run or ci_run_local.
struct IacRunResult {
    std::string kind;
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;  // none when a signal ended it or nothing was started
    std::vector<std::string> command;       // as started, or as it would have been

    bool operator==(const IacRunResult&) const = default;
};

constexpr auto record_fields(const IacRunResult*) {
    using namespace records;
    using R = IacRunResult;
    return record<R>("IacRunResult", req("kind", &R::kind), req("stdout", &R::stdout_text),
                     req("stderr", &R::stderr_text), opt("exit_code", &R::exit_code), req("command", &R::command));
}

struct ImageScanResult {
    std::string image;
    std::string scanner;  // "trivy", "grype", "docker", or "none"
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;

    bool operator==(const ImageScanResult&) const = default;
};

constexpr auto record_fields(const ImageScanResult*) {
    using namespace records;
    using R = ImageScanResult;
    return record<R>("ImageScanResult", req("image", &R::image), req("scanner", &R::scanner),
                     req("stdout", &R::stdout_text), req("stderr", &R::stderr_text), opt("exit_code", &R::exit_code));
}

struct ContainerBuildResult {
    std::string repo;
    std::string tag;
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;

    bool operator==(const ContainerBuildResult&) const = default;
};

constexpr auto record_fields(const ContainerBuildResult*) {
    using namespace records;
    using R = ContainerBuildResult;
    return record<R>("ContainerBuildResult", req("repo", &R::repo), req("tag", &R::tag), req("stdout", &R::stdout_text),
                     req("stderr", &R::stderr_text), opt("exit_code", &R::exit_code));
}

struct BuildCacheStatus {
    std::string repo;
    std::optional<std::string> sccache_env;
    bool mold_present = false;
    std::optional<std::string> bazel_cache_dir;

    bool operator==(const BuildCacheStatus&) const = default;
};

constexpr auto record_fields(const BuildCacheStatus*) {
    using namespace records;
    using R = BuildCacheStatus;
    return record<R>("BuildCacheStatus", req("repo", &R::repo), opt("sccache_env", &R::sccache_env),
                     req("mold_present", &R::mold_present), opt("bazel_cache_dir", &R::bazel_cache_dir));
}

struct MonorepoTask {
    std::string source;  // "make", "just", "turbo", "nx" or "npm"
    std::string name;
    std::vector<std::string> depends_on;
    std::string file;

    bool operator==(const MonorepoTask&) const = default;
};

constexpr auto record_fields(const MonorepoTask*) {
    using namespace records;
    using R = MonorepoTask;
    return record<R>("MonorepoTask", req("source", &R::source), req("name", &R::name),
                     req("depends_on", &R::depends_on), req("file", &R::file));
}

struct IacFinding {
    std::string kind;  // "terraform", "pulumi", "k8s" or "ansible"
    std::string path;
    std::string preview;  // the first 8 lines

    bool operator==(const IacFinding&) const = default;
};

constexpr auto record_fields(const IacFinding*) {
    using namespace records;
    using R = IacFinding;
    return record<R>("IacFinding", req("kind", &R::kind), req("path", &R::path), req("preview", &R::preview));
}

struct EnvStatus {
    std::string repo;
    bool pixi = false;
    bool mise = false;
    bool asdf = false;
    bool devbox = false;
    bool nix_flake = false;
    bool direnv = false;

    bool operator==(const EnvStatus&) const = default;
};

constexpr auto record_fields(const EnvStatus*) {
    using namespace records;
    using R = EnvStatus;
    return record<R>("EnvStatus", req("repo", &R::repo), req("pixi", &R::pixi), req("mise", &R::mise),
                     req("asdf", &R::asdf), req("devbox", &R::devbox), req("nix_flake", &R::nix_flake),
                     req("direnv", &R::direnv));
}

}  // namespace qm::toolbox
