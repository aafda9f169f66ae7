/*
 * Turns calls about README, licence and ignore-file templates into calls on the template code and
 * wraps each result as an answer. The listing commands read nothing from the call; the rendering
 * ones decode their arguments first, and both answer directly. Writing differs: its file work is
 * handed to a blocking job once the arguments have been read.
 */
#include "features/forge/commands/template_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/project_templates.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge::commands {

call::Answer multiforge_template_readme_list(call::Call&) {
    return call::record_answer(forge::template_list(forge::readme_templates()));
}

call::Answer multiforge_template_license_list(call::Call&) {
    return call::record_answer(forge::template_list(forge::license_templates()));
}

call::Answer multiforge_template_gitignore_list(call::Call&) {
    return call::record_answer(forge::template_list(forge::gitignore_templates()));
}

call::Answer multiforge_template_readme_get(call::Call& call) {
    auto req = call::Args(call).req<forge::ReadmeGetReq>("req");
    return call::record_answer(forge::render_readme_template(req.id, req.project, req.holder));
}

call::Answer multiforge_template_license_get(call::Call& call) {
    auto req = call::Args(call).req<forge::LicenseGetReq>("req");
    return call::record_answer(forge::render_license_template(req.id, req.holder, req.year));
}

call::Answer multiforge_template_gitignore_get(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return call::record_answer(forge::render_gitignore_template(id));
}

call::Answer multiforge_template_write(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<forge::TemplateWriteReq>("req");
    // Both path fields go through the argument reader before the job is made, so a throw here
    // means no job and no write.
    args.abs_path_in("req", req.repo_path);
    args.path_in("req", req.filename);
    // The closure holds its own copy of `req`, because a reference to this local would dangle once
    // the function returns.
    return call::blocking_job(
        [req] { return forge::write_template_file(req.repo_path, req.filename, req.body, req.overwrite); });
}

}  // namespace qm::forge::commands
