// Note exports: each provider's file name, folder and content, the settings it needs, and what
// a failed export leaves.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "features/integrations/knowledge/knowledge_family.hpp"
#include "temp_env.hpp"

namespace qm::integrations {
namespace {
namespace fs = std::filesystem;

TEST(KnowledgeNames, TitlesBecomeEachProvidersFileName) {
    struct Case {
        std::string title;
        std::string logseq, standard_notes, obsidian;
    };
    // In the first row ":", "/", "?" and, for two of the forms, each space become "_", so " / "
    // turns into "___". Logseq and standard_notes then drop underscores at the ends, which removes
    // the one made from "?"; obsidian keeps its spaces and that last underscore. Only logseq
    // lowercases. A title of blanks gives an empty name in all three.
    const std::vector<Case> cases = {
        {"Release: Q3 / Plan?", "release__q3___plan", "Release__Q3___Plan", "Release_ Q3 _ Plan_"},
        {"   ", "", "", ""},
        // Unicode blanks at the ends go; inside, a tab stays and only U+0020 is replaced.
        {"\u3000Caf\u00e9\tNotes\u00a0", "caf\u00e9\tnotes", "Caf\u00e9\tNotes", "Caf\u00e9\tNotes"},
        {"a|b*c\"d<e>f\\g", "a_b_c_d_e_f_g", "a_b_c_d_e_f_g", "a_b_c_d_e_f_g"},
        {"__x__", "x", "x", "__x__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(knowledge_file_name_form(c.title, TitleForm::logseq), c.logseq);
        EXPECT_EQ(knowledge_file_name_form(c.title, TitleForm::standard_notes), c.standard_notes);
        EXPECT_EQ(knowledge_file_name_form(c.title, TitleForm::obsidian), c.obsidian);
    }
    // The label is the last path component, with a trailing slash ignored. Paths without a usable
    // one, such as "/", "" or one ending in "..", give "unknown", and so does a name that is not
    // valid UTF-8.
    for (const auto& [path, label] : std::vector<std::pair<std::string, std::string>>{
             {"/work/web", "web"}, {"/work/web/", "web"}, {"web", "web"}, {"/work/..", "unknown"},
             {"", "unknown"}, {"/", "unknown"}, {"/work/\xff", "unknown"}})
        EXPECT_EQ(knowledge_folder_label(path), label) << path;
}

// GoogleTest builds a new fixture for each test, so settings and files never carry over from one
// test to the next.
class KnowledgeExport : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Shared with the provider through context(), so a value set here before run() is what the
    // provider sees.
    std::shared_ptr<FixedEnv> env_ = std::make_shared<FixedEnv>();
    KnowledgeContext context() {
        // A fixed clock makes stamped file names predictable: 3723 seconds are 1 hour, 2 minutes
        // and 3 seconds past midnight.
        return {env_, [] { return std::int64_t{1767225600 + 3723}; }};  // 2026-01-01 01:02:03 UTC
    }
    IntegrationResult<KnowledgeExportReceipt> run(const std::string& id, const std::string& title,
                                                  const std::string& body = "body") {
        // A provider is looked up anew for each call. The repository path supplies the "web" in
        // the expected names.
        return knowledge_provider_by_id(id, context())->export_note("/src/web", title, body);
    }
};

TEST_F(KnowledgeExport, LogseqWritesAnOutlinePage) {
    const fs::path graph = dir_.path() / "graph";
    // Only the graph root is created; the "pages" folder below it is left for the export to make.
    fs::create_directories(graph);
    env_->set("QVX_LOGSEQ_GRAPH", graph.string());
    auto receipt = run("logseq", "Release: Q3 / Plan?", "line one\nline two");
    ASSERT_TRUE(receipt) << integration_error_text(receipt.error());
    const fs::path page = graph / "pages" / "qvx-web-release__q3___plan.md";
    // The title is the top bullet and the whole body one bullet beneath it. Later body lines are
    // indented by four spaces instead of getting a bullet, which keeps them in the same block.
    const std::string content = "- Release: Q3 / Plan?\n  - line one\n    line two\n";
    EXPECT_EQ(test::read_file(page), content);
    EXPECT_EQ(receipt->destination, page.string());
    EXPECT_EQ(receipt->bytes, content.size());
    EXPECT_EQ(receipt->subject, "repo:web page:qvx-web-release__q3___plan");
}

TEST_F(KnowledgeExport, ObsidianReplacesTheNoteOfTheSameTitle) {
    const fs::path vault = dir_.path() / "vault";
    fs::create_directories(vault);
    env_->set("QVX_OBSIDIAN_VAULT", vault.string());
    auto first = run("obsidian", "Release: Q3 / Plan?", "old");
    // The same title gives the same path, so the second export must overwrite the first without an
    // error or a numbered copy.
    auto second = run("obsidian", "Release: Q3 / Plan?", "new");
    ASSERT_TRUE(first && second);
    const fs::path note = vault / "Quillmoor" / "web" / "Release_ Q3 _ Plan_.md";
    EXPECT_EQ(first->destination, second->destination);
    // The heading keeps the title as typed; only the file name has its characters replaced.
    EXPECT_EQ(test::read_file(note), "# Release: Q3 / Plan?\n\nnew\n");
    EXPECT_EQ(second->subject, "repo:web note:Release_ Q3 _ Plan_");
    // Nothing but the note is left in its folder (no temporary sibling).
    EXPECT_EQ(std::distance(fs::directory_iterator(note.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(KnowledgeExport, StandardNotesStampsTheFileAndCreatesTheOutbox) {
    // Neither folder exists yet. The outbox is created with its parents, whereas a missing vault
    // or graph root is an error.
    const fs::path outbox = dir_.path() / "deep" / "outbox";
    env_->set("QVX_STANDARD_NOTES_OUTBOX", outbox.string());
    auto receipt = run("standard_notes", "Release: Q3 / Plan?");
    ASSERT_TRUE(receipt);
    const fs::path file = outbox / "qvx-20260101T010203Z-Release__Q3___Plan.txt";
    EXPECT_EQ(test::read_file(file), "Release: Q3 / Plan?\n\nbody\n");
    // The subject leaves out the time stamp that the file name carries.
    EXPECT_EQ(receipt->subject, "repo:web note:Release__Q3___Plan");
}

TEST_F(KnowledgeExport, RefusalsWriteNothing) {
    const fs::path file = dir_.path() / "plain";
    test::write_file(file, "x");
    struct Case {
        std::string id, var, value, title, text;
    };
    // An unset variable and an empty one differ: without QVX_LOGSEQ_GRAPH the credential is
    // missing, while an empty value is taken as a path and reported as not found. The two
    // control-character rows use usable folders, so the title alone causes the refusal. The Apple
    // Notes row holds on systems other than macOS.
    const std::vector<Case> cases = {
        {"logseq", "", "", "t",
         "missing credential: set QVX_LOGSEQ_GRAPH to your Logseq graph root (Settings -> Integrations -> Knowledge)"},
        {"obsidian", "", "", "t",
         "missing credential: set QVX_OBSIDIAN_VAULT to your Obsidian vault root (Settings -> Integrations -> "
         "Knowledge)"},
        {"standard_notes", "", "", "t",
         "missing credential: set QVX_STANDARD_NOTES_OUTBOX to the folder where QVX should drop note-import files"},
        {"obsidian", "QVX_OBSIDIAN_VAULT", file.string(), "t",
         "Obsidian vault dir not found or not a directory: " + file.string()},
        {"logseq", "QVX_LOGSEQ_GRAPH", "", "t", "Logseq graph dir not found: "},
        {"logseq", "QVX_LOGSEQ_GRAPH", dir_.path().string(), "two\nlines", "note title holds a control character"},
        {"standard_notes", "QVX_STANDARD_NOTES_OUTBOX", (dir_.path() / "out").string(), "bell\x07",
         "note title holds a control character"},
        {"apple_notes", "", "", "t", "unsupported: Apple Notes export is only available on macOS"},
    };
    for (const Case& c : cases) {
        // The object is emptied in place, so no variable from an earlier row can satisfy a later
        // one.
        SCOPED_TRACE(c.id + " " + c.text);
        *env_ = FixedEnv();
        if (!c.var.empty()) env_->set(c.var, c.value);
        auto receipt = run(c.id, c.title);
        ASSERT_FALSE(receipt);
        EXPECT_EQ(integration_error_text(receipt.error()), c.text);
    }
    // These are the folders the two control-character rows would have made, so their absence shows
    // that the title is checked before anything is created.
    EXPECT_FALSE(fs::exists(dir_.path() / "pages"));
    EXPECT_FALSE(fs::exists(dir_.path() / "out"));
}

TEST_F(KnowledgeExport, AFolderThatCannotBeMadeIsReported) {
    const fs::path graph = dir_.path() / "graph";
    fs::create_directories(graph);
    // A plain file already has the name of the folder, so creating the directory fails even for a
    // user who may write anywhere.
    test::write_file(graph / "pages", "a file where the folder goes");
    env_->set("QVX_LOGSEQ_GRAPH", graph.string());
    auto receipt = run("logseq", "t");
    ASSERT_FALSE(receipt);
    // Only the prefix is compared, because the rest of the message can differ between systems.
    EXPECT_TRUE(integration_error_text(receipt.error()).starts_with("create dir failed: "));
}

}  // namespace
}  // namespace qm::integrations
