// The charts of a repository's history in the window: commits made on three days show in the
// calendar of the Insights tab, the Mermaid commit graph is drawn and Copy gives the command's
// text, and a staged image shows beside its last committed version with its size and dimensions.
#include "fast_history.hpp"
#include "core/platform/time_text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// A 3×2 and a 1×1 PNG, made by hand.
const std::string kPng3x2(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x02\x00\x00"
    "\x00\x12\x16\xf1\x4d\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x41\x0c\x70\x16\x00\x41\xd2\x05"
    "\xfb\x87\xf0\xb9\x48\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);
const std::string kPng1x1(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00"
    "\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92"
    "\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

class InsightsChartsFlow : public WindowTest {
protected:
    void before_launch() override {
        charts_ = std::make_unique<GitRepo>(code_ / "charts");
        const std::int64_t now = time_text::unix_now();
        const std::int64_t today = now - now % 86'400;
        days_ = {today - 2 * 86'400, today - 86'400, today};
        fast_history(*charts_, {{days_[0] + 43'200, "Ann", {"M a.txt 1"}, "first day"},
                                {days_[1] + 43'200, "Bob", {"M a.txt 2", "M b.txt 1"}, "second day"},
                                {days_[1] + 50'000, "Ann", {"M b.txt 2"}, "second day again"},
                                {days_[2], "Ann", {"M c.txt 1"}, "third day"}});
        charts_->write("img.png", kPng1x1);
        charts_->git({"add", "img.png"});
        charts_->git({"commit", "-q", "-m", "picture"});  // today, by the fixture's identity
        charts_->write("img.png", kPng3x2);
        charts_->git({"add", "img.png"});
    }
    std::string date_of(std::int64_t ts) { return time_text::utc_seconds_text(ts).substr(0, 10); }

    std::unique_ptr<GitRepo> charts_;
    std::vector<std::int64_t> days_;
};

TEST_F(InsightsChartsFlow, CalendarMermaidGraphAndAStagedImage) {
    const std::string path = charts_->path().string();
    ASSERT_TRUE(wd_->click(repo_row(charts_->path())));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "charts"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));

    // The calendar: one commit on the first day, two on the second, and today's two.
    const char* counts = R"JS(
return Object.fromEntries([...document.querySelectorAll('.ins-cal-day')]
  .filter((d) => d.dataset.count !== '0').map((d) => [d.dataset.date, Number(d.dataset.count)]));)JS";
    json want = {{date_of(days_[0]), 1}, {date_of(days_[1]), 2}, {date_of(days_[2]), 2}};
    EXPECT_TRUE(wait_for([&] { return wd_->execute(counts) == want; })) << wd_->execute(counts).dump();
    EXPECT_TRUE(shows("section[aria-label=\"Calendar\"]", [](const std::string& t) { return has(t, "5 commits from"); }));

    // The Mermaid graph is drawn, and Copy hands over the command's text.
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector('[data-testid=\"mermaid-drawing\"] svg');") == true; }))
        << wd_->execute("return document.querySelector('section[aria-label=\"Commit graph\"]').textContent;").dump();
    wd_->execute(R"JS(window.__copied = null;
Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t) => { window.__copied = t; } } });)JS");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Copy the Mermaid text\"]"));
    const auto source = invoke_ok("viz_mermaid_commit_graph", {{"path", path}})["source"];
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return window.__copied;") == source; })) << source.dump();
    EXPECT_TRUE(has(source.get<std::string>(), "tag: \"second day again\""));
    screenshots_in_both_themes("insights-charts");

    // The staged picture beside its committed version.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(wd_->click("button.qm-file-name[data-group=\"staged\"][data-path=\"img.png\"]"));
    EXPECT_TRUE(shows("[aria-label=\"Both versions of img.png\"]", [](const std::string& t) {
        return has(t, "Last commit 69 B · 1×1") && has(t, "Staged 73 B · 3×2");
    }));
    const char* natural = R"JS(
const img = document.querySelector('img[alt="Staged version"]');
return img && img.complete ? [img.naturalWidth, img.naturalHeight] : null;)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(natural) == json::array({3, 2}); })) << wd_->execute(natural).dump();
    screenshots_in_both_themes("changes-image-pair");

    // At 1024×700 the charts stack in one column, each within the tab's width.
    resize_window(1024, 700);
    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));
    const char* fits = R"JS(
const tab = document.querySelector('.ins-tab');
const charts = [...document.querySelectorAll('.ins-chart')];
return !!tab && charts.length > 10 && charts.every((c) => c.getBoundingClientRect().right <= tab.getBoundingClientRect().right + 1);)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(fits) == true; }));
    screenshots_in_both_themes("insights-charts-1024");
}

}  // namespace
}  // namespace qm::test
