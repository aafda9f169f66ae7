#pragma once
// Calendar entries of the user's Google calendar (from now on) and Outlook 365 calendar (by
// start), one request each with the stored access token, mapped to one record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct CalendarEvent {
    std::string id;
    std::string title;
    std::string start;
    std::string end;
    std::optional<std::string> url;
    std::string provider;

    bool operator==(const CalendarEvent&) const = default;
};

constexpr auto record_fields(const CalendarEvent*) {
    using namespace records;
    return record<CalendarEvent>("CalendarEvent", req("id", &CalendarEvent::id), req("title", &CalendarEvent::title),
                                 req("start", &CalendarEvent::start), req("end", &CalendarEvent::end),
                                 opt("url", &CalendarEvent::url), req("provider", &CalendarEvent::provider));
}

// At most `limit` (50 at most) events. Throw AppError: Invalid (not configured, no token), the
// vault's failure, the HTTP texts, Json for an answer that does not parse.
std::vector<CalendarEvent> google_calendar_list(std::uint32_t limit);
std::vector<CalendarEvent> outlook_calendar_list(std::uint32_t limit);

}  // namespace qm::toolbox
