#pragma once
// Which build tool a repository uses, told by the marker files at the top of its working tree
// (Cargo.toml, package.json and its lock files, pyproject.toml, go.mod, Makefile, ...), or, with
// none of them, by pytest modules at its top or in its tests folder; and the argument lists that
// test, build, lint and format it. Only looks for files: runs nothing.
#include <string>

#include "features/build_test/editor_records.hpp"

namespace qm::build_test {

// The toolchain of the folder `repo`. Throws AppError RepoNotFound (the path as given) when it is
// not a folder (links followed).
Toolchain toolchain_detect_body(const std::string& repo);

// Throws AppError RepoNotFound (the path as given) unless `repo` is a folder (links followed).
void require_repo_dir(const std::string& repo);

}  // namespace qm::build_test
