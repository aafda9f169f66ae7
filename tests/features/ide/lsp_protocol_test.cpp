// The language-server client's protocol pieces without a server: the framing read and written
// byte for byte, what the reader does with each kind of message (answers filed only for the
// requests that wait, events, diagnostics, fixed replies to the server's requests), the names of
// documents, the checks on methods and languages, and the request time-out.
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/ide/lsp/framing.hpp"
#include "features/ide/lsp/reader.hpp"
#include "features/ide/lsp/requests.hpp"
#include "features/ide/lsp/server_command.hpp"
#include "features/ide/lsp/service.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

struct Pipe {
    process::PipeEnd read, write;
};

// EXPECT is used because ASSERT cannot stand in a function that returns a value. The kernel gives
// the read end first and the write end second, and the returned Pipe follows that order.
Pipe make_pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {process::PipeEnd(fds[0]), process::PipeEnd(fds[1])};
}

// What the reader makes of a byte stream: the messages, then "EOF" or the failure text.
std::vector<std::string> read_all(const std::string& bytes) {
    // The bytes are written from a second thread because a pipe holds a limited amount, 64 KiB by
    // default on Linux: the 70000-byte header would block a writer that had no reader beside it.
    Pipe p = make_pipe();
    std::thread writer([&] {
        (void)p.write.write_all(bytes, std::nullopt);
        // Closing the write end is what lets the reader see the end of the stream; without it the
        // last next() would wait for ever.
        p.write.close();
    });
    std::vector<std::string> got;
    // One reader serves the whole stream. It reads ahead into a buffer, so the start of a second
    // message may already be inside it when the first is returned.
    LspMessageReader reader(p.read);
    for (;;) {
        auto m = reader.next();
        // The result has two levels: no value means a failure with its text, an empty inner value
        // means the end of the stream, and otherwise it holds a message.
        if (!m) {
            got.push_back("error: " + m.error());
            break;
        }
        if (!*m) {
            got.push_back("EOF");
            break;
        }
        got.push_back((*m)->dump());
    }
    // A failure ends the loop with bytes possibly still unread, so a new case may leave no more
    // behind than the pipe can hold; otherwise the writer stays blocked and this join does not
    // return.
    writer.join();
    return got;
}

// Each expected list ends in "EOF" or in one failure, since reading stops there. In the second
// case the length 7 covers "[1,2,3]" exactly, and the next header follows with nothing in between.
TEST(LspFraming, ReadsMessagesByteForByte) {
    using V = std::vector<std::string>;
    const std::string big(20000, 'x');
    struct Case {
        std::string bytes;
        V expected;
    };
    // The header name must match in case and be followed directly by the colon, while the number
    // may have spaces around it and a plus sign. A later unreadable length cancels an earlier good
    // one: 2 and then "x" leaves no length at all.
    for (const Case& c : std::vector<Case>{
             {"Content-Length: 2\r\n\r\n{}", {"{}", "EOF"}},
             {"Content-Length: 7\r\n\r\n[1,2,3]Content-Length: 4\r\n\r\nnull", {"[1,2,3]", "null", "EOF"}},
             // Other headers are passed over.
             {"Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", {"{}", "EOF"}},
             {"X-Other: 1\r\nContent-Length: 2\r\n\r\n{}", {"{}", "EOF"}},
             // A lone line feed, or extra carriage returns, end a line as well.
             {"Content-Length: 2\n\n{}", {"{}", "EOF"}},
             {"Content-Length: 2\r\r\n\r\r\n{}", {"{}", "EOF"}},
             {"Content-Length:    +2   \r\n\r\n{}", {"{}", "EOF"}},
             // The last length decides.
             {"Content-Length: 99\r\nContent-Length: 2\r\n\r\n{}", {"{}", "EOF"}},
             {"Content-Length: 2\r\nContent-Length: x\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"content-length: 2\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"Content-Length : 2\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"Content-Length: -2\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"Content-Length:\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"Content-Length: +\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"Content-Length: 123456789012345678901234567890\r\n\r\n{}",
              {"error: language server message missing Content-Length"}},
             // A gigabyte is never set aside: it counts as no length at all.
             {"Content-Length: 1073741824\r\n\r\n{}", {"error: language server message missing Content-Length"}},
             {"\r\n{}", {"error: language server message missing Content-Length"}},
             // The end of the stream inside a header block is a quiet end; inside a body it is not.
             {"", {"EOF"}},
             {"Content-Length: 2\r\n", {"EOF"}},
             {"Content-Len", {"EOF"}},
             {"Content-Length: 10\r\n\r\n{}", {"error: failed to fill whole buffer"}},
             {"Content-Length: 0\r\n\r\n", {"error: invalid language server JSON: [json.exception.parse_error.101] parse "
                                              "error at line 1, column 1: syntax error while parsing value - unexpected end "
                                              "of input; expected '[', '{', or a literal"}},
             {"Content-Length: 2\r\n\r\n{]", {"error: invalid language server JSON: [json.exception.parse_error.101] "
                                              "parse error at line 1, column 2: syntax error while parsing object key "
                                              "- unexpected ']'; expected string literal"}},
             {"Content-Length: 3\r\n\r\n{}x", {"error: invalid language server JSON: [json.exception.parse_error.101] "
                                               "parse error at line 1, column 3: syntax error while parsing value - "
                                               "invalid literal; last read: '{}x'; expected end of input"}},
             {"Content-Length: 2\r\nX-Bad: \xff\r\n\r\n{}", {"error: stream did not contain valid UTF-8"}},
             {"X-Long: " + std::string(70000, 'h') + "\r\n", {"error: language server header block too long"}},
             // A body longer than the read buffer.
             {"Content-Length: " + std::to_string(big.size() + 2) + "\r\n\r\n\"" + big + "\"", {"\"" + big + "\"", "EOF"}},
         }) {
        // The bytes are cut for the failure message, because some inputs run to tens of thousands
        // of characters.
        EXPECT_EQ(read_all(c.bytes), c.expected) << c.bytes.substr(0, 80);
    }
}

