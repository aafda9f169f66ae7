#include "features/forge/commands/template_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/project_templates.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::commands_settings {

ipc::Answer multiforge_template_readme_list(ipc::Call&) {
    return ipc::record_answer(forge::template_list(forge::readme_templates()));
}

ipc::Answer multiforge_template_license_list(ipc::Call&) {
    return ipc::record_answer(forge::template_list(forge::license_templates()));
}

ipc::Answer multiforge_template_gitignore_list(ipc::Call&) {
    return ipc::record_answer(forge::template_list(forge::gitignore_templates()));
}

ipc::Answer multiforge_template_readme_get(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::ReadmeGetReq>("req");
    return ipc::record_answer(forge::render_readme_template(req.id, req.project, req.holder));
}

ipc::Answer multiforge_template_license_get(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::LicenseGetReq>("req");
    return ipc::record_answer(forge::render_license_template(req.id, req.holder, req.year));
}

ipc::Answer multiforge_template_gitignore_get(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(forge::render_gitignore_template(id));
}

ipc::Answer multiforge_template_write(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<forge::TemplateWriteReq>("req");
    args.abs_path_in("req", req.repo_path);
    args.path_in("req", req.filename);
    return commands::blocking_job(
        [req] { return forge::write_template_file(req.repo_path, req.filename, req.body, req.overwrite); });
}

}  // namespace qm::commands_settings
