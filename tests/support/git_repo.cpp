#include "git_repo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "temp_env.hpp"

extern char** environ;

namespace qm::test {
namespace fs = std::filesystem;

CommandResult run_command(const std::vector<std::string>& argv, const fs::path& cwd, const std::string& stdin_text) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    size_t written = 0;
    // Non-blocking, so a large input never stalls here while the child waits for us to read
    // what it has already written.
    fcntl(in_pipe[1], F_SETFL, fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
    if (stdin_text.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    CommandResult r;
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    int open_outputs = 2;
    char buf[65536];
    while (open_outputs > 0 || in_pipe[1] >= 0) {
        nfds_t n = in_pipe[1] >= 0 ? 3 : 2;
        if (poll(fds, n, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                ssize_t k = read(fds[i].fd, buf, sizeof buf);
                if (k <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_outputs;
                } else {
                    (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(k));
                }
            }
        }
        if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
            if (k > 0) written += static_cast<size_t>(k);
            const bool again = k < 0 && (errno == EAGAIN || errno == EINTR);
            if ((k <= 0 && !again) || written == stdin_text.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

GitRepo::GitRepo(fs::path path, bool bare) : path_(std::move(path)) {
    fs::create_directories(path_);
    std::vector<std::string> init{"init", "-q", "-b", "main"};
    if (bare) init.push_back("--bare");
    git(init);
    if (!bare) {
        git({"config", "user.name", "Test User"});
        git({"config", "user.email", "test@example.com"});
        git({"config", "commit.gpgsign", "false"});
    }
}

CommandResult GitRepo::git_result(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, path_);
}

std::string GitRepo::git(const std::vector<std::string>& args) const {
    auto r = git_result(args);
    if (r.exit_code != 0) {
        std::string line;
        for (const auto& a : args) line += " " + a;
        throw std::runtime_error("git" + line + " failed: " + r.err);
    }
    return r.out;
}

void GitRepo::write(const std::string& rel, const std::string& content) const { write_file(path_ / rel, content); }

std::string GitRepo::commit_file(const std::string& rel, const std::string& content, const std::string& message) const {
    write(rel, content);
    git({"add", "--", rel});
    git({"commit", "-q", "-m", message});
    auto head = git({"rev-parse", "HEAD"});
    while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) head.pop_back();
    return head;
}

}  // namespace qm::test
