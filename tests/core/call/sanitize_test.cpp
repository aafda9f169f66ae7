#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"

namespace qm {
namespace {

const std::string kFallback = "The request could not be completed.";

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize_user_error(c.input), c.expected);
    }
}

TEST(SanitizeUserError, EachPatternDeletesItsMatches) {
    const std::string hex40 = "0123456789abcdef0123456789ABCDEF01234567";
    run_cases({
        // URLs end at whitespace, ")", "]" or ">"; the scheme is matched in any case
        {"http url", "clone failed: https://user@host.example/o/r.git not reachable",
         "clone failed: not reachable"},
        {"upper-case ftp url", "fetch from FTP://mirror.example/pkg failed", "fetch from failed"},
        {"file url ends at ]", "see [file:///etc/hosts] for details", "see [] for details"},
        {"url ends at >", "link <http://a.example/b> is broken", "link <> is broken"},
        {"several urls", "http://a/x and https://b/y both failed", "and both failed"},
        // versioned API paths
        {"api path", "POST /api/v3/repos/o/r/pulls returned 500", "POST returned 500"},
        {"api path any case", "GET /API/V12/user rejected", "GET rejected"},
        // UUIDs, also with an 11-digit last group
        {"uuid", "session 123e4567-e89b-12d3-a456-426614174000 expired", "session expired"},
        {"uuid upper case", "job 123E4567-E89B-12D3-A456-426614174000 gone", "job gone"},
        {"uuid short tail", "job 123e4567-e89b-12d3-a456-42661417400 gone", "job gone"},
        // hex runs of 32 and more, only as whole words
        {"commit id", "invalid argument: commit " + hex40 + " not found",
         "invalid argument: commit not found"},
        {"32 hex", "token 0123456789abcdef0123456789abcdef refused", "token refused"},
        {"31 hex kept", "token 0123456789abcdef0123456789abcde refused",
         "token 0123456789abcdef0123456789abcde refused"},
        {"hex inside a word kept", "key_0123456789abcdef0123456789abcdef refused",
         "key_0123456789abcdef0123456789abcdef refused"},
        // the HTTP client's phrases
        {"for url group", "upload failed for url (somewhere else) today", "upload failed today"},
        {"for url any case", "upload failed FOR URL(x) today", "upload failed today"},
        {"error sending request phrase", "error sending request for url: timed out", "timed out"},
        // network, drive-letter and Unix paths
        {"unc path", R"(open \\server\share\dir\file.txt failed)", "open failed"},
        {"drive path", R"(cannot read C:\Users\me\notes.txt: access denied)",
         "cannot read access denied"},
        {"drive path with slash", "cannot read d:/work/repo now", "cannot read now"},
        {"home path", "open /home/alice/repo/.git/config: permission denied",
         "open permission denied"},
        {"tilde path", "cannot open ~/projects/app/readme.md today", "cannot open today"},
        {"tmp path ends at <", "wrote /tmp/qm-123/out<here> ok", "wrote <here> ok"},
        {"macos paths", "moved /Users/bob/x and /Volumes/Disk/y away", "moved and away"},
        {"bare top-level dir kept", "cannot write /etc now", "cannot write /etc now"},
        {"other top-level dir kept", "open /data/repos/app failed", "open /data/repos/app failed"},
        {"path list is case-sensitive", "open /HOME/alice/x failed", "open /HOME/alice/x failed"},
        // request, trace and correlation identifiers with their label
        {"request id", "upstream said no (request id: abc123def)", "upstream said no"},
        {"req_id", "rejected req_id=XYZ12345 by server", "rejected by server"},
        {"trace-id any case", "failed Trace-ID #a1b2c3d4e5 again", "failed again"},
        {"correlation id", "failed correlationid 7f.3a-99 again", "failed again"},
        {"short id kept", "failed correlation id 12345 again", "failed correlation id 12345 again"},
        // upper-case ULIDs only
        {"ulid", "event 01ARZ3NDEKTSV4RRFFQ69G5FAV dropped", "event dropped"},
        {"lower-case ulid kept", "event 01arz3ndektsv4rrffq69g5fav dropped",
         "event 01arz3ndektsv4rrffq69g5fav dropped"},
        {"letters outside the alphabet kept", "event 01ARZ3NDEKTSV4RRFFQ69G5FAU dropped",
         "event 01ARZ3NDEKTSV4RRFFQ69G5FAU dropped"},
    });
}

