/*
 * Holds the fixed texts of the learning aids and one lookup across them. The list functions build
 * their rows anew on each call and keep no state, so callers get their own copy in the order
 * written here. inline_explainer_get searches the command explainers and then the concept
 * explainers from git_concepts, which makes the keys of both tables one shared set of names with
 * the command rows taking precedence.
 */
#include "features/advanced/learning/learning_texts.hpp"

#include "features/advanced/learning/git_concepts.hpp"

namespace qm::advanced {
// Built step by step: a section is pushed with an empty entry list, and the entries after it go
// into sections.back(). An entry line therefore belongs to the nearest section push above it, and
// moving it past another push changes its section. The first section must be pushed before any
// entry, because back() on an empty vector is undefined behaviour.
std::vector<CheatSheetSection> cheatsheet_sections() {
    std::vector<CheatSheetSection> sections;
    sections.push_back({"Daily moves", {}});
    sections.back().entries.push_back({"Check what changed", "git status", "Lists staged, unstaged, and untracked files. The dashboard card shows the same counts visually."});
    sections.back().entries.push_back({"Pull updates from origin", "git pull --ff-only", "Fast-forward only. Refuses to merge if your branch diverged, which is exactly what you want."});
    sections.back().entries.push_back({"Save work in progress", "git stash push --include-untracked", "Sets aside your dirty files (including new ones) so you can switch branches or pull cleanly."});
    sections.back().entries.push_back({"Bring stashed work back", "git stash pop", "Re-applies the most recent stash and removes it from the stack."});
    // From here back() is the new section, so "Daily moves" is complete with the four entries
    // above.
    sections.push_back({"Branches", {}});
    sections.back().entries.push_back({"List local branches", "git branch", "Star marks your current branch. Add --remote to see origin-side ones."});
    sections.back().entries.push_back({"Create + switch in one move", "git switch -c new-name", "Modern equivalent of git checkout -b. Branches off your current HEAD."});
    sections.back().entries.push_back({"Rename current branch", "git branch -m new-name", "Renames in place. If pushed already, push -u with the new name and delete the old upstream."});
    sections.push_back({"History", {}});
    sections.back().entries.push_back({"Show recent commits", "git log --oneline -20", "One commit per line, easiest format to skim. The History tab in QVX shows the same with a graph."});
    sections.back().entries.push_back({"See what a commit changed", "git show <hash>", "Pass the short hash from the History tab. Shows the full diff and metadata."});
    sections.back().entries.push_back({"Find which commit touched a line", "git blame <file>", "Lists every line with its commit hash and author. QVX's Blame pane renders the same."});
    sections.push_back({"Undo and recover", {}});
    sections.back().entries.push_back({"Discard a file's changes", "git restore <file>", "Reverts the working tree copy back to the last committed version. Stash first if unsure."});
    sections.back().entries.push_back({"Undo the last commit (keep changes)", "git reset --soft HEAD~1", "Moves HEAD back one commit, your changes return to the staging area."});
    sections.back().entries.push_back({"Find lost commits", "git reflog", "Local history of every HEAD move. If you lost a commit, its hash is almost certainly in here."});
    sections.push_back({"Working with remotes", {}});
    sections.back().entries.push_back({"See remotes", "git remote -v", "Lists every remote with its fetch and push URL."});
    sections.back().entries.push_back({"Push current branch and set upstream", "git push -u origin HEAD", "Tells git: push this branch, name it the same on origin, and remember the link."});
    sections.back().entries.push_back({"Force-push safely", "git push --force-with-lease", "Refuses to overwrite work you have not fetched yet. ALWAYS prefer this over plain --force."});
    return sections;
}

// Describes shortcuts for display; nothing in this function binds a key, so editing a row changes
// only the listing. Key text does not identify a row: Enter opens a repository, searches the
// history or runs a palette result, depending on the place named in the fourth column. The reverse
// holds too, as "Mod + 5" and "Mod + Shift + A" both open Ask AI. A lookup by keys alone would be
// ambiguous. The last value is false in every row.
std::vector<ShortcutBinding> shortcut_bindings() {
    return {
        {"Mod + K", "Open the command palette", "Navigation", "Anywhere, text boxes too", false},
        {"Mod + 1", "Open the Board", "Navigation", "Outside text boxes", false},
        {"Mod + 2", "Open the Workbench", "Navigation", "Outside text boxes", false},
        {"Mod + 3", "Open the Inbox", "Navigation", "Daily and Pro", false},
        {"Mod + 4", "Open Automate", "Navigation", "Pro", false},
        {"Mod + 5", "Open Ask AI", "Navigation", "Outside text boxes", false},
        {"Mod + Shift + A", "Open Ask AI", "Navigation", "Outside text boxes", false},
        {"Mod + 8", "Open Extensions", "Navigation", "Outside text boxes", false},
        {"Mod + ,", "Open Settings", "Navigation", "Outside text boxes", false},
        {"Mod + Alt + 1-9", "Switch to a repository bound in Settings", "Navigation", "Outside text boxes", false},
        {"Mod + J", "Peek, expand or collapse the log", "Navigation", "Outside text boxes", false},
        {"Mod + `", "Peek, expand or collapse the log", "Navigation", "Outside text boxes", false},
        {"F1", "Open Help", "Help", "Anywhere", false},
        {"Mod + /", "Show or hide keyboard shortcuts", "Help", "Outside text boxes", false},
        {"Mod + Shift + /", "Open the Git cheat sheet", "Help", "Outside text boxes", false},
        {"Mod + Shift + V", "Open voice commands", "Help", "Pro, outside text boxes", false},
        {"Esc", "Close the current dialog or panel", "Help", "Anywhere", false},
        {"Shift + F10", "Open the menu for the focused row", "Rows", "Board, changes, branches and history", false},
        {"Menu key", "Open the menu for the focused row", "Rows", "Board, changes, branches and history", false},
        {"Enter", "Open the focused repository", "Rows", "Board", false},
        {"Alt + Up / Down", "Move the focused repository", "Rows", "Board in your own order", false},
        {"Space", "Select or clear the focused repository", "Rows", "Board while selecting", false},
        {"Up, Down, Page Up, Page Down, Home, End", "Move through the commits", "Rows", "History map", false},
        {"Mod + Enter", "Commit", "Commit", "Message box", false},
        {"Mod + Shift + X", "Cancel an automatic push", "Commit", "While its countdown shows", false},
        {"Tab", "Write the message with AI", "Commit", "Empty message box, AI on", false},
        {"Ctrl + Space", "Show AI message suggestions", "Commit", "Message box, AI on", false},
        {"Up, Down, Enter", "Pick an AI message suggestion", "Commit", "AI suggestions", false},
        {"Enter", "Search the history", "History", "History search box", false},
        {"Esc", "Clear the history search", "History", "History search box", false},
        {"Up, Down", "Move between palette results", "Palette", "Command palette", false},
        {"Enter", "Run the highlighted result", "Palette", "Command palette", false},
        {"Mod + S", "Save the file", "Editor", "Code editor", false},
        {"Mod + F", "Find in the file", "Editor", "Code editor", false},
    };
}

// Each row is key, label, command, explanation and the destructive flag. The keys are what
// inline_explainer_get matches, so renaming one changes which requests find it. They use
// underscores where the concept keys use hyphens: "cherry_pick" finds the row here, "cherry-pick"
// the concept. The flag is set by hand for each row and is not derived from
// risky_git_command_hints, so a change to either leaves the other as it was.
std::vector<GitCommandExplainer> git_command_explainers() {
    return {
        {"commit", "Commit", "git commit -m \"...\"", "Saves your staged changes as a new commit in your local history.", false},
        {"push", "Push", "git push", "Sends your local commits to the remote (origin) branch.", false},
        {"pull", "Pull", "git pull --ff-only", "Fetches the remote branch and fast-forwards your local copy if it is safe.", false},
        {"fetch", "Fetch", "git fetch --all --prune", "Downloads commits and prunes deleted remotes, but does NOT touch your files.", false},
        {"stash", "Stash", "git stash push --include-untracked", "Sets aside your dirty files so you can switch branches with a clean tree.", false},
        {"branch_new", "New branch", "git switch -c new-name", "Creates a new branch off your current HEAD and switches to it.", false},
        {"switch", "Switch branch", "git switch <name>", "Moves your working tree to another branch. Refuses if you would lose changes.", false},
        {"merge", "Merge", "git merge <name>", "Combines another branch into the current one as a merge commit.", false},
        {"cherry_pick", "Cherry-pick", "git cherry-pick <hash>", "Copies a single commit onto your branch with a fresh hash.", false},
        {"rebase", "Rebase onto", "git rebase <branch>", "Replays your commits on top of another branch. Re-writes commit IDs.", false},
        {"interactive_rebase", "Interactive rebase", "git rebase -i HEAD~N", "Squash, re-order, edit or drop the last N commits before pushing.", false},
        {"force_push", "Force push (with lease)", "git push --force-with-lease", "Overwrites the remote branch. With-lease refuses if it would lose someone else's work.", true},
        {"reset_hard", "Reset --hard", "git reset --hard HEAD", "Throws away every uncommitted change. Cannot be undone easily.", true},
        {"filter_branch", "Filter branch / repo", "git filter-repo --invert-paths --path secret.txt", "Rewrites every commit, often to scrub a leaked secret. Coordinate with the team first.", true},
        {"revert", "Revert commit", "git revert <hash>", "Creates a new commit that undoes the named one. Safe on shared branches.", false},
        {"tag", "Tag", "git tag -a vX.Y.Z -m \"...\"", "Marks the current commit with a named tag, typically a release version.", false},
        {"clean", "Clean untracked", "git clean -fd", "Deletes untracked files and directories. Destructive.", true},
    };
}

// Each row is an id, the phrases that stand for it, a label and the command text. Commands come in
// three shapes: `qvx:open_tab:` with a tab, `qvx:repo:` with an action, and the bare
// `qvx:fetch_all`. "commit" and "switch branch" name a tab to open, while "push" and "stash" name
// a repository action. The phrases are lower case, and none appears in two rows; a repeated phrase
// would point to two ids. No matching of spoken text happens here.
std::vector<VoiceCommand> voice_intents() {
    return {
        {"commit", {"commit", "save changes"}, "Stage and commit", "qvx:open_tab:changes"},
        {"push", {"push", "push it"}, "Push current branch", "qvx:repo:push"},
        {"fetch_all", {"fetch all", "fetch everything", "fetch"}, "Fetch all", "qvx:fetch_all"},
        {"switch_branch", {"switch branch", "checkout", "switch to"}, "Switch branch", "qvx:open_tab:branches"},
        {"stash", {"stash", "stash changes", "stash it"}, "Stash changes", "qvx:repo:stash"},
    };
}

}  // namespace qm::advanced

