/*
 * Reads the arguments of each compliance call and hands the work to answer_job as a closure. The
 * three scans share one helper and differ only in the category they give it. The two reports take
 * the category as text, which is parsed later, inside the report functions.
 */
#include "features/advanced/compliance/commands/compliance_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/compliance/compliance_reports.hpp"

namespace qm::advanced::commands {
namespace {

call::Answer scan(call::Call& call, security::ComplianceCategory category) {
    auto repo = call::Args(call).repo("repo");
    // Both captures are copies, so the closure keeps no reference to `call`.
    return qm::call::answer_job([repo, category] { return compliance_scan_audited(repo, category); });
}

}  // namespace

call::Answer compliance_scan_gdpr(call::Call& call) { return scan(call, security::ComplianceCategory::gdpr); }
call::Answer compliance_scan_hipaa(call::Call& call) { return scan(call, security::ComplianceCategory::hipaa); }
call::Answer compliance_scan_pci(call::Call& call) { return scan(call, security::ComplianceCategory::pci); }

call::Answer compliance_report_csv(call::Call& call) {
    call::Args args(call);
    auto category = args.req<std::string>("category");
    auto repo = args.repo("repo");
    // The `advanced::` qualifier reaches the report function; unqualified, the name would find
    // this handler itself.
    return qm::call::answer_job([category, repo] { return advanced::compliance_report_csv(category, repo); });
}

call::Answer compliance_report_pdf(call::Call& call) {
    call::Args args(call);
    auto category = args.req<std::string>("category");
    auto repo = args.repo("repo");
    auto out = args.abs_path("outPath");
    return qm::call::answer_job(
        [category, repo, out] { return advanced::compliance_report_pdf(category, repo, out); });
}

}  // namespace qm::advanced::commands
