#pragma once
// Container work from the toolbox: an image scanned by the first vulnerability scanner that runs
// (trivy, grype, Docker Scout), an image built with docker in a repository, and the build-cache
// settings of this program's environment. Outputs are returned as the tools wrote them.
#include <optional>
#include <string>

#include "features/toolbox/infra/infra_records.hpp"

namespace qm::toolbox {

// Tries trivy ("image", "--format", "json", IMAGE), grype (IMAGE, "-o", "json") and docker
// ("scout", "cves", IMAGE) in turn: one not on PATH, or one that cannot be started, passes on to
// the next; the first that runs answers, whatever its exit status. None: scanner "none". Throws
// AppError Invalid "image must not start with '-'".
ImageScanResult image_vuln_scan(const std::string& image);

// Runs "docker build -t TAG [-f DOCKERFILE] ." in `repo`. Throws AppError Invalid "tag must not
// start with '-'", "dockerfile must not start with '-'", or the untrusted repository's refusal
// (nothing started); Other "docker spawn: {}" when docker cannot be started.
ContainerBuildResult container_build(const std::string& repo, const std::string& tag,
                                     const std::optional<std::string>& dockerfile);

// RUSTC_WRAPPER when it names sccache, whether "mold" is on PATH, and BAZEL_DISK_CACHE_DIR.
BuildCacheStatus build_cache_status(const std::string& repo);

}  // namespace qm::toolbox
