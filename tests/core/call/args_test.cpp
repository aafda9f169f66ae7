/*
 * Checks how a command's arguments are read from its payload, and the exact text of the failure
 * when they cannot be. Small command bodies read through Args, and run() puts one of them through
 * run_body and hands back the answer it gave, so a refused argument shows up as a failed answer.
 * The path and NUL tests instead build a call with capture_call and read from it directly, where a
 * refusal arrives as a thrown ArgError. The body counter and the working folder belong to the
 * whole process, so the test that relies on either one resets or restores it.
 */
#include "core/call/args.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "capture.hpp"
#include "temp_env.hpp"
#include "core/call/wrapper.hpp"

namespace qm::call {
namespace {

using test::capture_call;

// Goes up only once log_like has read both of its arguments, so a call refused at an argument
// leaves it unchanged. It is never reset between tests, so a test that checks it must zero it
// first.
int g_body_runs = 0;

// Reads a required camelCase string and an optional number, as most repository commands do.
call::Answer log_like(Call& call) {
    Args args(call);
    // The order of the two reads decides which failure is reported: with both arguments wrong, the
    // one for repoPath comes out and limit is never looked at.
    auto path = args.req<std::string>("repoPath");
    auto limit = args.opt<std::uint32_t>("limit");
    ++g_body_runs;
    // An empty limit is echoed as an explicit null, which lets a test compare the whole answer for
    // an absent limit with the one for a null limit.
    return Json{{"path", path}, {"limit", limit ? Json(*limit) : Json(nullptr)}};
}

// Only optional arguments.
call::Answer only_optional(Call& call) {
    // Answers null when version is absent, so a payload wrongly taken as having no version would
    // show up as a success.
    auto version = Args(call).opt<std::string>("version");
    return version ? Json(*version) : Json(nullptr);
}

// One answer in comparable form: on success the value is what the body returned, on failure it is
// the failure text as a JSON string.
struct Outcome {
    bool ok;
    Json value;
};

// Runs a body as a command of the given name, which matters because the name appears in the
// failure texts. A call must be answered exactly once.
Outcome run(BodyFn body, const char* name, Payload payload) {
    auto [call, responder] = capture_call(name, std::move(payload));
    run_body(call, body);
    auto answers = responder->answers();
    EXPECT_EQ(answers.size(), 1u);
    // EXPECT_EQ lets the function go on after a mismatch, so an empty list is handled here: the
    // caller gets a failed outcome with a null value instead of an index past the end.
    return answers.empty() ? Outcome{false, nullptr} : Outcome{answers[0].ok, answers[0].value};
}

TEST(Args, ArgumentFailuresNameKeyCommandAndCause) {
    // The part shared by the failures in the table. For the payload {} the whole text is this
    // prefix followed by "command repo_log missing required key repoPath".
    const std::string pre = "invalid args `repoPath` for command `repo_log`: ";
    const struct {
        const char* payload;
        const char* failure;  // nullptr: success
    } cases[] = {
        {R"({})", "command repo_log missing required key repoPath"},
        {R"({"repo_path":"/r"})", "command repo_log missing required key repoPath"},  // snake_case is another key
        {R"({"RepoPath":"/r"})", "command repo_log missing required key repoPath"},   // case counts
        {R"([1,2])", "command repo_log missing required key repoPath"},               // no object, no keys
        {R"("repoPath")", "command repo_log missing required key repoPath"},
        {R"({"repoPath":5})", "invalid type: integer `5`, expected a string"},
        {R"({"repoPath":null})", "invalid type: null, expected a string"},
        {R"({"repoPath":["/r"]})", "invalid type: sequence, expected a string"},
        {R"({"repoPath":"/r","extra":{"x":1}})", nullptr},
        {R"({"repoPath":"/r","limit":null})", nullptr},
        {R"({"repoPath":"/r","limit":3})", nullptr},
    };
    // Each payload goes through the same body. Rows that should succeed are checked only for
    // success, not for the value they return.
    for (const auto& c : cases) {
        auto out = run(log_like, "repo_log", Json::parse(c.payload));
        if (c.failure) {
            EXPECT_FALSE(out.ok) << c.payload;
            EXPECT_EQ(out.value, Json(pre + c.failure)) << c.payload;
        } else {
            EXPECT_TRUE(out.ok) << c.payload << " -> " << out.value.dump();
        }
    }
    // repoPath has to be valid in these two calls, or the read would stop there and never reach
    // limit. The text "3" is not converted to a number and fails on its type.
    auto bad_limit = run(log_like, "repo_log", Json::parse(R"({"repoPath":"/r","limit":"3"})"));
    EXPECT_EQ(bad_limit.value,
              Json("invalid args `limit` for command `repo_log`: invalid type: string \"3\", expected u32"));
    // Here the type is right, since -1 is an integer, but it lies outside the unsigned range, so
    // the text says "invalid value" where the previous one says "invalid type".
    auto negative = run(log_like, "repo_log", Json::parse(R"({"repoPath":"/r","limit":-1})"));
    EXPECT_EQ(negative.value,
              Json("invalid args `limit` for command `repo_log`: invalid value: integer `-1`, expected u32"));
}

TEST(Args, FirstFailingArgumentEndsTheCallBeforeTheBody) {
    // Other tests run log_like too, so the count starts from zero here, whatever order the tests
    // run in.
    g_body_runs = 0;
    // Both arguments are wrong; only the first is reported and the body never runs.
    auto out = run(log_like, "repo_log", Json::parse(R"({"limit":"x"})"));
    EXPECT_EQ(out.value, Json("invalid args `repoPath` for command `repo_log`: command repo_log missing required key repoPath"));
    EXPECT_EQ(g_body_runs, 0);
    // The counterpart of the zero above: a valid call does move the counter, so the earlier check
    // cannot pass merely because nothing is ever counted.
    run(log_like, "repo_log", Json::parse(R"({"repoPath":"/r"})"));
    EXPECT_EQ(g_body_runs, 1);
}

TEST(Args, OptionalArgumentAbsentOrNullBehaveAlike) {
    auto absent = run(log_like, "repo_log", Json::parse(R"({"repoPath":"/r"})"));
    auto null = run(log_like, "repo_log", Json::parse(R"({"repoPath":"/r","limit":null})"));
    EXPECT_TRUE(absent.ok);
    EXPECT_EQ(absent.value, null.value);
    EXPECT_EQ(absent.value, Json::parse(R"({"path":"/r","limit":null})"));
    // A limit that is present comes through as the number sent, so the nulls above do not come
    // from a limit that is always dropped.
    EXPECT_EQ(run(log_like, "repo_log", Json::parse(R"({"repoPath":"/r","limit":7})")).value["limit"], 7);
}

// A sample record with one field of each kind: url is required, branch may be absent, and shallow
// has a default.
struct CloneReq {
    std::string url;
    std::optional<std::string> branch;
    bool shallow = false;
};
// The pointer parameter is unnamed and never read; its type alone picks the table that belongs to
// CloneReq.
constexpr auto record_fields(const CloneReq*) {
    using namespace records;
    // The order of the fields here is their order when the record is sent as an array:
    // ["u",null,true] gives url "u", no branch and shallow true. The name given first is the one
    // failure texts quote as "struct CloneReq". Reordering or renaming changes both.
    return record<CloneReq>("CloneReq", req("url", &CloneReq::url), opt("branch", &CloneReq::branch),
                            def("shallow", &CloneReq::shallow));
}

call::Answer clone_like(Call& call) {
    auto req = Args(call).req<CloneReq>("req");
    return Json{{"url", req.url}, {"shallow", req.shallow}};
}

TEST(Args, RecordArgumentsAreReadByTheirFieldTable) {
    const std::string pre = "invalid args `req` for command `git_clone`: ";
    // The object form may leave out branch and shallow, but the array form needs all three places:
    // {"url":"u"} is enough, while ["u"] fails with length 1. A null under req is a value of the
    // wrong type, whereas an absent req is a missing key, so the two have different texts.
    const struct {
        const char* payload;
        const char* failure;  // nullptr: success
    } cases[] = {
        {R"({"req":{"url":"u","extra":1}})", nullptr},
        {R"({"req":["u",null,true]})", nullptr},
        {R"({"req":{}})", "missing field `url`"},
        {R"({"req":{"url":5}})", "invalid type: integer `5`, expected a string"},
        {R"({"req":"u"})", "invalid type: string \"u\", expected struct CloneReq"},
        {R"({"req":["u"]})", "invalid length 1, expected struct CloneReq with 3 elements"},
        {R"({"req":["u",null,true,4]})", "invalid length 4, expected fewer elements in array"},
        {R"({"req":null})", "invalid type: null, expected struct CloneReq"},
        {R"({})", "command git_clone missing required key req"},
    };
    for (const auto& c : cases) {
        auto out = run(clone_like, "git_clone", Json::parse(c.payload));
        if (c.failure) {
            EXPECT_EQ(out.value, Json(pre + c.failure)) << c.payload;
        } else {
            EXPECT_TRUE(out.ok) << c.payload << " -> " << out.value.dump();
        }
    }
}

TEST(Args, BytesPayloadFailsEveryKeyedArgument) {
    // run() takes its payload by value, so passing this variable copies it and the same bytes
    // serve both calls.
    Payload bytes(std::vector<std::uint8_t>{1, 2, 3});
    auto required = run(log_like, "repo_log", bytes);
    EXPECT_EQ(required.value, Json("invalid args `repoPath` for command `repo_log`: command repo_log expected a value "
                                   "for key repoPath but the IPC call used a bytes payload"));
    // An optional key is not silently taken as absent.
    auto optional = run(only_optional, "prepare_windows_update_relaunch", bytes);
    // Had the key been taken as absent, only_optional would have answered null successfully; a
    // failed answer shows that the kind of payload is checked for optional keys as well.
    EXPECT_FALSE(optional.ok);
    EXPECT_EQ(optional.value,
              Json("invalid args `version` for command `prepare_windows_update_relaunch`: command "
                   "prepare_windows_update_relaunch expected a value for key version but the IPC call used a bytes "
                   "payload"));
}

// A plain object (a window facility's call) reads by the same rules, but every failure is the
// facility's short text, and value() hands back what was sent, null for an absent key.
TEST(Args, PlainObjectArgumentsFailWithTheShortText) {
    const Json object = Json::parse(R"({"label":"main","width":640,"flag":null,"items":[1,2]})");
    const Args args = Args::of_object(object);
    EXPECT_EQ(args.req<std::string>("label"), "main");
    EXPECT_EQ(args.req<std::uint32_t>("width"), 640u);
    // The null flag reads as absent here, while the table below requires the same key and fails on
    // it.
    EXPECT_FALSE(args.opt<bool>("flag"));
    EXPECT_EQ(args.value("items"), Json::parse("[1,2]"));
    EXPECT_TRUE(args.value("absent").is_null());

    // The text is the same whatever the cause: absent is not there, width is a number and not a
    // string, 640 does not fit in 8 bits (at most 255), and flag is null. items is present but a
    // list, so even an optional read refuses it.
    const struct {
        std::function<void()> read;
        const char* text;
    } failures[] = {
        {[&] { args.req<std::string>("absent"); }, "missing or invalid argument absent"},
        {[&] { args.req<std::string>("width"); }, "missing or invalid argument width"},
        {[&] { args.req<std::uint8_t>("width"); }, "missing or invalid argument width"},
        {[&] { args.req<bool>("flag"); }, "missing or invalid argument flag"},
        {[&] { args.opt<std::string>("items"); }, "missing or invalid argument items"},
    };
    for (const auto& f : failures) {
        try {
            f.read();
            // Reached only when the read did not throw. Without it, a reader that accepted the bad
            // value would pass unnoticed.
            ADD_FAILURE() << "no failure, expected: " << f.text;
        } catch (const ArgError& e) {
            EXPECT_STREQ(e.what(), f.text);
        }
    }
}

// Every spelling of one repository reads as the same text, the one every lookup keys by.
TEST(Args, RepositoryPathsReadInOneSpelling) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    // The temporary folder may itself be reached through a link. The readers resolve links, so the
    // expected texts must be built from the resolved folder or they would not match.
    const fs::path base = fs::canonical(dir.path());
    const std::string repo = (base / "R").string();
    fs::create_directories(base / "R");
    // x is there only so that x/../R can be resolved on disk, where the step up starts from a real
    // folder.
    fs::create_directories(base / "x");
    fs::create_directory_symlink(base / "R", base / "link");
    // The target is stored as the bare text "R" and is resolved from the folder holding the link,
    // not from the working folder.
    fs::create_directory_symlink("R", base / "relative-link");

