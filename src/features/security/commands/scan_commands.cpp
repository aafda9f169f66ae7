/*
 * Reads the arguments, runs one scan or check per call in a blocking job and returns its record.
 * The backup check is the one command that writes an audit entry from here, built from its report.
 * The vulnerability scan builds on the bill of materials, so both commands see a repository's
 * packages through the same collector.
 */
#include "features/security/commands/scan_commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/security/audit.hpp"
#include "features/security/scans/backup_verify.hpp"
#include "features/security/scans/compliance.hpp"
#include "features/security/scans/licence.hpp"
#include "features/security/scans/posture.hpp"
#include "features/security/scans/sbom.hpp"
#include "features/security/scans/vuln.hpp"

namespace qm::security::commands {

using call::blocking_job;

call::Answer sec_compliance_scan_repo(call::Call& call) {
    call::Args a(call);
    auto repo = a.abs_path("repo");
    auto category_text = a.req<std::string>("category");
    auto category = security::parse_compliance_category(category_text);
    // Rejected before a job is started, quoting the text as the caller sent it, not a normalised
    // form.
    if (!category) throw AppError::invalid(fmt::format("unknown category: {}", category_text));
    return call::record_answer(blocking_job([repo, c = *category] { return security::compliance_scan(repo, c); }));
}

call::Answer sec_sbom_collect(call::Call& call) {
    auto repo = call::Args(call).abs_path("repo");
    return call::record_answer(blocking_job([repo] { return security::collect_sbom(repo); }));
}

call::Answer sec_license_audit(call::Call& call) {
    auto repo = call::Args(call).abs_path("repo");
    return call::record_answer(blocking_job([repo] { return security::audit_licenses(repo); }));
}

call::Answer sec_vuln_scan_repo(call::Call& call) {
    auto repo = call::Args(call).abs_path("repo");
    // The bill of materials is collected afresh inside the same job, so the scan does not depend
    // on an earlier sec_sbom_collect call.
    return call::record_answer(blocking_job([repo] { return security::scan_sbom_for_vulns(security::collect_sbom(repo)); }));
}

call::Answer sec_backup_verify(call::Call& call) {
    call::Args a(call);
    auto source = a.abs_path("source");
    auto destination = a.abs_path("destination");
    auto sample = a.req<std::uint32_t>("sampleSize");
    auto report = blocking_job([=] {
        security::BackupVerifyReport r = security::verify_backup_copy(source, destination, sample);
        // ordered_json keeps the keys in the order they are assigned here.
        nlohmann::ordered_json detail;
        detail["destination"] = r.destination;
        detail["matched"] = r.matched;
        detail["mismatched"] = r.mismatched;
        detail["missing"] = r.missing_at_dest;
        detail["errors"] = r.errors;
        // Differences are a result, not a failure: the report is returned whatever the outcome
        // says. If the comparison throws, this line is not reached and nothing is audited here.
        security::record_security_audit("backup", std::nullopt, "verify", std::string(security::backup_verify_outcome(r)),
                                        std::move(detail));
        return r;
    });
    return call::record_answer(report);
}

call::Answer sec_tamper_check(call::Call&) {
    return call::record_answer(blocking_job([] { return security::policy_config_digest(); }));
}

call::Answer sec_dashboard_snapshot(call::Call&) {
    return call::record_answer(blocking_job([] { return security::security_dashboard(); }));
}

}  // namespace qm::security::commands
