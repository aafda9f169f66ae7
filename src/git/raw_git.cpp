#include "git/raw_git.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/merge_landing.hpp"
#include "git/rebase_plan.hpp"
#include "git/replay_ops.hpp"

namespace qm::git {
namespace {

constexpr std::string_view kSubcommands[] = {"diff",   "push",   "clean",   "merge",    "reset",    "branch",
                                             "rebase", "revert", "archive", "checkout", "worktree", "cherry-pick"};

// Options that run another program, reach another host's programs, or write a file of the
// caller's choosing.
constexpr std::string_view kRefusedLong[] = {"exec",   "upload-pack", "receive-pack", "remote",
                                             "output", "ext-diff",    "strategy"};

bool is_short_option(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-'; }

bool is_long_option(std::string_view arg) { return arg.size() > 2 && arg.starts_with("--"); }

// The option name of "--name" or "--name=value".
std::string_view long_name(std::string_view arg) {
    std::string_view name = arg.substr(2);
    return name.substr(0, name.find('='));
}

// Git takes any unambiguous beginning of a long option's name for the option, so every
// beginning of a refused name is refused (none of them is an option of its own).
bool names_refused_long(std::string_view arg) {
    std::string_view name = long_name(arg);
    if (name.empty()) return false;
    return std::any_of(std::begin(kRefusedLong), std::end(kRefusedLong),
                       [&](std::string_view refused) { return refused.starts_with(name); });
}

// Walks a cluster of short options ("-abc") the way Git does: letters until one that takes a
// value, which swallows the rest. True when a letter of `refused` is met as an option.
bool cluster_holds(std::string_view arg, std::string_view refused, std::string_view takes_value) {
    for (char c : arg.substr(1)) {
        if (refused.find(c) != std::string_view::npos) return true;
        if (takes_value.find(c) != std::string_view::npos) return false;
    }
    return false;
}

}  // namespace

bool is_raw_git_subcommand(std::string_view subcommand) {
    return std::find(std::begin(kSubcommands), std::end(kSubcommands), subcommand) != std::end(kSubcommands);
}

bool check_raw_git_args(std::string_view subcommand, std::string_view arg) {
    if (is_long_option(arg)) return names_refused_long(arg);
    if (!is_short_option(arg)) return false;
    // -s (strategy) where Git reads it as an option: -X (strategy option), -m (message), -F
    // (file) and -S (signing key) take the rest of the cluster as their value.
    if (subcommand == "merge") return cluster_holds(arg, "s", "XmFS");
    if (subcommand == "rebase") {
        // -x (exec) anywhere in the cluster; -s (strategy) where Git reads it as an option, so
        // that a strategy option such as "-Xours" stays allowed.
        return arg.find('x', 1) != std::string_view::npos || cluster_holds(arg, "s", "XCS");
    }
    if (subcommand == "archive") return arg.find('o', 1) != std::string_view::npos;  // -o: --output
    return false;
}

void check_raw_git_command(const std::vector<std::string>& args) {
    if (args.empty()) throw AppError::invalid("no git command was given");
    const std::string& subcommand = args.front();
    if (!is_raw_git_subcommand(subcommand))
        throw AppError::invalid(fmt::format("git {} cannot be run from here", subcommand));
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        if (check_raw_git_args(subcommand, args[i]))
            throw AppError::invalid(fmt::format("the git option {} is not allowed here", args[i]));
}

GitOutput run_typed_git(const std::string& path, const std::vector<std::string>& args) {
    if (args.front() == "merge") return merge_like_git(path, args);
    if (args.front() == "cherry-pick" || args.front() == "revert" || args.front() == "rebase") {
        if (auto done = raw_replay_through_writer(path, args)) return std::move(*done);
    }
    // A rebase's continue or skip gives the rewords still to come the messages their plan gave.
    if (args.front() == "rebase") return run_git(path, args, rebase_carry_on_options(path));
    return run_git(path, args);
}

}  // namespace qm::git
