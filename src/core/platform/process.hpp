#pragma once
// The program's one way to run a child process: an argument vector (never a shell line), an
// explicit environment, both output pipes drained at once, and the child in a session of its
// own so that nothing it starts can prompt on a terminal. Every child, with everything it starts
// in its process group, ends with the program, however the program ends (a small process forked
// once per program kills the groups still running when it is gone).
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::process {

struct Command {
    // A name without "/" is looked up in the PATH of the child's environment; a relative path
    // with "/" is taken relative to this process's current folder, not the child's.
    std::string program;
    // The arguments after the program name.
    std::vector<std::string> args;
    // Start from this process's environment (else from an empty one), then apply `env`:
    // a value sets the variable, nothing removes it.
    bool inherit_env = true;
    std::map<std::string, std::optional<std::string>> env;
    // The child's working folder; nothing keeps this process's.
    std::optional<std::filesystem::path> cwd;
    // The repository the child works for, when it is not the Git work tree holding `cwd`: no
    // folder of the child's PATH may lie inside it (see child_search_path). Nothing: the work
    // tree around `cwd` alone.
    std::optional<std::filesystem::path> path_fence;
    // Bytes written to the child's standard input, which is then closed. Nothing connects the
    // child's standard input to /dev/null.
    std::optional<std::string> input;
    // After this long the child's whole process group is killed (SIGKILL); the output read so
    // far is kept. Nothing waits for as long as the child runs.
    std::optional<std::chrono::milliseconds> timeout;
    // After this long without a byte on either output the child's whole process group is killed
    // (SIGKILL): for children whose output shows their progress. Nothing lets it stay silent for
    // as long as it runs.
    std::optional<std::chrono::milliseconds> stall_limit;
    // When both outputs together pass this many bytes the child's whole process group is killed
    // (SIGKILL); the output read so far is kept. Nothing keeps all of it.
    std::optional<std::size_t> output_limit;
    // Keeps at most this many bytes of each output: the rest is still read (so the child never
    // blocks on a full pipe) and dropped, and Output::out_cut or err_cut tells. Nothing keeps all.
    std::optional<std::size_t> keep_per_stream;
    // Also keeps the last this many bytes of each output in Output::out_tail and err_tail (for a
    // run that keeps only the start of a long output but reports how it ended). Nothing: no tail.
    std::optional<std::size_t> keep_tail_per_stream;
    // Called on the running thread with every chunk read, as it is read: 1 for standard output,
    // 2 for standard error. What is kept in Output follows keep_per_stream as ever (0 keeps
    // nothing). A chunk may end anywhere, inside a line or a character; an empty chunk tells that
    // the stream has ended, after what the other stream held by then has been handed on.
    std::function<void(int stream, std::string_view chunk)> on_output;
    // When the child itself has ended, whatever it started and left in its process group is
    // killed (SIGKILL) and the outputs are read to their end, so a grandchild holding the pipes
    // cannot hold the run (or outlive it). Otherwise the run waits until the pipes close.
    bool end_group_with_child = false;
    // When writing the input fails, the child's whole process group is killed (SIGKILL) at once
    // (for children that must get all of their input). Otherwise the rest of the input is dropped
    // and the child runs on.
    bool stop_on_input_error = false;
    // Set from another thread to end the run: the child's whole process group is killed
    // (SIGKILL) within a tenth of a second, and the run returns with Output::cancelled. Nothing:
    // the run cannot be ended from outside.
    std::shared_ptr<std::atomic<bool>> cancel;
    // Whether the child talks through the program's proxy (network git, curl, a backup tool): only
    // then do its proxy variables carry the proxy's user name and password. Every other child gets
    // the proxy's address without them.
    bool proxy_credentials = false;
    // A relative `program` with "/" taken relative to the child's folder (`cwd`) instead, as git
    // starts its hooks: a script then sees the path it was started by, as under git.
    bool program_from_cwd = false;
};

struct Output {
    std::optional<int> exit_code;  // set when the child exited normally
    std::optional<int> signal;     // set when a signal ended it
    std::string out;
    std::string err;
    bool timed_out = false;
    bool stalled = false;  // the stall limit ended it
    bool over_limit = false;  // the output limit ended it
    bool cancelled = false;   // Command::cancel ended it
    bool core_dumped = false;  // a signal ended it and a core was written
    bool out_cut = false;      // standard output went past Command::keep_per_stream
    bool err_cut = false;      // standard error went past Command::keep_per_stream
    std::string out_tail;      // the last Command::keep_tail_per_stream bytes of standard output
    std::string err_tail;      // the same of standard error
    // The errno of a write to the child's standard input that failed (EPIPE when the child
    // stopped reading early); 0 when the whole input went in. The rest of the input is dropped.
    int input_error = 0;

    bool success() const { return exit_code == 0; }
};

struct Error {
    enum class Stage {
        Start,  // the child could not be started (program missing, not executable, ...)
        Io,     // pipes or waiting failed while it ran
    };
    Stage stage;
    int code;  // errno
};

// The program's proxy setting, one for the whole process. Until set_proxy_variables() is first
// called nothing overrides what the process inherited: HTTP clients read the proxy variables of
// the environment and children inherit them. Once set, every HTTP client started afterwards
// takes its proxies from the setting, and every child started afterwards gets the six proxy
// variables (HTTP_PROXY, http_proxy, HTTPS_PROXY, https_proxy, NO_PROXY, no_proxy) from it, a
// value it sets itself in Command::env still winning. The environment itself is never written,
// so no thread can read it half-changed.
struct ProxyVariables {
    std::string http_proxy;   // for http:// addresses; empty: no proxy
    std::string https_proxy;  // for https:// addresses; empty: no proxy
    std::string no_proxy;     // hosts that bypass the proxy; empty: none

    bool operator==(const ProxyVariables&) const = default;
};

// The setting once set; nothing while the inherited environment still decides.
std::optional<ProxyVariables> proxy_override();
// Replaces the setting. Refuses (returns false, changes nothing) a value holding NUL, CR or LF,
// which could not be carried in an environment entry or a header line.
bool set_proxy_variables(const ProxyVariables& proxy);
// True when the value can stand in an environment variable or a proxy setting.
bool proxy_value_ok(std::string_view value);
// The six variables a child gets from an override: a value, or nothing to remove the variable.
// Without `with_credentials` the addresses lose their user information ("user:password@").
std::map<std::string, std::optional<std::string>> proxy_environment(const ProxyVariables& proxy,
                                                                    bool with_credentials = true);

// Runs the command to its end (or to its time-out or stall). Blocks the calling thread; safe to
// call from any thread at once. A program, argument or working folder holding a NUL character is
// refused with EINVAL before anything starts (the child would see it cut short).
std::expected<Output, Error> run(const Command& command);

// How many running children this process has listed for ending with it (a child is listed just
// after it has started).
std::size_t children_listed_to_end_with_program();

// For a program ending on a signal: from now on no child starts (a thread about to start one
// waits for the end instead), every listed group is sent SIGTERM, what still runs of them after
// `grace` is killed (SIGKILL), and this returns once none runs, or at the latest after `bound`.
// Children started with start_detached or start_watched are not listed, and stay.
void end_children_for_exit(std::chrono::milliseconds grace, std::chrono::milliseconds bound);

// Starts the command and leaves it running: the child keeps this program's standard streams and
// session (a sign-in may open a browser or ask on the terminal), and is waited for by a thread of
// its own once it ends, so it never stays a zombie. `input`, `timeout`, `stall_limit` and
// `output_limit` play no part. An Error of stage Start when it cannot be started.
std::expected<void, Error> start_detached(const Command& command);

// The short description of the kind of an errno value: "entity not found" for ENOENT,
// "permission denied" for EACCES and EPERM, and so on.
std::string error_kind_text(int code);

// PATH of this process, or the default search path when it is not set.
std::string search_path();

// The PATH a child gets from `path_value`: every entry that is empty or relative (each names a
// folder relative to wherever the child happens to run, so a repository's own `node` could
// answer a script's "#!/usr/bin/env node") and every entry inside one of `fences` (after
// resolving links, also for a folder that does not exist yet) is dropped; the others keep their
// order. Nothing when no entry is left (the child then gets no PATH, and the default search
// path applies).
std::optional<std::string> child_search_path(std::string_view path_value,
                                             const std::vector<std::filesystem::path>& fences);

// The folders a child's PATH is fenced from: `path_fence` when given, and the Git work tree
// holding `cwd` (the nearest folder at or above it with a ".git" entry, looked for below the
// home folder only, so a home kept in Git does not fence the user's own tools). Nothing without
// a working folder or a work tree. A folder the user trusts (the trusted-folder check, when one
// is set) fences nothing: its own tools on PATH are the user's.
std::vector<std::filesystem::path> child_path_fences(const std::optional<std::filesystem::path>& cwd,
                                                     const std::optional<std::filesystem::path>& path_fence);

// Whether the user trusts the repository folder `folder` (its real path): a hook the program
// installs at start-up, since the trust store is a feature above this layer. Without one no
// folder is trusted.
using TrustedFolderCheck = bool (*)(std::string_view folder) noexcept;
void set_trusted_folder_check(TrustedFolderCheck check) noexcept;

// The program a bare name (no "/") stands for when nothing inside `excluded` may run: a
// repository the user opened must not be able to plant a `git` (or `tsc`, `node`, ...) that
// runs in its place. The first regular executable file called `name` in an absolute folder of
// `path_value` whose real path, and the file's own real path, lie outside `excluded` (itself
// resolved; an empty `excluded` fences nothing); empty and relative entries are passed over,
// since they name folders relative to wherever the child happens to run. Start the child by the
// path returned. Nothing when there is no such file, or when `name` holds "/" or is empty. With
// `executable_only` false any regular file counts (for finders that report what is installed
// and let the start fail on a file that may not run).
std::optional<std::filesystem::path> find_program_outside(const std::string& name, std::string_view path_value,
                                                          const std::filesystem::path& excluded,
                                                          bool executable_only = true);

// Every executable `find_program_outside` would accept, in PATH order (the first is its answer):
// for a caller that looks past a first match lacking what it needs.
std::vector<std::filesystem::path> find_programs_outside(const std::string& name, std::string_view path_value,
                                                         const std::filesystem::path& excluded);

// Looks `name` up the way run() does for a program without "/": the first regular executable
// file in the folders of `path_value` (an empty entry is the current folder). Nothing when no
// such file exists; `denied` (when given) tells whether a match existed but may not be run.
std::optional<std::filesystem::path> find_in_path(const std::string& name, std::string_view path_value,
                                                  bool* denied = nullptr);

// How a child ended: exactly one of the two is set.
struct ExitStatus {
    std::optional<int> exit_code;  // it exited normally
    std::optional<int> signal;     // a signal ended it

    bool operator==(const ExitStatus&) const = default;
};

// How a child started with start_watched ended within its window, and the first 4 KiB of what
// it wrote on its standard output and error (one pipe for both).
struct EarlyExit {
    ExitStatus status;
    std::string output;
};

// Starts the command and leaves it running, in a session of its own (not listed to end with
// the program: a terminal the user opened stays), standard input the null device, both outputs
// into one pipe that a thread of its own reads to its end (so nothing holding it is ever cut
// off) and that reaps the child. Waits at most `window` for the child to end: nothing when it
// still runs then, else how it ended and what it printed; an Error of stage Start when it cannot
// be started. `input`, `timeout`, `stall_limit`, `output_limit` and `cancel` play no part.
std::expected<std::optional<EarlyExit>, Error> start_watched(const Command& command, std::chrono::milliseconds window);

// ---- A long-lived child that talks over its standard streams ------------------------------
//
// For programs this one converses with for as long as they run (language servers, debug
// adapters): all three standard streams are pipes, the child runs in a session and process
// group of its own, and it is listed to end with the program like every other child. The pipe
// ends this process keeps are close-on-exec, so no later child inherits them (and so holds a
// stream open after this side let go of it).

// One end of a pipe to a child, owned: closed when it goes. Moves, never copies. Use one end
// from one thread at a time (a writer shared by threads needs a lock of the owner's).
class PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) noexcept : fd_(fd) {}
    PipeEnd(PipeEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    ~PipeEnd() { close(); }

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() noexcept;

    // Waits for at least one byte and reads at most `size` into `buf`: the number read, 0 at end
    // of file (or on a closed end), or the errno of a failed read (EINTR is repeated).
    std::expected<std::size_t, int> read_some(char* buf, std::size_t size);

    // Writes all of `data`, unless `deadline` passes first: ETIMEDOUT then, EPIPE when the child
    // no longer reads (no SIGPIPE reaches the program), EBADF on a closed end, or the errno of
    // the write. `written` (when given) tells how many bytes went in either way: after a partial
    // write the stream holds a torn message, which the caller may answer by closing the end.
    std::expected<void, int> write_all(std::string_view data,
                                       std::optional<std::chrono::steady_clock::time_point> deadline,
                                       std::size_t* written = nullptr);

private:
    int fd_ = -1;
};

