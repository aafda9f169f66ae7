/*
 * Explains a git command line by matching text against fixed tables; no command is run or fully
 * parsed. tutor_command_explain joins two independent passes over the same input:
 * risky_git_command_hints gives the reading and the verdict, and related_concept_patterns gives
 * the concepts to cite. The concept table is tied to the pattern table by key strings alone, so
 * the two must be edited together.
 */
#include "features/advanced/learning/git_concepts.hpp"

#include <algorithm>

namespace qm::advanced {

// Each row is key, title, summary, explanation. The keys are looked up by related_concept_patterns
// and inline_explainer_get, so renaming one here without changing the pattern table makes its
// citation vanish silently. The list is built anew on every call.
std::vector<GitConceptExplainer> git_concept_explainers() {
    return {
        {"detached-head", "HEAD detached", "You are viewing a snapshot, not a branch.",
         "When you check out a specific commit instead of a branch name, git puts you in detached HEAD. Any new commits you make are not attached to a branch yet, so they are easy to lose. To save them, create a branch first: git switch -c new-branch."},
        {"rebase", "rebase", "Replay your commits on top of someone else's.",
         "Rebase rewrites your branch history so it looks like your commits were made on top of the latest origin. It is cleaner than a merge commit but it changes commit hashes, so do not rebase commits you have already shared with teammates."},
        {"force-push", "force push", "Overwriting remote history. Dangerous.",
         "A normal push refuses if your branch has diverged from origin. Force push tells the remote to accept your version anyway. Anyone else who has already pulled the old history will get conflicts. Always prefer git push --force-with-lease, which refuses if your local view of the remote is stale."},
        {"stash", "stash", "A scratchpad for work in progress.",
         "Git stash sets your dirty working tree aside so you can switch branches or pull a clean update. The stash sits in a stack until you pop it. Use --include-untracked so brand new files come along for the ride."},
        {"merge-conflict", "merge conflicts", "Two people changed the same lines.",
         "When git cannot decide whose version of a line to keep, it stops and marks the file with <<< === >>> markers. Open the file, pick the right version (or combine), remove the markers, then stage and commit. QVX's Conflict Resolver shows ours and theirs side by side so you don't have to read the markers by hand."},
        {"fast-forward", "fast-forward", "No actual merge needed.",
         "When your local branch has no new commits but origin moved ahead, git can just slide your branch pointer forward. No merge commit, no rewrite, no risk. That's what --ff-only enforces: refuse to pull unless it's a fast-forward."},
        {"upstream", "upstream branch", "The remote branch your local one tracks.",
         "Setting an upstream lets git push and git pull skip the branch name. It also lets your dashboard tell you you are N commits ahead or behind. The first push of a new branch usually needs git push -u origin <name> to wire this up."},
        {"amend", "git commit --amend", "Edit the most recent commit instead of making a new one.",
         "Amend rewrites the last commit (message, files, or both). If you have not pushed yet, harmless. If you have, you will need a force-push and anyone else who pulled the old version will get conflicts."},
        {"reset-modes", "git reset --soft vs --mixed vs --hard", "Three flavors of 'go back in time'.",
         "Soft moves HEAD only, your changes return to the staging area. Mixed (the default) unstages them but keeps the file content. Hard wipes the working tree entirely. Hard is destructive: changed files that were not committed are gone for good."},
        {"cherry-pick", "cherry-pick", "Copy one commit onto your branch.",
         "Cherry-pick takes a commit from another branch and replays it on the current one. The new commit has a fresh hash. Useful for porting a hotfix into multiple branches without merging."},
    };
}

namespace {

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 text keeps its length and the
// result does not depend on the locale.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

// Once a first non-blank character is found, the search from the end must succeed too. For "  git
// log " it finds 2 and 8 and keeps 8 - 2 + 1 = 7 characters.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

// The verdict and the reading are found separately: the verdict looks for fragments anywhere in
// the text, the reading looks only at its start. "git status && git reset --hard" therefore reads
// as git status but has safe_to_run false.
GitCommandHint risky_git_command_hints(const std::string& command) {
    GitCommandHint hint{trimmed(command), "", false};
    // An empty or all-blank command returns early, with safe_to_run still false.
    if (hint.command.empty()) {
        hint.plain_english = "Empty command.";
        return hint;
    }
    // Matching uses the lowercased copy, while hint.command keeps the caller's spelling for
    // display. Folding also makes `branch -D` and `branch -d` the same to the checks below.
    const std::string c = lower(hint.command);
    // The short flags are matched with a following space or newline, or at the end of the text, so
    // that longer words starting the same way do not count. `push --force` has no such limit and
    // also covers `--force-with-lease`.
    const bool risky = has(c, "reset --hard") || has(c, "push --force") || has(c, "push -f ") || has(c, "push -f\n") ||
                       has(c, "clean -f") || has(c, "branch -d ") || has(c, "branch -d\n") || has(c, "rebase -i") ||
                       has(c, "filter-branch") || has(c, "filter-repo") || has(c, "checkout -- .") ||
                       has(c, "restore .") || c.ends_with("push -f") || c.ends_with("branch -d");
    hint.safe_to_run = !risky;
    struct Prefix {
        std::string_view prefix;
        std::string_view text;
    };
    static constexpr Prefix kBefore[] = {
        {"git status", "Shows which files are modified, staged, or untracked. Read-only."},
        {"git log", "Lists recent commits in this branch. Read-only."},
        {"git diff", "Shows what changed but is not yet committed. Read-only."},
        {"git add", "Stages the listed files so they go into the next commit."},
        {"git commit", "Saves the staged files as a new commit in your local history."},
        {"git push", "Sends your local commits to the remote (origin) branch."},
        {"git pull", "Fetches and merges changes from the remote into your current branch."},
        {"git fetch", "Downloads commits from the remote but does NOT change your working files."},
    };
    // The first matching prefix wins, so a longer prefix must stand before the shorter one it
    // contains: with "git reset" above "git reset --hard", the hard reset would get the milder
    // text.
    static constexpr Prefix kAfter[] = {
        {"git stash pop", "Restores the most recently stashed changes and removes them from the stash list."},
        {"git checkout", "Switches your working tree to a different branch or commit."},
        {"git switch", "Switches your working tree to a different branch or commit."},
        {"git merge", "Combines another branch into your current branch as a new merge commit."},
        {"git rebase", "Replays your local commits on top of another branch. Re-writes commit IDs."},
        {"git reset --hard", "DESTROYS uncommitted changes and moves the branch pointer. Cannot be undone easily."},
        {"git reset", "Moves the branch pointer. Without --hard it keeps your file changes."},
    };
    // The comma expression stores the text and then yields `hint` as the returned value.
    for (const Prefix& p : kBefore)
        if (c.starts_with(p.prefix)) return hint.plain_english = p.text, hint;
    // Plain `git stash` must match as a whole or before a newline, since a bare prefix test would
    // also catch `git stash pop`, which is read from the table below.
    if (c == "git stash" || c.starts_with("git stash\n") || c.starts_with("git stash push") ||
        c.starts_with("git stash save")) {
        hint.plain_english = "Sets your current changes aside so you can switch branches with a clean working tree.";
        return hint;
    }
    for (const Prefix& p : kAfter)
        if (c.starts_with(p.prefix)) return hint.plain_english = p.text, hint;
    // Reached when nothing above matched, for example "git tag v1" or a line that does not begin
    // with git. The verdict computed earlier still stands.
    hint.plain_english = "Runs the git command: " + hint.command +
                         ". Read the docs (git help) before running unfamiliar commands.";
    return hint;
}

std::vector<TutorCitation> related_concept_patterns(const std::string& command) {
    // Left is the fragment to find, right the key of the concept to cite. Table order decides the
    // order of the citations, not the position in the command: "git pull --rebase" cites rebase
    // first, then fast-forward.
    static constexpr std::pair<std::string_view, std::string_view> kPatterns[] = {
        {"rebase", "rebase"},           {"force", "force-push"},         {"--force", "force-push"},
        {"stash", "stash"},             {"amend", "amend"},              {"reset --hard", "reset-modes"},
        {"reset --soft", "reset-modes"}, {"reset --mixed", "reset-modes"}, {"reset", "reset-modes"},
        {"cherry-pick", "cherry-pick"}, {"merge", "merge-conflict"},     {"pull", "fast-forward"},
        {"push -u", "upstream"},        {"detached", "detached-head"},   {"checkout ", "detached-head"},
    };
    const std::string c = lower(command);
    const std::vector<GitConceptExplainer> concepts = git_concept_explainers();
    std::vector<TutorCitation> out;
    for (const auto& [pattern, key] : kPatterns) {
        if (!has(c, pattern)) continue;
        // Several fragments may lead to one concept. "git reset --hard" matches both `reset
        // --hard` and `reset`, yet reset-modes is cited once.
        if (std::any_of(out.begin(), out.end(), [&](const TutorCitation& t) { return t.id == key; })) continue;
        // A key with no concept row adds nothing and raises no error.
        for (const GitConceptExplainer& e : concepts)
            if (e.key == key) out.push_back({e.key, e.title, e.summary, e.explanation});
    }
    return out;
}

// The trimmed command is returned, while the concept search receives the raw text. `destructive`
// is the exact opposite of `safe_to_run`, so the two can never agree.
TutorExplanation tutor_command_explain(const std::string& command) {
    GitCommandHint hint = risky_git_command_hints(command);
    TutorExplanation out;
    out.command = hint.command;
    out.plain_english = hint.plain_english;
    out.safe_to_run = hint.safe_to_run;
    out.destructive = !hint.safe_to_run;
    out.citations = related_concept_patterns(command);
    out.mode_hint = hint.safe_to_run ? "Safe to run as listed."
                                     : "Destructive: tutor will require a confirm step before this runs.";
    return out;
}

}  // namespace qm::advanced
