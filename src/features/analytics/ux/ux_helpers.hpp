#pragma once
// The interface helpers behind the window's quick switcher, blame pop-ups, rename view, paste and
// drop handling, and the recently closed tabs. The Git ones run `git` in the repository folder
// through the one runner and throw AppError Io only when `git` cannot be started; the text
// classifiers are pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/analytics/delight_records.hpp"
#include "features/analytics/ux/ux_records.hpp"

namespace qm::analytics {

// ---- closed tabs ----

// The list keeps this many tabs, most recently closed first.
inline constexpr std::size_t kClosedTabsKept = 25;

// Each saves ux_prefs.toml (and throws its AppError, the list then as it was).
void closed_tabs_push(const std::string& repo, const std::string& tab, std::int64_t now);
std::optional<ClosedTab> closed_tabs_pop();
std::vector<ClosedTab> closed_tabs_list();

// ---- Git helpers ----

// The repository's branches, its 50 newest tags, then its last 20 commits; a `git` run that fails
// adds nothing.
std::vector<UxQuickSwitchItem> quick_switch_index(const std::string& repo);

// Who last changed line `line` (0 counts as 1) of `file`. Throws AppError Other "git blame failed:
// {}" with Git's message, or "no blame entry returned (empty file or out-of-range line)".
UxBlameLine blame_line_porcelain(const std::string& repo, const std::string& file, std::uint32_t line);
UxBlameEaster blame_dev_easter(const std::string& repo, const std::string& file, std::uint32_t line);

// The reader of `git blame --porcelain` for one line; nothing when the output names no commit.
std::optional<UxBlameLine> parse_blame_porcelain(std::string_view output, std::uint32_t line);

// The renames and copies base..head with Git's similarity score; a failing diff gives none. A
// revision that begins with "-" is refused (AppError Invalid) before `git` runs.
std::vector<UxRenamePair> rename_pairs(const std::string& repo, const std::string& base, const std::string& head);
// The pairs of `git diff --find-renames --name-status -z` output.
std::vector<UxRenamePair> parse_rename_pairs(std::string_view output);

// ---- text classifiers ----

// "file:line" at the start of `text` (the file holding a ".", "/" or "\", the line an unsigned
// decimal); `frame` is `text` itself.
std::optional<UxStackFrame> parse_frame_location(std::string_view text);
// The locations of a pasted stack trace, one per line that holds one, in order.
std::vector<UxStackFrame> paste_stacktrace(std::string_view text);
// What dropping `payload` on `surface` does.
UxDropAction dnd_classify(std::string_view payload, std::string_view surface);

}  // namespace qm::analytics
