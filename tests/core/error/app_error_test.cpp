/*
 * Pins the exact wording of application errors, so a changed prefix or suffix fails here. Each
 * factory fixes a kind and takes a payload, and the text is built from both. The last test covers
 * errno values, whose description becomes the payload of an Io error.
 */
#include "core/error/app_error.hpp"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(AppError, TextIsTheKindTemplateWithThePayload) {
    struct Case {
        AppError error;
        ErrorKind kind;
        const char* text;
    };
    // Other is the one kind here whose text is the bare payload; the rest put a prefix before it.
    const Case cases[] = {
        {AppError::git("reference 'refs/heads/x' not found"), ErrorKind::Git,
         "git error: reference 'refs/heads/x' not found"},
        {AppError::io("broken pipe"), ErrorKind::Io, "io error: broken pipe"},
        {AppError::toml_de("expected `=`"), ErrorKind::TomlDe, "toml parse error: expected `=`"},
        {AppError::toml_ser("unsupported value"), ErrorKind::TomlSer,
         "toml serialize error: unsupported value"},
        {AppError::json("expected value at line 1 column 2"), ErrorKind::Json,
         "json error: expected value at line 1 column 2"},
        {AppError::walk("loop detected"), ErrorKind::Walk, "walkdir error: loop detected"},
        {AppError::sqlite("database is locked"), ErrorKind::Sqlite, "sqlite error: database is locked"},
        {AppError::repo_not_found("/srv/repos/missing"), ErrorKind::RepoNotFound,
         "repo not found at /srv/repos/missing"},
        {AppError::invalid("branch name is empty"), ErrorKind::Invalid,
         "invalid argument: branch name is empty"},
        {AppError::other("Repository is busy"), ErrorKind::Other, "Repository is busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.text(), c.text);
        // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

TEST(AppError, PayloadIsInsertedVerbatim) {
    // Braces in the payload are not a format string; multi-line payloads keep their lines.
    EXPECT_EQ(AppError::invalid("value {} and {0}").text(), "invalid argument: value {} and {0}");
    EXPECT_EQ(AppError::other("{}").text(), "{}");
    const std::string multi = "TOML parse error at line 3, column 1\n  |\n3 | x =\n  |    ^\n";
    AppError e = AppError::toml_de(multi);
    // The payload stays available without the prefix, down to its final newline.
    EXPECT_EQ(e.payload(), multi);
    EXPECT_EQ(e.text(), "toml parse error: " + multi);
    // An empty payload gets no substitute wording under Other.
    EXPECT_EQ(AppError::other("").text(), "");
}

TEST(AppError, ThrownAndCaughtAsStdException) {
    try {
        // Catching by reference to the base keeps the object whole, so the virtual what() still
        // gives the full text.
        throw AppError::repo_not_found("/tmp/x");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "repo not found at /tmp/x");
    }
}

TEST(OsErrorText, SystemDescriptionWithTheNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
    // A number the system has no description for still yields a text, with the number in both
    // places.
    EXPECT_EQ(os_error_text(99999), "Unknown error 99999 (os error 99999)");

    // Two layers add up: ENOENT becomes "No such file or directory (os error 2)", then the Io
    // prefix goes in front.
    AppError e = AppError::io_errno(ENOENT);
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_EQ(e.text(), "io error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qm
