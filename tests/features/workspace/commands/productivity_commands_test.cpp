// Smart filters, notifications, focus mode, pomodoro, time tracking and recent actions through
// the headless driver.
#include <gtest/gtest.h>

#include "driver.hpp"

namespace qm::test {
namespace {

using ProductivityCommands = WorkspaceDriver;

// Milliseconds in a day, 24 * 60 * 60 * 1000, the unit of the stored timestamps.
constexpr std::int64_t kDay = 86'400'000;

// Collects one field of each item in list order, so a single comparison checks both membership and
// order. Each item must hold the key as a string: the const operator[] inserts nothing, and
// converting another type throws.
std::vector<std::string> field_of(const Json& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item[key]);
    return out;
}

// Builds the arguments of notification_add. Keys in more are merged last, so they add to the
// default kind and title or replace them.
Json notification(const std::string& title, const Json& more = Json::object()) {
    Json req = {{"kind", "success"}, {"title", title}};
    req.update(more);
    return {{"req", req}};
}

TEST_F(ProductivityCommands, SmartFiltersAreTrimmedCheckedAndRemovedById) {
    // All seven requests share one process and are answered in turn, so the closing list shows
    // what the earlier adds and refusals left behind.
    auto replies = serve({
        {"smart_filter_add", {{"name", "  dirty  "}, {"expression", " status:dirty "}}},
        {"smart_filter_add", {{"name", std::string(1000, 'n')}, {"expression", std::string(256, 'e')}}},
        {"smart_filter_add", {{"name", "n"}, {"expression", std::string(257, 'e')}}},
        {"smart_filter_add", {{"name", "n"}, {"expression", "   "}}},
        {"smart_filter_add", {{"name", ""}, {"expression", "e"}}},
        {"smart_filter_remove", {{"id", "filt-none"}}},
        {"smart_filter_list", {}},
    });
    Json first = replies[0].value;
    EXPECT_EQ(first["name"], "dirty");
    EXPECT_EQ(first["expression"], "status:dirty");
    EXPECT_TRUE(is_item_id(first["id"], "filt")) << first["id"];
    // The 1000-character name passes beside an expression of exactly 256 characters; one character
    // more in the expression is refused in the next reply.
    EXPECT_TRUE(replies[1].ok) << replies[1].error;
    EXPECT_EQ(replies[2].error, "invalid argument: smart filter expression must be 256 chars or fewer");
    // A blank expression and an empty name get the same message, so the blank one must have been
    // trimmed before the check.
    EXPECT_EQ(replies[3].error, "invalid argument: smart filter name and expression are required");
    EXPECT_EQ(replies[4].error, "invalid argument: smart filter name and expression are required");
    EXPECT_EQ(replies[5].error, "invalid argument: filter `filt-none` not found");
    // Two of the five adds were accepted, and the list holds just those two in the order they were
    // added.
    EXPECT_EQ(field_of(replies[6].value, "id"), (std::vector<std::string>{first["id"], replies[1].value["id"]}));

    // Every filter sharing the id goes; the rest keep their order.
    Json s = stored();
    s["smart_filters"] = Json::parse(R"([{"id":"f","name":"a","expression":"1"},{"id":"g","name":"b","expression":"2"},
                                         {"id":"f","name":"c","expression":"3"}])");
    // The file is rewritten between two driver processes, so the next serve() starts from these
    // three filters with the ids f, g and f.
    write_store(s);
    auto removed = serve({{"smart_filter_remove", {{"id", "f"}}}, {"smart_filter_list", {}}});
    // A removal answers null rather than the removed filter, so the list that follows is what
    // proves the effect: both f entries are gone and b is left.
    EXPECT_EQ(removed[0].value, nullptr);
    EXPECT_EQ(field_of(removed[1].value, "name"), std::vector<std::string>{"b"});
}