TEST(SanitizeUserError, PatternOrderMatters) {
    run_cases({
        // The URL goes first, then "for url ()", and the longer phrase is no longer whole.
        {"client phrase", "error sending request for url (https://example/x): connection refused",
         "error sending request : connection refused"},
        {"trace id example", "toml parse error: bad (trace id: ABCDEF123)", "toml parse error: bad"},
    });
}

TEST(SanitizeUserError, FallsBackWhenARemovalLeftTooLittleOrSomethingUrlLikeIsLeft) {
    run_cases({
        {"empty", "", kFallback},
        {"whitespace only", " \t\n ", kFallback},
        {"punctuation only", "(:)", kFallback},
        {"short after a removal", "at /home/alice/x", kFallback},
        {"seven bytes after a removal", "abcdefg https://h/x", kFallback},
        {"eight bytes after a removal", "abcdefgh https://h/x", "abcdefgh"},
        {"only a url", "https://example.com/some/path", kFallback},
        {"only a path", "/home/alice/secret.txt", kFallback},
        {"other scheme survives", "ssh://git@host.example/o/r.git failed", kFallback},
        {"unversioned api path", "POST /api/items failed", kFallback},
        {"scheme glued to a word", "xhttps://host/p is odd", kFallback},
    });
}

// The short-text rule is there for what a removal leaves behind: a text nothing was taken from is
// its author's whole message (a service that answers "[]"), however short.
TEST(SanitizeUserError, KeepsAShortTextNothingWasRemovedFrom) {
    run_cases({
        {"a service's empty error list", "[]", "[]"},
        {"a word", "nope", "nope"},
        {"seven bytes", "abcdefg", "abcdefg"},
        {"short after trimming", "((( abc ))):", "abc"},
        {"a short text with blanks", "  no \n ", "no"},
    });
}

// A name in quotes goes with its quotes; the sentence around it stays whole.
TEST(SanitizeUserError, ARemovedPartTakesItsQuotes) {
    run_cases({
        {"single quotes around a path", "invalid argument: report file '/tmp/x/report.json' not found",
         "invalid argument: report file not found"},
        {"double quotes around a url", "fetch \"https://h.example/a?token=1\" refused", "fetch refused"},
        {"backticks around a path", "cannot open `~/notes/a.md` now", "cannot open now"},
        {"single quotes around a url", "remote 'https://h/x' said no", "remote said no"},
        {"quotes that do not match stay", "open \"/home/a/b' failed", "open \" failed"},
        {"a quote only before", "name '/home/a/b is gone", "name ' is gone"},
        {"two quoted names", "copy '/tmp/a' to '/tmp/b' failed", "copy to failed"},
        {"a quoted path ending the sentence", "Rule 'team' requires PR review for repos matching '/tmp/x/work'.",
         "Rule 'team' requires PR review for repos matching."},
    });
}

