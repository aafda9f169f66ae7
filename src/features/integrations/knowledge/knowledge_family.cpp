/*
 * Turns a title and a Markdown body into one file inside a note tool's folder and answers with a
 * receipt of what was written. The folder-based providers follow one path: read the root from the
 * environment, refuse a title with control characters, create the target directory, build the
 * content and hand it to `write_note`. The checks come before the first change on disk, so a
 * refused export leaves nothing behind. Failures on this path travel as `IntegrationError` values,
 * and the lookup functions at the end build the providers and pick one by id.
 */
#include "features/integrations/knowledge/knowledge_family.hpp"

#include <ctime>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "features/integrations/providers/repo_folder.hpp"

namespace qm::integrations {
namespace fs = std::filesystem;
namespace {

// Notes are the user's own files, readable as any file their editor writes.
constexpr mode_t kNoteMode = 0644;

// Looks at decoded code points, not bytes: the values 0x80 to 0x9F are control characters as code
// points but also occur as continuation bytes of ordinary letters. "À" is the bytes C3 80, and a
// byte test would refuse it.
bool holds_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = utf8::decode_at(text, i);
        if (!cp) return false;  // the caller's text is UTF-8; a broken byte is no control character
        if (cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F)) return true;
        i += cp->length;
    }
    return false;
}

// Serves the receipt's text only. The note is written through the `fs::path` itself, so a
// replacement made here does not change where the file goes.
std::string display(const fs::path& path) { return utf8::lossy(path.native()); }

// The title becomes both a file name and the first line of the note, and
// `knowledge_file_name_form` does not replace control characters. A line break let through here
// would split that first line.
std::optional<IntegrationError> refuse_title(std::string_view title) {
    if (holds_control(title)) return IntegrationError::msg("note title holds a control character");
    return std::nullopt;
}

// Creates absent parents too. A directory that already exists is no error, so each export can call
// this without looking first.
std::optional<IntegrationError> make_dirs(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return IntegrationError::msg(fmt::format("create dir failed: {}", ec.message()));
    return std::nullopt;
}

// Written whole to a temporary sibling and renamed over the note, so a reader (the note tool
// watching its folder) never sees half a note and a failed write leaves the old one.
std::optional<IntegrationError> write_note(const fs::path& file, std::string_view content) {
    // `AppError` is turned into a result here because the callers report failure by value; another
    // exception type would pass through.
    try {
        records::atomic_replace(file, content, kNoteMode, records::Flush::rename_only);
    } catch (const AppError& e) {
        return IntegrationError::msg(fmt::format("write failed: {}", e.payload()));
    }
    return std::nullopt;
}

// With the `error_code` overload, a path that does not exist or cannot be examined gives false
// instead of throwing.
bool is_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);  // follows links
}

// The size is counted in bytes of the finished content, with the title line and added line breaks
// included: "é" adds 2.
KnowledgeExportReceipt receipt(const fs::path& file, std::string_view content, std::string subject) {
    return {display(file), content.size(), std::move(subject)};
}

