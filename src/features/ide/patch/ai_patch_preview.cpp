/*
 * Checks an assistant's patch against a repository, describes it as a preview, and later applies a
 * preview after checking it again. Both entry points share build_preview, which parses the patch,
 * plans each section against the files as they are, and collects misfits as blockers. The preview
 * carries the patch text, its hash and a token, so applying needs no stored state. The apply
 * verifies those, rebuilds the preview with its plans, and begins writing only when no blocker is
 * left.
 */
#include "features/ide/patch/ai_patch_preview.hpp"

#include <sys/stat.h>

#include <expected>
#include <set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/digest.hpp"
#include "features/ide/change_set.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/refactor_common.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// Written into the preview's workspace edit and required again by the apply; changing it makes
// previews built earlier unusable.
constexpr std::string_view kSource = "ai-patch-preview";
// A limit for a warning only: 50 sections pass silently, 51 add the warning, and neither stops the
// apply.
constexpr std::size_t kManyFiles = 50;

// Why a section cannot be applied as it stands. A refusal of the path layer or of the section's
// shape is shown in its display form ("invalid argument: ..."), one the check words itself as
// its bare message.
struct Refusal {
    AppError error;
    bool display = false;

    std::string blocker() const { return display ? error.text() : error.payload(); }
};

// The overload chooses the wording: a string becomes a bare message, while a caught AppError is
// shown in its display form.
std::unexpected<Refusal> refused(std::string message) { return std::unexpected(Refusal{AppError::invalid(std::move(message))}); }
std::unexpected<Refusal> refused(const AppError& e) { return std::unexpected(Refusal{e, true}); }

// What applying one section would write.
struct SectionPlan {
    ResolvedRepoPath target;
    std::optional<EditableTextFile> existing;  // none when the section creates the file
    std::string new_text;
};

// The plan of one section against the files as they are now. Refusals that concern the file's
// fit are returned; a target that escapes the repository or is a link, and a file that cannot be
// read, are thrown.
std::expected<SectionPlan, Refusal> plan_section(const fs::path& root, const AiPatchFile& file) {
    std::string target_text;
    try {
        // Refuses deletions and renames, so past this block the section has a new path that equals
        // the old one where there is one.
        target_text = ai_patch_target_path(file);
        // Git's folder and the IDE's own are never written, whatever a patch names, also
        // through a link the repository holds.
        reject_reserved_ide_path(root, target_text);
    } catch (const AppError& e) {
        return refused(e);
    }
    // Outside the try on purpose of control flow: an error here leaves the function and fails the
    // whole preview instead of becoming one file's blocker.
    SectionPlan plan{reject_symlink_path(root, target_text), std::nullopt, {}};
    const std::string& rel = plan.target.rel_path;
    // "/dev/null" on the old side parses to no path, which marks a section that creates its file.
    const bool creates = !file.old_path && file.new_path;
    const confine::Landing& landed = *plan.target.landing;
    struct stat st {};
    // The lookup goes through the parent folder opened during resolving, not through the path text
    // again. A missing parent counts as a missing file.
    if (!landed.parent_exists || ::fstatat(landed.parent.get(), landed.leaf.c_str(), &st, 0) != 0) {
        if (!creates) return refused(fmt::format("path '{}' does not exist", rel));
        try {
            // Against an empty text, a context or removed line that holds any characters cannot
            // match, so a create section must consist of additions.
            plan.new_text = apply_patch_hunks("", file.hunks);
        } catch (const AppError& e) {
            return refused(fmt::format("path '{}' create patch is invalid: {}", rel, e.text()));
        }
        return plan;
    }
    if (creates) return refused(fmt::format("path '{}' already exists", rel));
    try {
        if (ide_path_kind(root, target_text).kind != "file") return refused(fmt::format("path '{}' is not a file", rel));
    } catch (const AppError& e) {
        return refused(e);
    }
    // Read errors pass through as exceptions. An empty result means the file is there but cannot
    // be edited as text, which is a blocker.
    plan.existing = read_editable_text_file(plan.target);
    if (!plan.existing) return refused(not_editable_message(rel));
    try {
        // The new text is built now, in memory, so a hunk that no longer fits is found before
        // anything is written.
        plan.new_text = apply_patch_hunks(plan.existing->text, file.hunks);
    } catch (const AppError& e) {
        return refused(fmt::format("path '{}' changed or does not match patch: {}", rel, e.text()));
    }
    return plan;
}

// The values are passed by position. Additions and deletions have the same type, so swapping them
// would still compile.
IdeRefactorPreviewHunk hunk_preview(const AiPatchHunk& h) {
    return {h.header, render_patch_hunk(h), h.old_start, h.new_start, h.additions(), h.deletions()};
}

