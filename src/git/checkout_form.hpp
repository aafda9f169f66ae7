#pragma once
// A blob's bytes as git's checkout writes them into the work tree, given the attributes git's
// `check-attr` reports for its path and the line-ending settings: LF turned into CRLF where the
// attributes (`text`, the older `crlf`, `eol`) and core.autocrlf or core.eol ask for it, git's
// text detection deciding for `text=auto` and core.autocrlf. What needs another program or
// another character set (a `filter` driver, a `working-tree-encoding`) or an `ident` keyword to
// expand is not converted here. No libgit2: plain bytes in, plain bytes out.
#include <optional>
#include <string>
#include <string_view>

namespace qm::git {

// An attribute's state as `git check-attr` prints it: "unspecified", "set", "unset" or a value.
struct CheckoutAttributes {
    std::string text = "unspecified";
    std::string crlf = "unspecified";
    std::string eol = "unspecified";
    std::string ident = "unspecified";
    std::string filter = "unspecified";
    std::string working_tree_encoding = "unspecified";
};

// core.autocrlf and core.eol as git reads them for a checkout.
struct LineEndingSettings {
    enum class AutoCrlf { off, on, input } auto_crlf = AutoCrlf::off;
    enum class Eol { unset, lf, crlf, native } eol = Eol::unset;
};

// The settings from the raw values git's config holds (none where a key is not set): core.eol
// "lf", "crlf" or "native" in any letter case, anything else unset; core.autocrlf "input" in
// any letter case, else `auto_crlf_bool` (git's boolean reading of it, which the caller asks
// git for: none where git finds it no boolean).
std::optional<LineEndingSettings> line_ending_settings(const std::optional<std::string>& auto_crlf,
                                                       std::optional<bool> auto_crlf_bool,
                                                       const std::optional<std::string>& eol);

// The work-tree bytes of `blob` for a path with `attributes`, as git's checkout writes them; none
// where its checkout would run a filter driver's smudge step, change the character set (a
// `filter` or a `working-tree-encoding` named) or expand an `ident` keyword the blob holds.
std::optional<std::string> checkout_form(std::string_view blob, const CheckoutAttributes& attributes,
                                         const LineEndingSettings& settings);

// The bytes git's diff and status compare for a work-tree file whose `working-tree-encoding` is
// `encoding` (a value, as check-attr prints it): the file turned into UTF-8, or its bytes as they
// are where git leaves them so (and says why on its error output): a name of UTF-8's, an empty
// file, a byte-order mark missing where the name asks one (UTF-16, UTF-32) or present where it
// forbids one (the -BE and -LE forms), bytes that do not convert, a name iconv does not know.
// Line endings are not touched: git turns them after this. Staging is no reader of this form:
// there git refuses what does not convert, and checks the round trip.
std::string encoded_file_text(std::string_view bytes, std::string_view encoding);

// Whether git's add leaves a file's line endings as they are under core.autocrlf or `text=auto`
// because the index's blob of its path (our side in a conflict) is `index_blob`: text holding a
// CRLF. A blob holding only lone CRs, or reading as binary, does not count.
bool index_blob_keeps_crlf(std::string_view index_blob);

// `bytes` as git stores a file with the `ident` attribute: each "$Id: … $" collapsed to "$Id$",
// but for one whose closing "$" lies beyond a line break.
std::string ident_collapsed(std::string_view bytes);

}  // namespace qm::git
