#pragma once
// The add-on commands that reach the account service.
#include "core/call/wrapper.hpp"
#include "features/addons/catalog_records.hpp"
#include "features/addons/workbench_request_records.hpp"

namespace qm::addons::commands {

// Reports a catalog add-on (`request`: addonId, reason, details) to the account service under
// "account:write"; answers the service's receipt.
call::Answer addon_trusted_catalog_report(call::Call& call);

// The same without the command frame. Throws AppError.
addons::TrustedCatalogReportReceipt report_catalog_addon(const addons::TrustedCatalogReportRequest& request);

}  // namespace qm::addons::commands
