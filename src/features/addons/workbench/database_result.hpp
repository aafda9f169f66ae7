#pragma once
// What a database workbench run hands back: the result record of a query with its JSON form,
// and the CSV file an export writes with its small reply.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/addons/workbench_request_records.hpp"

namespace qm::addons {

// The most bytes of cell text one result carries.
inline constexpr std::uint64_t kDatabaseResultByteCap = 1048576;

struct DatabaseQueryResult {
    DatabaseQueryMode mode = DatabaseQueryMode::query;
    std::vector<std::string> columns;
    std::vector<std::string> column_types;
    std::vector<std::vector<std::string>> rows;  // every cell a text, SQL NULL as "NULL"
    std::uint64_t row_count = 0;
    bool truncated = false;  // rows were left unread at the row limit, the byte cap or the time limit
    std::uint64_t bytes = 0;  // of every cell text in `rows`
    std::uint64_t elapsed_ms = 0;

    bool operator==(const DatabaseQueryResult&) const = default;
};

constexpr auto record_fields(const DatabaseQueryResult*) {
    using namespace records;
    using R = DatabaseQueryResult;
    return record<R>("DatabaseQueryResult", req("mode", &R::mode), req("columns", &R::columns),
                     req("columnTypes", &R::column_types), req("rows", &R::rows), req("rowCount", &R::row_count),
                     req("truncated", &R::truncated), req("bytes", &R::bytes), req("elapsedMs", &R::elapsed_ms));
}

struct DatabaseExportResult {
    std::uint64_t rows = 0;   // data lines written
    std::uint64_t bytes = 0;  // of the whole file

    bool operator==(const DatabaseExportResult&) const = default;
};

constexpr auto record_fields(const DatabaseExportResult*) {
    using namespace records;
    using R = DatabaseExportResult;
    return record<R>("DatabaseExportResult", req("rows", &R::rows), req("bytes", &R::bytes));
}

// Keeps the rows of one run under its row limit and the byte cap: a row that would exceed either
// is not kept, and the result says it was cut.
class ResultBuilder {
public:
    ResultBuilder(DatabaseQueryMode mode, std::uint64_t row_limit) : row_limit_(row_limit) { result_.mode = mode; }

    void set_columns(std::vector<std::string> names, std::vector<std::string> types) {
        result_.columns = std::move(names);
        result_.column_types = std::move(types);
    }
    const std::vector<std::string>& column_types() const { return result_.column_types; }
    bool has_columns() const { return !result_.columns.empty(); }

    // False (and the result marked truncated) when the row limit is already reached.
    bool room_for_row() {
        if (result_.rows.size() < row_limit_) return true;
        result_.truncated = true;
        return false;
    }
    void mark_truncated() { result_.truncated = true; }
    // Keeps the row unless its cells would bring the text past the byte cap; false (and the
    // result marked truncated, the row dropped) when they would.
    bool add_row(std::vector<std::string> row);
    // Bytes of cell text still free (a reader can stop rendering a row once it is over).
    std::uint64_t free_bytes() const { return kDatabaseResultByteCap - result_.bytes; }

    // The result with its row count; the elapsed time is the caller's to set.
    DatabaseQueryResult finish() &&;

private:
    std::uint64_t row_limit_;
    DatabaseQueryResult result_;
};

// One CSV field: a text a spreadsheet would take for a formula gets an apostrophe in front, and
// a text holding a comma, a double quote, a carriage return or a line feed is quoted.
std::string escape_csv_field(std::string_view text);

// The CSV text of the result: a header line of the columns, then one line per row, every line
// ended by a line feed.
std::string database_csv(const DatabaseQueryResult& result);

// Writes the CSV text of the result to the path (created, or emptied and overwritten). Throws
// AppError Other "Database export failed: {}" with the system's text.
DatabaseExportResult write_database_csv(const std::filesystem::path& path, const DatabaseQueryResult& result);

}  // namespace qm::addons