TEST_F(ProductivityCommands, NotificationsAreCheckedAndStoredAsSent) {
    // Title and body share this one message, so the requests below go over one limit at a time to
    // tell which check refused them.
    const std::string too_long = "invalid argument: notification title/body too long";
    auto replies = serve({
        {"notification_add", notification("  Build passed  ", {{"repo", "  "}, {"link", "  "}})},
        {"notification_add", notification("same")},
        {"notification_add", notification("same")},
        {"notification_add", {{"req", {"warning", "from an array"}}}},
        {"notification_add", {{"req", {"error", "all five", "body", "/r", " https://x.test/1 "}}}},
        {"notification_add", notification(std::string(200, 't'))},
        {"notification_add", notification("  " + std::string(200, 't') + "  ")},
        {"notification_add", notification(std::string(201, 't'))},
        {"notification_add", notification("b", {{"body", std::string(2000, 'b')}})},
        {"notification_add", notification("b", {{"body", std::string(2001, 'b')}})},
        {"notification_add", notification("b", {{"body", std::string(2001, ' ')}})},
        {"notification_add", notification(" \t ")},
        {"notification_add", {{"req", {{"kind", "k"}, {"title", nullptr}}}}},
        {"notification_add", {{"req", {"only kind"}}}},
    });
    // Spaces around the title are trimmed and a body that was not sent becomes an empty string,
    // not null.
    Json first = replies[0].value;
    EXPECT_EQ(first["title"], "Build passed");
    EXPECT_EQ(first["body"], "");
    EXPECT_EQ(first["repo"], "  ") << "the repository is stored as sent";
    EXPECT_EQ(first["link"], nullptr) << "a blank link is none";
    EXPECT_EQ(first["dismissed_ts"], nullptr);
    EXPECT_TRUE(is_item_id(first["id"], "notif")) << first["id"];
    EXPECT_NE(replies[1].value["id"], replies[2].value["id"]) << "no check for repeats";
    // A request may also be an array whose items are read by position as kind, title, body, repo
    // and link. Two items are enough, and the rest take their defaults.
    EXPECT_EQ(replies[3].value["kind"], "warning");
    EXPECT_EQ(replies[3].value["repo"], nullptr);
    EXPECT_EQ(replies[4].value["repo"], "/r");
    // The fifth array item is trimmed like a link sent by name.
    EXPECT_EQ(replies[4].value["link"], "https://x.test/1");
    EXPECT_TRUE(replies[5].ok);
    // The title arrives with 204 characters and is accepted, so its limit of 200 is measured after
    // trimming.
    EXPECT_TRUE(replies[6].ok);
    EXPECT_EQ(replies[7].error, too_long);
    EXPECT_TRUE(replies[8].ok);
    EXPECT_EQ(replies[9].error, too_long);
    // 2001 spaces would pass if the body were trimmed first as the title is; being refused shows
    // that the raw length counts.
    EXPECT_EQ(replies[10].error, too_long) << "the body is not trimmed";
    EXPECT_EQ(replies[11].error, "invalid argument: notification title must not be empty");
    // A null title and an array without a title are both refused; the wording of these two errors
    // is left open.
    EXPECT_FALSE(replies[12].ok);
    EXPECT_FALSE(replies[13].ok);

    Json listed = value("notifications_list", {{"includeDismissed", false}});
    // This list comes from a second process, so it also shows that the notifications survived in
    // the file, in the same order.
    EXPECT_EQ(field_of(listed, "id"), field_of(stored()["notifications"], "id")) << "oldest first";
    // Of the fourteen adds, replies 0 to 6 and 8 were accepted, which makes eight; the refused
    // ones left nothing behind.
    EXPECT_EQ(listed.size(), 8u);
}

