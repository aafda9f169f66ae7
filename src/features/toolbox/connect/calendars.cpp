/*
 * Fetches events from Google Calendar or Outlook 365 and maps both services' JSON to
 * CalendarEvent. Each list function looks up the provider's settings, stops if it is not
 * configured, takes the access token, makes one GET request and parses the answer. map_events then
 * runs a provider's own mapping over the array of entries. No further page is requested.
 */
#include "features/toolbox/connect/calendars.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "features/toolbox/connect/json_read.hpp"
#include "features/toolbox/connect/service_settings.hpp"
#include "features/toolbox/connect/toolbox_http.hpp"

namespace qm::toolbox {
namespace {

// Caps the page size sent to the service: 20 stays 20, while 200 becomes 50.
std::uint32_t at_most_50(std::uint32_t limit) { return limit < 50 ? limit : 50; }

template <class Map>
std::vector<CalendarEvent> map_events(const nlohmann::json* list, Map&& map) {
    // A null list, meaning no array was found in the answer, gives an empty result and not an
    // error. Entries keep the service's order.
    std::vector<CalendarEvent> events;
    if (list)
        for (const nlohmann::json& element : *list) events.push_back(map(element));
    return events;
}

// A missing, null or non-text member gives nullopt, so the record has no link; an empty text still
// counts as a value.
std::optional<std::string> optional_text(const nlohmann::json& e, const char* name) {
    const nlohmann::json* v = json_at(e, {name});
    return v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
}

// Google's start or end: "dateTime", or only where that member is absent, "date" (all-day).
std::string google_time(const nlohmann::json& e, const char* which) {
    const nlohmann::json* when = json_at(e, {which});
    if (!when || !when->is_object()) return {};
    return when->contains("dateTime") ? json_text(*when, {"dateTime"}) : json_text(*when, {"date"});
}

}  // namespace

std::vector<CalendarEvent> google_calendar_list(std::uint32_t limit) {
    ServiceLookup lookup = toolbox_service_lookup("google-calendar");
    if (!lookup.config.configured) throw AppError::invalid("Google Calendar is not configured");
    // The project setting holds the calendar's id here; "primary" is Google's name for the user's
    // main calendar.
    const std::string calendar = lookup.config.project.value_or("primary");
    const std::string token = toolbox_service_token(lookup, "Google access token missing");
    const std::string now = time_text::utc_seconds_text(time_text::unix_now());
    // Google accepts orderBy=startTime only together with singleEvents=true, which also turns a
    // repeating event into its single occurrences. The id is encoded because it may hold
    // characters such as "#", which would end the path.
    const std::string url = fmt::format(
        "https://www.googleapis.com/calendar/v3/calendars/{}/events?timeMin={}&maxResults={}&singleEvents=true&orderBy=startTime",
        percent_encode(calendar), percent_encode(now), at_most_50(limit));
    const nlohmann::json answer = toolbox_parse_json(toolbox_http_get_json(url, token));
    return map_events(json_array(answer, {"items"}), [](const nlohmann::json& e) {
        // The values are matched to CalendarEvent by position, and swapping two texts would still
        // compile.
        return CalendarEvent{json_text(e, {"id"}),       json_text(e, {"summary"}, "(no title)"),
                             google_time(e, "start"),    google_time(e, "end"),
                             optional_text(e, "htmlLink"), "google-calendar"};
    });
}

std::vector<CalendarEvent> outlook_calendar_list(std::uint32_t limit) {
    ServiceLookup lookup = toolbox_service_lookup("outlook-365");
    if (!lookup.config.configured) throw AppError::invalid("Outlook 365 is not configured");
    const std::string token = toolbox_service_token(lookup, "Outlook access token missing");
    const std::string url = fmt::format("https://graph.microsoft.com/v1.0/me/calendar/events?$top={}&$orderby=start/dateTime",
                                        at_most_50(limit));
    const nlohmann::json answer = toolbox_parse_json(toolbox_http_get_json(url, token));
    return map_events(json_array(answer, {"value"}), [](const nlohmann::json& e) {
        // Start and end are objects in this answer too, but their dateTime is read directly,
        // without the fallback to "date" that Google's all-day events need.
        return CalendarEvent{json_text(e, {"id"}),
                             json_text(e, {"subject"}, "(no subject)"),
                             json_text(e, {"start", "dateTime"}),
                             json_text(e, {"end", "dateTime"}),
                             optional_text(e, "webLink"),
                             "outlook-365"};
    });
}

}  // namespace qm::toolbox
