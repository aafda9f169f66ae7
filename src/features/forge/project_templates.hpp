#pragma once
// The built-in README, licence and ignore-file templates a new project can start from, their
// rendering, and the write of a chosen text into a project folder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "features/forge/inbox_records.hpp"

namespace qm::forge {

// One built-in template; the catalogues live for the whole process.
struct TemplateCatalogEntry {
    std::string_view id;
    std::string_view name;
    std::string_view category;
    std::string_view body;
};

std::span<const TemplateCatalogEntry> readme_templates();
std::span<const TemplateCatalogEntry> license_templates();
std::span<const TemplateCatalogEntry> gitignore_templates();

// id, name and category of every entry, in catalogue order.
std::vector<TemplateEntry> template_list(std::span<const TemplateCatalogEntry> catalogue);

// "{project}" then "{holder}" replaced; a blank value gives "My Project" / "Your Name". Throws
// AppError Invalid "unknown readme template `{}`".
RenderedTemplate render_readme_template(std::string_view id, const std::optional<std::string>& project,
                                        const std::optional<std::string>& holder);

// "{year}" (the current UTC year when none) then "{holder}" ("<copyright holder>" when blank)
// replaced. Throws AppError Invalid "unknown license template `{}`".
RenderedTemplate render_license_template(std::string_view id, const std::optional<std::string>& holder,
                                         std::optional<std::int32_t> year);

// The body unchanged. Throws AppError Invalid "unknown gitignore template `{}`".
RenderedTemplate render_gitignore_template(std::string_view id);

// Writes `body` to `filename` inside the project folder `repo_path` and answers the written path.
// The name must stay inside the folder's real location: absolute names, ".." steps and links on
// the way that lead out of it are refused, so is the Git folder (".git" in any case, or reached
// through a link: Invalid "{} would be written into the Git folder."); an existing file is
// replaced, never written through (the text goes to a new sibling renamed over the target), and
// a link standing there is refused with overwrite too (Invalid "{} is a symbolic link in this
// project. Remove the link, or write the file it points to."). Throws
// AppError Invalid "Choose a project first, then add the file again.", Invalid "The project
// folder could not be found. It may have been moved or deleted.", Invalid "{} must be a file name
// inside the project folder.", Invalid "{} already exists in this project. Tick Overwrite to
// replace it, or keep the current file.", Io. Blocks.
std::string write_template_file(const std::string& repo_path, const std::string& filename, std::string_view body,
                                bool overwrite);

}  // namespace qm::forge