// Parts an error keeps (what the caller itself sent, an example the sentence names) stand as
// written; everything around them is cleaned as ever.
TEST(SanitizeUserError, LeavesTheKeptPartsAsTheyStand) {
    const std::string repo = "/home/alice/work/app";
    EXPECT_EQ(sanitize_user_error("invalid argument: no enabled sync binding for " + repo +
                                      ". Configure it under Settings > Sync.",
                                  {repo}),
              "invalid argument: no enabled sync binding for /home/alice/work/app. Configure it under Settings > Sync.");
    EXPECT_EQ(sanitize_user_error("set X to your base (e.g. https://splunk.example.com)", {"https://splunk.example.com"}),
              "set X to your base (e.g. https://splunk.example.com)");
    // Only the kept part: another path and a URL beside it go, a short remainder still falls back.
    EXPECT_EQ(sanitize_user_error("sync of " + repo + " into /home/alice/other via https://h/x?t=1 failed", {repo}),
              "sync of /home/alice/work/app into via failed");
    EXPECT_EQ(sanitize_user_error("at /home/a/b c", {"c"}), kFallback);
    // Each occurrence, the longest part first.
    EXPECT_EQ(sanitize_user_error(repo + " and " + repo + "/sub", {repo, repo + "/sub"}), repo + " and " + repo + "/sub");
    // A kept part is no URL-like remainder; one that was not kept is.
    EXPECT_EQ(sanitize_user_error("see ssh://h/x", {"ssh://h/x"}), "see ssh://h/x");
    EXPECT_EQ(sanitize_user_error("see ssh://h/x", {"ssh://h/y"}), kFallback);
    AppError error = AppError::invalid("no binding for " + repo).keep(repo);
    EXPECT_EQ(sanitize_user_error(error), "invalid argument: no binding for " + repo);
}

TEST(SanitizeUserError, CollapsesWhitespaceAndTrimsEnds) {
    run_cases({
        {"ascii runs", "  first\t\tsecond \n\r\n third\v\ffourth  ", "first second third fourth"},
        {"unicode white space",
         "alpha\u00a0beta\u3000gamma\u2028delta\u0085eps\u1680zeta\u2009eta\u202ftheta\u205fiota\u2029kappa",
         "alpha beta gamma delta eps zeta eta theta iota kappa"},
        {"non-ascii white space at the ends", "\u3000\u00a0 message text \u2003\n", "message text"},
        {"zero-width space is not white space", "word\u200bword again", "word\u200bword again"},
        {"trailing paren", "io error: No such file or directory (os error 2)",
         "io error: No such file or directory (os error 2)"},
        {"trim set repeatedly", "--:(( message here )),- ", "message here"},
        {"uncovered set char stays", ":: hello world - (", "hello world -"},
        {"inner punctuation kept", "a (b) - c: d, e", "a (b) - c: d, e"},
    });
}

TEST(SanitizeUserError, KeepsPunctuationThatEndsTheSentence) {
    run_cases({
        // What the trimming is for: leftovers of deleted matches at the ends.
        {"empty parens left by an id", "upstream said no (request id: abc123def)", "upstream said no"},
        {"parens holding only punctuation", "upstream said no (:,)", "upstream said no"},
        {"dash glued to a comma", "message here )),-", "message here"},
        {"unopened paren", "message here)", "message here"},
        // The sentence's own ending stays.
        {"a lone dash ends the sentence", "invalid argument: the branch cannot start with -",
         "invalid argument: the branch cannot start with -"},
        {"a dash ending a word", "invalid argument: a token must start with xoxb- or xoxp-",
         "invalid argument: a token must start with xoxb- or xoxp-"},
        {"a word's dash that led into a deleted address", "cannot reach mirror-https://example.com/x",
         "cannot reach mirror"},
        {"a closing paren", "invalid argument: the name is too long (at most 255 bytes)",
         "invalid argument: the name is too long (at most 255 bytes)"},
        {"nested parens", "refused (limit (per day) reached)", "refused (limit (per day) reached)"},
        {"a paren closed after a deleted path", "cannot open (/home/alice/x or other)", "cannot open ( or other)"},
        {"full stop, exclamation and question marks", "This did not work. Try again?!",
         "This did not work. Try again?!"},
    });
}

// Colour a user asked git or a hook for always comes in the words a failure shows; the window
// would show the codes as text.
TEST(SanitizeUserError, TakesTerminalSequencesOut) {
    run_cases({
        {"git's coloured hint", "error: could not apply 28aabfd... b\n\x1b[33mhint: run \"git cherry-pick --abort\".\x1b[m",
         "error: could not apply 28aabfd... b hint: run \"git cherry-pick --abort\"."},
        {"bold and reset with parameters", "\x1b[1;31mfatal:\x1b[0m refusing", "fatal: refusing"},
        {"a window title set by a hook", "\x1b]0;hook\x07pre-commit failed", "pre-commit failed"},
        {"a title ended by ESC backslash", "\x1b]2;x\x1b\\checks failed", "checks failed"},
        {"a two-byte escape and a lone one at the end", "\x1b(Bplain words\x1b", "plain words"},
        {"a sequence cut short", "words \x1b[12", "words"},
    });
}

