#pragma once
// The requests of the add-on workbenches and of reporting a catalog add-on: one database query
// (run or explained), a query's rows exported to a CSV file, one HTTP request sent with an
// environment, and a report about an add-on of the signed catalog. Each refuses keys it does not
// know, and its array form needs every element.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::addons {

// Run the statement and return its rows, or return the database's plan for it.
enum class DatabaseQueryMode { query, explain };

constexpr auto keyword_spellings(const DatabaseQueryMode*) {
    return records::keyword<DatabaseQueryMode>("DatabaseQueryMode", {
                                                                        {DatabaseQueryMode::query, "query"},
                                                                        {DatabaseQueryMode::explain, "explain"},
                                                                    });
}

// addon_database_query; the workbench accepts a row limit of 1 to 500.
struct DatabaseRunRequest {
    std::string profile_name;
    std::string sql;
    DatabaseQueryMode mode = DatabaseQueryMode::query;
    std::uint64_t row_limit = 0;

    bool operator==(const DatabaseRunRequest&) const = default;
};

constexpr auto record_fields(const DatabaseRunRequest*) {
    using namespace records;
    using R = DatabaseRunRequest;
    return record<R>("DatabaseRunRequest",
                     req("profileName", &R::profile_name),
                     req("sql", &R::sql),
                     req("mode", &R::mode),
                     req("rowLimit", &R::row_limit))
        .strict();
}

// addon_database_export
struct DatabaseExportRequest {
    DatabaseRunRequest run;
    std::string destination_path;

    bool operator==(const DatabaseExportRequest&) const = default;
};

constexpr auto record_fields(const DatabaseExportRequest*) {
    using namespace records;
    using R = DatabaseExportRequest;
    return record<R>("DatabaseExportRequest", req("run", &R::run), req("destinationPath", &R::destination_path))
        .strict();
}

// addon_http_execute
struct HttpRunRequest {
    std::string request_name;
    std::string environment_name;

    bool operator==(const HttpRunRequest&) const = default;
};

constexpr auto record_fields(const HttpRunRequest*) {
    using namespace records;
    using R = HttpRunRequest;
    return record<R>("HttpRunRequest", req("requestName", &R::request_name), req("environmentName", &R::environment_name))
        .strict();
}

// addon_trusted_catalog_report; reason "policy", "privacy", "malware", "security" or "other",
// checked by the report's validation.
struct TrustedCatalogReportRequest {
    std::string addon_id;
    std::string reason;
    std::string details;

    bool operator==(const TrustedCatalogReportRequest&) const = default;
};

constexpr auto record_fields(const TrustedCatalogReportRequest*) {
    using namespace records;
    using R = TrustedCatalogReportRequest;
    return record<R>("TrustedCatalogReportRequest",
                     req("addonId", &R::addon_id),
                     req("reason", &R::reason),
                     req("details", &R::details))
        .strict();
}

}  // namespace qm::addons