namespace qm::advanced {

// Finds one explainer by its exact key after trimming surrounding whitespace. Case counts, so "
// stash " is found but "Stash" is not. A blank key and an unknown key give the same empty result,
// so the caller cannot tell them apart.
std::optional<InlineExplainer> inline_explainer_get(const std::string& key) {
    const auto first = key.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return std::nullopt;
    // For "  stash " the first and last kept positions are 2 and 6, so 6 - 2 + 1 = 5 characters
    // remain. The check above guarantees that both positions exist.
    const std::string wanted = key.substr(first, key.find_last_not_of(" \t\r\n\f\v") - first + 1);
    // Commands are searched first, which settles keys found in both tables: "stash" and "rebase"
    // return the command row, with its command and flag. The concept rows of those names are still
    // reachable as tutor citations. Swapping the two loops would turn these answers into ones
    // without a command.
    for (const GitCommandExplainer& e : git_command_explainers())
        if (e.key == wanted) return InlineExplainer{e.key, e.label, e.explanation, e.command, e.destructive};
    // A concept has neither a command nor a flag of its own, so the answer carries no command and
    // `destructive` is false. "upstream" is answered this way, with the concept's title and its
    // long explanation; the short summary is left out.
    for (const GitConceptExplainer& e : git_concept_explainers())
        if (e.key == wanted) return InlineExplainer{e.key, e.title, e.explanation, std::nullopt, false};
    return std::nullopt;
}

}  // namespace qm::advanced
