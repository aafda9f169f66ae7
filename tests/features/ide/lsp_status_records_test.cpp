// The language-server status as the front end receives it: every key written in its fixed
// order, absent values as null, the resolved command nested or null.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/ide/lsp_status_records.hpp"

namespace qm::ide {
namespace {

// Pins the JSON text of the status and diagnostics records by comparing whole strings, so a
// renamed, reordered or dropped key fails just as a wrong value does. Each test builds records by
// position with aggregate initialisation, writes them with to_json and compares the result with a
// literal. The literals are then read with from_json and written again, which checks the reader
// against the same text. A change in the order of a record's fields therefore has to be followed
// both in the initialisers and in the literals.
TEST(LspStatusRecords, WrittenForms) {
    LanguageServerCommand rust{"rust", {"rust-analyzer"}, "rust-analyzer", "PATH", true, ""};
    LanguageServerStatus running{"/r", "rust", true, "running", rust, 4242u, "2026-12-16T20:41:00.125+00:00",
                                 "2026-12-16T20:41:01+00:00", 875u, std::nullopt, std::nullopt, 1, 2, 3};
    LanguageServerStatus missing{"/r", "php", false, "missing", std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, "no default php language server command was found",
                                 std::nullopt, 0, 0, 0};
    // Copied from the running record, so the two expected texts differ in status and exit_code
    // alone; pid and the times stay filled after a crash.
    LanguageServerStatus crashed = running;
    crashed.status = "crashed";
    crashed.exit_code = -1;
    const std::string cmd =
        R"({"language":"rust","command":["rust-analyzer"],"display_command":"rust-analyzer","source":"PATH",)"
        R"("available":true,"note":""})";
    struct Case {
        const char* name;
        const LanguageServerStatus& status;
        // Held by value because the first two texts are joined at run time with cmd; the status
        // beside it is a reference to a local that outlives the table.
        std::string json;
    } cases[] = {
        {"running server: exit_code null while it runs", running,
         R"({"repo_path":"/r","language":"rust","trusted":true,"status":"running","command":)" + cmd +
             R"(,"pid":4242,"started_at":"2026-12-16T20:41:00.125+00:00",)"
             R"("last_activity_at":"2026-12-16T20:41:01+00:00","idle_ms":875,"last_error":null,)"
             R"("exit_code":null,"restart_count":1,"events_queued":2,"cached_diagnostic_files":3})"},
        {"crashed server keeps its signed exit code", crashed,
         R"({"repo_path":"/r","language":"rust","trusted":true,"status":"crashed","command":)" + cmd +
             R"(,"pid":4242,"started_at":"2026-12-16T20:41:00.125+00:00",)"
             R"("last_activity_at":"2026-12-16T20:41:01+00:00","idle_ms":875,"last_error":null,)"
             R"("exit_code":-1,"restart_count":1,"events_queued":2,"cached_diagnostic_files":3})"},
        {"missing server: command and times null, keys kept", missing,
         R"({"repo_path":"/r","language":"php","trusted":false,"status":"missing","command":null,"pid":null,)"
         R"("started_at":null,"last_activity_at":null,"idle_ms":null,)"
         R"("last_error":"no default php language server command was found","exit_code":null,)"
         R"("restart_count":0,"events_queued":0,"cached_diagnostic_files":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares text and not parsed JSON, since parsed objects would be equal whatever the
        // order of their keys.
        EXPECT_EQ(records::to_json(c.status), c.json);
        // Read back, the written form is the same: nothing is lost between null and absent.
        EXPECT_EQ(records::to_json(records::from_json<LanguageServerStatus>(c.json)), c.json);
    }
}

TEST(LspStatusRecords, DiagnosticsKeepTheServersObjectsAsSent) {
    LanguageServerDiagnostics outside{"/r", "rust", "file:///elsewhere/x.rs", std::nullopt, std::nullopt,
                                      {}, 0, false, "2026-12-16T20:41:00+00:00"};
    // The count of 2001 stands beside a list of one element, so writing the record must take
    // diagnostic_count as given and not derive it from the list. The negative version checks that
    // the number stays signed.
    LanguageServerDiagnostics inside{"/r", "rust", "file:///r/src/a.rs", "src/a.rs", -3,
                                     {nlohmann::json::parse(R"({"message":"x","range":{"start":{"line":1}}})")},
                                     2001, true, "2026-12-16T20:41:00+00:00"};
    EXPECT_EQ(records::to_json(outside),
              R"({"repo_path":"/r","language":"rust","uri":"file:///elsewhere/x.rs","rel_path":null,)"
              R"("version":null,"diagnostics":[],"diagnostic_count":0,"truncated":false,)"
              R"("updated_at":"2026-12-16T20:41:00+00:00"})");
    const std::string json =
        R"({"repo_path":"/r","language":"rust","uri":"file:///r/src/a.rs","rel_path":"src/a.rs","version":-3,)"
        R"("diagnostics":[{"message":"x","range":{"start":{"line":1}}}],"diagnostic_count":2001,)"
        R"("truncated":true,"updated_at":"2026-12-16T20:41:00+00:00"})";
    EXPECT_EQ(records::to_json(inside), json);
    // The nested range object has to survive reading and writing unchanged, although the record
    // declares no fields for it.
    EXPECT_EQ(records::to_json(records::from_json<LanguageServerDiagnostics>(json)), json);
}

}  // namespace
}  // namespace qm::ide
