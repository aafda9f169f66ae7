#pragma once
// The scripts that stand in for an editor in every `git` child, so that Git never waits for a
// person: "noop-editor" accepts whatever it is given, "sequence-editor.sh" replaces an
// interactive rebase's to-do list with the file named by QVX_REBASE_PLAN (when set) and moves the
// folder of reword messages named by QVX_REWORD_MESSAGES (when set) into the rebase's state, and
// "reword-editor.sh" gives a reword the message kept there for its commit.
//
// They live in "quillmoor" in the user's cache folder, which must be private: Git runs whatever
// file stands there, so a folder someone else owns or may write to would let them run programs
// as this user. The folder is never put in a shared temporary folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::git {

// The exact script texts.
inline constexpr std::string_view kNoopEditorScript = "#!/bin/sh\nexit 0\n";
inline constexpr std::string_view kSequenceEditorScript =
    "#!/bin/sh\n"
    "if [ -n \"$QVX_REBASE_PLAN\" ]; then cp -f \"$QVX_REBASE_PLAN\" \"$1\"; fi\n"
    "if [ -n \"$QVX_REWORD_MESSAGES\" ]; then mv -f \"$QVX_REWORD_MESSAGES\" \"${1%/*}/qvx-reword-messages\" || exit 1; fi\n"
    "exit 0\n";
// Git opens its editor on COMMIT_EDITMSG beside the rebase's state, whose "done" ends with the
// line being carried out: for a reword whose commit has a message file in the state (named by
// its full id), that message replaces the one offered; every other message is kept as it is.
inline constexpr std::string_view kRewordEditorScript =
    "#!/bin/sh\n"
    "state=\"${1%/*}/rebase-merge\"\n"
    "[ -d \"$state/qvx-reword-messages\" ] || exit 0\n"
    "line=$(tail -n 1 \"$state/done\" 2>/dev/null) || exit 0\n"
    "case \"$line\" in \"reword \"*) ;; *) exit 0 ;; esac\n"
    "id=${line#reword }\n"
    "id=${id%% *}\n"
    "case \"$id\" in \"\"|*[!0-9a-f]*) exit 0 ;; esac\n"
    "message=\"$state/qvx-reword-messages/$id\"\n"
    "if [ -f \"$message\" ]; then cp -f \"$message\" \"$1\" || exit 1; fi\n"
    "exit 0\n";

// The name of the folder of reword messages in the rebase's state.
inline constexpr const char* kRewordMessagesFolder = "qvx-reword-messages";

// "quillmoor" in XDG_CACHE_HOME when that is an absolute path, else in ".cache" in the home
// folder; nothing when neither can be found.
std::optional<std::filesystem::path> editor_scripts_dir();

// Makes `dir` a private folder of this user: creates it (mode 0700, parents as usual) when
// nothing stands there, then accepts it only when it is a real folder (not a symbolic link),
// owned by this user, and writable by nobody else. Throws AppError Other naming the folder and
// the remedy when it is refused, AppError Io when it cannot be created.
void ensure_private_folder(const std::filesystem::path& dir);

// Writes one script (exact bytes, mode 0755) into a private folder, replacing an older file in
// one step, or keeps the file there when it already is that script (a regular file of this user's,
// mode 0755, one link, the same bytes); returns its path. Throws AppError like ensure_private_folder, or Io.
std::filesystem::path write_editor_script(const std::filesystem::path& dir, std::string_view file_name,
                                          std::string_view content);

// The no-op editor's full path. Written on first success, then the same text for every caller
// (thread-safe), and written again when the file is gone from the cache folder. Throws AppError when there is no private folder for it; a later
// call tries again.
std::string noop_editor_path();

// The sequence editor's full path; as noop_editor_path.
std::string sequence_editor_path();

// The reword editor's full path; as noop_editor_path.
std::string reword_editor_path();

}  // namespace qm::git
