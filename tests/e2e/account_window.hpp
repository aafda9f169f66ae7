#pragma once
// A window flow against the stand-in account service on 127.0.0.1 with a private keyring, and a
// stand-in for the desktop's browser that writes down each address it was given.
#include <fstream>
#include <memory>

#include "fake_account_service.hpp"
#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {

class AccountWindowTest : public KeyringWindowTest {
protected:
    void SetUp() override {
        service_ = std::make_unique<FakeAccountService>(&env_);
        install_browser_stub();
        KeyringWindowTest::SetUp();
    }
    void TearDown() override {
        KeyringWindowTest::TearDown();
        service_.reset();
    }
    // The desktop's default browser for https addresses: a script that appends each address to
    // a file.
    void install_browser_stub() {
        const auto apps = env_.data_home() / "applications";
        std::filesystem::create_directories(apps);
        std::filesystem::create_directories(env_.config_home());
        const auto script = env_.root() / "browser-stub.sh";
        {
            std::ofstream s(script);
            s << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_file().string() << "'\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(apps / "qm-browser-stub.desktop")
            << "[Desktop Entry]\nType=Application\nName=Browser stand-in\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n";
        std::ofstream(env_.config_home() / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=qm-browser-stub.desktop\n"
               "x-scheme-handler/http=qm-browser-stub.desktop\n";
    }
    std::filesystem::path opened_file() const { return env_.root() / "opened.txt"; }
    std::string opened() const {
        std::ifstream f(opened_file());
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Settings → Account → Connect this device, approved at the service.
    void connect_account() {
        const std::string status = "[aria-label=\"Account status\"]";
        ASSERT_TRUE(wd_->click("#nav-settings"));
        ASSERT_TRUE(click_text("[role=\"tab\"]", "Account"));
        ASSERT_TRUE(click_text(status + " button", "Connect this device"));
        ASSERT_TRUE(shows("[aria-label=\"User code\"]", [](const std::string& t) { return t == "WXYZ-2345"; }));
        service_->decide(FakeAccountService::Decision::approved);
        ASSERT_TRUE(shows(status, [](const std::string& t) { return has(t, "Connected"); }));
    }
    std::unique_ptr<FakeAccountService> service_;
};

}  // namespace qm::test
