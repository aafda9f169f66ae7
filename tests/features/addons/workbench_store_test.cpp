// The workbench stores in an add-on's state: their texts, the summaries the commands return,
// one HTTP command's history with its comparison and rendered text, and the plans of saving a
// profile or an environment (what is written, what is erased and when).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/addons/workbench_store.hpp"

namespace qm::addons {
namespace {

// Runs the call and gives back the text of its AppError, or "none" when it returns normally. Other
// exceptions pass through and fail the test.
template <class Fn>
std::string error_of(Fn&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.text();
    }
    return "none";
}

// The braces fill the profile in field order, with the SQLite path absent and TLS on. The port
// stays 5432 whatever the driver, so two profiles made here with different drivers differ in
// nothing else.
DatabaseProfileInput server(std::string name, DatabaseDriver driver = DatabaseDriver::postgresql) {
    return {std::move(name), driver, "db.example.test", 5432, "app", "reader", std::nullopt, true};
}

// Size and elapsed time are fixed at 120 bytes and 35 ms; the digest is one character repeated to
// the 64 of a SHA-256 in hex. Passing 'a' and then 'b' therefore stands for a changed response
// body.
HttpExchange exchange(std::string request, std::string environment, std::uint16_t status, char digest) {
    return {std::move(request), std::move(environment), status, 120, std::string(64, digest), 35};
}

TEST(WorkbenchStores, StateTextsReadBlankAsEmptyAndNameTheirFailures) {
    // The last text is the em space U+2003 in UTF-8, so blank covers Unicode white space and not
    // just the ASCII kind.
    for (const char* blank : {"", "  \n\t ", "\xe2\x80\x83"}) {
        EXPECT_EQ(decode_database_profiles(blank), StoredDatabaseProfiles{});
        EXPECT_EQ(decode_http_environments(blank), StoredHttpEnvironments{});
        EXPECT_EQ(decode_http_history(blank), HttpHistory{});
    }
    // The readers return different types, so each is wrapped in a function that drops the result.
    // Columns count from 1 and point at the last byte read: in the first text the closing quote of
    // "x" is byte 66. 70000 is refused because a u16 ends at 65535, and a profile with a password
    // field is refused outright, not read without it.
    struct Case {
        std::function<void()> read;
        std::string text;
    } cases[] = {
        {[] { decode_http_environments(R"({"environments":[{"name":"dev","variables":{},"secretNames":[],"x":1}]})"); },
         "HTTP environment decoding failed: unknown field `x`, expected one of `name`, `variables`, `secretNames` at "
         "line 1 column 66"},
        {[] { decode_http_environments(R"({"environments":[],"environments":[]})"); },
         "HTTP environment decoding failed: duplicate field `environments` at line 1 column 33"},
        {[] { decode_database_profiles(R"({"profiles":[{"name":"a","driver":"sqlite","tls":false,"password":"x"}]})"); },
         "Database profile decoding failed: unknown field `password`, expected one of `name`, `driver`, `host`, "
         "`port`, `database`, `username`, `sqlitePath`, `tls` at line 1 column 65"},
        {[] { decode_http_history(R"({"exchanges":[{"requestName":"r","environmentName":"e","status":70000}]})"); },
         "HTTP history decoding failed: invalid value: integer `70000`, expected u16 at line 1 column 69"},
        {[] { decode_http_history("not json"); }, "HTTP history decoding failed: expected ident at line 1 column 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.read), c.text);
    // Unknown keys beside the lists and inside an exchange are passed over.
    EXPECT_EQ(decode_http_history(R"({"exchanges":[{"requestName":"r","environmentName":"e","status":200,)"
                                  R"("responseBytes":1,"responseSha256":"h","elapsedMs":18446744073709551615,"x":[]}],"y":2})")
                  .exchanges.at(0)
                  .elapsedMs,
              18446744073709551615ull);

    // Fields come out in a fixed order, and an absent value is written as null, not left out. The
    // SQLite profile shows this for the four server fields, the server profile for sqlitePath.
    EXPECT_EQ(encode_database_profiles({{server("main"), {"local", DatabaseDriver::sqlite, {}, {}, {}, {}, "data/app.db", false}}}),
              R"({"profiles":[{"name":"main","driver":"postgresql","host":"db.example.test","port":5432,"database":"app",)"
              R"("username":"reader","sqlitePath":null,"tls":true},{"name":"local","driver":"sqlite","host":null,)"
              R"("port":null,"database":null,"username":null,"sqlitePath":"data/app.db","tls":false}]})");
    // The variables go in as B, A and come out as A, B, so the stored text does not depend on the
    // order they were entered in.
    EXPECT_EQ(encode_http_environments({{{"dev", {{"B", "2"}, {"A", "1"}}, {"TOKEN"}}}}),
              R"({"environments":[{"name":"dev","variables":{"A":"1","B":"2"},"secretNames":["TOKEN"]}]})");
    EXPECT_EQ(encode_http_history({{exchange("list", "dev", 200, 'a')}}),
              R"({"exchanges":[{"requestName":"list","environmentName":"dev","status":200,"responseBytes":120,)"
              R"("responseSha256":")" + std::string(64, 'a') + R"(","elapsedMs":35}]})");
    // The byte ff cannot occur in UTF-8. Encoding fails on it and does not store a replaced or
    // shortened name.
    EXPECT_EQ(error_of([] { encode_http_history({{exchange("\xff", "dev", 200, 'a')}}); }),
              "HTTP history encoding failed: invalid UTF-8 in string");
}

TEST(WorkbenchStores, SummariesTellWhetherASecretIsStoredNeverItsValue) {
    const HttpEnvironmentInput env{"dev", {{"HOST", "api.example.test"}}, {"TOKEN", "KEY"}};
    // The summary asks about each secret through this callback, which receives a name and answers
    // yes or no, so no value passes through it. The result keeps the order of the list, TOKEN
    // before KEY.
    const auto summary = summarize_http_environment(env, [](std::string_view name) { return name == "KEY"; });
    EXPECT_EQ(records::to_json(summary),
              R"({"name":"dev","variables":{"HOST":"api.example.test"},"secrets":[{"name":"TOKEN","configured":false},)"
              R"({"name":"KEY","configured":true}]})");
    EXPECT_EQ(records::to_json(summarize_database_profile(server("main"), true)),
              R"({"name":"main","driver":"postgresql","host":"db.example.test","port":5432,"database":"app",)"
              R"("username":"reader","sqlitePath":null,"tls":true,"passwordConfigured":true})");
    const DatabaseProfileInput sqlite{"local", DatabaseDriver::sqlite, {}, {}, {}, {}, "app.db", false};
    // The caller says that a password is stored, yet the summary says no: an SQLite profile does
    // not report one.
    EXPECT_FALSE(summarize_database_profile(sqlite, true).passwordConfigured);
}

TEST(HttpHistory, EachRunComparedWithTheNewestOfItsRequestAndEnvironment) {
    HttpHistory history;
    // The comparison must come before the push, or the run would find itself as its own
    // predecessor and always match. Pushing last also lets the exchange be moved into the history
    // once its names have been used. Only the last line of the text, the comparison, is returned.
    auto run = [&](HttpExchange e) {
        std::string text = describe_http_exchange(e, find_previous_exchange(history, e.requestName, e.environmentName));
        push_http_exchange(history, std::move(e));
        return text.substr(text.rfind('\n') + 1);
    };
    // The runs below build on one another: each is compared with what the earlier ones left in the
    // history, so their order cannot be changed.
    EXPECT_EQ(run(exchange("list", "dev", 200, 'a')), "This is the first captured run for this request and environment.");
    EXPECT_EQ(run(exchange("list", "prod", 500, 'a')), "This is the first captured run for this request and environment.");
    // The newest entry at this point is the prod run with status 500. The match shows that the
    // search passes over it to the earlier dev run.
    EXPECT_EQ(run(exchange("list", "dev", 200, 'a')), "Response status and content match the previous run.");
    EXPECT_EQ(run(exchange("list", "dev", 200, 'b')), "Response content changed since the previous run.");
    EXPECT_EQ(run(exchange("list", "dev", 404, 'b')), "Status changed from 200 to 404.");
    // Names are compared byte for byte: another case is another request.
    EXPECT_EQ(run(exchange("List", "dev", 404, 'b')), "This is the first captured run for this request and environment.");

    // Both the status and the digest differ from the earlier prod run, 500 with 'a' against 503
    // with 'c', but the text names just the status: content is compared only when the status is
    // the same. This exchange is described without being pushed.
    EXPECT_EQ(describe_http_exchange(exchange("list", "prod", 503, 'c'), find_previous_exchange(history, "list", "prod")),
              "Live exchange\nRequest: list\nEnvironment: prod\nStatus: 503\nResponse: 120 bytes\nSHA-256: " +
                  std::string(64, 'c') + "\nElapsed: 35 ms\nStatus changed from 500 to 503.");
}

TEST(HttpHistory, KeepsExactlyTheNewest50) {
    HttpHistory history;
    // The statuses 101 to 151 number the 51 runs, so the ends of the list tell which run was
    // dropped. The sum is an int and is cast back to the field's 16 bits.
    for (std::uint16_t i = 1; i <= 51; ++i) push_http_exchange(history, exchange("r", "e", static_cast<std::uint16_t>(100 + i), 'a'));
    // Stops the test on a wrong size, since front() and back() may not be called on an empty list.
    ASSERT_EQ(history.exchanges.size(), kHttpHistoryLimit);
    // The first run, 101, made room for the 51st. Order is oldest first.
    EXPECT_EQ(history.exchanges.front().status, 102);
    EXPECT_EQ(history.exchanges.back().status, 151);
    const auto read = decode_http_history(encode_http_history(history));
    EXPECT_EQ(read, history);
}

TEST(ProfileSavePlan, ThePasswordGoesWhenItWouldReachAnotherServerOrUser) {
    // The stored entry is the one each case is compared with. A password stays valid for the same
    // driver, host, port and user; a change in one of these would send it somewhere it was not
    // entered for. Database and TLS are not part of that test.
    const std::string stored = encode_database_profiles({{server("main")}});
    struct Case {
        const char* what;
        DatabaseProfileInput profile;
        bool erased;
    } cases[] = {
        {"the same server again", server("main"), false},
        {"another database on it", [] { auto p = server("main"); p.database = "other"; return p; }(), false},
        {"TLS turned off", [] { auto p = server("main"); p.tls = false; return p; }(), false},
        {"another driver", server("main", DatabaseDriver::mysql), true},
        {"an SQLite file", {"main", DatabaseDriver::sqlite, {}, {}, {}, {}, "app.db", false}, true},
        {"another host", [] { auto p = server("main"); p.host = "evil.example.test"; return p; }(), true},
        {"another port", [] { auto p = server("main"); p.port = 5433; return p; }(), true},
        {"another user", [] { auto p = server("main"); p.username = "admin"; return p; }(), true},
        {"another name", server("second"), false},
    };
    // Each plan starts from the same stored text, because planning writes nothing: the cases do
    // not affect one another.
    for (const auto& c : cases) {
        const auto plan = plan_database_profile_save(stored, c.profile);
        EXPECT_EQ(plan.erase_password, c.erased) << c.what;
        EXPECT_EQ(plan.saved, c.profile);
        // A profile with a known name replaces the stored one, so "main" leaves one entry and
        // "second" makes two. The new name has no stored predecessor, which is why it erases
        // nothing.
        EXPECT_EQ(decode_database_profiles(plan.store_text).profiles.size(), c.profile.name == "main" ? 1u : 2u);
    }
}

TEST(EnvironmentSavePlan, DroppedSecretNamesAreErasedKeptOnesStay) {
    // prod lists A as well. Saving dev must leave that entry as it is, even though A is among the
    // names dev gives up.
    const std::string stored = encode_http_environments({{{"dev", {}, {"A", "B", "C"}}, {"prod", {}, {"A"}}}});
    const auto plan = plan_http_environment_save(stored, {"dev", {{"HOST", "h"}}, {"B"}});
    // The names erased are those in the old dev list but not in the new one: A, B, C without B
    // leaves A and C.
    EXPECT_EQ(plan.erase_secret_names, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(decode_http_environments(plan.store_text),
              (StoredHttpEnvironments{{{"dev", {{"HOST", "h"}}, {"B"}}, {"prod", {}, {"A"}}}}));
    // An environment saved for the first time has no old list, so there is nothing to erase.
    EXPECT_TRUE(plan_http_environment_save(stored, {"qa", {}, {}}).erase_secret_names.empty());
}

TEST(WorkbenchSavePlans, SortedByNameAndHeldTo32Entries) {
    std::string profiles;
    // Each plan's text becomes the stored text of the next, and the first starts from an empty
    // string, which reads as no profiles.
    for (const char* name : {"b", "a", "B"}) profiles = plan_database_profile_save(profiles, server(name)).store_text;
    std::vector<std::string> names;
    for (const auto& p : decode_database_profiles(profiles).profiles) names.push_back(p.name);
    // Names sort by byte value, so the capital B comes before a and b. It is also a different name
    // from b: three entries remain, not two.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));

    std::string envs;
    // The first round starts again from an empty text, dropping the three profiles above, which
    // would otherwise count toward the 32. Starting the numbers at 100 keeps the names equally
    // long, from p100 to p131.
    for (int i = 0; i < 32; ++i) {
        profiles = plan_database_profile_save(i == 0 ? "" : profiles, server("p" + std::to_string(100 + i))).store_text;
        envs = plan_http_environment_save(envs, {"e" + std::to_string(100 + i), {}, {}}).store_text;
    }
    // p999 is not among the stored names and would be the 33rd entry. The limit applies to the
    // count after the save, so it is the added name that is refused.
    EXPECT_EQ(error_of([&] { plan_database_profile_save(profiles, server("p999")); }),
              "invalid argument: An extension may keep at most 32 database profiles.");
    EXPECT_EQ(error_of([&] { plan_http_environment_save(envs, {"e999", {}, {}}); }),
              "invalid argument: An extension may keep at most 32 HTTP environments.");
    // A new version of one of the 32 is no 33rd.
    EXPECT_EQ(decode_database_profiles(plan_database_profile_save(profiles, server("p105", DatabaseDriver::mysql)).store_text)
                  .profiles.size(),
              32u);
    // e105 is already stored, so the save replaces it and the count stays at 32, even when the
    // list is full.
    EXPECT_EQ(decode_http_environments(plan_http_environment_save(envs, {"e105", {{"A", "1"}}, {}}).store_text)
                  .environments.size(),
              32u);
}

TEST(WorkbenchSavePlans, OverTheStateLimitNothingIsPlanned) {
    // 40 values of 8,000 bytes: within the environment rules, beyond what a state may hold.
    HttpEnvironmentInput big{"big", {}, {}};
    // The values alone come to 320,000 bytes, before names, quotes and the other fields are
    // counted.
    for (int i = 0; i < 40; ++i) big.variables["V" + std::to_string(i)] = std::string(8000, 'x');
    const std::string stored = encode_http_environments({{{"big", {}, {"OLD"}}}});
    EXPECT_EQ(error_of([&] { plan_http_environment_save(stored, big); }),
              "invalid argument: The saved HTTP environments are larger than an extension may store.");
    // Takes out V0 to V7. The 32 values left come to 256,000 bytes, which fits together with the
    // JSON around them.
    for (int i = 0; i < 8; ++i) big.variables.erase("V" + std::to_string(i));
    const auto fits = plan_http_environment_save(stored, big);
    EXPECT_LE(fits.store_text.size(), kExtensionStateLimit);
    // The save that fits plans the erasing of OLD. The oversized one threw before returning a
    // plan, so there was no list to erase from.
    EXPECT_EQ(fits.erase_secret_names, (std::vector<std::string>{"OLD"}));

    StoredDatabaseProfiles many;
    DatabaseProfileInput wide = server("wide");
    // The database name by itself is as long as the whole state may be, so the JSON around it
    // takes the text over the limit.
    wide.database = std::string(kExtensionStateLimit, 'd');
    EXPECT_EQ(error_of([&] { plan_database_profile_save(encode_database_profiles(many), wide); }),
              "invalid argument: The saved database profiles are larger than an extension may store.");
    // A stored text that cannot be read stops the save, so it is not replaced by a list holding
    // just the new profile. rfind with position 0 matches only at the start, which leaves the
    // parser's own wording unchecked.
    EXPECT_EQ(error_of([] { plan_database_profile_save("{", server("main")); }).rfind("Database profile decoding failed: ", 0),
              0u);
}

TEST(WorkbenchSavePlans, SecretsAreErasedOnlyOnceTheNewTextIsStored) {
    // Both callbacks write to this one list, so it records their order relative to each other and
    // not just that they ran.
    std::vector<std::string> steps;
    const auto env_plan = plan_http_environment_save(encode_http_environments({{{"dev", {}, {"A", "B"}}}}), {"dev", {}, {}});
    // If erasing came first and the write then failed, the stored environment would still name
    // secrets that no longer exist.
    env_plan.carry_out([&](std::string_view text) { steps.push_back("write " + std::string(text)); },
                       [&](std::string_view name) { steps.push_back("erase " + std::string(name)); });
    EXPECT_EQ(steps, (std::vector<std::string>{"write " + env_plan.store_text, "erase A", "erase B"}));

    // A write that fails erases nothing.
    steps.clear();
    // The exception from the writer must leave carry_out: it tells the caller that the save
    // failed, and it keeps the erasing from being reached.
    EXPECT_THROW(env_plan.carry_out([](std::string_view) { throw AppError::io("disk full"); },
                                    [&](std::string_view name) { steps.push_back("erase " + std::string(name)); }),
                 AppError);
    EXPECT_TRUE(steps.empty());

    // The change from PostgreSQL to MySQL is what makes this plan erase the password; with an
    // unchanged server there would be no second step to observe.
    const auto db_plan = plan_database_profile_save(encode_database_profiles({{server("main")}}),
                                                    server("main", DatabaseDriver::mysql));
    // A profile has a single password, so the erase callback takes no name, unlike the one for
    // environments.
    db_plan.carry_out([&](std::string_view) { steps.push_back("write"); }, [&] { steps.push_back("erase"); });
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "erase"}));
    // The steps of the successful run are still in the list and would hide whether the failing run
    // added any.
    steps.clear();
    EXPECT_THROW(db_plan.carry_out([](std::string_view) { throw AppError::io("disk full"); },
                                   [&] { steps.push_back("erase"); }),
                 AppError);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace qm::addons