// Writes a page into the graph's `pages` folder. The graph root must already exist, so a mistyped
// path is reported instead of created; only `pages` is made on demand. Repository and title
// together name the file, so exporting the same pair again replaces the earlier page.
class Logseq final : public KnowledgeProvider {
public:
    explicit Logseq(KnowledgeContext c) : c_(std::move(c)) {}
    std::string_view id() const override { return "logseq"; }
    std::string_view label() const override { return "Logseq"; }
    IntegrationResult<KnowledgeExportReceipt> export_note(std::string repo_path, std::string title,
                                                          std::string body_md) const override {
        const auto root = c_.env->text("QVX_LOGSEQ_GRAPH");
        if (!root)
            return std::unexpected(IntegrationError::missing_credential(
                "set QVX_LOGSEQ_GRAPH to your Logseq graph root (Settings -> Integrations -> Knowledge)"));
        if (!is_folder(*root)) return std::unexpected(IntegrationError::msg("Logseq graph dir not found: " + *root));
        if (auto refused = refuse_title(title)) return std::unexpected(std::move(*refused));
        const std::string folder = knowledge_folder_label(repo_path);
        const std::string form = knowledge_file_name_form(title, TitleForm::logseq);
        const fs::path pages = fs::path(*root) / "pages";
        if (auto failed = make_dirs(pages)) return std::unexpected(std::move(*failed));
        // An outline of two levels: the title, and the body as its one child block whose further
        // lines stay inside that block.
        std::string body = body_md;
        // Four spaces line the further lines up with the text after "  - ". With title "T", the
        // body "a\nb" gives "- T\n  - a\n    b\n"; without the indent, "b" would leave the block.
        utf8::replace_all(body, "\n", "\n    ");
        const std::string content = fmt::format("- {}\n  - {}\n", title, body);
        // All pages share one folder, so the repository label is part of the name. Label "app" and
        // title "Plan A: x" give "qvx-app-plan_a__x.md".
        const fs::path file = pages / fmt::format("qvx-{}-{}.md", folder, form);
        if (auto failed = write_note(file, content)) return std::unexpected(std::move(*failed));
        return receipt(file, content, fmt::format("repo:{} page:qvx-{}-{}", folder, folder, form));
    }

private:
    KnowledgeContext c_;
};

// Gives each repository label its own subfolder, which is why the file name needs no label or
// prefix. As with Logseq, the root must exist beforehand and the folders below it are created.
// Case and spaces of the title survive: "Plan A: x" becomes "Plan A_ x.md".
class Obsidian final : public KnowledgeProvider {
public:
    explicit Obsidian(KnowledgeContext c) : c_(std::move(c)) {}
    std::string_view id() const override { return "obsidian"; }
    std::string_view label() const override { return "Obsidian"; }
    IntegrationResult<KnowledgeExportReceipt> export_note(std::string repo_path, std::string title,
                                                          std::string body_md) const override {
        const auto root = c_.env->text("QVX_OBSIDIAN_VAULT");
        if (!root)
            return std::unexpected(IntegrationError::missing_credential(
                "set QVX_OBSIDIAN_VAULT to your Obsidian vault root (Settings -> Integrations -> Knowledge)"));
        if (!is_folder(*root))
            return std::unexpected(IntegrationError::msg("Obsidian vault dir not found or not a directory: " + *root));
        if (auto refused = refuse_title(title)) return std::unexpected(std::move(*refused));
        const std::string folder = knowledge_folder_label(repo_path);
        const std::string form = knowledge_file_name_form(title, TitleForm::obsidian);
        const fs::path dir = fs::path(*root) / "Quillmoor" / folder;
        if (auto failed = make_dirs(dir)) return std::unexpected(std::move(*failed));
        const std::string content = fmt::format("# {}\n\n{}\n", title, body_md);
        const fs::path file = dir / (form + ".md");
        if (auto failed = write_note(file, content)) return std::unexpected(std::move(*failed));
        return receipt(file, content, fmt::format("repo:{} note:{}", folder, form));
    }

private:
    KnowledgeContext c_;
};

// Drops a time-stamped text file into an outbox. Unlike the vault and graph roots, the outbox is
// created when it does not exist, so there is no `is_folder` check.
class StandardNotes final : public KnowledgeProvider {
public:
    explicit StandardNotes(KnowledgeContext c) : c_(std::move(c)) {}
    std::string_view id() const override { return "standard_notes"; }
    std::string_view label() const override { return "Standard Notes"; }
    IntegrationResult<KnowledgeExportReceipt> export_note(std::string repo_path, std::string title,
                                                          std::string body_md) const override {
        const auto outbox = c_.env->text("QVX_STANDARD_NOTES_OUTBOX");
        if (!outbox)
            return std::unexpected(IntegrationError::missing_credential(
                "set QVX_STANDARD_NOTES_OUTBOX to the folder where QVX should drop note-import files"));
        if (auto refused = refuse_title(title)) return std::unexpected(std::move(*refused));
        if (auto failed = make_dirs(fs::path(*outbox))) return std::unexpected(std::move(*failed));
        // An empty `std::function` throws when called, so the clock is tested before use.
        const std::int64_t now = c_.now ? c_.now() : time_text::unix_now();
        const std::time_t seconds = static_cast<std::time_t>(now);
        std::tm tm{};
        // Broken down as UTC, which the "Z" in the stamp promises. `tm_year` counts from 1900 and
        // `tm_mon` from 0, hence the additions below: second 0 gives "19700101T000000Z". Fixed
        // widths make the names sort by time.
        gmtime_r(&seconds, &tm);
        const std::string stamp = fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        const std::string form = knowledge_file_name_form(title, TitleForm::standard_notes);
        const std::string content = fmt::format("{}\n\n{}\n", title, body_md);
        const fs::path file = fs::path(*outbox) / fmt::format("qvx-{}-{}.txt", stamp, form);
        if (auto failed = write_note(file, content)) return std::unexpected(std::move(*failed));
        // The file name does not carry the repository here, so the receipt's subject is where its
        // label appears.
        return receipt(file, content, fmt::format("repo:{} note:{}", knowledge_folder_label(repo_path), form));
    }

private:
    KnowledgeContext c_;
};

