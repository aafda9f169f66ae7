#pragma once
// README, licence and ignore-file templates: listed, rendered, written into a project folder.
#include "core/call/wrapper.hpp"

namespace qm::commands_settings {

// No arguments: array of TemplateEntry, in catalogue order.
ipc::Answer multiforge_template_readme_list(ipc::Call& call);
ipc::Answer multiforge_template_license_list(ipc::Call& call);
ipc::Answer multiforge_template_gitignore_list(ipc::Call& call);
// `req`: ReadmeGetReq; RenderedTemplate.
ipc::Answer multiforge_template_readme_get(ipc::Call& call);
// `req`: LicenseGetReq; RenderedTemplate.
ipc::Answer multiforge_template_license_get(ipc::Call& call);
// `id`: RenderedTemplate.
ipc::Answer multiforge_template_gitignore_get(ipc::Call& call);
// `req`: TemplateWriteReq; the written file's path.
ipc::Answer multiforge_template_write(ipc::Call& call);

}  // namespace qm::commands_settings
