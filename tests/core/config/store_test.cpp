/*
 * Checks how a credential request is written, how a helper's reply and error output are read, and
 * what the get, store and erase operations make of the helper process. The first tests feed tables
 * of input to the text functions alone. The FakeHelper tests put a shell script in the helper's
 * place; it records its arguments and standard input, so a test can compare the exact request or
 * see that no process ran. The last test takes the session bus away. For a lookup, three outcomes
 * must stay apart: a value, nothing saved, and a keyring that cannot be reached.
 */
#include "core/config/os_store.hpp"

#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "error_text.hpp"
#include "log_capture.hpp"

namespace qm::credentials {
namespace {
namespace fs = std::filesystem;
using test::CredEnv;
using test::error_of;
using test::kUnreachable;

const std::string kHint(CREDENTIAL_SETUP_HINT);

// Returns the text of the AppError and checks its kind on the way, so each caller also proves that
// the error is Invalid. When nothing is thrown the result is "no error", which equals none of the
// expected texts and fails the caller's comparison.
std::string request_error(const std::string& url, const std::string& label, std::optional<std::string> secret) {
    try {
        build_credential_request(url, label, secret);
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Invalid);
        return e.text();
    }
    return "no error";
}

TEST(CredentialRequest, LinesFollowTheProtocol) {
    struct Case {
        std::string url, label;
        std::optional<std::string> secret;
        std::string request;
    };
    // An empty path drops its line, while an empty username keeps one. Leading slashes, query and
    // fragment go: "//a/b?q#f" becomes "a/b". For https the host is lowercased and the default
    // port 443 removed, but 8443 stays; for qvx-sec only the scheme is lowercased, so "Vault:8443"
    // is kept. User info in the URL is ignored in favour of the label. Three spaces are a real
    // password and are sent unchanged.
    const std::vector<Case> cases = {
        {"qvx-sec://vault/ci-token", "quillmoor", {}, "protocol=qvx-sec\nhost=vault\npath=ci-token\nusername=quillmoor\n\n"},
        {"qvx-sec://vault/a b", "quillmoor", {}, "protocol=qvx-sec\nhost=vault\npath=a%20b\nusername=quillmoor\n\n"},
        {"qvx-sec://vault/", "x", {}, "protocol=qvx-sec\nhost=vault\nusername=x\n\n"},
        {"qvx-sec://vault", "x", {}, "protocol=qvx-sec\nhost=vault\nusername=x\n\n"},
        {"qvx-sec://vault//a/b?q#f", "x", {}, "protocol=qvx-sec\nhost=vault\npath=a/b\nusername=x\n\n"},
        {"QVX-SEC://Vault:8443/k", "", {}, "protocol=qvx-sec\nhost=Vault:8443\npath=k\nusername=\n\n"},
        {"https://Git.Example.com:443/org/repo.git", "me", {}, "protocol=https\nhost=git.example.com\npath=org/repo.git\nusername=me\n\n"},
        {"https://git.example.com:8443/", "me", {}, "protocol=https\nhost=git.example.com:8443\nusername=me\n\n"},
        {"https://[::1]:8443/x", "me", {}, "protocol=https\nhost=[::1]:8443\npath=x\nusername=me\n\n"},
        {"https://bob:pw@h/x", "me", {}, "protocol=https\nhost=h\npath=x\nusername=me\n\n"},
        {"qvx-sec://vault/k", "quillmoor", "   ", "protocol=qvx-sec\nhost=vault\npath=k\nusername=quillmoor\npassword=   \n\n"},
        {"qvx-sec://vault/k", "quillmoor", "a=b=c", "protocol=qvx-sec\nhost=vault\npath=k\nusername=quillmoor\npassword=a=b=c\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(build_credential_request(c.url, c.label, c.secret), c.request) << c.url;
}

TEST(CredentialRequest, RefusesWhatCouldChangeTheRequest) {
    EXPECT_EQ(request_error("qvx-sec://vault/k", "a\nb", {}), "invalid argument: credential fields cannot contain line breaks");
    EXPECT_EQ(request_error("qvx-sec://vault/k", "a\rb", {}), "invalid argument: credential fields cannot contain line breaks");
    // The request has one field per line, so this secret would add a second protocol line if it
    // were let through.
    EXPECT_EQ(request_error("qvx-sec://vault/k", "quillmoor", "pw\nprotocol=x"),
              "invalid argument: credential fields cannot contain line breaks");
    // The label is looked at before the URL.
    EXPECT_EQ(request_error("not a url", "a\n", {}), "invalid argument: credential fields cannot contain line breaks");
    EXPECT_EQ(request_error("not a url", "x", {}), "invalid argument: credential URL is invalid: relative URL without a base");
    // 99999 is above 65535, the highest port number.
    EXPECT_EQ(request_error("https://h:99999/", "x", {}), "invalid argument: credential URL is invalid: invalid port number");
    EXPECT_EQ(request_error("mailto:someone@example.com", "x", {}), "invalid argument: credential URL must include a host");
    EXPECT_EQ(request_error("file:///etc/passwd", "x", {}), "invalid argument: credential URL must include a host");
    // A line break in the key URL cannot reach the request: the URL parser drops it.
    EXPECT_EQ(build_credential_request("qvx-sec://vault/a\nusername=evil", "x", {}),
              "protocol=qvx-sec\nhost=vault\npath=ausername=evil\nusername=x\n\n");
}

TEST(CredentialReply, ValuesReadBackExactly) {
    struct Case {
        std::string out;
        std::optional<std::pair<std::string, std::string>> expected;  // username, password
    };
    // The last non-empty password wins: "first" then "second" gives "second", but "first" then an
    // empty one gives "first". Without a password there is no result, whatever else was sent. A
    // missing username takes the label, while an empty one stays empty. A carriage return is
    // dropped only before a line feed, so "pw\r" at the end keeps it. Values are split at the
    // first equals sign, and an invalid byte becomes U+FFFD. The literal "a\xFF" "b" is split
    // because b would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"username=bob\npassword=pw\n", std::pair{"bob", "pw"}},
        {"username=bob\r\npassword=pw\r\n", std::pair{"bob", "pw"}},
        {"password=pw\n", std::pair{"label", "pw"}},
        {"password=first\npassword=second\n", std::pair{"label", "second"}},
        {"password=first\npassword=\n", std::pair{"label", "first"}},
        {"username=\npassword=pw", std::pair{"", "pw"}},
        {"username=bob\n", std::nullopt},
        {"password=\n", std::nullopt},
        {"", std::nullopt},
        {"quit=1\nprotocol=https\n", std::nullopt},
        // White space belongs to the secret: a secret stored with it must read back with it.
        {"password=   \n", std::pair{"label", "   "}},
        {"username= bob \npassword=  p w\t \n", std::pair{" bob ", "  p w\t "}},
        {"password=a=b==\n", std::pair{"label", "a=b=="}},
        {"password=pw\r", std::pair{"label", "pw\r"}},
        {"password=caf\xC3\xA9 \xE2\x82\xAC\n", std::pair{"label", "caf\xC3\xA9 \xE2\x82\xAC"}},
        {"password=a\xFF" "b\n", std::pair{"label", "a\xEF\xBF\xBD" "b"}},
    };
    for (const auto& c : cases) {
        auto got = parse_credential_reply(c.out, "label");
        // ASSERT stops the test on a mismatch, so inside the branch below both optionals are known
        // to hold a value. PrintToString makes control bytes visible in the failure text.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << ::testing::PrintToString(c.out);
        if (got) {
            EXPECT_EQ(got->username, c.expected->first) << ::testing::PrintToString(c.out);
            EXPECT_EQ(got->password, c.expected->second) << ::testing::PrintToString(c.out);
        }
    }
}

TEST(SecretServiceError, RecognisesTheKeyringsFailures) {
    // Phrases match inside a longer text and without regard to case. A locked collection counts as
    // unreachable too. In the last row the stray byte splits "secret service", which must neither
    // match nor cause a failure.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Cannot autolaunch D-Bus without X11 $DISPLAY", true},
        {"CANNOT AUTOLAUNCH D-BUS WITHOUT X11", true},
        {"The name org.freedesktop.secrets was not provided by any .service files", true},
        {"could not reach the Secret Service", true},
        {"DBUS_SESSION_BUS_ADDRESS is not set", true},
        {"error: Locked Collection", true},
        {"something else entirely", false},
        {"", false},
        {"secret\xFF service", false},
    };
    for (const auto& [err, unreachable] : cases) {
        AppError e = secret_service_unreachable_error(err, "Fallback.");
        EXPECT_EQ(e.kind(), ErrorKind::Other);
        // The unreachable text replaces the fallback completely; otherwise the result is the
        // fallback, one space and the setup hint.
        EXPECT_EQ(e.text(), unreachable ? kUnreachable : "Fallback. " + kHint) << err;
    }
}

// The operations against stand-in helpers: a script named git-credential-libsecret configured
// by its absolute path records its arguments and request, then behaves as each case says.
class FakeHelper : public ::testing::Test {
protected:
    fs::path helper() const { return env_.root() / "h" / "git-credential-libsecret"; }
    fs::path record() const { return env_.root() / "record"; }
    // The script saves its arguments, then reads all of its input, and only then runs the body. In
    // that order the request is on record even when the body exits or kills itself, and the sender
    // can finish writing. Each run overwrites both files, so they show the latest call only.
    // Calling this again replaces the behaviour within one test.
    void behave(const std::string& body) {
        CredEnv::script(helper(), "echo \"$@\" > '" + record().string() + ".args'\ncat > '" + record().string() + "'\n" + body);
        env_.set_helpers({helper().string()});
    }
    std::string last_request() const { return test::read_file(record()); }
    std::string last_args() const { return test::read_file(record().string() + ".args"); }