IdeRefactorFilePreview file_preview(const AiPatchFile& file) {
    IdeRefactorFilePreview out;
    // Runs before the section is checked, so it has to cope with a deletion, which has only an old
    // path, and with a section that has neither.
    out.rel_path = file.new_path ? *file.new_path : file.old_path ? *file.old_path : "(unsupported path)";
    out.old_rel_path = file.old_path;
    out.new_rel_path = file.new_path;
    out.kind = "ai_patch";
    out.edit_count = count_patch_line_edits(file.hunks);
    // Rebuilt from the parsed section, not quoted: the "a/" and "b/" prefixes appear even if the
    // patch had none.
    std::string diff = fmt::format("--- {}\n+++ {}", file.old_path ? "a/" + *file.old_path : "/dev/null",
                                   file.new_path ? "b/" + *file.new_path : "/dev/null");
    for (const AiPatchHunk& h : file.hunks) {
        out.hunks.push_back(hunk_preview(h));
        diff += '\n';
        diff += *out.hunks.back().diff;
    }
    out.diff = std::move(diff);
    return out;
}

[[noreturn]] void refuse(std::string message) { throw AppError::invalid(std::move(message)); }

}  // namespace

// The paths were stripped of their prefixes while parsing, so "a/x.c" and "b/x.c" compare equal. A
// missing old path passes, as that is a new file.
std::string ai_patch_target_path(const AiPatchFile& file) {
    if (!file.new_path) refuse("AI patch deletes files, which is not supported yet");
    if (file.old_path && *file.old_path != *file.new_path)
        refuse("AI patch renames or moves files, which is not supported yet");
    return *file.new_path;
}

namespace {

// The preview, and what each section would write (kept only when `plans` is given): a preview
// without blockers has a plan for every section, so the apply writes what was checked here.
IdeRefactorPreview build_preview(const fs::path& root, std::string_view diff, std::optional<std::string> title,
                                 std::optional<std::string> summary, std::vector<std::pair<const AiPatchFile*, SectionPlan>>* plans,
                                 std::vector<AiPatchFile>* kept_sections) {
    const std::string patch = extract_ai_patch_text(diff);
    // The hash covers the extracted diff only, so prose around a fenced diff does not change it.
    const std::string sha = digest::sha256_hex(patch);
    std::vector<AiPatchFile> parsed = parse_ai_patch(patch);
    if (parsed.empty()) refuse("AI patch contains no unified diff files");
    // Plans point at elements of this vector. A caller that asks for plans must therefore also
    // pass kept_sections and leave it unchanged while using them; otherwise the pointers would
    // refer to a local that ends with this call.
    std::vector<AiPatchFile>& sections = kept_sections ? *kept_sections : parsed;
    if (kept_sections) *kept_sections = std::move(parsed);

    IdeRefactorPreview preview;
    std::uint32_t total_edits = 0;
    std::set<std::string> targets;
    for (const AiPatchFile& section : sections) {
        IdeRefactorFilePreview file = file_preview(section);
        file.blockers = section.messages;
        auto plan = plan_section(root, section);
        // Blockers are gathered rather than thrown, so one preview reports the problems of all its
        // sections.
        if (!plan) {
            file.blockers.push_back(plan.error().blocker());
        } else if (!targets.insert(plan->target.rel_path).second) {
            // A second section for one file would be checked against the file as it is, not as
            // the first section leaves it, and its write would undo the first.
            file.blockers.push_back(fmt::format("path '{}' is changed by more than one patch section", plan->target.rel_path));
        } else if (plans) {
            // A plan alone does not mean the section may be applied: one without hunks gets a plan
            // and a blocker. The caller has to look at the blockers first.
            plans->emplace_back(&section, std::move(*plan));
        }
        // Also catches a section whose hunks hold nothing but context lines.
        if (*file.edit_count == 0) file.blockers.emplace_back("AI patch file contains no text edits");
        total_edits += *file.edit_count;
        // Runs after the file's last blocker is added, so the preview's list is complete, each
        // entry led by its file's path.
        for (const std::string& b : file.blockers) preview.blockers.push_back(fmt::format("{}: {}", file.rel_path, b));
        preview.files.push_back(std::move(file));
    }
    if (total_edits == 0) preview.blockers.emplace_back("AI patch contains no text edits");
    if (sections.size() > kManyFiles) preview.warnings.push_back(fmt::format("AI patch touches more than {} files", kManyFiles));

    const std::string count = std::to_string(preview.files.size());
    preview.id = "ai-patch-" + sha.substr(0, 16);
    // The apply recomputes this token from the same four inputs, so a change to the kind, the hash
    // or the count here must be made there too.
    preview.apply_token = refactor_apply_token(root, "ai_patch", sha, count);
    preview.repo_path = path_to_lossy_string(root);
    preview.kind = "multi_file";
    preview.title = title ? std::move(*title) : "AI patch";
    preview.summary = std::move(summary);
    preview.total_files = static_cast<std::uint32_t>(preview.files.size());
    preview.total_edits = total_edits;
    // Stores the extracted patch, not the raw reply, and its matching hash; the apply works from
    // these two values.
    preview.workspace_edit = nlohmann::json{{"source", kSource}, {"patch", patch}, {"patch_sha256", sha}};
    return preview;
}

}  // namespace

