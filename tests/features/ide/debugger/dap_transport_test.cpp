// The protocol channel on byte buffers: frames read as an adapter may write them (headers in
// any order, "\n" alone, a later length winning), refused as the client must refuse them, end of
// stream anywhere in a header block, the reader threads' log entries, routing of every kind of
// message, and the bounded log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "core/error/app_error.hpp"
#include "features/ide/debugger/dap_transport.hpp"

namespace qm::ide::debugger {
namespace {

// A byte source handing out the text in pieces of `step` bytes, as a pipe may.
ReadSome bytes_of(std::string text, std::size_t step = 5) {
    // Text and position sit behind shared pointers, so copies of the returned function go on
    // through one stream instead of each starting again.
    auto data = std::make_shared<std::string>(std::move(text));
    auto at = std::make_shared<std::size_t>(0);
    return [data, at, step](char* buf, std::size_t size) -> std::expected<std::size_t, int> {
        // Twelve bytes with a step of 5 come out as 5, 5, 2 and then 0, which stands for end of
        // stream. The position never passes the size, so the unsigned subtraction cannot wrap.
        const std::size_t n = std::min({size, step, data->size() - *at});
        std::memcpy(buf, data->data() + *at, n);
        *at += n;
        return n;
    };
}

// A read has one of three results: a message, an error text, or a quiet end with neither.
struct Outcome {
    std::optional<Json> message;
    std::string error;  // the AppError text, when one was thrown
    bool end = false;
};

// Only AppError becomes an outcome; another exception type leaves this function and fails the
// test.
Outcome read_one(const std::string& bytes) {
    // The default step of 5 splits header lines and bodies over several reads, so each case also
    // checks that the reader joins the pieces.
    DapByteReader reader(bytes_of(bytes));
    try {
        auto m = dap_read_message(reader);
        return {m, "", !m};
    } catch (const AppError& e) {
        return {std::nullopt, e.text(), false};
    }
}

TEST(DapFraming, HeaderBlocksAreReadAsAdaptersWriteThem) {
    const std::string body = R"({"seq":1})";  // 9 bytes
    struct Case {
        std::string bytes;
        const char* error;  // nullptr: the body is read
    } cases[] = {
        {"Content-Length: 9\r\n\r\n" + body, nullptr},
        {"Content-Length:9\r\n\r\n" + body, nullptr},           // no space after the colon
        {"Content-Length: +9\r\n\r\n" + body, nullptr},          // one plus sign
        {"Content-Length: 9\n\n" + body, nullptr},               // "\n" alone
        {"Content-Type: x\r\nContent-Length: 9\r\n\r\n" + body, nullptr},
        {"Content-Length: 3\r\nContent-Length: 9\r\n\r\n" + body, nullptr},  // the later counts
        {"Content-Length:   9  \r\n\r\n" + body, nullptr},
        {"content-length: 9\r\n\r\n" + body, "DAP message missing Content-Length header"},
        {"\r\n" + body, "DAP message missing Content-Length header"},
        {"Content-Length: -1\r\n\r\n{}", "invalid DAP Content-Length header: Content-Length: -1"},
        {"Content-Length: 12abc\r\n\r\n{}", "invalid DAP Content-Length header: Content-Length: 12abc"},
        {"Content-Length: ++9\r\n\r\n", "invalid DAP Content-Length header: Content-Length: ++9"},
        {"Content-Length: \r\n\r\n", "invalid DAP Content-Length header: Content-Length: "},
        {"Content-Length: 99999999999999999999\r\n\r\n",
         "invalid DAP Content-Length header: Content-Length: 99999999999999999999"},
        // Above 64 MiB a frame is refused before anything is allocated for it.
        {"Content-Length: 67108865\r\n\r\n", "invalid DAP Content-Length header: Content-Length: 67108865"},
        {"Content-Length: 0\r\n\r\n", "json error: "},
        {"Content-Length: 12\r\n\r\n{}", "io error: end of stream inside a DAP message body"},
        {"Content-Length: 2\r\n\r\n{x", "json error: "},
        {"Content-Length: 2\xff\r\n\r\n{}", "io error: stream did not contain valid UTF-8"},
    };
    // One table serves both kinds of case: a null error means that the body must come back,
    // otherwise the read must fail with the given text.
    for (const auto& c : cases) {
        Outcome got = read_one(c.bytes);
        if (!c.error) {
            // The assertion ends the test here, because the next line dereferences the message.
            ASSERT_TRUE(got.message) << c.bytes << " -> " << got.error;
            EXPECT_EQ(*got.message, Json::parse(body)) << c.bytes;
        } else {
            // Only the start is compared, so an entry such as "json error: " leaves the parser's
            // own wording open.
            EXPECT_TRUE(got.error.starts_with(c.error)) << c.bytes << " -> " << got.error;
        }
    }
    // Exactly 64 MiB is still a length (the stream then ends inside the body).
    EXPECT_EQ(read_one("Content-Length: 67108864\r\n\r\n{}").error, "io error: end of stream inside a DAP message body");
}

TEST(DapFraming, EndOfStreamAnywhereInAHeaderBlockEndsQuietly) {
    // None of these inputs reaches the blank line that closes a header block, not even those with
    // a complete Content-Length line. Once that blank line has been read, running out of bytes is
    // an error instead.
    for (const std::string bytes : {"", "Content-Length: 9\r\n", "Content-Length: 9", "X: y\r\nContent-Length: 9\r\n"}) {
        Outcome got = read_one(bytes);
        EXPECT_TRUE(got.end) << '"' << bytes << "\" -> " << got.error;
    }
}

TEST(DapFraming, MessagesFollowEachOtherThroughOneBufferAndTheClientWritesTheSameFrames) {
    std::string stream;
    // The padding runs from 0 to 49 characters, so frame lengths vary and their borders fall at
    // shifting places in the stream.
    for (int i = 0; i < 3000; ++i) stream += dap_frame(Json{{"seq", i}, {"pad", std::string(i % 50, 'p')}}.dump());
    EXPECT_EQ(dap_frame(R"({"a":1})"), "Content-Length: 7\r\n\r\n{\"a\":1}");
    // A piece of up to 8192 bytes holds many small frames and may end inside one. The reader has
    // to keep what is left over for the next call, or the sequence numbers below would not match.
    DapByteReader reader(bytes_of(stream, 8192));
    for (int i = 0; i < 3000; ++i) {
        auto m = dap_read_message(reader);
        ASSERT_TRUE(m);
        ASSERT_EQ((*m)["seq"], i);
    }
    // The stream ends exactly after a frame, which gives an empty result and no exception.
    EXPECT_FALSE(dap_read_message(reader));
}

// The log as the readers and the router leave it.
struct Channel {
    PendingResponses pending;
    SessionEvents events;
    LastError last_error;