TEST_F(ProductivityCommands, NotificationsAreHiddenByAgeAndDismissalAndPrunedByAPush) {
    // Taken before any driver process starts, so a stamp the driver makes later cannot be smaller
    // than this.
    const std::int64_t now = clock_ms();
    const std::int64_t minute = 60'000;
    // The title repeats the id, and dismissed is either null or a time in milliseconds, which lets
    // each case below be described by its two ages.
    auto entry = [](const std::string& id, std::int64_t created, Json dismissed) {
        return Json{{"id", id}, {"kind", "k"}, {"title", id}, {"body", ""}, {"created_ts", created},
                    {"dismissed_ts", dismissed}};
    };
    Json s = {{"schema_version", 1}};
    // The cases lie minutes away from the limits of seven days since creation and one day since
    // dismissal. The ten-minute margins keep a slow run from carrying an entry over a limit.
    s["notifications"] = {
        entry("fresh", now - minute, nullptr),
        entry("almost a week", now - 7 * kDay + 10 * minute, nullptr),
        entry("over a week", now - 7 * kDay - minute, nullptr),
        entry("dismissed long ago", now - 2 * kDay, now - kDay - 10 * minute),
        entry("old, dismissed lately", now - 10 * kDay, now - 10 * minute),
    };
    write_store(s);
    // The order matters: both lists are read before anything changes, then comes a dismissal, and
    // the add that prunes goes last.
    auto replies = serve({
        {"notifications_list", {{"includeDismissed", false}}},
        {"notifications_list", {{"includeDismissed", true}}},
        {"notification_dismiss", {{"id", "fresh"}}},
        {"notification_dismiss", {{"id", "nope"}}},
        {"notifications_list", {{"includeDismissed", false}}},
        {"notification_add", notification("new")},
        {"notifications_list", {{"includeDismissed", true}}},
    });
    // The entry one minute past seven days is hidden although it was never dismissed, and both
    // dismissed entries are hidden whatever their age.
    EXPECT_EQ(field_of(replies[0].value, "id"), (std::vector<std::string>{"fresh", "almost a week"}));
    // Listing alone prunes nothing: all five entries are still there, including the two that the
    // later add will drop.
    EXPECT_EQ(replies[1].value.size(), 5u) << "everything the store holds";
    EXPECT_EQ(replies[2].value, nullptr);
    EXPECT_EQ(replies[3].error, "invalid argument: notification `nope` not found");
    // The dismissal takes effect within the same process, so of the two visible entries one is
    // left.
    EXPECT_EQ(field_of(replies[4].value, "id"), std::vector<std::string>{"almost a week"});
    std::vector<std::string> kept = field_of(replies[6].value, "id");
    // Stops the test on a wrong count, because the iterator arithmetic and the index 3 below rely
    // on four entries.
    ASSERT_EQ(kept.size(), 4u);
    // The add dropped the undismissed entry older than a week and the one dismissed more than a
    // day ago. The ten-day-old entry stays because it was dismissed ten minutes ago: once
    // dismissed, the dismissal time counts and not the creation time.
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.end() - 1),
              (std::vector<std::string>{"fresh", "almost a week", "old, dismissed lately"}));
    // The new entry is compared apart from the others because its id is generated during the run.
    EXPECT_EQ(replies[6].value[3]["id"], replies[5].value["id"]);
    EXPECT_GE(replies[6].value[0]["dismissed_ts"].get<std::int64_t>(), now);

    // Dismissing again moves the time forward.
    std::int64_t first_dismissal = stored()["notifications"][0]["dismissed_ts"];
    ASSERT_TRUE(call("notification_dismiss", {{"id", "fresh"}}).ok);
    // Equality is allowed because both dismissals may fall within the same millisecond.
    EXPECT_GE(stored()["notifications"][0]["dismissed_ts"].get<std::int64_t>(), first_dismissal);
}

