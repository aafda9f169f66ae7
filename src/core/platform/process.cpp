#include "core/platform/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/termination.hpp"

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

std::mutex& proxy_mutex() {
    static std::mutex m;
    return m;
}

std::optional<ProxyVariables>& proxy_slot() {
    static std::optional<ProxyVariables> slot;
    return slot;
}

// The real path of `p`, or nothing when it does not resolve.
std::optional<fs::path> real_path_of(const fs::path& p) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return fs::path(real.get());
}

// True when `inner` is `outer` or lies below it, part by part ("/repo-x" is not in "/repo").
bool lies_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

// Where an absolute path leads: its real path, or for one that does not exist (yet) the real
// path of its nearest existing folder with the rest of it appended, so a folder a build creates
// later inside a linked repository still counts as inside it.
fs::path settled_path(const fs::path& path) {
    if (auto real = real_path_of(path)) return *real;
    fs::path at = path.lexically_normal();
    if (!at.has_filename() && at.has_parent_path()) at = at.parent_path();
    std::vector<fs::path> rest;
    for (;;) {
        if (auto real = real_path_of(at)) {
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) *real /= *it;
            return *real;
        }
        if (at == at.parent_path()) return path.lexically_normal();
        rest.push_back(at.filename());
        at = at.parent_path();
    }
}

// The folders a child's PATH is fenced from (below), before and after the user's trust.
std::vector<fs::path> repository_fences(const std::optional<fs::path>& cwd, const std::optional<fs::path>& path_fence);
std::vector<fs::path> untrusted(std::vector<fs::path> fences);

