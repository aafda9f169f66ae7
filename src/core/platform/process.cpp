#include "core/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qm::process {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// Closes a descriptor once; the owner forgets it.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Fds {
    int in_read = -1, in_write = -1, out_read = -1, out_write = -1, err_read = -1, err_write = -1;
    ~Fds() {
        for (int* fd : {&in_read, &in_write, &out_read, &out_write, &err_read, &err_write}) close_fd(*fd);
    }
};

// Keeps a new descriptor clear of 0, 1 and 2: when this process runs with one of those closed,
// a pipe could land there, and dup2 onto itself would leave close-on-exec set in the child.
int above_std(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

int make_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read_end = above_std(fds[0]);
    write_end = above_std(fds[1]);
    if (read_end < 0 || write_end < 0) return errno;
    return 0;
}

// The child's environment as "NAME=value" entries.
std::vector<std::string> build_env(const Command& cmd) {
    std::vector<std::string> out;
    if (cmd.inherit_env) {
        for (char** e = environ; e && *e; ++e) {
            std::string_view entry(*e);
            size_t eq = entry.find('=');
            std::string name(entry.substr(0, eq));
            if (cmd.env.contains(name)) continue;
            out.emplace_back(entry);
        }
    }
    for (const auto& [name, value] : cmd.env) {
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

std::optional<std::string_view> env_value(const std::vector<std::string>& env, std::string_view name) {
    for (const auto& entry : env) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return std::string_view(entry).substr(name.size() + 1);
    }
    return std::nullopt;
}

// Blocks SIGPIPE in this thread while the child's input is written, so that a child which
// stops reading gives EPIPE instead of ending the whole program; a SIGPIPE raised meanwhile is
// taken off the thread before the old mask comes back.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
    }
    ~SigpipeGuard() {
        if (raised_ && !was_pending_) {
            timespec zero{};
            while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void note_broken_pipe() { raised_ = true; }

private:
    sigset_t pipe_set_;
    sigset_t old_;
    bool was_pending_ = false;
    bool raised_ = false;
};

// Waits for the child; 0 or the errno of the failed wait.
int reap(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

std::optional<fs::path> find_in_path(const std::string& name, std::string_view path_value, bool* denied) {
    if (denied) *denied = false;
    if (name.empty()) return std::nullopt;
    size_t start = 0;
    while (start <= path_value.size()) {
        size_t colon = path_value.find(':', start);
        if (colon == std::string_view::npos) colon = path_value.size();
        std::string_view dir = path_value.substr(start, colon - start);
        fs::path candidate = dir.empty() ? fs::path(name) : fs::path(dir) / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            if (denied) *denied = true;
        }
        start = colon + 1;
    }
    return std::nullopt;
}

std::string error_kind_text(int code) {
    switch (code) {
        case ENOENT: return "entity not found";
        case EACCES:
        case EPERM: return "permission denied";
        case ECONNREFUSED: return "connection refused";
        case ECONNRESET: return "connection reset";
        case EHOSTUNREACH: return "host unreachable";
        case ENETUNREACH: return "network unreachable";
        case ECONNABORTED: return "connection aborted";
        case ENOTCONN: return "not connected";
        case EADDRINUSE: return "address in use";
        case EADDRNOTAVAIL: return "address not available";
        case ENETDOWN: return "network down";
        case EPIPE: return "broken pipe";
        case EEXIST: return "entity already exists";
        case EAGAIN: return "operation would block";
        case ENOTDIR: return "not a directory";
        case EISDIR: return "is a directory";
        case ENOTEMPTY: return "directory not empty";
        case EROFS: return "read-only filesystem or storage medium";
        case ELOOP: return "filesystem loop or indirection limit (e.g. symlink loop)";
        case ESTALE: return "stale network file handle";
        case EINVAL: return "invalid input parameter";
        case ETIMEDOUT: return "timed out";
        case ENOSPC: return "no storage space";
        case ESPIPE: return "seek on unseekable file";
        case EDQUOT: return "filesystem quota exceeded";
        case EFBIG: return "file too large";
        case EBUSY: return "resource busy";
        case ETXTBSY: return "executable file is busy";
        case EDEADLK: return "deadlock";
        case EXDEV: return "cross-device link or rename";
        case EMLINK: return "too many links";
        case ENAMETOOLONG: return "filename too long";
        case E2BIG: return "argument list too long";
        case EINTR: return "operation interrupted";
        case ENOSYS: return "unsupported";
        case ENOMEM: return "out of memory";
        case EINPROGRESS: return "in progress";
        default: return "uncategorized error";
    }
}

std::expected<Output, Error> run(const Command& cmd) {
    auto start_error = [](int code) { return std::unexpected(Error{Error::Stage::Start, code}); };
    if (cmd.program.empty()) return start_error(ENOENT);

    std::vector<std::string> env = build_env(cmd);

    // The program: looked up in the child's PATH, or made absolute against our own folder so
    // that the child's working folder does not change which file runs.
    std::string program;
    if (cmd.program.find('/') == std::string::npos) {
        bool denied = false;
        auto found = find_in_path(cmd.program, env_value(env, "PATH").value_or(kDefaultPath), &denied);
        if (!found) return start_error(denied ? EACCES : ENOENT);
        program = fs::absolute(*found).string();
    } else {
        std::error_code ec;
        fs::path abs = fs::absolute(cmd.program, ec);
        program = ec ? cmd.program : abs.string();
    }

    Fds fds;
    if (cmd.input) {
        if (int e = make_pipe(fds.in_read, fds.in_write)) return start_error(e);
    } else {
        fds.in_read = above_std(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (fds.in_read < 0) return start_error(errno);
    }
    if (int e = make_pipe(fds.out_read, fds.out_write)) return start_error(e);
    if (int e = make_pipe(fds.err_read, fds.err_write)) return start_error(e);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds.in_read, 0);
    posix_spawn_file_actions_adddup2(&actions, fds.out_write, 1);
    posix_spawn_file_actions_adddup2(&actions, fds.err_write, 2);
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&actions, cmd.cwd->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session: no controlling terminal, so neither git nor a helper can open /dev/tty to
    // ask for a password, and the child leads its own process group for the time-out's kill.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cmd.program.c_str()));
    for (const auto& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(fds.in_read);
    close_fd(fds.out_write);
    close_fd(fds.err_write);
    if (rc != 0) return start_error(rc);

    Output result;
    const std::string input = cmd.input.value_or(std::string());
    size_t written = 0;
    if (fds.in_write >= 0) {
        if (input.empty()) close_fd(fds.in_write);
        else ::fcntl(fds.in_write, F_SETFL, ::fcntl(fds.in_write, F_GETFL) | O_NONBLOCK);
    }

    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> deadline;
    if (cmd.timeout) deadline = clock::now() + *cmd.timeout;

    int io_error = 0;
    {
        SigpipeGuard sigpipe;
        char buf[65536];
        while (fds.out_read >= 0 || fds.err_read >= 0 || fds.in_write >= 0) {
            pollfd pfds[3];
            nfds_t n = 0;
            int* owners[3];
            std::string* sinks[3] = {nullptr, nullptr, nullptr};
            if (fds.out_read >= 0) {
                pfds[n] = {fds.out_read, POLLIN, 0};
                sinks[n] = &result.out;
                owners[n++] = &fds.out_read;
            }
            if (fds.err_read >= 0) {
                pfds[n] = {fds.err_read, POLLIN, 0};
                sinks[n] = &result.err;
                owners[n++] = &fds.err_read;
            }
            if (fds.in_write >= 0) {
                pfds[n] = {fds.in_write, POLLOUT, 0};
                owners[n++] = &fds.in_write;
            }
            int wait_ms = -1;
            if (deadline) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock::now()).count();
                wait_ms = left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
            }
            int ready = ::poll(pfds, n, wait_ms);
            if (ready < 0) {
                if (errno == EINTR) continue;
                io_error = errno;
                break;
            }
            if (ready == 0) {
                if (deadline && clock::now() >= *deadline) {
                    ::kill(-pid, SIGKILL);
                    result.timed_out = true;
                    break;
                }
                continue;
            }
            for (nfds_t i = 0; i < n && io_error == 0; ++i) {
                if (pfds[i].revents == 0) continue;
                if (sinks[i]) {
                    ssize_t k = ::read(pfds[i].fd, buf, sizeof buf);
                    if (k > 0) sinks[i]->append(buf, static_cast<size_t>(k));
                    else if (k == 0) close_fd(*owners[i]);
                    else if (errno != EINTR && errno != EAGAIN) io_error = errno;
                } else {
                    ssize_t k = ::write(pfds[i].fd, input.data() + written, input.size() - written);
                    if (k > 0) {
                        written += static_cast<size_t>(k);
                        if (written == input.size()) close_fd(*owners[i]);
                    } else if (k < 0 && (errno == EINTR || errno == EAGAIN)) {
                        // try again when poll says so
                    } else {
                        result.input_error = k < 0 ? errno : EPIPE;
                        if (result.input_error == EPIPE) sigpipe.note_broken_pipe();
                        close_fd(*owners[i]);
                    }
                }
            }
            if (io_error) break;
        }
    }
    close_fd(fds.in_write);
    close_fd(fds.out_read);
    close_fd(fds.err_read);
    if (io_error) ::kill(-pid, SIGKILL);

    int status = 0;
    if (int e = reap(pid, status); e != 0 && io_error == 0) io_error = e;
    if (io_error) return std::unexpected(Error{Error::Stage::Io, io_error});
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace qm::process
