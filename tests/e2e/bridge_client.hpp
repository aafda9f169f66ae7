#pragma once
// What a flow needs to be a local AI tool on the real program's loopback bridge: requests through
// libcurl, and the capability tokens read from the private keyring where the program put them.
#include <curl/curl.h>

#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {

struct CurlReply {
    long status = 0;
    std::string body;
};

// One request through libcurl; nothing when no connection could be made.
inline std::optional<CurlReply> curl_request(const std::string& method, const std::string& url,
                                      const std::vector<std::string>& headers, const std::string& body = "") {
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    CurlReply reply;
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return std::nullopt;
    return reply;
}

// A window with a keyring of its own, and what a local AI tool needs to speak to its bridge.
class BridgeClientTest : public KeyringWindowTest {
protected:
    // A bridge item of the keyring, as a client reads it through Git's credential helper.
    std::string keyring_item(const std::string& name) {
        auto r = run_command({(build_dir() / "bin" / "git-credential-libsecret").string(), "get"}, {},
                             "protocol=qvx-sec\nhost=vault\npath=" + name + "\nusername=quillmoor\n\n");
        const auto at = r.out.find("password=");
        if (at == std::string::npos) return "";
        return r.out.substr(at + 9, r.out.find('\n', at) - at - 9);
    }

    std::vector<std::string> tokens(const std::string& read, const std::string& write) {
        return {"Authorization: Bearer " + read, "x-qvx-capability: " + write, "Content-Type: application/json"};
    }
    std::vector<std::string> tokens() { return tokens(keyring_item("mcp-session-read"), keyring_item("mcp-session-write")); }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(bridge_port_) + path; }

    bool listening() {
        const std::string line = "mcp bridge listening on 127.0.0.1:" + std::to_string(bridge_port_);
        return wait_for([&] { return has(app_->output(), line); });
    }
};

}  // namespace qm::test