// The child's environment as "NAME=value" entries: the inherited one (when asked for), the
// program's proxy setting over it, the command's own variables over both.
std::vector<std::string> build_env(const Command& cmd) {
    std::map<std::string, std::optional<std::string>> env = cmd.env;
    if (auto proxy = proxy_override()) {
        for (auto& [name, value] : proxy_environment(*proxy, cmd.proxy_credentials))
            env.try_emplace(name, std::move(value));
    }
    std::vector<std::string> out;
    if (cmd.inherit_env) {
        for (char** e = environ; e && *e; ++e) {
            std::string_view entry(*e);
            size_t eq = entry.find('=');
            std::string name(entry.substr(0, eq));
            if (env.contains(name)) continue;
            out.emplace_back(entry);
        }
    }
    for (const auto& [name, value] : env) {
        if (value) out.push_back(name + "=" + *value);
    }
    // The PATH the child gets is fenced here, once for every way a child starts, so that no
    // runner can hand it a folder of the repository it works in.
    auto path = std::find_if(out.begin(), out.end(), [](const std::string& e) { return e.starts_with("PATH="); });
    if (path != out.end()) {
        const std::string_view value = std::string_view(*path).substr(5);
        std::vector<fs::path> fences = repository_fences(cmd.cwd, cmd.path_fence);
        auto fenced = child_search_path(value, fences);
        // The user's trust lifts a fence only where it holds an entry of the PATH: asked only
        // then, as the answer reads the trust store (and loads the digest's library) each time.
        if (!fences.empty() && fenced != child_search_path(value, {}))
            fenced = child_search_path(value, untrusted(std::move(fences)));
        if (fenced) *path = "PATH=" + *fenced;
        else out.erase(path);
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

// The program file to start: looked up in the child's PATH, or made absolute against our own
// folder so that the child's working folder does not change which file runs.
std::expected<std::string, int> resolve_program(const std::string& name, const std::vector<std::string>& env) {
    if (name.find('/') == std::string::npos) {
        bool denied = false;
        auto found = find_in_path(name, env_value(env, "PATH").value_or(kDefaultPath), &denied);
        if (!found) return std::unexpected(denied ? EACCES : ENOENT);
        return fs::absolute(*found).string();
    }
    std::error_code ec;
    fs::path abs = fs::absolute(name, ec);
    return ec ? name : abs.string();
}

// The environment a command's child gets and the program file it starts; the errno when there
// is nothing to start.
struct StartPlan {
    std::vector<std::string> env;
    std::string program;
};

std::expected<StartPlan, int> prepare_start(const Command& cmd) {
    if (cmd.program.empty()) return std::unexpected(ENOENT);
    // The child would get each argument cut at its first NUL: another argument than the one given.
    const auto has_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (has_nul(cmd.program) || std::any_of(cmd.args.begin(), cmd.args.end(), has_nul) ||
        (cmd.cwd && has_nul(cmd.cwd->native())))
        return std::unexpected(EINVAL);
    StartPlan plan{build_env(cmd), {}};
    auto program = cmd.program_from_cwd && cmd.cwd && cmd.program.find('/') != std::string::npos
                       ? std::expected<std::string, int>(cmd.program)
                       : resolve_program(cmd.program, plan.env);
    if (!program) return std::unexpected(program.error());
    plan.program = std::move(*program);
    return plan;
}

// The pipes for the child's two outputs and, when it gets input, for its standard input (else
// that reads /dev/null). 0 or the errno of the step that failed.
int open_pipes(bool with_input, Fds& fds) {
    if (with_input) {
        if (int e = make_pipe(fds.in_read, fds.in_write)) return e;
    } else {
        fds.in_read = above_std(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (fds.in_read < 0) return errno;
    }
    if (int e = make_pipe(fds.out_read, fds.out_write)) return e;
    return make_pipe(fds.err_read, fds.err_write);
}

using SpawnActions = platform::ValueHandle<posix_spawn_file_actions_t, &posix_spawn_file_actions_init,
                                           &posix_spawn_file_actions_destroy>;
using SpawnAttributes = platform::ValueHandle<posix_spawnattr_t, &posix_spawnattr_init, &posix_spawnattr_destroy>;

// Puts the pipes' child ends on the child's standard descriptors and enters its working folder.
void add_child_actions(SpawnActions& actions, const Command& cmd, const Fds& fds) {
    posix_spawn_file_actions_adddup2(actions.get(), fds.in_read, 0);
    posix_spawn_file_actions_adddup2(actions.get(), fds.out_write, 1);
    posix_spawn_file_actions_adddup2(actions.get(), fds.err_write, 2);
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(actions.get(), cmd.cwd->c_str());
}

// With `own_session`, a new session: no controlling terminal, so neither git nor a helper can
// open /dev/tty to ask for a password, and the child leads its own process group for the
// time-out's kill. It starts with no signal blocked and every signal at its default action.
void set_child_attributes(SpawnAttributes& attr, bool own_session = true) {
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(attr.get(), flags);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(attr.get(), &none);
    posix_spawnattr_setsigdefault(attr.get(), &all);
}

// Set once the program has begun to end on a signal (end_children_for_exit): from then on no
// child starts, since nothing it did could be waited for or its locks taken away after it.
std::atomic<bool> g_ending{false};

// The starts of children to be listed with the reaper that are past their gate and not yet
// listed. The ending sets g_ending, then waits for this to come to 0, so that a child started in
// the moment the ending began is listed (and so ended and waited for) before the ending counts
// the children it ends: unwaited, it could put back a lock file (a git renaming its own lock over
// the held index.lock) after the ending took it away. Both sides in sequential consistency: a
// start either sees g_ending or is seen here.
std::atomic<int> g_starting{0};

// A thread about to start a child once the program is ending waits here for the end instead:
// what it went on to do with the child's answer is no longer wanted.
void wait_out_an_ending() {
    if (!g_ending.load(std::memory_order_acquire)) return;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// posix_spawn with the command's argument vector and the environment entries; its result. The
// caller has passed the ending's gate.
int spawn_program(pid_t& pid, const Command& cmd, const std::string& program, std::vector<std::string>& env,
                  SpawnActions& actions, SpawnAttributes& attr) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cmd.program.c_str()));
    for (const auto& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    return posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
}

void tell_reaper(pid_t group, bool watch);

// Starts the child and lists it with the reaper. The pipes' child ends are closed here once it
// has started (or failed to).
std::expected<pid_t, int> spawn_child(const Command& cmd, const std::string& program, std::vector<std::string>& env,
                                      Fds& fds) {
    SpawnActions actions;
    if (int e = actions.init_error()) return std::unexpected(e);
    add_child_actions(actions, cmd, fds);
    SpawnAttributes attr;
    if (int e = attr.init_error()) return std::unexpected(e);
    set_child_attributes(attr);

    pid_t pid = -1;
    g_starting.fetch_add(1);
    if (g_ending.load()) {
        g_starting.fetch_sub(1);
        wait_out_an_ending();
    }
    int rc = spawn_program(pid, cmd, program, env, actions, attr);
    close_fd(fds.in_read);
    close_fd(fds.out_write);
    close_fd(fds.err_write);
    if (rc == 0) tell_reaper(pid, true);
    g_starting.fetch_sub(1);
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

// ---- Children end with the program --------------------------------------------------------
//
// A child leads a session of its own, so nothing reaches it when this program ends: killed
// outright, the program would leave every running child (and everything those started, such as
// Git's remote helpers waiting on a silent server) behind. The kernel's parent-death signal is
// no answer: posix_spawn cannot set it, it reaches only the direct child, and it fires when the
// starting thread ends rather than the program. Instead one small process, forked once per
// program, holds the list of the running children's process groups and reads from a socket
// whose other end only this program holds. When the program ends, however it ends, the socket
// reads end-of-file and that process kills every group still listed, then exits. A child is
// listed as soon as it has started and taken off once it has been waited for; were the program
// killed in the moment between the start and the listing, that one child would stay.

struct ReaperMessage {
    std::int32_t watch;  // 1: list the group, 0: take it off
    std::int32_t group;
};

constexpr std::size_t kMaxWatchedGroups = 4096;

// The forked process: only async-signal-safe calls, since this program has other threads.
[[noreturn]] void reaper_main(int sock, long max_fd) {
    if ((sock > 0 && ::close_range(0, static_cast<unsigned>(sock) - 1, 0) != 0) ||
        ::close_range(static_cast<unsigned>(sock) + 1, ~0u, 0) != 0) {
        for (long fd = 0; fd < max_fd; ++fd)
            if (fd != sock) ::close(static_cast<int>(fd));
    }
    // Out of the terminal's reach, and deaf to the signals meant for the program: it must
    // outlive the program to do its work, and it ends right after.
    ::setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2}) ::sigaction(sig, &ignore, nullptr);
    ::prctl(PR_SET_NAME, "qm-child-reaper", 0, 0, 0);

    pid_t groups[kMaxWatchedGroups];
    std::size_t count = 0;
    char buf[4096];
    std::size_t have = 0;
    for (;;) {
        ssize_t n = ::read(sock, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        std::size_t used = 0;
        for (; have - used >= sizeof(ReaperMessage); used += sizeof(ReaperMessage)) {
            ReaperMessage m;
            std::memcpy(&m, buf + used, sizeof m);
            if (m.watch) {
                if (count < kMaxWatchedGroups) groups[count++] = m.group;
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                if (groups[i] == m.group) {
                    groups[i] = groups[--count];
                    break;
                }
            }
        }
        std::memmove(buf, buf + used, have - used);
        have -= used;
    }
    for (std::size_t i = 0; i < count; ++i) ::kill(-groups[i], SIGKILL);
    ::_exit(0);
}

// The program's end of the reaper's socket, the groups listed there, and which process started
// that reaper (a forked copy of the program needs a reaper of its own).
struct Reaper {
    std::mutex lock;
    pid_t owner = 0;
    pid_t pid = -1;
    int fd = -1;
    std::unordered_set<pid_t> groups;
    bool ending = false;  // end_children_for_exit has taken the list
};

// Created on first use and never freed, so children started during exit still find it.
Reaper& reaper() {
    static Reaper* r = new Reaper();
    return *r;
}

bool send_message(int fd, ReaperMessage m) {
    const char* p = reinterpret_cast<const char*>(&m);
    std::size_t left = sizeof m;
    while (left > 0) {
        ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Starts the reaper and lists the groups already running; false when it could not be started.
bool start_reaper(Reaper& r) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    const long max_fd = ::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 65536;
    pid_t pid = ::_Fork();  // no fork handlers: the copy runs nothing but reaper_main
    if (pid == 0) reaper_main(sv[1], max_fd);
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        return false;
    }
    r.owner = ::getpid();
    r.pid = pid;
    r.fd = sv[0];
    for (pid_t group : r.groups) {
        if (!send_message(r.fd, {1, group})) return false;
    }
    return true;
}

void drop_reaper(Reaper& r) {
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    // Ours to wait for when it went early (it was killed); a living one ends at the close.
    if (r.pid > 0 && r.owner == ::getpid()) (void)::waitpid(r.pid, nullptr, WNOHANG);
    r.pid = -1;
}

// A forked copy of the program: the socket and list belong to the original.
void adopt_reaper(Reaper& r) {
    if (r.owner == ::getpid()) return;
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    r.pid = -1;
    r.groups.clear();
    r.owner = ::getpid();
}

// Starts this process's reaper ahead of a child, so that listing the child right after its
// start is one message rather than a fork, and the moment in which the program's end would
// leave that child behind stays as short as it can.
void prepare_reaper() {
    // Told to end from now on, the program ends this child before it goes.
    termination::end_cleanly_on_signals();
    Reaper& r = reaper();
    std::lock_guard guard(r.lock);
    adopt_reaper(r);
    if (r.fd < 0 && !start_reaper(r)) drop_reaper(r);
}

// Lists (or takes off) a child's process group with the reaper, starting one when this process
// has none or the one it had is gone. Best effort: without a reaper the child simply runs.
void tell_reaper(pid_t group, bool watch) {
    Reaper& r = reaper();
    std::lock_guard guard(r.lock);
    adopt_reaper(r);
    if (watch) r.groups.insert(group);
    else r.groups.erase(group);
    // Started just as the ending began, past its gate: ended at once, and waited for with the rest.
    if (watch && r.ending) ::kill(-group, SIGKILL);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (r.fd < 0) {
            if (!watch) return;  // a new reaper gets the current list when it starts
            if (start_reaper(r)) return;
            drop_reaper(r);
            continue;
        }
        if (send_message(r.fd, {watch ? 1 : 0, group})) return;
        drop_reaper(r);
    }
}

// Whether a process of the group `group` still runs: a member that has ended but is not yet
// collected by its parent (a zombie) runs no more.
bool group_runs(pid_t group) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
    DIR* proc = ::opendir("/proc");
    if (!proc) return true;
    bool runs = false;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || ::getpgid(static_cast<pid_t>(pid)) != group) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[512];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) continue;
        text[n] = '\0';
        // "pid (name) S ...": the state follows the last parenthesis, as the name may hold one.
        const char* close = std::strrchr(text, ')');
        if (!close || close[1] != ' ' || close[2] != 'Z') {
            runs = true;
            break;
        }
    }
    ::closedir(proc);
    return runs;
}