    // Copies the entries under the lock, so that the checks can use them after it is released.
    std::vector<DebugEvent> log() {
        std::lock_guard lock(events.lock);
        return {events.log.entries.begin(), events.log.entries.end()};
    }
    std::optional<std::string> error() {
        std::lock_guard lock(last_error.lock);
        return last_error.text;
    }
    // Each message is routed under the same session id, which the log checks expect back.
    void route(const Json& message) { dap_route_message("s1", message, pending, events); }
};

TEST(DapRouting, EveryKindOfMessageLandsWhereItBelongs) {
    Channel ch;
    ch.route({{"type", "response"}, {"request_seq", 4}, {"success", true}});
    // request_seq has to be a JSON integer that is not negative. A string, -1 and the
    // floating-point 6.0 leave neither a stored response nor a log entry.
    ch.route({{"type", "response"}, {"request_seq", "5"}, {"success", true}});  // dropped
    ch.route({{"type", "response"}, {"request_seq", -1}});                      // dropped
    ch.route({{"type", "response"}, {"request_seq", 6.0}});                     // dropped
    // This call and the next three leave one log entry each, log[0] to log[3]; the offset of 4
    // used further down rests on that.
    ch.route({{"type", "request"}, {"command", "runInTerminal"}, {"arguments", {{"kind", "integrated"}}}});
    // With no command given, the entry takes the name "request" and has no body.
    ch.route({{"type", "request"}});
    ch.route(Json::array({1, 2}));
    // A type that is not a string is logged as unclassified, like the array before it.
    ch.route({{"type", 7}});
    // The answer to a request whose wait ran out is not kept for nobody.
    {
        std::lock_guard lock(ch.pending.lock);
        ch.pending.abandoned.insert(9);
    }
    ch.route({{"type", "response"}, {"request_seq", 9}, {"success", true}});
    {
        std::lock_guard lock(ch.pending.lock);
        // Of the five responses only number 4 is stored. Number 9 is dropped and its mark is
        // removed too, so the abandoned set does not keep numbers that have been answered.
        ASSERT_EQ(ch.pending.by_request_seq.size(), 1u);
        EXPECT_TRUE(ch.pending.by_request_seq.contains(4));
        EXPECT_TRUE(ch.pending.abandoned.empty());
    }
    // Each row pairs a message with the entry it must leave; an empty text means that the entry is
    // logged without one. Names match by exact case, so "Stopped" falls to the general kind
    // "event".
    struct Event {
        Json message;
        const char* kind;
        const char* name;
        std::optional<std::string> text;
    } events[] = {
        {{{"type", "event"}, {"event", "output"}, {"body", {{"output", "hello  \n"}}}}, "console", "output", "hello"},
        {{{"type", "event"}, {"event", "output"}, {"body", {{"category", "stderr"}}}}, "console", "output", std::nullopt},
        {{{"type", "event"}, {"event", "stopped"}, {"body", {{"reason", "step"}}}}, "execution", "stopped", "Stopped: step"},
        {{{"type", "event"}, {"event", "stopped"}}, "execution", "stopped", std::nullopt},
        {{{"type", "event"}, {"event", "continued"}}, "execution", "continued", "Continued"},
        {{{"type", "event"}, {"event", "exited"}, {"body", {{"exitCode", 3}}}}, "lifecycle", "exited", "Exited with 3"},
        {{{"type", "event"}, {"event", "exited"}, {"body", {{"exitCode", -2}}}}, "lifecycle", "exited", "Exited with -2"},
        {{{"type", "event"}, {"event", "exited"}, {"body", {{"exitCode", 1.5}}}}, "lifecycle", "exited", "Exited"},
        {{{"type", "event"}, {"event", "terminated"}}, "lifecycle", "terminated", "Terminated"},
        {{{"type", "event"}, {"event", "process"}}, "lifecycle", "process", "DAP event process"},
        {{{"type", "event"}, {"event", "breakpoint"}}, "debug-state", "breakpoint", "DAP event breakpoint"},
        {{{"type", "event"}, {"event", "progressEnd"}}, "progress", "progressEnd", "DAP event progressEnd"},
        {{{"type", "event"}, {"event", "Stopped"}}, "event", "Stopped", "DAP event Stopped"},
        {{{"type", "event"}}, "event", "event", "DAP event event"},
    };
    // Routing in table order makes row i the log entry 4 + i.
    for (const auto& e : events) ch.route(e.message);
    auto log = ch.log();
    // The exact count also shows that the responses added nothing to the log.
    ASSERT_EQ(log.size(), 4u + std::size(events));
    EXPECT_EQ(log[0].kind, "adapter-request");
    EXPECT_EQ(log[0].name, "runInTerminal");
    EXPECT_EQ(log[0].text, "Adapter requested runInTerminal");
    EXPECT_EQ(log[0].body, (Json{{"kind", "integrated"}}));
    EXPECT_EQ(log[1].name, "request");
    EXPECT_FALSE(log[1].body);
    EXPECT_EQ(log[2].kind, "protocol");
    EXPECT_EQ(log[2].text, "Adapter sent an unclassified DAP message");
    // A message that cannot be classified is kept whole as the body, so its content is not lost.
    EXPECT_EQ(log[2].body, Json::array({1, 2}));
    EXPECT_EQ(log[3].kind, "protocol");
    for (std::size_t i = 0; i < std::size(events); ++i) {
        const auto& got = log[4 + i];
        EXPECT_EQ(got.kind, events[i].kind) << i;
        EXPECT_EQ(got.name, events[i].name) << i;
        EXPECT_EQ(got.text, events[i].text) << i;
        EXPECT_EQ(got.session_id, "s1");
        // Only the length is checked, as the time itself differs from run to run.
        EXPECT_EQ(got.timestamp.size(), 24u);
    }
    // Numbers start at 1 and run without gaps across all kinds of entry.
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].seq, i + 1);
}

