#pragma once
// The window with a private desktop keyring and GitHub's API host answered by a fake forge that
// knows one token: what a flow needs to sign an account in and work with its forge.
#include "fake_forge.hpp"
#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {

// Sets the field a form shows under a label, as typing or choosing would.
inline constexpr const char* kSetByLabel = R"JS(
const [formLabel, label, value] = arguments;
const form = document.querySelector(`form[aria-label="${formLabel}"]`);
const box = form && [...form.querySelectorAll('label.qm-field-inner')].find((l) => l.querySelector('.qm-field-label')?.textContent === label);
const e = box && box.querySelector('input, select, textarea');
if (!e) return false;
Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), 'value').set.call(e, value);
e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
return true;
)JS";

class ForgeWindowTest : public WindowTest {
protected:
    // Before WindowTest::SetUp: the keyring, the fake forge that accepts `token`, and the
    // program's requests for api.github.com sent to it (trusting its certificate authority,
    // never through a proxy).
    void start_forge(const std::string& token) {
        ASSERT_TRUE(start_private_keyring(env_, keyring_)) << (keyring_ ? keyring_->output() : "");
        ca_.write_pem(env_.root() / "ca.pem");
        github_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"api.github.com"});
        github_->issue_token(token);
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
            env_.set(name, std::nullopt);
        env_.set("no_proxy", "127.0.0.1,localhost");
        env_.set("NO_PROXY", "127.0.0.1,localhost");
        env_.set("QVX_TEST_EXTRA_CA", (env_.root() / "ca.pem").string());
        env_.set("QVX_TEST_HOST_MAP", "api.github.com=127.0.0.1:" + std::to_string(github_->port()));
    }

    void TearDown() override {
        WindowTest::TearDown();
        if (keyring_) keyring_->stop();
    }

    bool set_by_label(const std::string& form, const std::string& label, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetByLabel, nlohmann::json::array({form, label, value})) == true; });
    }

    std::unique_ptr<BackgroundProcess> keyring_;
    TestCa ca_;
    std::unique_ptr<FakeForge> github_;
};

}  // namespace qm::test