// Waits until none of the groups in `known` runs, or `deadline` passes; those still running then.
// A group listed meanwhile joins `known`, and one taken off the list stays in it: its leader was
// collected, but what it started (a hook that outlived its git) may still run there.
std::vector<pid_t> wait_for_groups(Reaper& r, std::vector<pid_t>& known, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        {
            std::lock_guard guard(r.lock);
            for (pid_t group : r.groups)
                if (std::find(known.begin(), known.end(), group) == known.end()) known.push_back(group);
        }
        std::vector<pid_t> left;
        for (pid_t group : known)
            if (group_runs(group)) left.push_back(group);
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

void end_children_for_exit(std::chrono::milliseconds grace, std::chrono::milliseconds bound) {
    Reaper& r = reaper();
    std::vector<pid_t> groups;
    {
        std::lock_guard guard(r.lock);
        g_ending.store(true);
        r.ending = true;
        adopt_reaper(r);
    }
    // A start past its gate lists its child in a moment (killed at once, as the ending has begun).
    const auto listed_by = std::chrono::steady_clock::now() + bound;
    while (g_starting.load() != 0 && std::chrono::steady_clock::now() < listed_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard guard(r.lock);
        groups.assign(r.groups.begin(), r.groups.end());
    }
    // SIGTERM first, so that git (and a hook that cares) takes away the lock files it made
    // itself; a group that does not end of it within `grace` (a hook that ignores it, or whose
    // git is gone and left it behind) is killed.
    for (pid_t group : groups) ::kill(-group, SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    for (pid_t group : wait_for_groups(r, groups, start + grace)) ::kill(-group, SIGKILL);
    (void)wait_for_groups(r, groups, start + bound);
}

std::size_t children_listed_to_end_with_program() {
    Reaper& r = reaper();
    std::lock_guard guard(r.lock);
    return r.owner == ::getpid() ? r.groups.size() : 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// The descriptors one poll() waits on: each output pipe still open with the text it fills, the
// input pipe while input is left to write, and the child's process descriptor while the run
// waits for the child itself to end.
struct Watch {
    enum class Role { Output, Input, ChildEnd };
    pollfd pfds[4];
    int* owners[4];
    Role roles[4];
    std::string* sinks[4] = {nullptr, nullptr, nullptr, nullptr};
    bool* dropped[4] = {nullptr, nullptr, nullptr, nullptr};
    std::string* tails[4] = {nullptr, nullptr, nullptr, nullptr};
    int streams[4] = {0, 0, 0, 0};
    nfds_t n = 0;

    void add(int& fd, short events, Role role, std::string* sink = nullptr, bool* drop = nullptr,
             std::string* tail = nullptr, int stream = 0) {
        pfds[n] = {fd, events, 0};
        owners[n] = &fd;
        roles[n] = role;
        sinks[n] = sink;
        tails[n] = tail;
        streams[n] = stream;
        dropped[n++] = drop;
    }
};

Watch watch_open_pipes(Fds& fds, int& child_fd, Output& result) {
    Watch w;
    if (fds.out_read >= 0)
        w.add(fds.out_read, POLLIN, Watch::Role::Output, &result.out, &result.out_cut, &result.out_tail, 1);
    if (fds.err_read >= 0)
        w.add(fds.err_read, POLLIN, Watch::Role::Output, &result.err, &result.err_cut, &result.err_tail, 2);
    if (fds.in_write >= 0) w.add(fds.in_write, POLLOUT, Watch::Role::Input);
    if (child_fd >= 0) w.add(child_fd, POLLIN, Watch::Role::ChildEnd);
    return w;
}

// How often a run that can be cancelled looks at its flag.
constexpr int kCancelPollMs = 100;

// poll()'s time-out for the time left until the earlier deadline; -1 (no limit) without one. A
// run that can be cancelled wakes at least every kCancelPollMs.
int poll_timeout_ms(const std::optional<Clock::time_point>& deadline, const std::optional<Clock::time_point>& stall,
                    bool cancellable) {
    std::optional<Clock::time_point> first = deadline;
    if (stall && (!first || *stall < *first)) first = stall;
    if (!first) return cancellable ? kCancelPollMs : -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now()).count();
    int ms = left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
    return cancellable ? std::min(ms, kCancelPollMs) : ms;
}

// One read from a ready output pipe into its text, of which at most `keep` bytes are kept (the
// rest read and dropped, `dropped` set); `got` is the number of bytes read. The pipe is closed at
// its end. 0, or the errno of a read that failed for good.
int drain_once(int& fd, std::string& sink, bool& dropped, const std::optional<std::size_t>& keep, char* buf,
               size_t size, size_t& got) {
    got = 0;
    ssize_t k = ::read(fd, buf, size);
    if (k > 0) {
        got = static_cast<size_t>(k);
        size_t take = got;
        if (keep && sink.size() + take > *keep) {
            take = *keep > sink.size() ? *keep - sink.size() : 0;
            dropped = true;
        }
        sink.append(buf, take);
    } else if (k == 0) {
        close_fd(fd);
    } else if (errno != EINTR && errno != EAGAIN) {
        return errno;
    }
    return 0;
}

// Keeps the last `limit` bytes of an output: the chunk is appended, and the front is dropped once
// the text holds twice the limit, so each byte is moved at most once more.
void keep_tail(std::string& tail, std::string_view chunk, std::size_t limit) {
    if (limit == 0) return;
    if (chunk.size() >= limit) {
        tail.assign(chunk.substr(chunk.size() - limit));
        return;
    }
    tail.append(chunk);
    if (tail.size() >= 2 * limit) tail.erase(0, tail.size() - limit);
}

// A descriptor that becomes readable when the child ends; -1 when the kernel offers none (the
// run then waits for the pipes alone).
int open_child_end(pid_t pid) {
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : above_std(static_cast<int>(fd));
}

// The child's input and how much of it went in.
struct Feed {
    std::string_view input;
    size_t written = 0;
};

// One write to the ready input pipe. The pipe is closed when all input is in, or when the write
// failed (the failure goes to the output; the rest of the input is dropped).
void feed_once(int& fd, Feed& feed, Output& result, SigpipeGuard& sigpipe) {
    ssize_t k = ::write(fd, feed.input.data() + feed.written, feed.input.size() - feed.written);
    if (k > 0) {
        feed.written += static_cast<size_t>(k);
        if (feed.written == feed.input.size()) close_fd(fd);
    } else if (k < 0 && (errno == EINTR || errno == EAGAIN)) {
        // try again when poll says so
    } else {
        result.input_error = k < 0 ? errno : EPIPE;
        if (result.input_error == EPIPE) sigpipe.note_broken_pipe();
        close_fd(fd);
    }
}

// Writes the input and drains both outputs at once until every pipe is closed, the time-out or
// the stall limit kills the child's process group, or a pipe fails. Closes this process's pipe
// ends; answers the errno of the failure (0 when none).
int exchange(pid_t pid, const Command& cmd, Fds& fds, Output& result) {
    Feed feed{cmd.input ? std::string_view(*cmd.input) : std::string_view()};
    if (fds.in_write >= 0) {
        if (feed.input.empty()) close_fd(fds.in_write);
        else ::fcntl(fds.in_write, F_SETFL, ::fcntl(fds.in_write, F_GETFL) | O_NONBLOCK);
    }

    std::optional<Clock::time_point> deadline;
    if (cmd.timeout) deadline = Clock::now() + *cmd.timeout;
    // Moves on with every byte the child writes.
    std::optional<Clock::time_point> stall;
    if (cmd.stall_limit) stall = Clock::now() + *cmd.stall_limit;

    const bool cancellable = cmd.cancel != nullptr;
    // A run that can be cancelled also watches the child itself, so that a child which closed
    // its outputs and runs on can still be ended.
    int child_fd = cmd.end_group_with_child || cancellable ? open_child_end(pid) : -1;
    int io_error = 0;
    {
        SigpipeGuard sigpipe;
        char buf[65536];
        while (fds.out_read >= 0 || fds.err_read >= 0 || fds.in_write >= 0 || (cancellable && child_fd >= 0)) {
            if (cancellable && cmd.cancel->load()) {
                ::kill(-pid, SIGKILL);
                result.cancelled = true;
                break;
            }
            Watch w = watch_open_pipes(fds, child_fd, result);
            int ready = ::poll(w.pfds, w.n, poll_timeout_ms(deadline, stall, cancellable));
            if (ready < 0) {
                if (errno == EINTR) continue;
                io_error = errno;
                break;
            }
            if (ready == 0) {
                if (deadline && Clock::now() >= *deadline) {
                    ::kill(-pid, SIGKILL);
                    result.timed_out = true;
                    break;
                }
                if (stall && Clock::now() >= *stall) {
                    ::kill(-pid, SIGKILL);
                    result.stalled = true;
                    break;
                }
                continue;
            }
            // A stream's end is told after this round's reads of the other: what the child wrote
            // to one before it closed the other is then handed on first.
            int ended[2] = {0, 0};
            std::size_t ends = 0;
            for (nfds_t i = 0; i < w.n && io_error == 0; ++i) {
                if (w.pfds[i].revents == 0) continue;
                if (w.roles[i] == Watch::Role::Input) {
                    feed_once(*w.owners[i], feed, result, sigpipe);
                    continue;
                }
                if (w.roles[i] == Watch::Role::ChildEnd) {
                    // The child is gone (a zombie until reaped, so its group id is still its
                    // own): what it left running goes with it, and the pipes then close.
                    if (cmd.end_group_with_child) ::kill(-pid, SIGKILL);
                    close_fd(child_fd);
                    continue;
                }
                size_t got = 0;
                io_error = drain_once(*w.owners[i], *w.sinks[i], *w.dropped[i], cmd.keep_per_stream, buf, sizeof buf, got);
                if (got > 0) {
                    if (cmd.keep_tail_per_stream) keep_tail(*w.tails[i], std::string_view(buf, got), *cmd.keep_tail_per_stream);
                    if (cmd.on_output) cmd.on_output(w.streams[i], std::string_view(buf, got));
                } else if (*w.owners[i] < 0 && cmd.on_output) {
                    ended[ends++] = w.streams[i];
                }
                if (stall && got > 0) stall = Clock::now() + *cmd.stall_limit;
            }
            for (std::size_t e = 0; e < ends; ++e) cmd.on_output(ended[e], {});
            if (io_error) break;
            if (cmd.stop_on_input_error && result.input_error != 0) {
                ::kill(-pid, SIGKILL);
                break;
            }
            if (cmd.output_limit && result.out.size() + result.err.size() > *cmd.output_limit) {
                ::kill(-pid, SIGKILL);
                result.over_limit = true;
                break;
            }
        }
    }
    close_fd(child_fd);
    close_fd(fds.in_write);
    close_fd(fds.out_read);
    close_fd(fds.err_read);
    return io_error;
}

// Waits for the child (after killing its process group when the exchange failed) and records
// how it ended. With `end_group`, what is left of its process group is killed once it has ended
// and before it is reaped, while the group id cannot yet name anything else.
std::expected<Output, Error> reap_child(pid_t pid, int io_error, bool end_group, Output result) {
    if (io_error) ::kill(-pid, SIGKILL);
    if (end_group && !io_error) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        ::kill(-pid, SIGKILL);
    }
    int status = 0;
    if (int e = reap(pid, status); e != 0 && io_error == 0) io_error = e;
    if (io_error) return std::unexpected(Error{Error::Stage::Io, io_error});
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.core_dumped = WCOREDUMP(status);
    }
    return result;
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

std::string search_path() {
    const char* value = std::getenv("PATH");
    return value ? std::string(value) : std::string(kDefaultPath);
}

std::optional<std::string> child_search_path(std::string_view path_value, const std::vector<fs::path>& fences) {
    std::string kept;
    bool any = false;
    std::size_t start = 0;
    while (start <= path_value.size()) {
        std::size_t colon = path_value.find(':', start);
        if (colon == std::string_view::npos) colon = path_value.size();
        const std::string_view entry = path_value.substr(start, colon - start);
        start = colon + 1;
        if (entry.empty() || entry.front() != '/') continue;
        if (!fences.empty()) {
            const fs::path where = settled_path(fs::path(entry));
            if (std::any_of(fences.begin(), fences.end(), [&](const fs::path& f) { return lies_within(f, where); }))
                continue;
        }
        if (any) kept += ':';
        kept.append(entry);
        any = true;
    }
    if (!any) return std::nullopt;
    return kept;
}

namespace {

std::atomic<TrustedFolderCheck> g_trusted_folder{nullptr};

std::vector<fs::path> repository_fences(const std::optional<fs::path>& cwd, const std::optional<fs::path>& path_fence) {
    std::vector<fs::path> fences;
    std::error_code ec;
    if (path_fence && !path_fence->empty()) {
        fs::path absolute = fs::absolute(*path_fence, ec);
        if (!ec) fences.push_back(settled_path(absolute));
    }
    if (!cwd || cwd->empty()) return fences;
    fs::path at = fs::absolute(*cwd, ec);
    if (ec) return fences;
    at = settled_path(at);
    std::optional<fs::path> home = dirs::home_dir();
    if (home) home = settled_path(fs::absolute(*home, ec));
    for (;;) {
        // The home folder and the folders above it are never taken for a repository here.
        if (at == at.parent_path() || (home && lies_within(at, *home))) break;
        struct stat st {};
        if (::lstat((at / ".git").c_str(), &st) == 0) {
            fences.push_back(at);
            break;
        }
        at = at.parent_path();
    }
    return fences;
}

// The fences the user has not lifted by trusting their folder.
std::vector<fs::path> untrusted(std::vector<fs::path> fences) {
    const TrustedFolderCheck trusted = g_trusted_folder.load(std::memory_order_acquire);
    if (!trusted) return fences;
    std::erase_if(fences, [&](const fs::path& f) { return trusted(f.native()); });
    return fences;
}

}  // namespace

void set_trusted_folder_check(TrustedFolderCheck check) noexcept {
    g_trusted_folder.store(check, std::memory_order_release);
}

std::vector<fs::path> child_path_fences(const std::optional<fs::path>& cwd, const std::optional<fs::path>& path_fence) {
    return untrusted(repository_fences(cwd, path_fence));
}

namespace {

// Each program `find_program_outside` would accept, in PATH order; `first_only` stops at one.
std::vector<fs::path> programs_outside(const std::string& name, std::string_view path_value, const fs::path& excluded,
                                       bool executable_only, bool first_only) {
    std::vector<fs::path> found;
    if (name.empty() || name.find('/') != std::string::npos) return found;
    const bool fenced = !excluded.empty();
    const fs::path fence = fenced ? real_path_of(excluded).value_or(excluded.lexically_normal()) : fs::path();
    size_t start = 0;
    while (start <= path_value.size()) {
        size_t colon = path_value.find(':', start);
        if (colon == std::string_view::npos) colon = path_value.size();
        const fs::path dir(path_value.substr(start, colon - start));
        start = colon + 1;
        if (dir.empty() || !dir.is_absolute()) continue;
        const fs::path candidate = dir / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (executable_only && ::access(candidate.c_str(), X_OK) != 0))
            continue;
        auto real_dir = real_path_of(dir);
        auto real_file = real_path_of(candidate);
        if (!real_dir || !real_file) continue;
        if (fenced && (lies_within(fence, *real_dir) || lies_within(fence, *real_file))) continue;
        found.push_back(candidate);
        if (first_only) break;
    }
    return found;
}

}  // namespace

