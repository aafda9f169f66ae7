// Settings → Backup policies and Snapshots in the real program: a bandwidth window and the
// metered-network rule written to the policy store and judged, a branch policy previewed on a
// real repository, then the repository's stored backups on the time line, a bundle export that
// git verifies, a QR code, a hand-off into a drive folder and a file restored from the bundle.
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Marks the input of the field labelled `label` inside the form labelled `form`.
constexpr const char* kMarkField = R"JS(
const [form, label] = arguments;
document.querySelectorAll('[data-e2e-field]').forEach((e) => e.removeAttribute('data-e2e-field'));
const scope = form ? document.querySelector(`form[aria-label="${form}"]`) : document;
if (!scope) return false;
const hit = [...scope.querySelectorAll('label.qm-field-inner')].find(
  (l) => l.querySelector('.qm-field-label')?.textContent === label);
const input = hit?.querySelector('input, select');
if (input) input.setAttribute('data-e2e-field', 'target');
return !!input;
)JS";

class BackupPoliciesFlow : public WindowTest {
protected:
    bool fill(const std::string& form, const std::string& label, const std::string& text) {
        if (!wait_for([&] { return wd_->execute(kMarkField, json::array({form, label})) == true; })) return false;
        return wd_->type("[data-e2e-field=\"target\"]", text);
    }
    std::filesystem::path sync_dir() const { return env_.program_data_dir() / "sync"; }
};