// A running child with piped standard streams. Every member is safe to call from any thread at
// once. Dropping it kills a child still running, with its whole process group, and reaps it.
class PipedChild {
public:
    // Starts `command`'s program with its arguments, environment and working folder. The fields
    // for run() (`input`, `timeout`, `stall_limit`, `output_limit`, `keep_per_stream`,
    // `stop_on_input_error`) play no part. With `end_group_with_child`, whatever the child left in
    // its process group is killed once the child is found ended, as it is reaped. An Error of
    // stage Start when it cannot be started.
    static std::expected<std::unique_ptr<PipedChild>, Error> start(const Command& command);

    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    pid_t pid() const { return pid_; }

    // The child's standard streams, each handed over once (an empty end afterwards). Closing the
    // input end gives the child end of file.
    PipeEnd take_stdin();
    PipeEnd take_stdout();
    PipeEnd take_stderr();

    // Without waiting: nothing while the child runs, how it ended once it has (it is reaped then,
    // and the same answer comes every later time). The errno when the system cannot tell.
    std::expected<std::optional<ExitStatus>, int> try_wait();

    // Blocks until the child has ended, then answers as try_wait() does.
    std::expected<ExitStatus, int> wait();

    // SIGKILL to the child's whole process group, until it has been reaped (afterwards its id may
    // name another process, so nothing is sent).
    void kill_group();

private:
    PipedChild() = default;
    // try_wait() with the lock held.
    std::expected<std::optional<ExitStatus>, int> poll_locked();

    pid_t pid_ = -1;
    bool end_group_ = false;
    std::mutex lock_;
    std::optional<ExitStatus> ended_;
    PipeEnd stdin_, stdout_, stderr_;
};

}  // namespace qm::process
