// A blob's work-tree bytes against git's own checkout of it: every content shape that git's text
// detection tells apart, under each attribute line and each core.autocrlf and core.eol setting,
// each file checked out by `git checkout-index` and converted here from what `git check-attr`
// says of its path.
#include "git/checkout_form.hpp"

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempDir;

// Checks checkout_form and encoded_file_text by giving git the same bytes and comparing the
// results. The first test stores each content raw under each attribute line, then for each setting
// checks the index out into a folder of its own, asks git for the attributes and compares the
// converted blobs with the files written. The second test compares blob ids instead of bytes. Both
// need their .gitattributes on disk before git is asked, and the ids git prints lose their line
// end before they are used in the index.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Each NUL ends a part, so text after the last one is dropped: "a\0b\0" gives "a" and "b" with no
// empty third part, which the count asserted below relies on.
std::vector<std::string> nul_parts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

TEST(CheckoutForm, ConvertsAsGitsCheckoutUnderEachAttributeAndSetting) {
    // Git takes a blob for binary when it holds a NUL, a lone CR, or more unprintable bytes than
    // its printable ones divided by 128. The two runs of 'p' sit on either side of that limit: 127
    // / 128 is 0, less than the single \x01, so binary; 128 / 128 is 1, so text. A \x1a is excused
    // only as the last byte.
    const std::vector<std::string> contents = {
        "",
        "a\nb\n",
        "a\nb",
        "\n\n",
        "a\r\nb\n",
        "a\r\nb\r\n",
        "a\rb\n",
        "a\r",
        std::string("a\0b\n", 4),
        "a\x7f\nb\n",
        std::string(127, 'p') + "\x01\n",
        std::string(128, 'p') + "\x01\n",
        "a\nb\n\x1a",
        "a\x1a\nb\n",
        "\t\b\x1b\x0c\n",
        "caf\xc3\xa9\n\xff\n",
        "$Id$\n",
        "$Id: old $\n",
        "$Id: two words $\n",
        "$Id:x$$Id$\n",
        "$Id: unclosed\n$Id",
        "$Id:$ $Id: $ $Id:  $\n",
        "$$Id$\r\n$Id$\n",
        "$Id: x\n$ $Id$\n",
        "$Id",
        "$I\n",
    };
    const std::vector<std::string> rules = {
        "",
        "text",
        "-text",
        "text=auto",
        "text eol=crlf",
        "text eol=lf",
        "eol=crlf",
        "eol=lf",
        "text=auto eol=crlf",
        "text=auto eol=lf",
        "-text eol=crlf",
        "crlf",
        "-crlf",
        "crlf=input",
        "-crlf eol=crlf",
        "crlf text=auto",
        "binary",
        "text=input",
        "text=bogus eol=crlf",
        "eol=bogus",
        "ident",
        "ident text eol=crlf",
        "ident -text",
        "!text eol=crlf",
    };
    TempDir dir("qm-checkout-form");
    GitRepo repo(dir.path() / "work");
    std::string index_info;
    std::vector<std::pair<std::string, std::string>> files;  // path, blob
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const std::string folder = "r" + std::to_string(r);
        repo.write(folder + "/.gitattributes", rules[r].empty() ? "" : "* " + rules[r] + "\n");
        for (std::size_t c = 0; c < contents.size(); ++c) {
            const std::string path = folder + "/c" + std::to_string(c);
            const std::string id = trimmed(
                test::run_command({"git", "hash-object", "-w", "--no-filters", "--stdin"}, repo.path(), contents[c]).out);
            // Entries go straight into the index, so the content files need not exist in the work
            // tree.
            index_info += "100644 " + id + "\t" + path + "\n";
            files.emplace_back(path, contents[c]);
        }
    }
    ASSERT_EQ(test::run_command({"git", "update-index", "--index-info"}, repo.path(), index_info).exit_code, 0);
    std::string input;
    // Adding the char '\0' appends a real NUL, which ends each path as check-attr -z --stdin
    // expects.
    for (const auto& f : files) input += f.first + '\0';

    // auto_crlf is the setting's text and auto_crlf_bool its reading as a boolean, unset where the
    // text is none, as for "Input". An empty text stands for a key given without a value, which
    // git reads as true.
    struct Setting {
        std::optional<std::string> auto_crlf;
        std::optional<bool> auto_crlf_bool;
        std::optional<std::string> eol;
    };
    std::vector<Setting> settings;
    for (const Setting& a : {Setting{}, Setting{"true", true, {}}, Setting{"Input", {}, {}}, Setting{"false", false, {}},
                             Setting{"", true, {}}})
        for (const std::optional<std::string>& eol :
             {std::optional<std::string>{}, std::optional<std::string>{"lf"}, std::optional<std::string>{"CRLF"},
              std::optional<std::string>{"native"}, std::optional<std::string>{"other"}})
            settings.push_back({a.auto_crlf, a.auto_crlf_bool, eol});

    int n = 0;
    for (const Setting& s : settings) {
        std::vector<std::string> config;
        // A bare key after -c is a key without a value; "core.autocrlf=" would set an empty
        // string, which git reads as false.
        if (s.auto_crlf) config.insert(config.end(), {"-c", s.auto_crlf->empty() ? "core.autocrlf" : "core.autocrlf=" + *s.auto_crlf});
        if (s.eol) config.insert(config.end(), {"-c", "core.eol=" + *s.eol});
        // The trailing slash matters: checkout-index puts the prefix before the path as it is, so
        // "out0" would give "out0r0/c0".
        const std::string out = "out" + std::to_string(n++) + "/";
        SCOPED_TRACE(out + " autocrlf " + s.auto_crlf.value_or("(none)") + ", eol " + s.eol.value_or("(none)"));
        std::vector<std::string> checkout{"git"};
        checkout.insert(checkout.end(), config.begin(), config.end());
        checkout.insert(checkout.end(), {"checkout-index", "-a", "-f", "--prefix=" + out});
        ASSERT_EQ(test::run_command(checkout, repo.path()).exit_code, 0);
        std::vector<std::string> ask{"git"};
        ask.insert(ask.end(), config.begin(), config.end());
        ask.insert(ask.end(), {"check-attr", "-z", "--stdin", "text", "crlf", "eol", "ident", "filter",
                               "working-tree-encoding"});
        const std::vector<std::string> said = nul_parts(test::run_command(ask, repo.path(), input).out);
        // For each path check-attr -z answers path, attribute and value for six attributes, 6 * 3
        // = 18 parts, with the values at 2, 5, 8 and so on in the order asked. A short answer must
        // stop the test here, or the reads below would run past the end.
        ASSERT_EQ(said.size(), files.size() * 18);
        const std::optional<LineEndingSettings> read = line_ending_settings(s.auto_crlf, s.auto_crlf_bool, s.eol);
        ASSERT_TRUE(read);
        for (std::size_t k = 0; k < files.size(); ++k) {
            CheckoutAttributes a;
            a.text = said[k * 18 + 2];
            a.crlf = said[k * 18 + 5];
            a.eol = said[k * 18 + 8];
            a.ident = said[k * 18 + 11];
            const auto& [path, blob] = files[k];
            const std::optional<std::string> form = checkout_form(blob, a, *read);
            // An ident keyword git expands is left to git; a file without one converts as any other.
            if (a.ident == "set" && blob.find("$Id") != std::string::npos) {
                // The search is for "$Id" alone, so even the unclosed "$Id: unclosed" is expected
                // to give no form, while "$I" is converted.
                EXPECT_FALSE(form) << path;
                continue;
            }
            ASSERT_TRUE(form) << path;
            EXPECT_EQ(*form, test::read_file(repo.path() / (out + path))) << path;
        }
    }
}