    const std::string spellings[] = {
        repo, repo + "/", repo + "/.", repo + "//", repo + "/./", (base / "x/../R").string(),
        (base / "link").string(), (base / "link/").string(), (base / "relative-link").string(),
        base.string() + "//R", (base / "R/../R").string(),
    };
    for (const auto& spelling : spellings) {
        // The same spelling is sent alone and as a one-entry list, so that the single, optional
        // and list readers can be compared on it.
        auto [call, responder] = test::capture_call("repo_status", Payload(Json{{"path", spelling}, {"repos", {spelling}}}));
        EXPECT_EQ(Args(call).repo("path"), repo) << spelling;
        EXPECT_EQ(Args(call).opt_repo("path"), repo) << spelling;
        EXPECT_EQ(Args(call).repos("repos"), std::vector<std::string>{repo}) << spelling;
        // A path that is no repository is taken as sent.
        EXPECT_EQ(Args(call).path("path"), spelling);
    }

    // Not made yet (a clone or init destination): absolute, resolved as far as it exists, the
    // rest normalised.
    const struct {
        std::string given;
        std::string canonical;
    } missing[] = {
        {(base / "new").string() + "/", (base / "new").string()},
        {(base / "x/../new/./sub//").string(), (base / "new/sub").string()},
        {(base / "link/new").string(), (base / "R/new").string()},
        {"", ""},  // nothing to resolve: left for the body to refuse
    };
    for (const auto& c : missing) {
        auto [call, responder] = test::capture_call("git_init", Payload(Json{{"path", c.given}}));
        EXPECT_EQ(Args(call).repo("path"), c.canonical) << c.given;
    }
    // A relative spelling names no place at all: it would be taken from the program's working
    // folder, which is wherever the program was started.
    const fs::path cwd = fs::current_path();
    // From base, x/../R/ and R both lead to a real folder, so the refusals below come from the
    // paths being relative and not from a folder that is missing.
    fs::current_path(base);
    auto [relative, r] = test::capture_call("repo_status", Payload(Json{{"path", "x/../R/"}, {"list", {"R"}}}));
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { Args(relative).repo("path"); }, [&] { Args(relative).opt_repo("path"); },
             [&] { Args(relative).abs_path("path"); }, [&] { Args(relative).repos("list"); },
             [&] { Args(relative).abs_paths("list"); }}) {
        // EXPECT_THROW records a failure and carries on, so one reader that misbehaves does not
        // hide the others or skip the restore below.
        EXPECT_THROW(read(), ArgError);
    }
    EXPECT_EQ(Args(relative).path("path"), "x/../R/") << "a path inside a repository is relative to it";
    // The working folder is shared by the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);

    // With no key at all the optional readers give nothing instead of failing, unlike the relative
    // path above, which was sent and refused.
    auto [absent, a] = test::capture_call("repo_status", Payload(Json::object()));
    EXPECT_EQ(Args(absent).opt_repo("path"), std::nullopt);
    EXPECT_EQ(Args(absent).opt_path("path"), std::nullopt);
}