std::optional<fs::path> find_program_outside(const std::string& name, std::string_view path_value,
                                             const fs::path& excluded, bool executable_only) {
    auto found = programs_outside(name, path_value, excluded, executable_only, /*first_only=*/true);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<fs::path> find_programs_outside(const std::string& name, std::string_view path_value,
                                            const fs::path& excluded) {
    return programs_outside(name, path_value, excluded, /*executable_only=*/true, /*first_only=*/false);
}

std::expected<void, Error> start_detached(const Command& cmd) {
    auto start_error = [](int code) { return std::unexpected(Error{Error::Stage::Start, code}); };
    auto prepared = prepare_start(cmd);
    if (!prepared) return start_error(prepared.error());
    auto& [env, program] = *prepared;

    SpawnActions actions;
    if (int e = actions.init_error()) return start_error(e);
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(actions.get(), cmd.cwd->c_str());
    SpawnAttributes attr;
    if (int e = attr.init_error()) return start_error(e);
    set_child_attributes(attr, /*own_session=*/false);

    pid_t pid = -1;
    wait_out_an_ending();
    if (int rc = spawn_program(pid, cmd, program, env, actions, attr); rc != 0) return start_error(rc);
    // The waiting thread only reaps; it holds nothing of the caller's. Without a thread the
    // child still runs; only its exit status would linger until the program ends.
    try {
        std::thread([pid] {
            int status = 0;
            (void)reap(pid, status);
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

namespace {

// What the thread that watches a started child has seen of it.
struct WatchedChild {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<ExitStatus> ended;
    std::string output;
};

constexpr std::size_t kWatchedOutputKept = 4096;

ExitStatus status_from_wait(int status) {
    ExitStatus how;
    if (WIFEXITED(status)) how.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) how.signal = WTERMSIG(status);
    return how;
}

// Reads the child's output (keeping its first bytes) until the child has ended, tells how it
// ended, then reads on to the output's end, so that whatever still holds it never writes into a
// closed pipe; and reaps the child.
void watch_child(const std::shared_ptr<WatchedChild>& seen, pid_t pid, int out_fd) {
    int child_fd = open_child_end(pid);
    bool reaped = false;
    auto keep = [&](const char* buf, std::size_t n) {
        std::lock_guard guard(seen->lock);
        if (seen->output.size() < kWatchedOutputKept)
            seen->output.append(buf, std::min(n, kWatchedOutputKept - seen->output.size()));
    };
    auto tell = [&](int status) {
        std::lock_guard guard(seen->lock);
        seen->ended = status_from_wait(status);
        seen->changed.notify_all();
    };
    char buf[4096];
    while (out_fd >= 0) {
        pollfd pfds[2] = {{out_fd, POLLIN, 0}, {child_fd, POLLIN, 0}};
        int ready = ::poll(pfds, child_fd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pfds[0].revents != 0) {
            ssize_t n = ::read(out_fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close_fd(out_fd);
                break;
            }
            keep(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (child_fd >= 0 && pfds[1].revents != 0) {
            // Ended: what it printed so far is in the pipe already; take it before telling.
            ::fcntl(out_fd, F_SETFL, ::fcntl(out_fd, F_GETFL) | O_NONBLOCK);
            for (ssize_t n; (n = ::read(out_fd, buf, sizeof buf)) > 0;) keep(buf, static_cast<std::size_t>(n));
            ::fcntl(out_fd, F_SETFL, ::fcntl(out_fd, F_GETFL) & ~O_NONBLOCK);
            int status = 0;
            if (reap(pid, status) == 0) tell(status);
            reaped = true;
            close_fd(child_fd);
        }
    }
    close_fd(out_fd);
    close_fd(child_fd);
    if (!reaped) {
        int status = 0;
        if (reap(pid, status) == 0) tell(status);
    }
}

}  // namespace

std::expected<std::optional<EarlyExit>, Error> start_watched(const Command& cmd, std::chrono::milliseconds window) {
    auto start_error = [](int code) { return std::unexpected(Error{Error::Stage::Start, code}); };
    auto prepared = prepare_start(cmd);
    if (!prepared) return start_error(prepared.error());
    auto& [env, program] = *prepared;

    Fds fds;
    fds.in_read = above_std(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (fds.in_read < 0) return start_error(errno);
    if (int e = make_pipe(fds.out_read, fds.out_write)) return start_error(e);
    SpawnActions actions;
    if (int e = actions.init_error()) return start_error(e);
    posix_spawn_file_actions_adddup2(actions.get(), fds.in_read, 0);
    posix_spawn_file_actions_adddup2(actions.get(), fds.out_write, 1);
    posix_spawn_file_actions_adddup2(actions.get(), fds.out_write, 2);
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(actions.get(), cmd.cwd->c_str());
    SpawnAttributes attr;
    if (int e = attr.init_error()) return start_error(e);
    set_child_attributes(attr);

    pid_t pid = -1;
    wait_out_an_ending();
    int rc = spawn_program(pid, cmd, program, env, actions, attr);
    close_fd(fds.in_read);
    close_fd(fds.out_write);
    if (rc != 0) return start_error(rc);

    auto seen = std::make_shared<WatchedChild>();
    const int out_fd = std::exchange(fds.out_read, -1);
    try {
        std::thread([seen, pid, out_fd] { watch_child(seen, pid, out_fd); }).detach();
    } catch (const std::system_error&) {
        // No thread to watch it: it runs on unwatched, and its output goes nowhere.
        ::close(out_fd);
        return std::optional<EarlyExit>();
    }
    std::unique_lock guard(seen->lock);
    if (!seen->changed.wait_for(guard, window, [&] { return seen->ended.has_value(); })) return std::optional<EarlyExit>();
    return std::optional<EarlyExit>(EarlyExit{*seen->ended, seen->output});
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
    auto prepared = prepare_start(cmd);
    if (!prepared) return start_error(prepared.error());
    auto& [env, program] = *prepared;

    prepare_reaper();
    Fds fds;
    if (int e = open_pipes(cmd.input.has_value(), fds)) return start_error(e);
    auto pid = spawn_child(cmd, program, env, fds);
    if (!pid) return start_error(pid.error());

    Output result;
    int io_error = exchange(*pid, cmd, fds, result);
    if (cmd.keep_tail_per_stream) {
        for (std::string* tail : {&result.out_tail, &result.err_tail})
            if (tail->size() > *cmd.keep_tail_per_stream) tail->erase(0, tail->size() - *cmd.keep_tail_per_stream);
    }
    auto ended = reap_child(*pid, io_error, cmd.end_group_with_child, std::move(result));
    tell_reaper(*pid, false);
    return ended;
}

// ---- PipeEnd and PipedChild ------------------------------------------------------------------

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void PipeEnd::close() noexcept { close_fd(fd_); }

std::expected<std::size_t, int> PipeEnd::read_some(char* buf, std::size_t size) {
    if (fd_ < 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, buf, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return std::unexpected(errno);
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return std::unexpected(errno);
    }
}

std::expected<void, int> PipeEnd::write_all(std::string_view data, std::optional<Clock::time_point> deadline,
                                            std::size_t* written) {
    std::size_t done = 0;
    auto finish = [&](int error) -> std::expected<void, int> {
        if (written) *written = done;
        if (error) return std::unexpected(error);
        return {};
    };
    if (fd_ < 0) return finish(EBADF);
    SigpipeGuard sigpipe;
    while (done < data.size()) {
        ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return finish(EPIPE);
        if (errno == EINTR) continue;
        if (errno == EPIPE) {
            sigpipe.note_broken_pipe();
            return finish(EPIPE);
        }
        if (errno != EAGAIN) return finish(errno);
        // The child is not reading: wait for room, as long as the deadline allows.
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return finish(ETIMEDOUT);
            wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p{fd_, POLLOUT, 0};
        int ready = ::poll(&p, 1, wait_ms);
        if (ready < 0 && errno != EINTR) return finish(errno);
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT)) {
            sigpipe.note_broken_pipe();
            return finish(EPIPE);
        }
    }
    return finish(0);
}

std::expected<std::unique_ptr<PipedChild>, Error> PipedChild::start(const Command& cmd) {
    auto start_error = [](int code) { return std::unexpected(Error{Error::Stage::Start, code}); };
    auto prepared = prepare_start(cmd);
    if (!prepared) return start_error(prepared.error());
    auto& [env, program] = *prepared;

    prepare_reaper();
    Fds fds;
    if (int e = open_pipes(/*with_input=*/true, fds)) return start_error(e);
    auto pid = spawn_child(cmd, program, env, fds);
    if (!pid) return start_error(pid.error());

    std::unique_ptr<PipedChild> child(new PipedChild());
    child->pid_ = *pid;
    child->end_group_ = cmd.end_group_with_child;
    // Only our side of the input pipe is non-blocking, so a write can give up at its deadline.
    ::fcntl(fds.in_write, F_SETFL, ::fcntl(fds.in_write, F_GETFL) | O_NONBLOCK);
    child->stdin_ = PipeEnd(std::exchange(fds.in_write, -1));
    child->stdout_ = PipeEnd(std::exchange(fds.out_read, -1));
    child->stderr_ = PipeEnd(std::exchange(fds.err_read, -1));
    return child;
}

PipedChild::~PipedChild() {
    std::lock_guard guard(lock_);
    if (ended_) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    (void)reap(pid_, status);
    tell_reaper(pid_, false);
}

PipeEnd PipedChild::take_stdin() {
    std::lock_guard guard(lock_);
    return std::move(stdin_);
}

PipeEnd PipedChild::take_stdout() {
    std::lock_guard guard(lock_);
    return std::move(stdout_);
}

PipeEnd PipedChild::take_stderr() {
    std::lock_guard guard(lock_);
    return std::move(stderr_);
}

std::expected<std::optional<ExitStatus>, int> PipedChild::poll_locked() {
    if (ended_) return ended_;
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
        if (errno != EINTR) return std::unexpected(errno);
    }
    if (info.si_pid == 0) return std::nullopt;
    // Ended but not yet reaped: its group id cannot name anything else yet.
    if (end_group_) ::kill(-pid_, SIGKILL);
    int status = 0;
    if (int e = reap(pid_, status); e != 0) return std::unexpected(e);
    tell_reaper(pid_, false);
    ExitStatus how;
    if (WIFEXITED(status)) how.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) how.signal = WTERMSIG(status);
    ended_ = how;
    return ended_;
}

std::expected<std::optional<ExitStatus>, int> PipedChild::try_wait() {
    std::lock_guard guard(lock_);
    return poll_locked();
}

std::expected<ExitStatus, int> PipedChild::wait() {
    for (;;) {
        {
            std::lock_guard guard(lock_);
            auto now = poll_locked();
            if (!now) return std::unexpected(now.error());
            if (*now) return **now;
        }
        // Blocks without the lock (so try_wait and kill_group stay free) and without reaping:
        // the reap happens above, under the lock.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno != EINTR &&
            errno != ECHILD)
            return std::unexpected(errno);
    }
}

void PipedChild::kill_group() {
    std::lock_guard guard(lock_);
    if (!ended_) ::kill(-pid_, SIGKILL);
}

std::optional<ProxyVariables> proxy_override() {
    std::lock_guard lock(proxy_mutex());
    return proxy_slot();
}

bool proxy_value_ok(std::string_view value) { return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos; }

bool set_proxy_variables(const ProxyVariables& proxy) {
    if (!proxy_value_ok(proxy.http_proxy) || !proxy_value_ok(proxy.https_proxy) || !proxy_value_ok(proxy.no_proxy))
        return false;
    std::lock_guard lock(proxy_mutex());
    proxy_slot() = proxy;
    return true;
}

std::map<std::string, std::optional<std::string>> proxy_environment(const ProxyVariables& proxy,
                                                                    bool with_credentials) {
    std::map<std::string, std::optional<std::string>> env;
    auto put = [&](const char* upper, const char* lower, const std::string& value) {
        std::optional<std::string> v;
        if (!value.empty()) v = with_credentials ? value : strip_url_credentials(value);
        env[upper] = v;
        env[lower] = v;
    };
    put("HTTP_PROXY", "http_proxy", proxy.http_proxy);
    put("HTTPS_PROXY", "https_proxy", proxy.https_proxy);
    put("NO_PROXY", "no_proxy", proxy.no_proxy);
    return env;
}

}  // namespace qm::process
