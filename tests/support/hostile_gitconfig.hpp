#pragma once
// A user's ~/.gitconfig full of settings that change what git prints: colour everywhere, other
// path prefixes and quoting, an external diff program, columns, short status, signatures shown
// in logs, relative dates, short ids, other sort orders, a non-UTF-8 log encoding, the first
// commit's changes hidden, and behaviour settings beside them (pull by rebase, push nothing,
// zdiff3). A reader of git's output must give the same answer with it as without it.
#include <filesystem>
#include <string>

#include "temp_env.hpp"

namespace qm::test {

// Writes the settings to `home`/.gitconfig and an external diff program (which prints one line
// of its own instead of a patch) beside them.
inline void write_hostile_gitconfig(const std::filesystem::path& home) {
    const std::filesystem::path diff_program = home / "user-diff.sh";
    write_file(diff_program, "#!/bin/sh\necho \"user diff program: $1\"\n");
    std::filesystem::permissions(diff_program, std::filesystem::perms::owner_all);
    write_file(home / ".gitconfig", R"([color]
	ui = always
	status = always
	diff = always
	branch = always
	grep = always
[diff]
	noprefix = true
	mnemonicPrefix = true
	relative = true
	external = )" + diff_program.string() + R"(
	renames = copies
	colorMoved = zebra
	submodule = log
[status]
	short = true
	branch = true
	showUntrackedFiles = all
	relativePaths = true
	showStash = true
[core]
	quotePath = false
	abbrev = 4
	commentChar = auto
	pager = less -R
[log]
	showSignature = true
	decorate = full
	abbrevCommit = true
	date = relative
	follow = true
	showRoot = false
[format]
	pretty = oneline
[column]
	ui = always
[branch]
	sort = -committerdate
[tag]
	sort = -version:refname
[commit]
	verbose = true
[blame]
	coloring = highlightRecent
	date = relative
	showEmail = true
	blankBoundary = true
[grep]
	lineNumber = true
	extendedRegexp = true
[i18n]
	logOutputEncoding = ISO-8859-1
[init]
	defaultBranch = trunk
[pager]
	branch = true
	log = less
[push]
	default = nothing
[pull]
	rebase = true
[merge]
	conflictStyle = zdiff3
[advice]
	statusHints = false
	detachedHead = false
[alias]
	lg = log --oneline
)");
}

}  // namespace qm::test