// What is no folder, and a work tree's own Git folder, read as the path the system resolves
// them to: a FIFO without blocking (nothing opens it to read), a loop of links as given.
TEST(Args, RepositoryPathsThatAreNoPlainFolder) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    // An empty folder named .git is enough here; no repository is set up.
    fs::create_directories(base / "W/.git");
    fs::create_directory_symlink(base / "W/.git", base / "git-link");
    test::write_file(base / "W/file.txt", "x");
    // If the FIFO could not be made, its row would still read as the same path, as a missing one
    // does, and would prove nothing, so the test stops here. A reader that opened the FIFO would
    // hang, since no one writes to it.
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0600), 0);
    // A link may point at a name that does not exist yet, so the first link can be made before its
    // target. Together the two never lead to a real file.
    fs::create_symlink(base / "loop-b", base / "loop-a");
    fs::create_symlink(base / "loop-a", base / "loop-b");
    // Links are followed before the .git folder is recognised: git-link leads to W/.git, which
    // then reads as W, though the link's own name says nothing of Git.
    const struct {
        std::string given;
        std::string read;
    } cases[] = {
        {(base / "W/.git").string(), (base / "W").string()},
        {(base / "W/.git/").string(), (base / "W").string()},
        {(base / "git-link").string(), (base / "W").string()},
        {(base / "W/./file.txt").string(), (base / "W/file.txt").string()},
        {(base / "pipe").string(), (base / "pipe").string()},
        {(base / "loop-a").string(), (base / "loop-a").string()},
    };
    for (const auto& c : cases) {
        auto [call, responder] = test::capture_call("repo_status", Payload(Json{{"path", c.given}}));
        EXPECT_EQ(Args(call).repo("path"), c.read) << c.given;
    }
}

