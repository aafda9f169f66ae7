/*
 * Backs the templates of the header with the state they share: a per-thread flag that sends
 * blocking jobs inline, one process-wide semaphore, and the status workers' queue.
 */
#include "core/call/frame.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"

namespace qm::call {
namespace {

thread_local bool jobs_here = false;

}  // namespace

bool blocking_jobs_here() { return jobs_here; }

BlockingJobsHere::BlockingJobsHere() : before_(jobs_here) { jobs_here = true; }

// Restores the saved value instead of clearing the flag, so an inner guard's end leaves an outer
// one in force.
BlockingJobsHere::~BlockingJobsHere() { jobs_here = before_; }

void rethrow_job_failure(std::exception_ptr failure, std::string_view command) {
    // With command "fetch" and what() "boom" the text is "fetch join error: boom"; an empty
    // command gives "join error: boom".
    const std::string prefix = command.empty() ? std::string() : std::string(command) + " ";
    try {
        // `failure` must not be null: rethrowing is how its type is found.
        std::rethrow_exception(failure);
    } catch (const AppError&) {
        throw;
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("{}join error: {}", prefix, e.what()));
    } catch (...) {
        throw AppError::other(fmt::format("{}join error: the job ended abnormally", prefix));
    }
}

std::counting_semaphore<4>& repo_status_limiter() {
    // Never destroyed: detached tasks may still hold or wait for permits while the process ends.
    static auto* limiter = new std::counting_semaphore<4>(4);
    return *limiter;
}

void post_status_job(std::function<void()> job) { rt::status_workers().post(std::move(job)); }

void wait_for_status_lull(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    rt::status_workers().wait_for_lull(quiet, limit);
}

}  // namespace qm::call
