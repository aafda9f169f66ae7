#pragma once
// The window with Ollama as the preferred provider and llama3 as its model, the local Ollama
// address pointed at a fake service the test scripts.
#include "fake_ai_server.hpp"
#include "window_fixture.hpp"

namespace qm::test {

class OllamaWindowTest : public WindowTest {
protected:
    void SetUp() override {
        // Requests for the local Ollama address go to the fake service.
        env_.set("QVX_TEST_HOST_MAP", "127.0.0.1=127.0.0.1:" + std::to_string(ollama_.port()));
        write_file(env_.program_data_dir() / "ai" / "provider_models.toml",
                   "default_provider = \"ollama\"\n\n[selected]\nollama = \"llama3\"\n");
        WindowTest::SetUp();
    }

    FakeAiServer ollama_;
};

}  // namespace qm::test