TEST(DapRouting, TheLogKeepsTheNewest800) {
    Channel ch;
    // Push i carries the text i and gets the number i + 1. The 801st push drops the entry with
    // text "0" and number 1, so the log then starts at text "1" and number 2: the remaining
    // entries are not renumbered.
    for (int i = 0; i < 801; ++i) dap_push_event(ch.events, "s1", "console", "output", std::to_string(i));
    auto log = ch.log();
    ASSERT_EQ(log.size(), 800u);
    EXPECT_EQ(log.front().seq, 2u);
    EXPECT_EQ(log.back().seq, 801u);
    EXPECT_EQ(log.front().text, "1");
}

TEST(DapReaders, ABadFrameEndsTheOutputReaderWithOneEntryAndTheLastError) {
    Channel ch;
    // A good frame, a bad one and another good one. The third must not show up in the log, because
    // the reader stops at the bad header instead of looking for the next frame.
    DapByteReader reader(bytes_of(dap_frame(R"({"type":"event","event":"initialized"})") +
                                  "Content-Length: 12abc\r\n\r\n" + dap_frame(R"({"type":"event","event":"late"})")));
    // The reader runs on the test's own thread and returns when the stream ends or fails, so the
    // log is final afterwards.
    dap_stdout_reader("s1", reader, ch.pending, ch.events, ch.last_error);
    auto log = ch.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "initialized");
    EXPECT_EQ(log[1].kind, "protocol");
    EXPECT_EQ(log[1].name, "read-error");
    // The same text has to appear in the log entry and in the last error.
    const std::string text = "debug adapter stdout read failed: invalid DAP Content-Length header: Content-Length: 12abc";
    EXPECT_EQ(log[1].text, text);
    EXPECT_EQ(ch.error(), text);

    Channel cut;
    // The header promises 50 bytes and 2 follow, so this end of stream is reported, unlike the one
    // inside a header block below.
    DapByteReader short_body(bytes_of("Content-Length: 50\r\n\r\n{}"));
    dap_stdout_reader("s1", short_body, cut.pending, cut.events, cut.last_error);
    EXPECT_EQ(cut.error(), "debug adapter stdout read failed: io error: end of stream inside a DAP message body");

    Channel quiet;  // end of stream inside the header block: nothing is written
    DapByteReader ended(bytes_of("Content-Length: 2\r\n"));
    dap_stdout_reader("s1", ended, quiet.pending, quiet.events, quiet.last_error);
    EXPECT_TRUE(quiet.log().empty());
    EXPECT_FALSE(quiet.error());
}

