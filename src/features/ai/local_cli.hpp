#pragma once
// The one way the AI layer runs a local AI command-line client (the Codex, Claude and Grok
// agents the user installed and signed in to): an argument list, never a shell line; the child
// alone in a process group that is killed whole when the run ends early; an environment without
// the program's own "QVX_" variables; the prompt written and both outputs read under one
// deadline, so a child that neither reads its input nor exits cannot hold the run; the output
// kept in memory up to a fixed ceiling. The runner knows no particular client: callers locate the
// program, choose the arguments, the time-out and the working folder, and read the output.
//
// A run blocks the calling thread (the providers run on the blocking pool). Runs share nothing.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

// A located command-line program and the arguments that go before every call's own.
struct CliCommand {
    std::filesystem::path program;
    std::vector<std::string> args;

    bool operator==(const CliCommand&) const = default;
};

// The program to start and its whole argument list.
struct CliCommandLine {
    std::string program;
    std::vector<std::string> args;

    bool operator==(const CliCommandLine&) const = default;
};

// The command's leading arguments, then `arguments`. A program whose file name ends in ".cmd" or
// ".bat" (any letter case; a name that is only a dot and an extension has none) is a batch script
// that only the command interpreter runs: the program becomes "cmd.exe" with "/C" and the
// script's path in front. Never fails.
CliCommandLine find_cli_executable(const CliCommand& command, const std::vector<std::string>& arguments);

// How a child ended.
struct CliExitStatus {
    std::optional<int> code;    // a normal exit
    std::optional<int> signal;  // ended by this signal
    bool core_dumped = false;

    // A normal exit with code 0.
    bool success() const { return code == 0; }
    // "exit status: 3", or "signal: 9 (SIGKILL)" with " (core dumped)" when a core was written.
    std::string text() const;

    bool operator==(const CliExitStatus&) const = default;
};

// A finished run: how the child ended and every byte of both outputs, undecoded.
struct CliOutput {
    CliExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Why a run gave no output record. `message` is the text callers pass on.
struct CliError {
    enum class Kind {
        Start,           // the program could not be started (the system's text)
        Write,           // writing the prompt failed (the system's text); the child's group was killed
        Io,              // reading or waiting failed (the system's text)
        TimedOut,        // "{label} command timed out"; the child's group was killed
        OutputTooLarge,  // "{label} output exceeded 64 MiB"; the child's group was killed
    };
    Kind kind = Kind::Io;
    int os_error = 0;  // the errno behind Start, Write and Io
    std::string message;
};

using CliRunResult = std::expected<CliOutput, CliError>;

// The most output (both streams together) a run keeps before it gives up on the child.
inline constexpr std::size_t kCliOutputLimit = std::size_t{64} << 20;

// Time-outs the providers use: each status probe run, and a completion run.
inline constexpr std::chrono::seconds kCliProbeTimeout{15};
inline constexpr std::chrono::seconds kCliCompletionTimeout{180};

// Runs `command` with `arguments` appended (the line of find_cli_executable). With `stdin_text`
// the child's standard input is a pipe that receives the text and is then closed; without it,
// the null device. `working_dir` absent: the program's own working folder. `timeout` bounds the
// whole run, the prompt's write included. A non-zero exit is not an error: the caller reads
// `status`. `label` names the client in the runner's own texts ("CLI command timed out",
// "Codex command timed out").
CliRunResult run_cli_with_timeout(std::chrono::nanoseconds timeout, const CliCommand& command,
                                  const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& stdin_text,
                                  const std::optional<std::filesystem::path>& working_dir,
                                  std::string_view label = "CLI");

// Starts the client without waiting for it (a sign-in that opens a browser or asks on the
// terminal): the program's standard streams, the scrubbed environment, the program's working
// folder. The child is waited for in the background once it ends, so none is left a zombie.
// The system's error text when it cannot be started.
std::expected<void, std::string> start_cli_detached(const CliCommand& command, const std::vector<std::string>& arguments);

// The child's environment: the program's own, less every variable whose name begins "QVX_"
// (the program's own settings and test hooks, which may carry secrets).
bool is_scrubbed_env_name(std::string_view name);

}  // namespace qm::ai
