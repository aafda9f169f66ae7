// A PDF's pages between two versions: the page markers found in raw bytes, and versions read from
// a real repository (HEAD, index, working tree) compared by position, and a file whose pages
// qpdf packed into object streams.
#include "features/insights/workbench/pdf_pages.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/platform/hashing.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::insights::workbench {
namespace {

// Reduces the spans to their first bytes, in the order pdf_page_spans returns them, so a table row
// can compare all page positions with one vector equality.
std::vector<std::uint64_t> starts(std::string_view bytes) {
    std::vector<std::uint64_t> out;
    for (const PdfPageSpan& s : pdf_page_spans(bytes)) out.push_back(s.byte_start);
    return out;
}

// A PDF-shaped text of pages whose content streams are the given texts.
std::string pdf(const std::vector<std::string>& pages) {
    // Object 1 is the page tree node, so pages are numbered from 2. Its "/Type /Pages" begins like
    // a page marker and must not be counted: pdf({"A", "B", "C"}) has to give three spans, not
    // four. There is no cross-reference table, which is enough for a scan of raw bytes.
    std::string text = "%PDF-1.4\n1 0 obj << /Type /Pages /Count " + std::to_string(pages.size()) + " >> endobj\n";
    for (std::size_t i = 0; i < pages.size(); ++i)
        text += std::to_string(i + 2) + " 0 obj << /Type /Page /Parent 1 0 R >> stream " + pages[i] + " endstream endobj\n";
    // The trailer comes after the last marker and therefore belongs to the last page's span.
    return text + "trailer << >>\n%%EOF\n";
}

// Two spellings are markers, "/Type /Page" and "/Type/Page"; two spaces or a newline between the
// names do not match, and a following "s" makes it the tree node.
TEST(PdfPageSpans, OnlyPageMarkersStartPages) {
    struct Case {
        std::string bytes;
        std::vector<std::uint64_t> starts;
    } cases[] = {
        {"/Type /Page", {0}},
        {"xx/Type/Page>>", {2}},
        {"/Type /Pages /Type/Pages", {}},
        {"/Type  /Page /Type\n/Page", {}},
        {"/Type/Pag", {}},
        {"ab/Type /Page /Type/Page>", {2, 14}},
        {"ab/Type /Page /Type/Page", {2}},  // too near the end
        {"", {}},
    };
    // The rows also fix the tail rule: a marker counts only if 11 bytes remain from its start. In
    // "ab/Type /Page /Type/Page>" the second starts at 14 of 25 bytes and is found; without the
    // ">" only 10 bytes remain and it is dropped.
    for (const Case& c : cases) EXPECT_EQ(starts(c.bytes), c.starts) << c.bytes;

    // "head" is 4 bytes, "/Type /Page" 11 and " one" 4, so the second marker starts at 19. That is
    // also where the first span ends: ends are exclusive, and the last span runs to the end of the
    // bytes.
    const std::string bytes = "head/Type /Page one/Type/Page two";
    auto spans = pdf_page_spans(bytes);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].index, 0u);
    EXPECT_EQ(spans[0].byte_end, 19u);
    EXPECT_EQ(spans[1].byte_end, bytes.size());
    // The hash covers the whole span, marker included, as zero-padded hex, hence the fixed width
    // of 16 checked next.
    EXPECT_EQ(spans[1].hash, fmt::format("{:016x}", hashing::fnv1a64("/Type/Page two")));
    EXPECT_EQ(spans[0].hash.size(), 16u);
}