TEST(LspFraming, LengthLinesAndWrittenFrames) {
    // 67108864 is 64 MiB and is still allowed; one byte more counts as no length.
    EXPECT_EQ(lsp_content_length("Content-Length: 67108864"), kLspMaxBodyBytes);
    EXPECT_EQ(lsp_content_length("Content-Length: 67108865"), std::nullopt);
    // This is 2 to the power of 64, one more than an unsigned 64-bit number holds. It has to be
    // refused, not wrapped round to 0.
    EXPECT_EQ(lsp_content_length("Content-Length: 18446744073709551616"), std::nullopt);
    EXPECT_EQ(lsp_content_length("Content-Length:7"), 7u);
    EXPECT_EQ(lsp_content_length("Content-Length"), std::nullopt);

    // Compact JSON, members in key order, the length in bytes.
    json message = {{"method", "x"}, {"jsonrpc", "2.0"}, {"params", {{"é", 1}, {"a", nullptr}}}, {"id", 1}};
    // The frame has 63 characters but 64 bytes, because "é" takes two in UTF-8. A length counted
    // in characters would leave the final brace to be read as the start of the next header.
    EXPECT_EQ(frame_lsp_message(message),
              "Content-Length: 64\r\n\r\n{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":{\"a\":null,\"é\":1}}");
    // The whole frame is under a hundred bytes and fits into the pipe, so it can be written and
    // read back on one thread.
    Pipe p = make_pipe();
    ASSERT_TRUE(write_lsp_message(p.write, message, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    LspMessageReader reader(p.read);
    auto back = reader.next();
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, message);
    // Text that is not UTF-8 cannot be encoded.
    auto bad = write_lsp_message(p.write, json("\xff"), std::chrono::steady_clock::now());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().text.starts_with("could not encode language server message: ")) << bad.error().text;
    EXPECT_FALSE(bad.error().torn);
}

// A channel as a started server has one, with its input going into a pipe the test reads.
struct TestChannel {
    TestChannel(const fs::path& root, std::string language) {
        ch.root = root;
        ch.repo_path = root.string();
        ch.language = std::move(language);
        Pipe p = make_pipe();
        ch.input = std::move(p.write);
        replies = std::move(p.read);
    }
    // Every call makes a new reader, and whatever a reader has buffered goes away with it. So
    // fetch each reply before causing the next one; with no reply in the pipe the call waits.
    json next_reply() {
        LspMessageReader reader(replies);
        auto m = reader.next();
        EXPECT_TRUE(m && *m);
        // A null value after a failure lets the test go on to its own comparison instead of
        // reading an empty result.
        return m && *m ? **m : json();
    }
    LanguageServerChannel ch;
    process::PipeEnd replies;
};

// A request waits while its id is a key in pending, and the empty value means that no answer has
// come yet.
TEST(LspReader, FilesAnswersOnlyForRequestsThatWait) {
    TestChannel t("/repo", "typescript");
    LanguageServerChannel& ch = t.ch;
    ch.pending[7] = std::nullopt;
    handle_lsp_message(ch, {{"jsonrpc", "2.0"}, {"id", 8}, {"result", 1}});       // nobody waits: dropped
    handle_lsp_message(ch, {{"jsonrpc", "2.0"}, {"id", "7"}, {"result", 2}});     // a string id: ignored
    handle_lsp_message(ch, {{"jsonrpc", "2.0"}, {"id", -7}, {"result", 3}});
    // 7.0 equals 7 as a number, but it is stored as a floating-point value and is not taken for an
    // id.
    handle_lsp_message(ch, {{"jsonrpc", "2.0"}, {"id", 7.0}, {"result", 4}});
    handle_lsp_message(ch, json::array({1, 2}));
    handle_lsp_message(ch, json::object());
    // The size comes before the lookup by [], which would itself create a missing key; it shows
    // that the answer to id 8 added no entry.
    EXPECT_EQ(ch.pending.size(), 1u);
    EXPECT_EQ(ch.pending[7], std::nullopt);
    // An error answer is filed like a result, since it ends the wait just the same.
    handle_lsp_message(ch, {{"jsonrpc", "2.0"}, {"id", 7}, {"error", {{"code", 1}}}});
    handle_lsp_message(ch, {{"jsonrpc", "2.0"}, {"id", 7}, {"result", 5}});  // a second answer replaces the first
    EXPECT_EQ(ch.pending[7], (json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", 5}}));
    // Answers do not become events; those are kept for messages that carry a method.
    EXPECT_TRUE(ch.events.empty());
    EXPECT_FALSE(ch.activity_text.empty()) << "every message counts as activity";
}

TEST(LspReader, KeepsTheLast500EventsWithTheirKindsAndCategories) {
    TestChannel t("/repo", "typescript");
    LanguageServerChannel& ch = t.ch;
    handle_lsp_message(ch, {{"method", "window/logMessage"}, {"params", {{"n", 0}}}});
    ASSERT_EQ(ch.events.size(), 1u);
    EXPECT_EQ(ch.events[0].kind, "notification");
    EXPECT_EQ(ch.events[0].category, "window");
    EXPECT_EQ(ch.events[0].sequence, 1u);
    EXPECT_EQ(ch.events[0].params, (json{{"n", 0}}));
    // With the first message this makes 501 events for 500 places. Sequence numbers are not handed
    // out again, so a gap at the front shows that older events were dropped.
    for (int i = 1; i <= 500; ++i) handle_lsp_message(ch, {{"method", "$/progress"}, {"params", {{"n", i}}}});
    ASSERT_EQ(ch.events.size(), kLspEventLimit);
    EXPECT_EQ(ch.events.front().sequence, 2u) << "the 501st event drops the first";
    EXPECT_EQ(ch.events.back().sequence, 501u);

    // The prefix counts with its slash, so "window/x" is a window event and a bare "window" falls
    // back to "protocol". "$/progress" has a category of its own, which other "$/" methods do not
    // share.
    for (const auto& [method, category] : std::vector<std::pair<std::string, std::string>>{
             {"textDocument/publishDiagnostics", "diagnostics"}, {"$/progress", "progress"}, {"window/x", "window"},
             {"telemetry/event", "telemetry"}, {"workspace/configuration", "workspace"},
             {"client/registerCapability", "client"}, {"$/a", "protocol"}, {"window", "protocol"},
             {"textDocument/x", "protocol"}}) {
        EXPECT_EQ(lsp_event_category(method), category) << method;
    }
}

TEST(LspReader, CachesTheNewestDiagnosticsOfEachDocument) {
    test::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    TestChannel t(root, "css");
    LanguageServerChannel& ch = t.ch;
    // The cache key is the URI just as the server sent it, with its %20, while rel_path holds the
    // decoded name with a real space.
    const std::string inside = "file://" + root.string() + "/src/my%20file.css";
    json many = json::array();
    for (int i = 0; i < 2500; ++i) many.push_back({{"message", std::to_string(i)}});
    handle_lsp_message(ch, {{"method", "textDocument/publishDiagnostics"},
                            {"params", {{"uri", inside}, {"version", -3}, {"diagnostics", many}}}});
    ASSERT_EQ(ch.diagnostics.size(), 1u);
    // This reference is read before the next publication, which replaces the contents; the later
    // checks look the entry up afresh.
    const LanguageServerDiagnostics& d = ch.diagnostics.at(inside);
    EXPECT_EQ(d.rel_path, "src/my file.css");
    EXPECT_EQ(d.version, -3);
    EXPECT_EQ(d.diagnostics.size(), kLspDiagnosticsPerDocument);
    // The first 2000 of the 2500 are kept, so the last message is "1999". diagnostic_count still
    // tells the full number, and truncated says that the list is shorter than it.
    EXPECT_EQ(d.diagnostics.back()["message"], "1999");
    EXPECT_EQ(d.diagnostic_count, 2500u);
    EXPECT_TRUE(d.truncated);
    // Published again: replaced, an empty list like any other.
    handle_lsp_message(ch, {{"method", "textDocument/publishDiagnostics"},
                            {"params", {{"uri", inside}, {"version", 1.5}, {"diagnostics", json::array()}}}});
    EXPECT_EQ(ch.diagnostics.at(inside).diagnostic_count, 0u);
    // A version has to be a whole number: -3 was taken above, 1.5 is treated as no version.
    EXPECT_EQ(ch.diagnostics.at(inside).version, std::nullopt);
    EXPECT_FALSE(ch.diagnostics.at(inside).truncated);
    // Outside the root, and a params without a URI (not cached).
    handle_lsp_message(ch, {{"method", "textDocument/publishDiagnostics"},
                            {"params", {{"uri", "file:///elsewhere/a.css"}, {"diagnostics", json::array({1})}}}});
    handle_lsp_message(ch, {{"method", "textDocument/publishDiagnostics"}, {"params", {{"diagnostics", 1}}}});
    EXPECT_EQ(ch.diagnostics.size(), 2u);
    // A document outside the repository is cached all the same, but has no relative path.
    EXPECT_EQ(ch.diagnostics.at("file:///elsewhere/a.css").rel_path, std::nullopt);
    // All four publications became events, including the one without a URI that left the cache
    // alone.
    EXPECT_EQ(ch.events.size(), 4u);

    // The root itself has an empty relative path. The host may be absent or "localhost", whole
    // path components are compared, and ".." is resolved first, so "/a/../b.ts" gives "b.ts".
    for (const auto& [uri, rel] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"file://" + root.string(), ""},
             {"file://localhost" + root.string() + "/a.ts", "a.ts"},
             {"file://otherhost" + root.string() + "/a.ts", std::nullopt},
             {"file://" + root.string() + "x/a.ts", std::nullopt},  // a sibling whose name starts the same
             {"file://" + root.string() + "/a/../b.ts", "b.ts"},
             {"not a uri", std::nullopt},
         }) {
        EXPECT_EQ(lsp_uri_rel_path(root, uri), rel) << uri;
    }
}

TEST(LspReader, AnswersTheServersRequestsAtOnce) {
    TestChannel t("/repo", "typescript");
    LanguageServerChannel& ch = t.ch;
    // The server expects one setting for each item it asked about, in the same order: three items,
    // three nulls. A shorter list would shift the settings onto the wrong sections.
    handle_lsp_message(ch, {{"id", 3}, {"method", "workspace/configuration"},
                            {"params", {{"items", json::array({{{"section", "a"}}, {{"section", "b"}}, json::object()})}}}});
    EXPECT_EQ(t.next_reply().dump(), R"({"id":3,"jsonrpc":"2.0","result":[null,null,null]})");
    // The id is sent back in the type it came in, here a string. The edit is declined in a regular
    // result, so the server gets an answer and is not left waiting.
    handle_lsp_message(ch, {{"id", "edit"}, {"method", "workspace/applyEdit"}, {"params", {{"edit", json::object()}}}});
    EXPECT_EQ(t.next_reply().dump(),
              R"({"id":"edit","jsonrpc":"2.0","result":{"applied":false,"failureReason":"QVX requires explicit approval before applying language server workspace edits"}})");
    handle_lsp_message(ch, {{"id", nullptr}, {"method", "client/registerCapability"}});
    EXPECT_EQ(t.next_reply().dump(), R"({"id":null,"jsonrpc":"2.0","result":null})");
    ASSERT_EQ(ch.events.size(), 3u);
    EXPECT_EQ(ch.events[2].kind, "request") << "an id of null still makes a request";

    // What each server is answered for its configuration.
    const json items = {{"params", {{"items", json::array({{{"section", "css"}}, {{"section", "html"}},
                                                           {{"section", "json"}}, {{"section", "javascript"}}})}}}};
    EXPECT_EQ(build_lsp_reply("html", "workspace/configuration", items, 1)["result"],
              json::parse(R"([{"validate":true},{"validate":{"scripts":true,"styles":true}},{"validate":{"enable":true}},null])"));
    EXPECT_EQ(build_lsp_reply("typescript", "workspace/configuration", items, 1)["result"],
              json::parse("[null,null,null,null]"));
    // Without items there is nothing to answer for, so the list is empty and not null.
    EXPECT_EQ(build_lsp_reply("css", "workspace/configuration", json::object(), 1)["result"], json::array());
    EXPECT_EQ(build_lsp_reply("css", "workspace/workspaceFolders", json::object(), 1)["result"], json::array());

    // A reply that cannot go in is remembered.
    t.replies.close();
    handle_lsp_message(ch, {{"id", 4}, {"method", "window/workDoneProgress/create"}});
    // The failure is stored on the channel and not thrown, so the handler can go on with the next
    // message.
    EXPECT_EQ(ch.last_error, "language server response write failed: Broken pipe (os error 32)");
}

TEST(LspDocuments, FileUrisAndDocumentsOfTheServersLanguage) {
    EXPECT_EQ(lsp_file_uri("/repo/my file.php"), "file:///repo/my%20file.php");
    // Escaping works on bytes: "é" becomes %C3%A9, and the control bytes 7F and 01 are escaped
    // too. The percent sign itself must be escaped, or a file called "b%20c" would come back with
    // a space in its name.
    EXPECT_EQ(lsp_file_uri("/r/a#b%c?d{e}<f>`g\"h\\i/é\x7f\x01"), "file:///r/a%23b%25c%3Fd%7Be%7D%3Cf%3E%60g%22h%5Ci/%C3%A9%7F%01");
    EXPECT_EQ(lsp_file_uri("/"), "file:///");
    // These characters may stand in a path unescaped. A server compares URIs as text, so escaping
    // more than needed could make one file look like two.
    EXPECT_EQ(lsp_file_uri("/a-b_c.d~e+f!g$h&i'j(k)l*m,n;o=p@q[r]s"), "file:///a-b_c.d~e+f!g$h&i'j(k)l*m,n;o=p@q[r]s");
    EXPECT_EQ(test::error_of([] { lsp_file_uri("rel/a.ts"); }), "invalid argument: could not convert 'rel/a.ts' to file URI");

    test::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    // Backslashes become slashes, and a JavaScript file is accepted by the typescript server,
    // which handles both languages.
    EXPECT_EQ(lsp_document_uri(root, "typescript", "src\\a.js"),
              (json{{"textDocument", {{"uri", "file://" + root.string() + "/src/a.js"}}}}));
    // An unknown extension gives no language that could contradict the server's, so the file is
    // let through. ".txt" is known as text and is refused below.
    EXPECT_EQ(lsp_document_uri(root, "php", "notes.xyz")["textDocument"]["uri"], "file://" + root.string() + "/notes.xyz");
    EXPECT_EQ(test::error_of([&] { lsp_document_uri(root, "php", "src/app.ts"); }),
              "invalid argument: path 'src/app.ts' is a typescript file, not a php language server document");
    EXPECT_EQ(test::error_of([&] { lsp_document_uri(root, "css", "a.txt"); }),
              "invalid argument: path 'a.txt' is a text file, not a css language server document");
    EXPECT_EQ(test::error_of([&] { lsp_document_uri(root, "css", ".git/config"); }),
              "invalid argument: path '.git/config' targets a reserved IDE directory");
    EXPECT_EQ(test::error_of([&] { lsp_document_uri(root, "css", "../x.css"); }),
              "invalid argument: path '../x.css' escapes the repo root");

    // A valid item comes back unchanged, so the call can be used in place as the parameters of a
    // request.
    EXPECT_EQ(require_completion_item_object(json{{"label", "x"}}), (json{{"label", "x"}}));
    for (const json& bad : {json(), json("x"), json::array()})
        EXPECT_EQ(test::error_of([&] { require_completion_item_object(bad); }),
                  "invalid argument: completion item must be a JSON object");
}

TEST(LspChecks, MethodsLanguagesAndTimeOuts) {
    EXPECT_EQ(validate_lsp_method("  textDocument/documentSymbol \t"), "textDocument/documentSymbol");
    // 160 characters are the longest name accepted; the list below begins with 161.
    EXPECT_EQ(validate_lsp_method(std::string(160, 'm')), std::string(160, 'm'));
    // Blanks are trimmed at the ends only; inside they are refused, the Unicode spaces U+00A0 and
    // U+3000 included, as are control characters and invalid UTF-8. One literal is split in two
    // because "\x01b" would be read as the single byte 1B.
    for (const std::string& bad : {std::string(161, 'm'), std::string(), std::string("   "), std::string("a b"),
                                   std::string("a\tb"), std::string("a\u00a0b"), std::string("a\u3000b"),
                                   std::string("a\x01" "b"), std::string("a\u0085b"), std::string("a\xff")}) {
        EXPECT_EQ(test::error_of([&] { validate_lsp_method(bad); }), "invalid argument: invalid language server method")
            << bad;
    }

    for (const auto& [given, id] : std::vector<std::pair<std::string, std::string>>{
             {" TS ", "typescript"}, {"ts", "typescript"}, {"TypeScript", "typescript"}, {"js", "javascript"},
             {"JAVASCRIPT", "javascript"}, {"php", "php"}, {"css", "css"}, {"json", "json"}, {" html", "html"}}) {
        EXPECT_EQ(parse_lsp_language(given), id) << given;
    }
    EXPECT_EQ(test::error_of([] { parse_lsp_language("ruby"); }), "invalid argument: unsupported language server language 'ruby'");
    EXPECT_EQ(test::error_of([] { parse_lsp_language(""); }), "invalid argument: unsupported language server language ''");
    // The text quotes the name as it was given, with its spaces, and not the trimmed form used for
    // the comparison.
    EXPECT_EQ(test::error_of([] { parse_lsp_language(" tsx "); }), "invalid argument: unsupported language server language ' tsx '");

    using ms = std::chrono::milliseconds;
    // No value means 5 seconds. Given values are held between 250 ms and 30 s, so 0 does not mean
    // "no limit" and 100000 is cut to 30000.
    EXPECT_EQ(lsp_request_timeout(std::nullopt), ms(5000));
    EXPECT_EQ(lsp_request_timeout(0), ms(250));
    EXPECT_EQ(lsp_request_timeout(1000), ms(1000));
    EXPECT_EQ(lsp_request_timeout(100000), ms(30000));

    // The display form quotes only words that need it: the path with a space gets quotation marks,
    // "--stdio" does not.
    auto cmd = new_language_server_command("php", {"/srv/my repo/node_modules/.bin/intelephense", "--stdio"},
                                           "node_modules", "note");
    EXPECT_EQ(cmd.display_command, "\"/srv/my repo/node_modules/.bin/intelephense\" --stdio");
    EXPECT_TRUE(cmd.available);
    // A quotation mark inside a quoted word is escaped with a backslash. The empty argument shows
    // as nothing, which leaves two spaces before "d".
    EXPECT_EQ(new_language_server_command("x", {"a\"b c", "", "d"}, "path", "").display_command, "\"a\\\"b c\"  d");
}

}  // namespace
}  // namespace qm::ide
