#include "features/advanced/compliance/commands/compliance_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/compliance/compliance_reports.hpp"

namespace qm::advanced::commands {
namespace {

ipc::Answer scan(ipc::Call& call, security::ComplianceCategory category) {
    auto repo = ipc::Args(call).repo("repo");
    return qm::commands::answer_job([repo, category] { return compliance_scan_audited(repo, category); });
}

}  // namespace

ipc::Answer compliance_scan_gdpr(ipc::Call& call) { return scan(call, security::ComplianceCategory::gdpr); }
ipc::Answer compliance_scan_hipaa(ipc::Call& call) { return scan(call, security::ComplianceCategory::hipaa); }
ipc::Answer compliance_scan_pci(ipc::Call& call) { return scan(call, security::ComplianceCategory::pci); }

ipc::Answer compliance_report_csv(ipc::Call& call) {
    ipc::Args args(call);
    auto category = args.req<std::string>("category");
    auto repo = args.repo("repo");
    return qm::commands::answer_job([category, repo] { return advanced::compliance_report_csv(category, repo); });
}

ipc::Answer compliance_report_pdf(ipc::Call& call) {
    ipc::Args args(call);
    auto category = args.req<std::string>("category");
    auto repo = args.repo("repo");
    auto out = args.abs_path("outPath");
    return qm::commands::answer_job(
        [category, repo, out] { return advanced::compliance_report_pdf(category, repo, out); });
}

}  // namespace qm::advanced::commands