TEST(SanitizeUserError, InvalidUtf8NeverBreaksIt) {
    // Invalid bytes become U+FFFD first, so no pattern stops half-way through a path.
    EXPECT_EQ(sanitize_user_error("bad byte \xff in /home/x/y here https://h/p"),
              "bad byte \xEF\xBF\xBD in here");
    EXPECT_EQ(sanitize_user_error("/home/alice/\xffsecret/x failed badly"), "failed badly");
    EXPECT_EQ(sanitize_user_error("\xc3( truncated \xe2\x80 sequence\xf0"),
              "\xEF\xBF\xBD( truncated \xEF\xBF\xBD sequence\xEF\xBF\xBD");
    EXPECT_EQ(sanitize_user_error("\x80\x80"), kFallback);

    // Every byte value in many positions: only the absence of a crash is asserted.
    std::string noisy = "error sending request for url (https://u@h/x) at /tmp/a ";
    for (int b = 0; b < 256; ++b) {
        noisy.push_back(static_cast<char>(b));
        if (b % 7 == 0) noisy += "\xe2\x80\x80/api/v1/x\xed\xa0\x80 ";
    }
    std::string out = sanitize_user_error(noisy);
    EXPECT_FALSE(out.empty());
}

TEST(SanitizeUserError, SameResultsFromManyThreads) {
    const std::string input = "clone of https://host/x failed for /home/u/r (request id: abcdef12)";
    const std::string expected = "clone of failed for";
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) {
                std::string r = sanitize_user_error(input);
                if (r != expected) {
                    results[i] = r;
                    return;
                }
            }
            results[i] = expected;
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(StripUrlCredentials, RemovesUserInfoOfEveryUrl) {
    const std::vector<Case> cases = {
        {"user and password", "https://user:pa55@git.example/o/r.git",
         "https://git.example/o/r.git"},
        {"port kept", "https://token@git.example:8443/o/r", "https://git.example:8443/o/r"},
        {"two at signs", "https://a@b:c@host/x", "https://host/x"},
        {"several urls", "from https://u:p@h1/a to ssh://git@h2:22/b done",
         "from https://h1/a to ssh://h2:22/b done"},
        {"any word before ://", "weird+scheme://me@host", "weird+scheme://host"},
        {"no ://", "user@host:repo.git", "user@host:repo.git"},
        {":// at the end", "trailing ://", "trailing ://"},
        {"only ://", "://", "://"},
        {"no at sign", "https://host.example/x", "https://host.example/x"},
        {"at sign after the slash", "https://host/x@y", "https://host/x@y"},
        {"empty authority", "file:///home/u@x", "file:///home/u@x"},
        {"query ends it", "x://u@h?q=a@b", "x://h?q=a@b"},
        {"fragment ends it", "x://h#a@b", "x://h#a@b"},
        {"space ends it", "http://host and me@example", "http://host and me@example"},
        {"tab ends it", "http://host\tme@example", "http://host\tme@example"},
        {"quote ends it", "url='https://u@h' \"http://h\" u@x", "url='https://h' \"http://h\" u@x"},
        {"angle, backslash, backtick", "<http://h>@x `http://h`@x http://h\\@x",
         "<http://h>@x `http://h`@x http://h\\@x"},
        {"vertical tab is not a delimiter", "http://a\vb@host/x", "http://host/x"},
        {"at sign to the end", "https://user@", "https://"},
        {"bytes outside ascii", "https://\xc3\xa9t\xff@h\xc3\xa9/p", "https://h\xc3\xa9/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip_url_credentials(c.input), c.expected);
    }
}

}  // namespace
}  // namespace qm
