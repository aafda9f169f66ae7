// Settings → Backups beyond the first steps, in the real program: a mounted network share added
// next to a local folder, one repository backed up to every destination at once, and the backup
// log showing what each stored (with the folder the log lives in); and a bucket preset filling a
// cloud destination's endpoint and region before it is added.
#include "private_keyring.hpp"
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Sets the field of a form named by its label the way the user does, so that React sees it; false
// while there is no such field or it cannot be used yet.
constexpr const char* kSetByLabel = R"JS(
const [form, label, value] = arguments;
const field = [...document.querySelectorAll(form + ' .qm-field-inner')]
  .find((f) => f.querySelector('.qm-field-label')?.textContent === label);
const e = field?.querySelector('input, select');
if (!e || e.disabled) return false;
if (e instanceof HTMLSelectElement && ![...e.options].some((o) => o.value === value && !o.disabled)) return false;
const proto = e instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, value);
e.dispatchEvent(new Event(e instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
return true;
)JS";

// The value of the field of a form named by its label; null when there is none.
constexpr const char* kValueByLabel = R"JS(
const [form, label] = arguments;
const field = [...document.querySelectorAll(form + ' .qm-field-inner')]
  .find((f) => f.querySelector('.qm-field-label')?.textContent === label);
return field?.querySelector('input, select')?.value ?? null;
)JS";

// A keyring of the test's own: a cloud destination's secret key is filed there.
class BackupsMoreFlow : public KeyringWindowTest {
protected:

    std::filesystem::path sync_state() const { return env_.program_data_dir() / "sync"; }
    std::filesystem::path sync_toml() const { return env_.program_config_dir() / "sync.toml"; }

    bool set_field(const std::string& form, const std::string& label, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetByLabel, json::array({form, label, value})) == true; });
    }
    json field(const std::string& form, const std::string& label) {
        return wd_->execute(kValueByLabel, json::array({form, label}));
    }
    void open_backups() {
        ASSERT_TRUE(wd_->click("#nav-settings"));
        ASSERT_TRUE(click_text("[role=\"tab\"]", "Backups"));
    }

    static constexpr const char* kAdd = "form[aria-label=\"Add a destination\"]";
};

// The files under a folder whose names end in `suffix`.
std::vector<std::filesystem::path> files_ending(const std::filesystem::path& root, const std::string& suffix) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().string().ends_with(suffix)) out.push_back(e.path());
    return out;
}

TEST_F(BackupsMoreFlow, AShareAndAFolderGetOneBackupEachAndTheLogShowsBoth) {
    const std::filesystem::path disk = env_.root() / "disk";
    const std::filesystem::path share = env_.root() / "mnt-nas";  // where the share is mounted
    std::filesystem::create_directories(share);
    const std::string repo = (code_ / "alpha").string();
    invoke_ok("backup_destination_add_local", {{"req", {{"display_name", "Disk"}, {"path", disk.string()}, {"group", nullptr}}}});

    open_backups();
    const std::string add = kAdd;
    // The kind list is the native side's: the share kind is in it by its own name.
    ASSERT_TRUE(shows(add + " select", [](const std::string& t) { return has(t, "SMB / CIFS share") && has(t, "Dropbox (not available yet)"); }));
    ASSERT_TRUE(set_field(add, "Kind", "smb"));
    ASSERT_TRUE(set_field(add, "Name", "Nas"));
    ASSERT_TRUE(set_field(add, "Share", share.string()));
    ASSERT_TRUE(click_text(add + " button", "Add destination"));
    ASSERT_TRUE(shows("[aria-label=\"Backup destinations\"]", [](const std::string& t) { return has(t, "Nas") && has(t, "Disk"); }));
    const std::string toml = read_file(sync_toml());
    EXPECT_TRUE(has(toml, "smb_share") && has(toml, share.string())) << toml;

    const std::string every = "form[aria-label=\"Back up to every destination\"]";
    ASSERT_TRUE(shows(every, [](const std::string& t) { return has(t, "To Disk, Nas."); }));
    ASSERT_TRUE(set_field(every, "Repository", repo));
    ASSERT_TRUE(click_text(every + " button", "Back up to every destination"));
    const std::string report = "[aria-label=\"Report of the backup to every destination\"]";
    ASSERT_TRUE(shows(report, [](const std::string& t) { return has(t, "all stored") && has(t, "2 of 2 destinations") && has(t, "alpha/bundle/"); }));

    // The log, newest first, names both destinations; the folder it is kept in is the real one,
    // written as the rest of the window writes paths, with "~" for the home folder.
    EXPECT_TRUE(shows("[aria-label=\"Backup log\"]", [&](const std::string& t) {
        return has(t, "~/code/alpha → Nas") && has(t, "~/code/alpha → Disk") && has(t, "sha256");
    }));
    const std::string state_shown = "~/" + sync_state().lexically_relative(env_.home()).string();
    EXPECT_TRUE(shows("[aria-label=\"Sync state folder\"]", [&](const std::string& t) { return has(t, state_shown); }));
    wd_->execute("document.querySelector('[aria-label=\"Report of the backup to every destination\"]').scrollIntoView();");
    screenshots_in_both_themes("settings-backups-every");

    // One manifest line per destination, and each bundle where its line says.
    const std::string manifest = read_file(sync_state() / "manifest.jsonl");
    std::vector<json> lines;
    for (const auto& l : split_lines(manifest))
        if (!l.empty()) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 2u) << manifest;
    for (const json& l : lines) EXPECT_TRUE(l["ok"].get<bool>()) << l.dump();
    EXPECT_EQ(files_ending(disk, ".bundle").size(), 1u);
    EXPECT_EQ(files_ending(share, ".bundle").size(), 1u);
    auto verify = run_command({"git", "bundle", "verify", files_ending(share, ".bundle").at(0).string()});
    EXPECT_EQ(verify.exit_code, 0) << verify.err;
}