// Keeps its place in the family so that lists can show it, but refuses each export. It reads no
// setting and therefore takes no context.
class AppleNotes final : public KnowledgeProvider {
public:
    std::string_view id() const override { return "apple_notes"; }
    std::string_view label() const override { return "Apple Notes"; }
    IntegrationResult<KnowledgeExportReceipt> export_note(std::string, std::string, std::string) const override {
        return std::unexpected(IntegrationError::unsupported("Apple Notes export is only available on macOS"));
    }
};

}  // namespace

// Repositories without a usable name share the label "unknown", and so share one Obsidian
// subfolder.
std::string knowledge_folder_label(std::string_view repo_path) {
    return repo_folder_name(repo_path).value_or("unknown");
}

// Replaces characters one for one, then trims the ends. Slash and backslash are among those
// replaced, so a title cannot add a path component: "a/b" becomes "a_b". Working byte by byte
// keeps UTF-8 intact, since the bytes compared are ASCII and never occur inside a longer sequence.
std::string knowledge_file_name_form(std::string_view title, TitleForm form) {
    static constexpr std::string_view kReplaced = "\"*/:<>?\\|";
    std::string out;
    out.reserve(title.size());
    for (char c : title) {
        if (kReplaced.find(c) != std::string_view::npos || (c == ' ' && form != TitleForm::obsidian)) out += '_';
        else if (form == TitleForm::logseq && c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else out += c;
    }
    // `trimmed` is a view into `out`, which must stay unchanged until the copy at the return.
    std::string_view trimmed = utf8::trim_white_space(out);
    // Outside the Obsidian form, spaces at the ends have already become underscores, so they are
    // stripped as such: " Plan? " turns into "_Plan__" and then "Plan". Obsidian keeps its
    // underscores and gives "Plan_".
    if (form != TitleForm::obsidian) {
        while (!trimmed.empty() && trimmed.front() == '_') trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == '_') trimmed.remove_suffix(1);
    }
    return std::string(trimmed);
}

// The copies of the context share one environment through its `shared_ptr`. Only the last use may
// move the context; an earlier move would leave the later providers without it.
std::vector<std::unique_ptr<KnowledgeProvider>> knowledge_family(KnowledgeContext context) {
    std::vector<std::unique_ptr<KnowledgeProvider>> family;
    family.push_back(std::make_unique<Obsidian>(context));
    family.push_back(std::make_unique<Logseq>(context));
    family.push_back(std::make_unique<AppleNotes>());
    family.push_back(std::make_unique<StandardNotes>(std::move(context)));
    return family;
}

// Compares ids exactly and gives null for an unknown one, which the caller must test for.
std::unique_ptr<KnowledgeProvider> knowledge_provider_by_id(std::string_view id, KnowledgeContext context) {
    // The temporary family lives until the loop ends. The match is moved out of it, and the other
    // providers are destroyed with the vector.
    for (auto& provider : knowledge_family(std::move(context)))
        if (provider->id() == id) return std::move(provider);
    return nullptr;
}

}  // namespace qm::integrations