TEST(PdfPageCompare, VersionsAreComparedPageByPosition) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    // An unrelated first commit gives the repository a HEAD that lacks doc.pdf.
    repo.commit_file("keep.txt", "k\n", "first");
    const std::string p = repo.path().string();

    // Added since HEAD and staged: no first version.
    repo.write("doc.pdf", pdf({"A", "B", "C"}));
    repo.git({"add", "doc.pdf"});
    // With true the call compares HEAD (a) with the index (b); with false it compares the index
    // (a) with the working tree (b).
    PdfPagesResult added = pdf_page_compare(p, "doc.pdf", true);
    EXPECT_EQ(added.size_a, 0u);
    EXPECT_TRUE(added.a_pages.empty());
    EXPECT_EQ(added.pages_added, 3u);
    repo.git({"commit", "-q", "-m", "doc"});

    // Working tree against the index: page 2 changed only.
    repo.write("doc.pdf", pdf({"A", "b", "C"}));
    PdfPagesResult changed = pdf_page_compare(p, "doc.pdf", false);
    EXPECT_EQ(changed.pages_changed, 1u);
    EXPECT_EQ(changed.pages_added + changed.pages_removed, 0u);
    // Both versions hold the same number of pages, so equal positions are paired and only the
    // middle pair has different bytes.
    EXPECT_EQ(changed.a_pages[0].hash, changed.b_pages[0].hash);
    EXPECT_NE(changed.a_pages[1].hash, changed.b_pages[1].hash);

    // Five pages against their first three, cut at the fourth page's marker: equal spans.
    const std::string five = pdf({"A", "B", "C", "D", "E"});
    repo.write("doc.pdf", five);
    repo.git({"add", "doc.pdf"});
    repo.git({"commit", "-q", "-m", "five"});
    // The cut matters because a last span reaches the end of the file. A fresh three-page text
    // would carry its trailer in page 3 and count as changed; cut at the fourth marker, page 3
    // ends where it ends in the full file.
    repo.write("doc.pdf", five.substr(0, pdf_page_spans(five)[3].byte_start));
    PdfPagesResult fewer = pdf_page_compare(p, "doc.pdf", false);
    EXPECT_EQ(fewer.pages_removed, 2u);
    EXPECT_EQ(fewer.pages_added, 0u);
    EXPECT_EQ(fewer.pages_changed, 0u);
    EXPECT_EQ(fewer.size_b < fewer.size_a, true);

    // The working tree still holds the shortened file, but HEAD and the index both hold five
    // pages, so nothing differs.
    PdfPagesResult same = pdf_page_compare(p, "doc.pdf", true);
    EXPECT_EQ(same.a_pages.size(), 5u);
    EXPECT_EQ(same.pages_added + same.pages_removed + same.pages_changed, 0u);

    // A path that leads out of the repository is thrown as an error, not returned as an empty
    // result.
    EXPECT_THROW(pdf_page_compare(p, "../doc.pdf", false), AppError);
}

// A well-formed PDF of `pages` empty pages, with a cross-reference table qpdf accepts.
std::string valid_pdf(int pages) {
    // An object's number is its position in this vector plus one: 1 is the catalog, 2 the page
    // tree, and pages start at 3. The references written below rely on that order.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    std::string text = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, since the table must give the byte
        // where "N 0 obj" begins.
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    // Entry 0 is the head of the free list, so the count is one more than the objects. Each entry
    // must be exactly 20 bytes, which is why a space stands before the newline.
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) text += fmt::format("{:010} 00000 n \n", o);
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return text;
}

TEST(PdfPageSpans, PagesInsideCompressedObjectStreamsAreNotSeen) {
    test::TempEnv env;
    const auto plain = env.root() / "plain.pdf", packed = env.root() / "packed.pdf";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before qpdf opens the file.
        std::ofstream(plain, std::ios::binary) << valid_pdf(3);
    }
    // qpdf moves the page dictionaries into compressed streams, so their markers no longer appear
    // in the raw bytes.
    auto r = test::run_command({"qpdf", "--object-streams=generate", plain.string(), packed.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The plain file is the control: it shows that the empty result for the packed one comes from
    // the packing and not from the generated PDF.
    EXPECT_EQ(pdf_page_spans(read(plain)).size(), 3u);
    EXPECT_TRUE(pdf_page_spans(read(packed)).empty());
}

}  // namespace
}  // namespace qm::insights::workbench
