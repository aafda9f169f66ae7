#include "features/telemetry/spool_entry.hpp"

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"

namespace qm::telemetry {
namespace {

// Written whole before anything reaches `out`, so a failure leaves it as it was.
template <class T>
void append_compact(const T& value, std::string& out) {
    std::string text;
    try {
        records::append_json(text, value);
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
    out += text;
}

}  // namespace

void write_json(const SecurityEventPayload& payload, std::string& out) { append_compact(payload, out); }

void write_json(const SpoolEntry& entry, std::string& out) { append_compact(entry, out); }

}  // namespace qm::telemetry