TEST(DapReaders, StandardErrorLinesAreLoggedCutAndBecomeTheLastError) {
    Channel ch;
    const std::string long_line(5000, 'e');
    // The input mixes a "\r\n" ending, a line over the length limit, two-byte characters and a
    // last line with no ending. Pieces of 97 bytes spread the long line over many reads.
    DapByteReader reader(bytes_of("first\r\n" + long_line + "\n\xc3\xa9t\xc3\xa9\nlast", 97));
    dap_stderr_reader("s1", reader, ch.events, ch.last_error);
    auto log = ch.log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].text, "first");
    EXPECT_EQ(log[0].kind, "stderr");
    EXPECT_EQ(log[0].name, "stderr");
    // The cut keeps 4000 bytes and then adds the three dots, so the stored text is 4003 bytes
    // long.
    EXPECT_EQ(log[1].text, std::string(4000, 'e') + "...");
    EXPECT_EQ(log[2].text, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(log[3].text, "last");
    // Each line replaces the last error, which leaves the final one.
    EXPECT_EQ(ch.error(), "last");

    Channel bad;
    // The second line is not valid UTF-8. Reading ends there, so "never" is not logged.
    DapByteReader broken(bytes_of("ok\n\xff\xfe\nnever\n"));
    dap_stderr_reader("s1", broken, bad.events, bad.last_error);
    auto entries = bad.log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "stderr-error");
    EXPECT_EQ(entries[1].text, "debug adapter stderr read failed: stream did not contain valid UTF-8");
    EXPECT_EQ(bad.error(), "ok");  // a read failure leaves the last error alone
}

TEST(DapReaders, EllipsisCutsKeepCharactersWhole) {
    // A text exactly as long as the limit is returned without dots.
    EXPECT_EQ(truncate_with_ellipsis("abc", 3), "abc");
    EXPECT_EQ(truncate_with_ellipsis("abcd", 3), "abc...");
    // The limit counts bytes. The text has 3, and a cut at 2 would split the two-byte character,
    // so the cut moves back to 1 and leaves "a...".
    EXPECT_EQ(truncate_with_ellipsis("a\xc3\xa9", 2), "a...");
    EXPECT_EQ(truncate_with_ellipsis("", 0), "");
}

}  // namespace
}  // namespace qm::ide::debugger
