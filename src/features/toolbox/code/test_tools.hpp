#pragma once
// What the toolbox tells about a repository's tests without running any: the test files that by
// naming convention sit beside changed files, the snapshot files of snapshot-testing frameworks,
// and one source file's coverage as an LCOV tracefile left in the repository records it.
#include <string>
#include <vector>

#include "features/toolbox/code/code_records.hpp"

namespace qm::toolbox {

// For each changed path (folder F, stem S): F/S.test.ts, F/S.test.tsx, F/S.spec.ts, F/S.test.js,
// F/__tests__/S.test.ts, F/tests/test_S.py, F/test_S.py and F/S.rs, those that exist below `repo`
// (any kind of entry), each once, in that order. Method "naming-heuristic".
TestImpactResult test_impact(const std::string& repo, const std::vector<std::string>& changed_files);

// Files below `repo` (at most 10,000 regular files, the ".git" folders left out) whose path holds
// "__snapshots__" ("jest") or else ends in ".snap" ("vitest-or-insta"), in walk order.
std::vector<TestSnapshotFile> test_snapshot_files(const std::string& repo);

// The line records of every section of the first tracefile found (coverage/lcov.info, lcov.info,
// coverage.lcov, target/llvm-cov-target/lcov.info) whose source path ends with `file` ("\" read
// as "/"). No tracefile: all zero. Throws AppError Io when the tracefile cannot be read as UTF-8.
CoverageOverlay coverage_overlay(const std::string& repo, const std::string& file);

}  // namespace qm::toolbox