TEST_F(ProductivityCommands, FocusModeAndPomodoroAreStoredAsGiven) {
    auto replies = serve({
        {"focus_mode_get", {}},
        {"pomodoro_get", {}},
        {"recent_actions_get", {}},
        {"focus_mode_set", {{"req", {{"repo", "/r"}}}}},
        {"focus_mode_get", {}},
        {"pomodoro_set",
         {{"state", {{"phase", "shortbreak"}, {"started_ts", -5}, {"planned_seconds", 300}, {"completed_focus_cycles", 3}}}}},
        {"pomodoro_set", {{"state", {{"phase", "focus"}, {"planned_seconds", 1500}}}}},
        {"pomodoro_set", {{"state", {{"phase", "Focus"}, {"planned_seconds", 1}, {"completed_focus_cycles", 0}}}}},
        {"pomodoro_set", {{"state", {{"phase", "idle"}, {"planned_seconds", 1}, {"completed_focus_cycles", 2147483648LL}}}}},
        {"pomodoro_get", {}},
    });
    // Comparing the dumped text checks the order of the keys as well as the values, and shows that
    // unset fields are written as null.
    EXPECT_EQ(replies[0].value.dump(), R"({"repo":null,"started_ts":null})");
    EXPECT_EQ(replies[1].value.dump(),
              R"({"phase":"idle","started_ts":null,"planned_seconds":1500,"completed_focus_cycles":0})");
    EXPECT_EQ(replies[2].value, Json::array());
    EXPECT_EQ(replies[3].value["repo"], "/r");
    // The request named just a repository, so the start time was filled in by the command itself.
    EXPECT_TRUE(replies[3].value["started_ts"].is_number_integer());
    EXPECT_EQ(replies[4].value, replies[3].value);
    // The spelling "shortbreak" is accepted on input and answered as "short_break", while a
    // negative start time is kept unchanged.
    EXPECT_EQ(replies[5].value.dump(),
              R"({"phase":"short_break","started_ts":-5,"planned_seconds":300,"completed_focus_cycles":3})");
    // Leaving out started_ts is not what this state is refused for: the error names
    // completed_focus_cycles as the missing field.
    EXPECT_NE(replies[6].error.find("completed_focus_cycles"), std::string::npos) << replies[6].error;
    // Phase names are case-sensitive, and the error quotes the one that was sent.
    EXPECT_NE(replies[7].error.find("unknown variant `Focus`"), std::string::npos) << replies[7].error;
    // 2147483648 is 2^31, one more than a signed 32-bit integer can hold.
    EXPECT_FALSE(replies[8].ok);
    EXPECT_EQ(replies[9].value, replies[5].value) << "refused states change nothing";

    // Off again with an empty request; the file holds both keys as null.
    EXPECT_EQ(value("focus_mode_set", {{"req", Json::object()}}).dump(), R"({"repo":null,"started_ts":null})");
    EXPECT_EQ(stored()["focus_mode"].dump(), R"({"repo":null,"started_ts":null})");
    // Focus mode was changed by a later process, and the pomodoro state saved by the first one is
    // still in the file.
    EXPECT_EQ(stored()["pomodoro"]["phase"], "short_break");
}

