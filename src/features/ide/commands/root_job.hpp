#pragma once
// The road every IDE command body takes that names a repository: the whole body one
// blocking-pool job (a job that ends abnormally fails with AppError Other "<command> join
// error: {}"), the repository root resolved first, the body's record the answer.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide {

template <class F>
call::Answer on_root(std::string_view command, std::string repo_path, F body) {
    return call::record_answer(call::named_blocking_job(
        command, [repo_path = std::move(repo_path), body = std::move(body)]() mutable {
            return body(ide_resolve_repo_root(repo_path));
        }));
}

}  // namespace qm::ide