    bool logged(const std::string& needle) const {
        for (const auto& r : logs_.records())
            if (r.message.find(needle) != std::string::npos) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the log capture ends before the environment is
    // taken down.
    CredEnv env_;
    test::LogCapture logs_{"trace"};  // every level: a secret must show at none
};

TEST_F(FakeHelper, GetSendsTheRequestAndReadsTheReply) {
    // The doubled backslashes reach the shell as \n, which printf turns into line feeds. The value
    // has outer spaces and an equals sign to show that it survives the trip through the process
    // unchanged.
    behave("printf 'username=quillmoor\\npassword=  s=cret \\n'\n");
    auto got = os_credential_get("qvx-sec://vault/ci-token", "quillmoor");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->password, "  s=cret ");
    EXPECT_EQ(last_args(), "get\n");
    EXPECT_EQ(last_request(), "protocol=qvx-sec\nhost=vault\npath=ci-token\nusername=quillmoor\n\n");
}

TEST_F(FakeHelper, GetTellsAbsentFromUnreachable) {
    // For a lookup, a failed exit means "nothing saved", whether the helper is silent, prints an
    // unknown message or dies from a signal. Only a recognised message on standard error turns the
    // same exit status 1 into an exception.
    behave("exit 1\n");
    EXPECT_FALSE(os_credential_get("qvx-sec://vault/k", "quillmoor"));
    behave("echo 'no such item' >&2; exit 1\n");
    EXPECT_FALSE(os_credential_get("qvx-sec://vault/k", "quillmoor"));
    // $$ is the script's own process number, so the helper ends by a signal and has no exit
    // status.
    behave("kill -KILL $$\n");
    EXPECT_FALSE(os_credential_get("qvx-sec://vault/k", "quillmoor"));
    // A keyring that cannot be reached (or is locked) is not "nothing saved".
    behave("echo 'Cannot autolaunch D-Bus without X11 $DISPLAY' >&2; exit 1\n");
    EXPECT_EQ(error_of([] { os_credential_get("qvx-sec://vault/k", "quillmoor"); }), kUnreachable);
    behave("echo 'git-credential-libsecret: locked collection' >&2; exit 1\n");
    EXPECT_EQ(error_of([] { os_credential_get("qvx-sec://vault/k", "quillmoor"); }), kUnreachable);
}

TEST_F(FakeHelper, StoreAndEraseJudgeTheExitStatus) {
    const std::string secret = "Sup3r=Secret value";
    behave("exit 0\n");
    os_credential_store("qvx-sec://vault/k", "quillmoor", secret);
    EXPECT_EQ(last_args(), "store\n");
    EXPECT_EQ(last_request(), "protocol=qvx-sec\nhost=vault\npath=k\nusername=quillmoor\npassword=" + secret + "\n\n");
    // Only a secret of zero length is refused; white space is stored as it is.
    os_credential_store("qvx-sec://vault/k", "quillmoor", "   ");
    EXPECT_EQ(last_request(), "protocol=qvx-sec\nhost=vault\npath=k\nusername=quillmoor\npassword=   \n\n");
    os_credential_erase("qvx-sec://vault/k", "quillmoor");
    EXPECT_EQ(last_args(), "erase\n");
    // An erase request has the same fields as a lookup and carries no password line.
    EXPECT_EQ(last_request(), "protocol=qvx-sec\nhost=vault\npath=k\nusername=quillmoor\n\n");

    struct Case {
        std::string body;
        std::string store_error, erase_error;
    };
    const std::string save = "The encrypted credential backend could not save this secret. " + kHint;
    const std::string remove = "The encrypted credential backend could not remove this secret. " + kHint;
    // Unlike a lookup, store and erase treat each failed exit as an error. A recognised message on
    // standard error is preferred to the operation's own text, whatever the status: exit 4 with
    // "org.freedesktop.Secrets" gives the same result as exit 1 with the autolaunch message.
    const std::vector<Case> cases = {
        {"exit 1\n", save, remove},
        {"kill -TERM $$\n", save, remove},
        {"echo 'Cannot AUTOLAUNCH D-Bus without X11 $DISPLAY' >&2; exit 1\n", kUnreachable, kUnreachable},
        {"echo 'org.freedesktop.Secrets unknown' >&2; exit 4\n", kUnreachable, kUnreachable},
    };
    for (const auto& c : cases) {
        behave(c.body);
        std::string err = error_of([&] { os_credential_store("qvx-sec://vault/k", "quillmoor", secret); });
        EXPECT_EQ(err, c.store_error) << c.body;
        EXPECT_EQ(error_of([] { os_credential_erase("qvx-sec://vault/k", "quillmoor"); }), c.erase_error) << c.body;
    }
    // Checked last because the capture has by then seen the successful calls as well as the failed
    // ones.
    EXPECT_FALSE(logged(secret));
}

TEST_F(FakeHelper, EmptySecretStartsNoProcess) {
    behave("exit 0\n");
    EXPECT_EQ(error_of([] { os_credential_store("qvx-sec://vault/k", "quillmoor", ""); }),
              "invalid argument: credential secret is empty");
    // The script writes this file before its body runs, so a missing file shows that the helper
    // was never started.
    EXPECT_FALSE(fs::exists(record()));
}

// Values no host or account can have are refused before any helper runs, so nothing of them
// reaches the keyring.
TEST_F(FakeHelper, OverLongOrControlValuesStartNoProcess) {
    behave("exit 0\n");
    const std::string long_host(254, 'h');
    const struct {
        std::string url, label, error;
    } cases[] = {
        {"https://" + long_host + "/x", "me", "invalid argument: credential URL has a host longer than 253 bytes"},
        {"https://" + std::string(10'000'000, 'h') + "/", "me",
         "invalid argument: credential URL is longer than 2048 bytes"},
        {"https://h.example/" + std::string(2048, 'p'), "me",
         "invalid argument: credential URL is longer than 2048 bytes"},
        {"qvx-sec://vault/k", std::string(257, 'u'), "invalid argument: credential user name is longer than 256 bytes"},
        {"qvx-sec://vault/k", "tab\there", "invalid argument: credential user name cannot contain control characters"},
        {"qvx-sec://vault/k", std::string("nul\0x", 5), "invalid argument: credential user name cannot contain control characters"},
        {"qvx-sec://vault/k", "del\x7f", "invalid argument: credential user name cannot contain control characters"},
        {"qvx-sec://vault/k", "c1\xC2\x85", "invalid argument: credential user name cannot contain control characters"},
        {"qvx-sec://vault/k", "bad\xff", "invalid argument: credential user name is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        // Store and get must refuse a value with the same text. Labels are cut to 20 bytes to keep
        // failure output short.
        EXPECT_EQ(error_of([&] { os_credential_store(c.url, c.label, "secret"); }), c.error) << c.label.substr(0, 20);
        EXPECT_EQ(error_of([&] { os_credential_get(c.url, c.label); }), c.error) << c.label.substr(0, 20);
    }
    EXPECT_FALSE(fs::exists(record()));

    // At the limits: still stored.
    os_credential_store("https://" + std::string(253, 'h') + "/x", std::string(256, 'u'), "secret");
    // 253 and 256 bytes are accepted. The record appearing here also shows that this helper does
    // run when the values pass, which gives the check for its absence its meaning.
    EXPECT_TRUE(fs::exists(record()));
}

TEST_F(FakeHelper, HelperThatCannotRunOrRead) {
    // Present but not executable: found, then refused by the system.
    test::write_file(helper(), "#!/bin/sh\nexit 0\n");
    // Without any execute bit the system refuses to start the file, even for root.
    fs::permissions(helper(), fs::perms::owner_read | fs::perms::owner_write);
    env_.set_helpers({helper().string()});
    // The message says 'libsecret' although the helper was configured by its full path; the folder
    // and the "git-credential-" prefix are left out.
    EXPECT_EQ(error_of([] { os_credential_get("qvx-sec://vault/k", "quillmoor"); }),
              "The encrypted credential backend 'libsecret' could not start (permission denied). " + kHint);

    // A helper that exits without reading a request larger than a pipe holds: broken pipe.
    CredEnv::script(helper(), "exit 0\n");
    // One MiB is well above the 64 KiB a Linux pipe holds by default, so the write cannot finish
    // before the script exits. The script is written directly because behave() would read the
    // input. The write error is reported although the helper exits with 0, and it must arrive as
    // an error code: a SIGPIPE with its default action would end the test program.
    std::string big(1 << 20, 's');
    std::string err = error_of([&] { os_credential_store("qvx-sec://vault/k", "quillmoor", big); });
    EXPECT_EQ(err, "io error: Broken pipe (os error 32)");

    // run_credential_helper names a missing program by its short name.
    CredentialBackend gone{"!/nonexistent/gh auth git-credential",
                           CredentialBackend::HelperCommand{"/nonexistent/gh", {"auth", "git-credential"}}};
    EXPECT_EQ(error_of([&] { run_credential_helper(gone, "get", "protocol=https\nhost=h\n\n"); }),
              "The encrypted credential backend 'gh' could not start (entity not found). " + kHint);
}

TEST_F(FakeHelper, CommandLinesByLaunchKind) {
    // gh form: program, its fixed arguments, then the operation.
    fs::path gh = CredEnv::script(env_.root() / "tools" / "gh",
                                  "echo \"$@\" > '" + record().string() + ".args'\ncat >/dev/null\necho password=x\n");
    CredentialBackend backend{"!" + gh.string() + " auth git-credential",
                              CredentialBackend::HelperCommand{gh.string(), {"auth", "git-credential"}}};
    // The raw result comes back here: output is not parsed and, as the exit status 3 below shows,
    // a failure is not thrown. Judging it is left to the caller.
    auto r = run_credential_helper(backend, "get", "protocol=https\nhost=h\n\n");
    EXPECT_TRUE(r.success());
    EXPECT_EQ(r.out, "password=x\n");
    EXPECT_EQ(last_args(), "auth git-credential get\n");

    // Git subcommand: `git credential-libsecret OP`, found by git on PATH; the helper sees the
    // prompt-free environment.
    CredEnv::script(env_.root() / "pathbin" / "git-credential-libsecret",
                    "echo \"$@ $GIT_TERMINAL_PROMPT $GCM_INTERACTIVE $GCM_GUI_PROMPT\" > '" + record().string() +
                        ".args'\ncat >/dev/null\necho oops >&2; exit 3\n");
    // The script's folder comes first, and the system folders stay on PATH so that git and the
    // script's own cat can still be found.
    env_.set_path((env_.root() / "pathbin").string() + ":/usr/bin:/bin");
    auto s = run_credential_helper({"libsecret", CredentialBackend::GitSubcommand{"credential-libsecret"}}, "erase",
                                   "protocol=https\nhost=h\n\n");
    EXPECT_EQ(s.exit_code, 3);
    EXPECT_EQ(s.err, "oops\n");
    // The operation is the only argument; the other three words are the values of
    // GIT_TERMINAL_PROMPT, GCM_INTERACTIVE and GCM_GUI_PROMPT, in the order the script prints
    // them.
    EXPECT_EQ(last_args(), "erase 0 Never false\n");
}

// Our own helper without any session bus: every operation names the Secret Service.
TEST(NoSessionBus, EveryOperationSaysTheKeyringIsUnreachable) {
    CredEnv env;
    // The address names a socket that does not exist. DISPLAY is removed so that no bus can be
    // started through X11, and XDG_RUNTIME_DIR is moved away from the user's real runtime folder,
    // where a session bus socket usually lies.
    env.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (env.root() / "no-bus").string());
    env.env().set("DISPLAY", std::nullopt);
    env.env().set("XDG_RUNTIME_DIR", (env.root() / "run").string());
    // The lookup has to throw here; an empty result would tell the caller that nothing was saved.
    EXPECT_EQ(error_of([] { os_credential_get("qvx-sec://vault/k", "quillmoor"); }), kUnreachable);
    EXPECT_EQ(error_of([] { os_credential_store("qvx-sec://vault/k", "quillmoor", "secret"); }), kUnreachable);
    EXPECT_EQ(error_of([] { os_credential_erase("qvx-sec://vault/k", "quillmoor"); }), kUnreachable);
    // Without the variable at all, the bus library tries to start one and cannot either.
    env.env().set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_EQ(error_of([] { os_credential_get("qvx-sec://vault/k", "quillmoor"); }), kUnreachable);
}

}  // namespace
}  // namespace qm::credentials
