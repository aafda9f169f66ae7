#pragma once
// README, licence and ignore-file templates: listed, rendered, written into a project folder.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// No arguments: array of TemplateEntry, in catalogue order.
call::Answer multiforge_template_readme_list(call::Call& call);
call::Answer multiforge_template_license_list(call::Call& call);
call::Answer multiforge_template_gitignore_list(call::Call& call);
// `req`: ReadmeGetReq; RenderedTemplate.
call::Answer multiforge_template_readme_get(call::Call& call);
// `req`: LicenseGetReq; RenderedTemplate.
call::Answer multiforge_template_license_get(call::Call& call);
// `id`: RenderedTemplate.
call::Answer multiforge_template_gitignore_get(call::Call& call);
// `req`: TemplateWriteReq; the written file's path.
call::Answer multiforge_template_write(call::Call& call);

}  // namespace qm::forge::commands