// The operating system reads a path only up to a NUL character: such a path would silently name
// another one, so it is refused whichever way a path argument is read.
TEST(Args, PathsHoldingANulCharacterAreRefused) {
    // The NUL is added as a single character because a C string literal would be cut at it. The
    // system would see only /tmp/R.
    const std::string with_nul = std::string("/tmp/R") + '\0' + "/elsewhere";
    // In the list the first entry is good and the second is not, so a list reader that checked
    // only its first entry would be caught.
    const Json payload{{"path", with_nul}, {"list", {"/tmp/a", with_nul}}, {"req", {{"destination", with_nul}}}};
    auto [call, responder] = test::capture_call("repo_status", Payload(payload));
    const Args args(call);
    // The key is the one the failure must name. For a list or a record that is the argument
    // itself, not the entry or member holding the NUL; the last two readers are given a text
    // already taken out of req, along with the key to report.
    const struct {
        std::function<void()> read;
        const char* key;
    } reads[] = {
        {[&] { args.repo("path"); }, "path"},
        {[&] { args.opt_repo("path"); }, "path"},
        {[&] { args.path("path"); }, "path"},
        {[&] { args.opt_path("path"); }, "path"},
        {[&] { args.abs_path("path"); }, "path"},
        {[&] { args.opt_abs_path("path"); }, "path"},
        {[&] { args.abs_paths("list"); }, "list"},
        {[&] { args.repos("list"); }, "list"},
        {[&] { args.paths("list"); }, "list"},
        {[&] { args.repo_in("req", args.value("req")["destination"].get<std::string>()); }, "req"},
        {[&] { args.path_in("req", args.value("req")["destination"].get<std::string>()); }, "req"},
    };
    for (const auto& r : reads) {
        try {
            r.read();
            ADD_FAILURE() << "no failure for " << r.key;
        } catch (const ArgError& e) {
            EXPECT_EQ(std::string(e.what()), fmt::format("invalid args `{}` for command `repo_status`: a path cannot "
                                                         "contain a NUL character",
                                                         r.key));
        }
    }
    // A facility's plain object fails with its short text.
    const Args facility = Args::of_object(payload);
    // Only the kind of exception is checked here, not its wording.
    EXPECT_THROW(facility.path("path"), ArgError);
}

