#include "core/call/message.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/call/args.hpp"

namespace qm::call {
namespace {

std::string nested_list(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_object(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

// Where a key given twice sits decides which argument fails; the value read is still what was sent.
TEST(Message, AKeyGivenTwiceInTheArgumentsMarksTheArgumentItStandsUnder) {
    const struct {
        std::string text;
        std::optional<std::string> key;  // nullopt: read without fault
        std::string reason;
    } cases[] = {
        {R"({"destination":"/a","destination":"/b"})", "destination", "duplicate field `destination`"},
        {R"({"req":{"destination":"/a","destination":"/b"}})", "req", "duplicate field `destination`"},
        {R"({"path":"/r","opts":{"list":[{"x":1},{"y":1,"y":1}]}})", "opts", "duplicate field `y`"},
        {R"({"a":{"k":1,"k":2},"b":1,"b":2})", "a", "duplicate field `k`"},  // the first fault is the one told
        {R"({"a":{"k":1},"b":{"k":2}})", std::nullopt, ""},
        {R"({"a\u0062":1,"ab":2})", "ab", "duplicate field `ab`"},
        {R"([{"k":1,"k":2}])", std::nullopt, ""},  // no object, no arguments: every key reads as missing
        {R"({})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto read = read_args_text(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().reader_text;
        if (!c.key) {
            EXPECT_FALSE(read->unreadable) << c.text;
            continue;
        }
        ASSERT_TRUE(read->unreadable) << c.text;
        EXPECT_EQ(read->unreadable->key, *c.key) << c.text;
        EXPECT_EQ(read->unreadable->reason, c.reason) << c.text;
    }
    auto plain = read_args_text(R"({"path":"/r","limit":3,"deep":{"x":[1,2.5,null,true,"s"]}})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->json(), Json::parse(R"({"path":"/r","limit":3,"deep":{"x":[1,2.5,null,true,"s"]}})"));
}

TEST(Message, TextThatCannotBeReadIsRefusedWithTheReason) {
    const struct {
        std::string text;
        std::string reason;       // empty: not JSON, each road answers in its own words
        std::string reader_text;  // checked when not empty
    } cases[] = {
        {"{not json", "", "key must be a string at line 1 column 2"},
        {R"({"a":1} x)", "", "trailing characters at line 1 column 9"},
        {"", "", "EOF while parsing a value at line 1 column 0"},
        {nested_list(128), "", ""},  // at the limit: read
        {nested_list(129),
         "arrays and objects are nested more than 128 levels deep (recursion limit exceeded at line 1 column 129)", ""},
        {R"({"x":)" + nested_object(200) + "}",
         "arrays and objects are nested more than 128 levels deep (recursion limit exceeded at line 1 column 641)", ""},
        // Far beyond any stack: refused as it is entered, nothing recurses over it.
        {nested_list(90000), "arrays and objects are nested more than 128 levels deep (recursion limit exceeded at "
                             "line 1 column 129)", ""},
    };
    for (const auto& c : cases) {
        auto read = read_args_text(c.text);
        if (c.text == nested_list(128)) {
            EXPECT_TRUE(read);
            continue;
        }
        ASSERT_FALSE(read) << c.text.substr(0, 40);
        EXPECT_EQ(read.error().reason, c.reason) << c.text.substr(0, 40);
        if (!c.reader_text.empty()) {
            EXPECT_EQ(read.error().reader_text, c.reader_text) << c.text;
        }
    }
}

TEST(Message, AMessageIsOneObjectWithEachTopKeyOnce) {
    auto ok = read_call_message(R"({"cmd":"git_init","args":{"req":{"destination":"/a"}},"id":7})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->fields, Json::parse(R"({"cmd":"git_init","id":7})"));
    EXPECT_EQ(ok->args.json(), Json::parse(R"({"req":{"destination":"/a"}})"));
    EXPECT_FALSE(ok->args.unreadable);

    auto no_args = read_call_message(R"({"cmd":"distribution_channel"})");
    ASSERT_TRUE(no_args);
    EXPECT_EQ(no_args->args.json(), Json::object());

    // A key given twice inside the arguments leaves the message readable and the argument marked.
    auto repeated_arg = read_call_message(R"({"cmd":"git_init","args":{"req":{"destination":"/a","destination":"/b"}}})");
    ASSERT_TRUE(repeated_arg);
    ASSERT_TRUE(repeated_arg->args.unreadable);
    EXPECT_EQ(repeated_arg->args.unreadable->key, "req");

    const struct {
        std::string text;
        std::string reason;
        Json fields;  // what was read before the fault
    } refused[] = {
        {R"({"cmd":"a","cmd":"b"})", "duplicate field `cmd`", Json{{"cmd", "a"}}},
        {R"({"id":1,"args":{},"args":{"x":1}})", "duplicate field `args`", Json{{"id", 1}}},
        {R"({"id":{"n":1,"n":2},"cmd":"x"})", "duplicate field `n`", Json::object()},
        {R"({"id":3,"cmd":"x","args":)" + nested_list(90000) + "}",
         "arrays and objects are nested more than 128 levels deep (recursion limit exceeded at line 1 column 153)",
         Json{{"id", 3}, {"cmd", "x"}}},
        {nested_list(90000),
         "arrays and objects are nested more than 128 levels deep (recursion limit exceeded at line 1 column 129)",
         Json::object()},
        {R"(["cmd"])", "", Json::object()},  // not an object
        {R"({"id":2,"cmd":)", "", Json{{"id", 2}}},
        // A byte-order mark before the message: refused, with what stands past the mark.
        {"\xEF\xBB\xBF" R"({"id":4,"cmd":"x"})", "", Json{{"id", 4}, {"cmd", "x"}}},
    };
    for (const auto& c : refused) {
        auto read = read_call_message(c.text);
        ASSERT_FALSE(read) << c.text.substr(0, 60);
        EXPECT_EQ(read.error().reason, c.reason) << c.text.substr(0, 60);
        EXPECT_EQ(read.error().fields, c.fields) << c.text.substr(0, 60);
    }
}

// The failure text the dispatcher and the window's facilities answer for such an argument.
TEST(Message, AnUnreadableArgumentFailsInTheWordsOfAFailingArgument) {
    auto read = read_args_text(R"({"req":{"destination":"/a","destination":"/b"}})");
    ASSERT_TRUE(read);
    Call call{"git_init", *read, nullptr, nullptr};
    EXPECT_EQ(Args::unreadable_failure(call),
              "invalid args `req` for command `git_init`: duplicate field `destination`");
    EXPECT_EQ(Args::unreadable_failure(*read), "missing or invalid argument req");

    Call fine{"git_init", Payload(Json{{"req", {{"destination", "/a"}}}}), nullptr, nullptr};
    EXPECT_EQ(Args::unreadable_failure(fine), std::nullopt);
}

}  // namespace
}  // namespace qm::call