TEST_F(BackupPoliciesFlow, PoliciesSnapshotsAndExports) {
    const std::string alpha = (code_ / "alpha").string();
    // A backup the sync runs recorded earlier, for the time line.
    const json line = {{"ts", 1'709'285'405'000LL},  // 2024-03-01 09:30:05 UTC
                       {"repo_path", alpha},
                       {"destination_id", "nas"},
                       {"engine", "bundle"},
                       {"key", "alpha/bundle/20240301T093005Z.bundle"},
                       {"bytes", 1234},
                       {"sha256_hex", std::string(64, 'a')},
                       {"ok", true},
                       {"error", nullptr}};
    std::filesystem::create_directories(sync_dir());
    write_file(sync_dir() / "manifest.jsonl", line.dump() + "\n");

    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Backup policies"));
    ASSERT_TRUE(shows("section[aria-labelledby=\"backup-throttle\"]", [](const std::string& t) { return has(t, "full speed"); }));

    // A night window for every job, saved to the store and listed as it reads.
    ASSERT_TRUE(fill("Bandwidth rule", "Rule name", "night"));
    ASSERT_TRUE(click_text("form[aria-label=\"Bandwidth rule\"] button", "Save rule"));
    EXPECT_TRUE(shows("[aria-label=\"Bandwidth rules\"]",
                      [](const std::string& t) { return has(t, "22:00–06:00 (past midnight), every day, every job: 1000 kbit/s"); }));
    json rules = invoke_ok("sync_throttle_rule_list", json::object());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]["start_min"], 1320);
    EXPECT_EQ(rules[0]["end_min"], 360);

    // Metered networks hold syncs back; the check names the network.
    ASSERT_TRUE(wd_->click("[role=\"switch\"][aria-label=\"Hold syncs on metered networks\"]"));
    ASSERT_TRUE(fill("Network rule", "Metered Wi-Fi networks", "HomeHotspot"));
    ASSERT_TRUE(click_text("form[aria-label=\"Network rule\"] button", "Save network rule"));
    EXPECT_TRUE(shows("section[aria-labelledby=\"backup-power\"] > p[role=\"status\"]",
                      [](const std::string& t) { return has(t, "Network rule saved."); }));
    ASSERT_TRUE(fill("Check network and battery", "Wi-Fi name", "homehotspot"));
    ASSERT_TRUE(click_text("form[aria-label=\"Check network and battery\"] button", "Would a sync run?"));
    EXPECT_TRUE(shows("form[aria-label=\"Check network and battery\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "metered network (SSID homehotspot)"); }));

    // A branch policy for alpha, previewed against its branches.
    alpha_->git({"branch", "wip/try"});
    ASSERT_TRUE(choose("select[aria-label=\"Repository\"]", alpha));
    ASSERT_TRUE(fill("Branch policy", "Never branches matching", "wip/*"));
    ASSERT_TRUE(click_text("form[aria-label=\"Branch policy\"] button", "Save branch policy"));
    ASSERT_TRUE(click_text("form[aria-label=\"Branch policy\"] button", "Preview branches"));
    EXPECT_TRUE(shows("[aria-label=\"Branch preview\"]", [](const std::string& t) {
        return has(t, "mainyesscope=all") && has(t, "wip/trynoexcluded by glob wip/*");
    }));
    json branches = invoke_ok("sync_branch_policy_list", json::object());
    ASSERT_EQ(branches.size(), 1u);
    EXPECT_EQ(branches[0]["exclude_globs"], json::array({"wip/*"}));
    ASSERT_TRUE(click_text("form[aria-label=\"Retention policy\"] button", "Preview retention"));
    EXPECT_TRUE(shows("form[aria-label=\"Retention policy\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "1 kept, 0 not kept"); }));
    screenshots_in_both_themes("settings-backup-policies");

    // Snapshots of alpha.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Snapshots"));
    ASSERT_TRUE(choose("select[aria-label=\"Repository\"]", alpha));
    ASSERT_TRUE(click_text("form[aria-label=\"Time machine\"] button", "Show backups"));
    EXPECT_TRUE(shows("[aria-label=\"Backups over time\"]", [](const std::string& t) {
        return has(t, "2024-03-01 09:30:05 UTC") && has(t, "nas");
    }));

    const std::filesystem::path out = env_.root() / "out";
    std::filesystem::create_directories(out);
    const std::string bundle = (out / "alpha.bundle").string();
    ASSERT_TRUE(fill("Export snapshot", "Bundle file to write", bundle));
    ASSERT_TRUE(click_text("form[aria-label=\"Export snapshot\"] button", "Export"));
    EXPECT_TRUE(shows("form[aria-label=\"Export snapshot\"] [role=\"status\"]",
                      [&](const std::string& t) { return has(t, bundle); }));
    auto verify = alpha_->git_result({"bundle", "verify", bundle});
    EXPECT_EQ(verify.exit_code, 0) << verify.err;

    ASSERT_TRUE(click_text("form[aria-label=\"QR snapshot\"] button", "Make QR code"));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector('[aria-label=\"Snapshot QR code\"]');") == true; }));

    const std::filesystem::path drive = env_.root() / "media" / "KEY";
    std::filesystem::create_directories(drive);
    ASSERT_TRUE(fill("USB hand-off", "Drive folder", drive.string()));
    ASSERT_TRUE(click_text("form[aria-label=\"USB hand-off\"] button", "Write to drive"));
    EXPECT_TRUE(shows("form[aria-label=\"USB hand-off\"] [role=\"status\"]",
                      [&](const std::string& t) { return has(t, "byte bundle + manifest to " + drive.string()); }));
    EXPECT_EQ(invoke_ok("usb_handoff_profiles", json::object()).size(), 1u);
    screenshots_in_both_themes("settings-snapshots");

    // The exported bundle's files, one restored into a folder.
    ASSERT_TRUE(fill("Open bundle", "Bundle file", bundle));
    ASSERT_TRUE(click_text("form[aria-label=\"Open bundle\"] button", "List files"));
    ASSERT_TRUE(click_text("[aria-label=\"Bundle files\"] label", "README.md"));
    const std::filesystem::path restore = env_.root() / "restored";
    ASSERT_TRUE(fill("", "Restore into folder", restore.string()));
    ASSERT_TRUE(click_text("button", "Restore 1 file"));
    EXPECT_TRUE(wait_for([&] { return read_file(restore / "README.md") == "alpha\n"; }));
}

}  // namespace
}  // namespace qm::test