TEST_F(BackupsMoreFlow, ABucketPresetFillsTheFormAndTheDestinationKeepsIt) {
    open_backups();
    const std::string add = kAdd;
    ASSERT_TRUE(set_field(add, "Kind", "s3"));
    ASSERT_TRUE(set_field(add, "Preset", "wasabi:eu-central-1"));
    ASSERT_TRUE(wait_for([&] { return field(add, "Endpoint") == "s3.eu-central-1.wasabisys.com"; }));
    EXPECT_EQ(field(add, "Region"), "eu-central-1");
    EXPECT_EQ(field(add, "Kind"), "wasabi");
    EXPECT_TRUE(shows(add, [](const std::string& t) { return has(t, "S3-compatible. Use bucket access key + secret."); }));
    screenshot("settings-backups-preset.png");

    ASSERT_TRUE(set_field(add, "Name", "Archive"));
    ASSERT_TRUE(set_field(add, "Bucket", "team-archive"));
    // The key fields carry the kind's own labels once its hints have come.
    ASSERT_TRUE(set_field(add, "Access Key", "AKIDE2E"));
    ASSERT_TRUE(set_field(add, "Secret Key", "e2e-secret-key"));
    ASSERT_TRUE(click_text(add + " button", "Add destination"));
    ASSERT_TRUE(shows("[aria-label=\"Backup destinations\"]", [](const std::string& t) { return has(t, "Archive") && has(t, "Wasabi"); }));

    const std::string toml = read_file(sync_toml());
    EXPECT_TRUE(has(toml, "\"wasabi\"") && has(toml, "\"s3.eu-central-1.wasabisys.com\"") && has(toml, "eu-central-1") &&
                has(toml, "team-archive"))
        << toml;
    EXPECT_FALSE(has(toml, "e2e-secret-key")) << "the secret key goes to the keyring only";
}

TEST_F(BackupsMoreFlow, ABackupToAHomeFolderDestinationLandsUnderTheHomeFolder) {
    open_backups();
    const std::string add = kAdd;
    ASSERT_TRUE(set_field(add, "Name", "USB"));
    ASSERT_TRUE(set_field(add, "Folder", "~/backups-usb"));
    ASSERT_TRUE(click_text(add + " button", "Add destination"));
    const std::filesystem::path folder = env_.home() / "backups-usb";
    ASSERT_TRUE(shows("[aria-label=\"Backup destinations\"]", [&](const std::string& t) { return has(t, "USB") && has(t, "~/backups-usb"); }));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({"[title=\"" + folder.string() + "\"]"})) == true; }));
    ASSERT_TRUE(wd_->click("[aria-label=\"Test USB\"]"));
    EXPECT_TRUE(shows("[aria-label=\"Backup destinations\"]", [](const std::string& t) { return has(t, "USB reachable."); }));

    const std::string run = "form[aria-label=\"Back up a repository now\"]";
    ASSERT_TRUE(set_field(run, "Repository", (code_ / "alpha").string()));
    ASSERT_TRUE(click_text(run + " label", "USB"));
    ASSERT_TRUE(click_text(run + " button", "Back up now"));
    ASSERT_TRUE(shows("[aria-label=\"Backup report\"]", [](const std::string& t) { return has(t, "all stored"); }));
    EXPECT_EQ(files_ending(folder, ".bundle").size(), 1u) << "the bundle is under the home folder";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "~")) << "nothing went to a folder named ~";
}

}  // namespace
}  // namespace qm::test