// A body that refuses control characters of a field in its own words sees a NUL there too, so
// the user reads the body's text; a NUL anywhere else is still the reader's refusal, named by
// its place.
TEST(Args, ANulInAFieldTheBodyJudgesReachesTheBody) {
    const std::string nul = std::string("a") + '\0' + "b";
    const struct {
        const char* name;
        Json value;
        // Places whose NUL is left to the body: an empty path means the value itself,
        // people[].email means that member in each entry of the list. A plain title covers only
        // the top level, so inner.title is still refused.
        std::initializer_list<std::string_view> judged;
        // The failure text after the usual prefix. A NUL in a member's name is refused even if the
        // name resembles a judged one, and is shown as a backslash and a 0, so the message itself
        // holds no NUL.
        std::optional<std::string> refusal;  // nothing: read as sent
    } cases[] = {
        {"the value itself", nul, {""}, std::nullopt},
        {"a judged member", {{"title", nul}, {"body", "x"}}, {"title"}, std::nullopt},
        {"a judged member of every list entry", {{"people", {{{"email", "x"}}, {{"email", nul}}}}}, {"people[].email"},
         std::nullopt},
        {"another member", {{"title", "t"}, {"body", nul}}, {"title"}, "`body` cannot contain a NUL character"},
        {"a member named like a judged one further down", {{"inner", {{"title", nul}}}}, {"title"},
         "`inner.title` cannot contain a NUL character"},
        {"a member's name", {{std::string("ti") + '\0' + "tle", "t"}}, {"title"}, "`ti\\0tle` cannot contain a NUL character"},
        {"nothing judged", nul, {}, "a text cannot contain a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [call, responder] = test::capture_call("integration_knowledge_export", Payload(Json{{"req", c.value}}));
        try {
            // The value must come back exactly as sent, with the NUL still in it, for the body to
            // be able to judge it.
            EXPECT_EQ(Args(call).req_controls_judged<Json>("req", c.judged), c.value);
            // Reached only when the read succeeded, so a row that expected a refusal fails here.
            EXPECT_FALSE(c.refusal);
        } catch (const ArgError& e) {
            // Stops the test if no refusal was expected, because the next check reads the expected
            // text, which would then be empty.
            ASSERT_TRUE(c.refusal) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "invalid args `req` for command `integration_knowledge_export`: " + *c.refusal);
        }
    }
}

}  // namespace
}  // namespace qm::call
