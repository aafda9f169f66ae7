// What the setup hook hands on: the deep links of one event, each to the front end in order, and
// the start for sign-in, which only the exact argument asks for.
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "recording_app.hpp"

namespace qm::test {
namespace {

using call::Json;

TEST(DeepLinks, EachUrlOfAnEventReachesTheFrontEndInItsOrder) {
    const struct {
        Json payload;
        std::vector<std::string> sent;
    } cases[] = {
        {Json::array({"qvx://open/repo?id=7", "qvx://open/repo?id=8"}), {"qvx://open/repo?id=7", "qvx://open/repo?id=8"}},
        {Json::array({"qvx://open/repo?id=7"}), {"qvx://open/repo?id=7"}},
        {Json::array(), {}},
        // Not a list of URLs: nothing at all, not even the URLs before the odd element.
        {Json("qvx://open/repo?id=7"), {}},
        {Json::array({"qvx://open/repo?id=7", 3}), {}},
        {Json{{"url", "qvx://open/repo?id=7"}}, {}},
        {Json(nullptr), {}},
    };
    for (const auto& c : cases) {
        RecordingApp app;
        app::emit_deep_links(app, c.payload);
        std::vector<std::string> sent;
        for (const auto& [event, payload] : app.events()) {
            EXPECT_EQ(event, "qvx://deep-link");
            sent.push_back(payload.get<std::string>());
        }
        EXPECT_EQ(sent, c.sent) << c.payload.dump();
    }
}

TEST(StartForSignIn, OnlyTheExactArgumentCounts) {
    const struct {
        std::vector<std::string> args;
        bool hidden;
    } cases[] = {
        {{"/usr/bin/quillmoor", "--autostart"}, true},
        {{"/usr/bin/quillmoor", "qvx://open", "--autostart"}, true},
        {{"/usr/bin/quillmoor"}, false},
        {{"/usr/bin/quillmoor", "--AUTOSTART"}, false},
        {{"/usr/bin/quillmoor", "--autostart=yes"}, false},
        {{"/usr/bin/quillmoor", " --autostart"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "[" + a + "]";
        EXPECT_EQ(app::started_for_autostart(c.args), c.hidden) << line;
    }
}

}  // namespace
}  // namespace qm::test
