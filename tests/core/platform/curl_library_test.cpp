// libcurl is opened by the first request, not at start: a binary of its own, so that no other
// test has sent a request before this one looks.
#include <gtest/gtest.h>
#include <link.h>

#include <string_view>

#include "core/platform/curl_library.hpp"
#include "core/platform/http_client.hpp"
#include "local_server.hpp"

namespace qm::http {
namespace {

bool libcurl_mapped() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::string_view(info->dlpi_name).find("/libcurl.so") != std::string_view::npos)
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

TEST(CurlLibrary, OpensOnTheFirstRequestOnly) {
    test::NoProxy np;
    test::LocalServer srv([](httplib::Server& s) {
        s.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
    });
    ASSERT_FALSE(libcurl_mapped()) << "libcurl is loaded at start; it must come only with the first request";

    // Making a client and the address helpers that need no parsing leave it unloaded.
    Client client;
    EXPECT_EQ(loggable_url("https://user:secret@example.com/a?b#c"), "https://example.com/a");
    EXPECT_FALSE(libcurl_mapped());

    auto res = client.get("http://127.0.0.1:" + std::to_string(srv.port()) + "/ping");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "pong");
    EXPECT_TRUE(libcurl_mapped());
    // One table for the whole process.
    EXPECT_EQ(&libcurl::api(), &libcurl::api());
}

}  // namespace
}  // namespace qm::http
