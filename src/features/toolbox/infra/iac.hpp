#pragma once
// A repository's infrastructure as code (Terraform, Pulumi, Kubernetes manifests with Kustomize
// or Helmfile, Ansible), one of four fixed tool runs in it, and the environment managers it is
// set up for.
#include <optional>
#include <string>
#include <vector>

#include "features/toolbox/infra/infra_records.hpp"

namespace qm::toolbox {

// The infrastructure files among the first 2,000 regular files of the top four levels (".git"
// folders left out), classified by name or, for other YAML files, by their first 20 lines, each
// with its first 8 lines. Never fails.
std::vector<IacFinding> iac_inspect(const std::string& repo);

// Runs "terraform plan" ("terraform-plan"), "pulumi preview" ("pulumi-preview"),
// "ansible-playbook PATH" ("ansible-run", PATH "playbook.yml" when none) or "kubectl apply -f
// PATH" ("k8s-apply", PATH "." when none) in `repo`. A program not on PATH starts nothing and
// answers so in `stderr`. Throws AppError Invalid "unknown iac kind {}", "path must not start
// with '-'", or the untrusted repository's refusal (nothing started); Other "iac spawn: {}".
IacRunResult iac_run(const std::string& repo, const std::string& kind, const std::optional<std::string>& path);

// Which of pixi, mise, asdf, devbox, Nix flakes and direnv the repository is set up for, by
// their marker files (never read) and, for pixi, mise and asdf, the program on PATH.
EnvStatus env_status(const std::string& repo);

}  // namespace qm::toolbox