TEST_F(ProductivityCommands, TimeTrackingAddsSecondsPerKey) {
    const std::string refusal = "invalid argument: focus seconds must be between 0 and 86,400";
    // Read before the process starts, so the stamp of the first tick can be compared with it.
    std::int64_t before = clock_ms();
    auto replies = serve({
        {"time_tracker_tick", {{"repo", "/r"}, {"seconds", 0}}},
        {"time_tracker_tick", {{"repo", "/r"}, {"seconds", 60}}},
        {"time_tracker_tick", {{"repo", "/r"}, {"seconds", 60}}},
        {"time_tracker_tick", {{"repo", "/r/"}, {"seconds", 86'400}}},
        {"time_tracker_tick", {{"repo", "/r"}, {"seconds", 86'401}}},
        {"time_tracker_tick", {{"repo", "/x"}, {"seconds", -1}}},
        {"time_tracker_tick", {{"repo", "/x"}, {"seconds", "60"}}},
    });
    EXPECT_EQ(replies[0].value["focus_seconds"], 0);
    EXPECT_GE(replies[0].value["last_focused_ts"].get<std::int64_t>(), before) << "a zero tick still stamps";
    // Ticks add up per repository: 0 + 60 + 60 = 120.
    EXPECT_EQ(replies[2].value["focus_seconds"], 120);
    // One tick may carry a full day, 86,400 seconds, and the limit applies to the tick and not to
    // the sum, which is now 86,520.
    EXPECT_EQ(replies[3].value["focus_seconds"], 120 + 86'400) << "a trailing slash names the same repository";
    EXPECT_EQ(replies[4].error, refusal);
    EXPECT_EQ(replies[5].error, refusal);
    // Seconds sent as the text "60" are refused and not converted to a number.
    EXPECT_FALSE(replies[6].ok);
    Json meta = stored()["repo_meta"];
    EXPECT_EQ(meta["/r"]["focus_seconds"], 120 + 86'400);
    // Both spellings were counted under the key without the slash.
    EXPECT_FALSE(meta.contains("/r/"));
    // The two refused ticks for /x did not leave an empty entry behind.
    EXPECT_FALSE(meta.contains("/x"));
}

TEST_F(ProductivityCommands, RecentActionsKeepTheNewest25WithoutRepeatingTheLast) {
    // Wraps the action in the req argument; fields that are not given stay out of the request
    // altogether, which differs from sending null.
    auto push = [](Json req) { return Request{"recent_action_push", {{"req", std::move(req)}}}; };
    std::vector<Request> requests = {
        push({{"op", "commit"}, {"repo", "/r"}}),
        push({{"op", "commit"}, {"repo", "/r"}, {"detail", nullptr}}),
        push({{"op", "a"}}),
        push({{"op", "b"}}),
        push({{"op", "a"}}),
        push({{"op", "a"}, {"repo", ""}}),
        push({{"repo", "/r"}}),
        {"recent_actions_get", {}},
    };
    auto replies = serve(requests);
    // The second commit is not stored, yet it is answered with the same null as the pushes that
    // are.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(replies[i].value, nullptr) << replies[i].error;
    EXPECT_FALSE(replies[6].ok) << "op is required";
    Json list = replies[7].value;
    // A null detail equals a missing one, so the second commit repeats the last action and is
    // dropped. The later "a" stays because "b" came between, and the next "a" because its
    // repository differs.
    EXPECT_EQ(field_of(list, "op"), (std::vector<std::string>{"commit", "a", "b", "a", "a"}));
    EXPECT_EQ(list[0]["detail"], nullptr);
    EXPECT_EQ(list[3]["repo"], nullptr);
    EXPECT_EQ(list[4]["repo"], "") << "an empty repository differs from none";
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i]["ts"], list[i - 1]["ts"]);

    // 26 different pushes leave the newest 25, oldest first.
    requests.clear();
    // Each name is different, so no push is dropped as a repeat. The five actions from before are
    // still stored, which makes 5 + 26 = 31 before the cut, and the newest 25 are op2 to op26.
    for (int i = 1; i <= 26; ++i) requests.push_back(push({{"op", "op" + std::to_string(i)}}));
    requests.push_back({"recent_actions_get", {}});
    list = serve(requests).back().value;
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.front()["op"], "op2");
    EXPECT_EQ(list.back()["op"], "op26");

    // A file holding more is answered whole until the next push cuts it.
    Json s = stored();
    s["recent_actions"] = Json::array();
    // These entries have neither repo nor detail, and a file holding them is still read.
    for (int i = 1; i <= 30; ++i) s["recent_actions"].push_back({{"ts", i}, {"op", "old" + std::to_string(i)}});
    write_store(s);
    auto cut = serve({{"recent_actions_get", {}}, push({{"op", "new"}}), {"recent_actions_get", {}}});
    EXPECT_EQ(cut[0].value.size(), 30u);
    ASSERT_EQ(cut[2].value.size(), 25u);
    // The push makes 31 entries, so the six oldest go and old7 becomes the first.
    EXPECT_EQ(cut[2].value.front()["op"], "old7");
    EXPECT_EQ(cut[2].value.back()["op"], "new");
}

}  // namespace
}  // namespace qm::test