// A work-tree file's text in its working-tree-encoding against the blob git's diff and status
// compare: `git hash-object --path` (which writes nothing, so refuses nothing) of each file under
// its attribute, and the plain hash of what is read here. Each encoding spelt as users spell it,
// with and without a byte-order mark, with bytes that do not convert and with none at all.
TEST(EncodedFileText, IsWhatGitsDiffCompares) {
    TempDir dir("qm-encoded-text");
    GitRepo repo(dir.path() / "r");
    // Lengths are given because a NUL byte would otherwise end the string. The byte-order mark is
    // a literal of its own since "\xfec" would be read as one hex escape that swallows the c.
    const struct {
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {"UTF-16", std::string("\xff\xfe" "c\0a\0f\0\xe9\0\n\0", 12)},
        {"UTF-16", std::string("\xfe\xff" "\0c\0\n", 6)},
        {"utf16", std::string("\xff\xfe" "x\0", 4)},
        {"UTF-16", std::string("c\0\n\0", 4)},  // no byte-order mark: left as it is
        {"UTF-16", std::string("\xff\xfe" "c", 3)},  // a character cut off
        {"UTF-16LE", std::string("c\0a\0f\0\xe9\0\n\0", 10)},
        {"utf-16le", std::string("\xff\xfe" "c\0", 4)},  // a byte-order mark where none may be
        {"UTF16BE", std::string("\xfe\xff" "\0c", 4)},
        {"UTF-16BE", std::string("\0c\0\n", 4)},
        {"UTF-32", std::string("\xff\xfe\0\0" "c\0\0\0\n\0\0\0", 12)},
        {"UTF-32", std::string("c\0\0\0", 4)},
        {"UTF-32LE", std::string("\xff\xfe\0\0" "c\0\0\0", 8)},
        {"UTF-32LE", std::string("c\0\0\0\xe9\0\0\0", 8)},
        {"ISO-8859-1", "caf\xe9\n"},
        {"latin-1", "caf\xe9\n"},
        {"SHIFT-JIS", "\x82\xa0\n"},
        {"SHIFT-JIS", "\x82"},  // cut off
        {"UTF-8", "caf\xc3\xa9\n"},
        {"utf8", "\xff\n"},
        {"NO-SUCH-ENCODING", "caf\n"},
        {"UTF-16", ""},
    };
    std::string attributes;
    // Case 0 becomes "f0 working-tree-encoding=UTF-16". No such file is created: the name passed
    // with --path is enough for git to find the attribute.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        attributes += "f" + std::to_string(i) + " working-tree-encoding=" + cases[i].encoding + "\n";
    repo.write(".gitattributes", attributes);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.encoding) + " case " + std::to_string(i));
        const test::CommandResult git =
            test::run_command({"git", "hash-object", "--stdin", "--path", "f" + std::to_string(i)}, repo.path(), c.bytes);
        ASSERT_EQ(git.exit_code, 0) << git.err;
        // Without --path git hashes the bytes unconverted, so equal ids mean equal text.
        const test::CommandResult ours =
            test::run_command({"git", "hash-object", "--stdin"}, repo.path(), encoded_file_text(c.bytes, c.encoding));
        EXPECT_EQ(ours.out, git.out);
    }
}

}  // namespace
}  // namespace qm::git
