#pragma once
// The program's one way to run a child process: an argument vector (never a shell line), an
// explicit environment, both output pipes drained at once, and the child in a session of its
// own so that nothing it starts can prompt on a terminal. Every child, with everything it starts
// in its process group, ends with the program, however the program ends (a small process forked
// once per program kills the groups still running when it is gone).
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
};

struct Output {
    std::optional<int> exit_code;  // set when the child exited normally
    std::optional<int> signal;     // set when a signal ended it
    std::string out;
    std::string err;
    bool timed_out = false;
    bool stalled = false;  // the stall limit ended it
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

// Runs the command to its end (or to its time-out or stall). Blocks the calling thread; safe to
// call from any thread at once.
std::expected<Output, Error> run(const Command& command);

// The short description of the kind of an errno value: "entity not found" for ENOENT,
// "permission denied" for EACCES and EPERM, and so on.
std::string error_kind_text(int code);

// Looks `name` up the way run() does for a program without "/": the first regular executable
// file in the folders of `path_value` (an empty entry is the current folder). Nothing when no
// such file exists; `denied` (when given) tells whether a match existed but may not be run.
std::optional<std::filesystem::path> find_in_path(const std::string& name, std::string_view path_value,
                                                  bool* denied = nullptr);

}  // namespace qm::process
