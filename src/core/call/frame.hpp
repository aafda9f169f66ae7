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
//   call::Answer repo_files(call::Call& call) {
//       auto path = call::Args(call).repo("path");
//       return call::record_answer(call::blocking_job([path] { return git::repo_file_statuses(path); }));
//   }
//
// and a runner body: `return call::record_answer(git::run_git(path, {"fetch", "--all", "--prune"}));`
// (a non-zero exit status is answered as the GitOutput, not as an error).
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <semaphore>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/platform/runtime.hpp"

namespace qm::call {

// Turns the way a blocking job ended abnormally into AppError Other "join error: {}" (with the
// command's name and a space in front when one is given); an AppError is rethrown unchanged.
[[noreturn]] void rethrow_job_failure(std::exception_ptr failure, std::string_view command = {});

// Whether the blocking jobs this thread asks for run on it (BlockingJobsHere).
bool blocking_jobs_here();

// While it lives, the blocking jobs its thread asks for run on that thread, which waits for each
// anyway: for a thread that has nothing else to do meanwhile (the headless driver's one command),
// where a job on the pool adds a thread to start (with a heap of its own to grow) and one to wake
// and put to sleep again on the way to the answer. Failures are reported as from the pool.
class BlockingJobsHere {
public:
    BlockingJobsHere();
    ~BlockingJobsHere();
    BlockingJobsHere(const BlockingJobsHere&) = delete;
    BlockingJobsHere& operator=(const BlockingJobsHere&) = delete;

private:
    bool before_;
};

// blocking_job for a command whose failed job names it: AppError Other "{command} join error: {}".
template <class F>
auto named_blocking_job(std::string_view command, F job) -> std::invoke_result_t<F&> {
    if (blocking_jobs_here()) {
        try {
            return job();
        } catch (...) {
            rethrow_job_failure(std::current_exception(), command);
        }
    }
    auto result = rt::spawn_blocking(std::move(job));
    try {
        return result.get();
    } catch (...) {
        rethrow_job_failure(std::current_exception(), command);
    }
}

// Runs `job` (which owns its arguments) as one blocking-pool job and waits for its result. The
// job's AppError reaches the caller unchanged; a job that ends in any other way (an exception
// that is not an AppError, a job the pool dropped) fails with AppError Other "join error: {}"
// holding what is known of the failure. Other calls are not affected.
template <class F>
auto blocking_job(F job) -> std::invoke_result_t<F&> {
    return named_blocking_job({}, std::move(job));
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

// Runs `job` on the status summaries' own workers (rt::status_workers): at most as many threads
// as repo_status_limiter has permits, started as the jobs come and kept for the life of the
// process, taking jobs in the order they came. A summary waiting for its turn waits in their queue, not on a thread: the statuses
// of ten thousand repositories asked at once start no thread and hold none of the blocking
// pool's. `job` must not throw (an exception that escapes it is logged).
void post_status_job(std::function<void()> job);

// Waits until a status has been read, none is waiting or being read, and none has ended for
// `quiet`: the end of a pass over a list of repositories (the window's first one, at start-up),
// for work that should not compete with it. Waits at most `limit` in all.
void wait_for_status_lull(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

// Runs `job` on the status workers under a permit of repo_status_limiter and gives back the
// permit as soon as the job has ended, before `then` gets the outcome: the job's value, or its
// failure as blocking_job reports it (an AppError unchanged, anything else a join error).
template <class F, class Then>
void status_job_then(F job, Then then) {
    post_status_job([job = std::move(job), then = std::move(then)]() mutable {
        using R = std::invoke_result_t<F&>;
        static_assert(!std::is_void_v<R>, "a status job computes a value");
        std::optional<R> value;
        std::exception_ptr failure;
        {
            StatusPermit permit;
            try {
                value.emplace(job());
            } catch (...) {
                failure = std::current_exception();
            }
        }
        then([&]() -> R {
            if (failure) rethrow_job_failure(failure);
            return std::move(*value);
        });
    });
}

// status_job_then, waited for: the job's value, or its failure as blocking_job throws it.
template <class F>
auto status_job(F job) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::promise<R> result;
    auto done = result.get_future();
    status_job_then(std::move(job), [&result](auto&& outcome) {
        try {
            result.set_value(outcome());
        } catch (...) {
            result.set_exception(std::current_exception());
        }
    });
    return done.get();
}

}  // namespace qm::call
