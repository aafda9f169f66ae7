#pragma once
// What every repository command shares: where its body runs and how a failed blocking job is
// reported. A repository command's wrapper is call::wrap<body> (core/call/wrapper.hpp), so the
// dispatcher runs it as a task; the body then
//   1. reads its arguments by camelCase key with call::Args (core/call/args.hpp): a missing or ill-typed
//      argument ends the call before anything is opened or run; a repository path is read with
//      repo() (one canonical spelling, no NUL), any other filesystem path with path();
//   2. runs its work, either as one blocking-pool job (libgit2 work: the job opens the
//      repository with git::open_repo and releases every handle before it returns) through
//      blocking_job, or by calling git::run_git (git/runner.hpp) on its own task;
//   3. returns call::record_answer(result) (core/call/record_answer.hpp): a declared record
//      (git/model/*.hpp, git::GitOutput),
//      a list of them, or any value the record writer knows. An AppError thrown anywhere is
//      answered with its sanitised text.
//
// A body in this shape (the job computes a record from the repository):
//
//   call::Answer repo_status(call::Call& call) {
//       auto path = call::Args(call).repo("path");
//       return call::record_answer(call::status_job([path] { return git::repo_status_summary(path); }));
//   }
//
// and a runner body: `return call::record_answer(git::run_git(path, {"fetch", "--all", "--prune"}));`
// (a non-zero exit status is answered as the GitOutput, not as an error).
#include <exception>
#include <future>
#include <semaphore>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/platform/runtime.hpp"

namespace qm::call {

// Turns the way a blocking job ended abnormally into AppError Other "join error: {}" (with the
// command's name and a space in front when one is given); an AppError is rethrown unchanged.
[[noreturn]] void rethrow_job_failure(std::exception_ptr failure, std::string_view command = {});

// Runs `job` (which owns its arguments) as one blocking-pool job and waits for its result. The
// job's AppError reaches the caller unchanged; a job that ends in any other way (an exception
// that is not an AppError, a job the pool dropped) fails with AppError Other "join error: {}"
// holding what is known of the failure. Other calls are not affected.
template <class F>
auto blocking_job(F job) -> std::invoke_result_t<F&> {
    auto result = rt::spawn_blocking(std::move(job));
    try {
        return result.get();
    } catch (...) {
        rethrow_job_failure(std::current_exception());
    }
}

// blocking_job for a command whose failed job names it: AppError Other "{command} join error: {}".
template <class F>
auto named_blocking_job(std::string_view command, F job) -> std::invoke_result_t<F&> {
    auto result = rt::spawn_blocking(std::move(job));
    try {
        return result.get();
    } catch (...) {
        rethrow_job_failure(std::current_exception(), command);
    }
}

// The process-wide limit of 4 status summaries at once (created on first use, never closed).
std::counting_semaphore<4>& repo_status_limiter();

// One permit of repo_status_limiter, held for the life of the object (waits while all are taken).
class StatusPermit {
public:
    StatusPermit() { repo_status_limiter().acquire(); }
    ~StatusPermit() { repo_status_limiter().release(); }
    StatusPermit(const StatusPermit&) = delete;
    StatusPermit& operator=(const StatusPermit&) = delete;
};

// blocking_job under a permit of repo_status_limiter; the permit is given back as soon as the job
// has ended, before the caller writes the result. Only repo_status uses it.
template <class F>
auto status_job(F job) -> std::invoke_result_t<F&> {
    StatusPermit permit;
    return blocking_job(std::move(job));
}

}  // namespace qm::call
