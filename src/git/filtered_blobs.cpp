#include "git/filtered_blobs.hpp"

#include <poll.h>

#include <cerrno>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

// What git says on its error output is kept up to this much for the words of a failure.
constexpr std::size_t kErrorKept = 64 * 1024;

// A name no object has and no reference can have ("?" is refused in reference names), so git
// answers it "<name> missing" without looking anything up; random, so no blob can hold it.
std::string fresh_marker() {
    std::random_device random;
    std::string marker = "?qm-";
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) marker += kHex[random() & 15];
    return marker;
}

std::string failure_words(const std::string& err, const std::string& path) {
    const std::string said(utf8::trim_white_space(utf8::lossy(err)));
    return said.empty() ? "git cat-file --filters failed for " + path : said;
}

// git run with `args` in the work tree `workdir`, as the runner runs it, once its fences let it.
process::Command fenced_git(const std::string& workdir, std::vector<std::string> args) {
    refuse_waiting_run(workdir, args);
    process::Command cmd;
    cmd.program = "git";
    cmd.args = std::move(args);
    cmd.env = git_run_env(workdir);
    cmd.cwd = workdir;
    return cmd;
}

}  // namespace

struct FilteredBlobs::Child {
    std::unique_ptr<process::PipedChild> process;
    process::PipeEnd in, out, err;
    std::string marker;
    std::string errors;  // what git said on its error output so far (its start kept)
};

FilteredBlobs::FilteredBlobs(std::string workdir) : workdir_(std::move(workdir)) {}

FilteredBlobs::~FilteredBlobs() { end(); }

void FilteredBlobs::attributes_changed() { end(); }

void FilteredBlobs::end() {
    if (!child_) return;
    // End of input ends git's batch; then it is waited for (or killed with its group).
    child_->in.close();
    child_->out.close();
    child_->err.close();
    (void)child_->process->wait();
    child_.reset();
}

void FilteredBlobs::start() {
    const process::Command cmd = fenced_git(workdir_, {"cat-file", "-z", "--batch", "--filters"});
    auto child = std::make_unique<Child>();
    auto started = process::PipedChild::start(cmd);
    if (!started) throw AppError::io_errno(started.error().code);
    child->process = std::move(*started);
    child->in = child->process->take_stdin();
    child->out = child->process->take_stdout();
    child->err = child->process->take_stderr();
    child->marker = fresh_marker();
    child_ = std::move(child);
}

std::string FilteredBlobs::convert_alone(const std::string& path, const std::string& oid_hex) {
    auto run = process::run(fenced_git(workdir_, {"cat-file", "--filters", "--path=" + path, oid_hex}));
    if (!run) throw AppError::io_errno(run.error().code);
    if (!run->success()) throw AppError::git(failure_words(run->err, path));
    return std::move(run->out);
}

std::string FilteredBlobs::convert(const std::string& path, const std::string& oid_hex) {
    if (path.empty() || path.front() == ' ' || path.front() == '\t') return convert_alone(path, oid_hex);
    if (!child_) start();
    Child& c = *child_;

    // The blob, then the line that ends its answer.
    std::string request = oid_hex + " " + path;
    request += '\0';
    request += c.marker;
    request += '\0';
    if (auto written = c.in.write_all(request, std::nullopt); !written) {
        // git ended: what it said is read below, from what is left of its outputs.
    }

    const std::string ending = "\n" + c.marker + " missing\n";
    std::string answer;
    std::size_t ends_at = std::string::npos;
    bool out_open = true, err_open = true;
    char buf[64 * 1024];
    while (ends_at == std::string::npos && out_open) {
        pollfd fds[2] = {{c.out.fd(), POLLIN, 0}, {err_open ? c.err.fd() : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            end();
            throw AppError::io_errno(code);
        }
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            auto n = c.err.read_some(buf, sizeof buf);
            if (!n || *n == 0) err_open = false;
            else if (c.errors.size() < kErrorKept) c.errors.append(buf, std::min(*n, kErrorKept - c.errors.size()));
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            auto n = c.out.read_some(buf, sizeof buf);
            if (!n || *n == 0) {
                out_open = false;
                break;
            }
            const std::size_t from = answer.size() >= ending.size() ? answer.size() - ending.size() + 1 : 0;
            answer.append(buf, *n);
            if (const std::size_t at = answer.find(ending, from); at != std::string::npos) ends_at = at;
        }
    }
    if (ends_at == std::string::npos || ends_at + ending.size() != answer.size()) {
        // git ended (a driver failed, a conversion git refuses), or wrote past the answer.
        if (out_open) {
            end();
            throw AppError::git("git cat-file --filters answered more than asked for " + path);
        }
        while (err_open) {
            auto n = c.err.read_some(buf, sizeof buf);
            if (!n || *n == 0) break;
            if (c.errors.size() < kErrorKept) c.errors.append(buf, std::min(*n, kErrorKept - c.errors.size()));
        }
        const std::string words = failure_words(c.errors, path);
        end();
        throw AppError::git(words);
    }
    // "<oid> blob <size>\n<bytes>\n", or "<name> missing\n" for an object the repository lacks.
    answer.resize(ends_at + 1);
    const std::size_t header_end = answer.find('\n');
    const std::string header = answer.substr(0, header_end);
    const std::string expected = oid_hex + " blob ";
    if (!header.starts_with(expected) || answer.size() < header_end + 2) {
        end();
        throw AppError::git(header.ends_with(" missing") ? fmt::format("fatal: Not a valid object name {}", oid_hex)
                                                         : fmt::format("git cat-file --filters could not read {} for {}",
                                                                       oid_hex, path));
    }
    return answer.substr(header_end + 1, answer.size() - header_end - 2);
}

}  // namespace qm::git