IdeRefactorPreview build_ai_patch_preview(const fs::path& root, std::string_view diff, std::optional<std::string> title,
                                          std::optional<std::string> summary) {
    return build_preview(root, diff, std::move(title), std::move(summary), nullptr, nullptr);
}

IdeRefactorApplyResult apply_ai_patch_preview(const fs::path& root, const IdeRefactorPreview& preview,
                                              std::optional<std::uint32_t> expected_edits) {
    if (!preview.workspace_edit) refuse("multi-file apply requires an approved preview source");
    const nlohmann::json& source = *preview.workspace_edit;
    // The order of the tests matters: operator[] on a const JSON object requires the key to exist,
    // so contains() has to come first.
    if (!source.is_object() || !source.contains("source") || source["source"] != std::string(kSource))
        refuse("multi-file apply only accepts AI patch previews");
    if (!source.contains("patch") || !source["patch"].is_string()) refuse("AI patch preview is missing patch text");
    if (!source.contains("patch_sha256") || !source["patch_sha256"].is_string())
        refuse("AI patch preview is missing patch hash");
    const std::string patch = source["patch"].get<std::string>();
    const std::string sha = source["patch_sha256"].get<std::string>();
    // Shows that the text and hash belong together. The token test after it ties the hash to this
    // root and this number of files.
    if (digest::sha256_hex(patch) != sha) refuse("AI patch preview hash does not match patch text");
    if (!preview.apply_token ||
        *preview.apply_token != refactor_apply_token(root, "ai_patch", sha, std::to_string(preview.files.size())))
        refuse("AI patch preview token is missing or invalid");

    IdeRefactorApplyResult result;
    std::vector<AiPatchFile> sections;
    std::vector<std::pair<const AiPatchFile*, SectionPlan>> plans;
    // Plans are made afresh from the files as they are now, so an edit since the preview that
    // breaks a hunk shows up as a blocker. The result carries this new preview, not the one passed
    // in.
    result.preview = build_preview(root, patch, preview.title, preview.summary, &plans, &sections);
    const IdeRefactorPreview& current = result.preview;
    const std::uint32_t found = current.total_edits.value_or(0);
    // The count includes both sides of a replacement: a patch replacing three lines must be
    // expected as 6 edits.
    if (expected_edits && *expected_edits != found)
        refuse(fmt::format("expected {} refactor edits, found {}", *expected_edits, found));
    if (current.apply_token != preview.apply_token) refuse("AI patch preview token does not match current preview");
    // Has to stand before the loop below: only with no blockers does every section have a plan.
    if (!current.blockers.empty()) refuse(fmt::format("AI patch has blockers: {}", join_blockers(current.blockers)));

    // Every new text was built by the check above, before the first write.
    ChangeSet changes;
    for (auto& [section_ptr, plan_value] : plans) {
        const AiPatchFile& section = *section_ptr;
        SectionPlan* plan = &plan_value;
        // Happens when a hunk removes a line and adds the same text back. Such a file is neither
        // written nor listed, so the result can report fewer edits than the preview.
        if (plan->existing && plan->new_text == plan->existing->text) continue;  // nothing changes here
        const std::uint32_t edits = count_patch_line_edits(section.hunks);
        // The old text, the byte order mark flag and the mode go along as they were read; a new
        // file has none of these.
        if (plan->existing)
            changes.rewrite(plan->target, std::move(plan->existing->text), std::move(plan->new_text),
                            plan->existing->had_bom, plan->existing->mode);
        else
            changes.create(plan->target, std::move(plan->new_text));
        // Appended once per queued change and in the same order, which the loop over the written
        // sizes relies on to match them by index.
        result.changed_files.push_back({plan->target.rel_path, section.old_path, section.new_path, edits, {}, {}});
        result.total_edits += edits;
    }
    // The queued changes are carried out here; a refusal above leaves this function before it is
    // reached.
    const std::vector<std::uint64_t> written = changes.apply();
    for (std::size_t i = 0; i < written.size(); ++i) result.changed_files[i].bytes_written = written[i];

    result.repo_path = path_to_lossy_string(root);
    result.kind = "multi_file";
    // False when every section left its file's text the same; the message then reports 0 edits.
    result.applied = !result.changed_files.empty();
    result.total_files = static_cast<std::uint32_t>(result.changed_files.size());
    result.warnings = current.warnings;
    result.message = fmt::format("Applied AI patch preview with {} edit{}", result.total_edits, plural(result.total_edits));
    return result;
}

}  // namespace qm::ide
