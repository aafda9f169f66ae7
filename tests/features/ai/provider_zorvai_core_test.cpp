// The hosted AI service provider over a fake account gateway: the envelope it sends, the answer
// it reads, the size limits on both, every failure on the way with its exact text, and the saved
// account credential removed from a real keyring only when the service rejected it.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/os_store.hpp"
#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "fake_account_gateway.hpp"
#include "features/account/account_client.hpp"
#include "features/ai/providers/zorvai_core.hpp"

namespace qm::ai {
namespace {

using account::SignedAccountRequest;
using test::FakeAccountGateway;
using test::FakeAccountReply;

// Expected when the request was sent but its answer could not be obtained. The service may already
// have done the work by then, so repeating the request could run it twice.
const std::string kUncertain = "ZorvAI Core outcome is uncertain. Do not retry this request.";
const std::string kContract = "qvx.zorvai-core.completion";

// Parses the body and not just searches it, so a body that is not JSON or has no request_id throws
// and fails the test.
std::string request_id_of(const SignedAccountRequest& r) {
    return nlohmann::json::parse(r.body).at("request_id").get<std::string>();
}

// A 200 answer whose body is `text` with "{ID}" replaced by the request id that was sent.
FakeAccountGateway::ReplyFn answer(std::string text, long status = 200) {
    // Captures by copy, because the gateway calls the function after answer() has returned.
    return [text, status](const SignedAccountRequest& r) {
        std::string body = text;
        const std::string id = request_id_of(r);
        // The search goes on behind the inserted id, so inserted text is never scanned again. The
        // id can be filled in only now, since the provider makes a new one for each request.
        for (auto at = body.find("{ID}"); at != std::string::npos; at = body.find("{ID}", at + id.size()))
            body.replace(at, 4, id);
        return FakeAccountReply{status, {}, body};
    };
}

// Both arguments are pasted in as JSON text without any check, which lets the cases below build
// malformed envelopes as well as good ones.
std::string envelope(const std::string& data, const std::string& meta = R"({"contract":"qvx.zorvai-core.completion","version":1})") {
    return R"({"data":)" + data + R"(,"meta":)" + meta + "}";
}

// Works only when sent through answer(), which fills in {ID}. Returned as it stands, it would be
// refused as another request's receipt.
const std::string kGoodData = R"({"request_id":"{ID}","model":"core-1","content":"hello"})";

// The smallest usable request: one user message and no optional value set. Tests change just what
// they are about.
CompletionRequest user_request(std::string content = "hi") {
    CompletionRequest r;
    r.model = "core-auto";
    r.messages = {{"user", std::move(content)}};
    return r;
}

class ZorvAiCore : public ::testing::Test {
protected:
    // Looks the provider up by its kind, as a caller would, so the lookup is covered together with
    // the call.
    CompletionResult complete(CompletionRequest request = user_request(), ProviderCallSettings settings = {}) {
        return provider_for(ProviderKind::zorv_ai_core).complete(std::move(request), std::move(settings));
    }
    // Puts a credential in the keyring so that the refusal tests have one to lose. The fake
    // gateway answers the requests, so the credential is never used to sign in.
    void store_credential() {
        credentials::os_credential_store(account::kAccountCredentialKey, account::kAccountCredentialLabel,
                                         R"({"Active":{"device_id":"d"}})");
    }
    bool credential_saved() {
        return credentials::os_credential_get(account::kAccountCredentialKey, account::kAccountCredentialLabel)
            .has_value();
    }

    test::CredEnv env_;
    FakeAccountGateway gateway_;
    // Declared after gateway_ because it holds on to it: members are built in order and destroyed
    // in reverse, so the override ends before the gateway is gone.
    account::AccountGatewayOverride guard_{gateway_};
};

TEST_F(ZorvAiCore, SendsTheEnvelopeAndReadsTheAnswer) {
    // Delays the account access by 30 ms, so the latency check near the end can tell whether that
    // wait is included in the measured time.
    gateway_.session_delay(std::chrono::milliseconds(30));
    gateway_.queue(answer(envelope(
        R"({"request_id":"{ID}","model":" core-1 ","content":"the answer","usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7}})")));
    CompletionRequest request;
    request.model = "core-auto";
    request.messages = {{"system", "be brief"}, {"user", "hi \"there\""}};
    request.max_tokens = 256;
    request.temperature = 0.5f;
    request.stop = std::vector<std::string>{"END"};
    request.feature = "commit_message";
    // The repository and the template id are set but must not appear in the body compared below.
    // The repository path stays on this machine.
    request.repo = "/home/me/repo";
    request.template_id = "tpl-1";
    // A key and a base URL in the settings change nothing.
    auto result = complete(request, {"sk-ignored", "http://127.0.0.1:1/elsewhere", std::chrono::seconds(1)});
    ASSERT_TRUE(result) << result.error().display();

    EXPECT_EQ(gateway_.scopes(), std::vector<std::string>{"account:read"});
    const auto sent = gateway_.sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto& r = sent[0].request;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/v1/account/zorvai-core/completions");
    EXPECT_EQ(r.options.connect_timeout, std::chrono::seconds(8));
    // Fixed limits: the one second given in the settings above must not replace them.
    EXPECT_EQ(r.options.timeout, std::chrono::seconds(110));
    EXPECT_FALSE(r.options.follow_redirects);
    EXPECT_EQ(sent[0].user_agent, "quillmoor/" + std::string(app_version()));  // the program's version
    // The id is random, so it is taken from the body and put into the expected text. All other
    // bytes are compared exactly here, and the id's own form is checked after that.
    const std::string id = request_id_of(r);
    EXPECT_EQ(r.body, R"({"contract":"qvx.zorvai-core.completion","version":1,"request_id":")" + id +
                          R"(","model":"core-auto","messages":[{"role":"system","content":"be brief"},)"
                          R"({"role":"user","content":"hi \"there\""}],"max_output_tokens":256,"temperature":0.5,)"
                          R"("stop":["END"],"feature":"commit_message"})");
    // The layout of a version 4 UUID: 36 characters with dashes, the version digit 4 at index 14
    // and the variant digit 8, 9, a or b at index 19. The length check is fatal because the
    // indexing below relies on it.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);

    EXPECT_EQ(result->provider, "zorvai_core");
    EXPECT_EQ(result->model, " core-1 ");  // accepted because it is not blank, returned as sent
    EXPECT_EQ(result->text, "the answer");
    EXPECT_EQ(result->usage, (Usage{3, 4, 7}));
    EXPECT_EQ(result->request_id, "");  // the id sent is the service's receipt, not handed on
    EXPECT_GE(result->latency_ms, 30u);  // the account access is inside the measured time

    // Each call makes its own id.
    gateway_.queue(answer(envelope(kGoodData)));
    ASSERT_TRUE(complete());
    EXPECT_NE(request_id_of(gateway_.sent().at(1).request), id);
}

TEST_F(ZorvAiCore, AbsentValuesAreSentAsNull) {
    // Cuts the body from the model key on, which drops the random request id in front of it. If
    // the key is missing, substr throws and the test fails.
    const auto tail = [](const std::string& body) { return body.substr(body.find(R"(,"model")")); };
    struct Case {
        const char* name;
        std::function<void(CompletionRequest&)> change;
        const char* tail;
    } cases[] = {
        {"nothing optional", [](CompletionRequest&) {},
         R"(,"model":"core-auto","messages":[{"role":"user","content":"hi"}],"max_output_tokens":null,)"
         R"("temperature":null,"stop":null,"feature":null})"},
        {"infinite temperature", [](CompletionRequest& r) { r.temperature = std::numeric_limits<float>::infinity(); },
         R"(,"model":"core-auto","messages":[{"role":"user","content":"hi"}],"max_output_tokens":null,)"
         R"("temperature":null,"stop":null,"feature":null})"},
        {"NaN temperature, empty lists",
         [](CompletionRequest& r) {
             // JSON has no NaN, so it is sent as null like infinity. The cleared model goes out as
             // "" and the empty lists as [], since these are values and not absent ones. The
             // repository is still left out.
             r.temperature = std::numeric_limits<float>::quiet_NaN();
             r.messages.clear();
             r.stop = std::vector<std::string>{};
             r.model.clear();
             r.repo = "/repo";
         },
         R"(,"model":"","messages":[],"max_output_tokens":null,"temperature":null,"stop":[],"feature":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the plain request, so one case's changes do not reach the next.
        CompletionRequest request = user_request();
        c.change(request);
        gateway_.queue(answer(envelope(kGoodData)));
        ASSERT_TRUE(complete(request));
        // The gateway keeps the requests of all cases, so the newest one is at the back.
        EXPECT_EQ(tail(gateway_.sent().back().request.body), c.tail);
    }
}

TEST_F(ZorvAiCore, RequestSizeLimit) {
    // The body with an empty message content, for a 36-character request id.
    ZorvAiCoreRequest empty;
    // Only the length counts here. The real id is random but also 36 characters long, so this body
    // has the size of a real one with empty content.
    empty.request_id = std::string(36, 'x');
    empty.model = "core-auto";
    empty.messages = {{"user", ""}};
    const std::size_t base = records::to_json(empty).size();

    gateway_.queue(answer(envelope(kGoodData)));
    // The letter a needs no escape and takes one byte, so limit minus base letters fill the body
    // to exactly the limit, which is still accepted. One letter more has to be refused.
    ASSERT_TRUE(complete(user_request(std::string(kZorvAiCoreMaxRequestBytes - base, 'a'))));
    ASSERT_EQ(gateway_.sent().size(), 1u);
    EXPECT_EQ(gateway_.sent()[0].request.body.size(), 2097152u);

    // No answer is queued for this call, because the size must be checked before anything is sent.
    auto over = complete(user_request(std::string(kZorvAiCoreMaxRequestBytes - base + 1, 'a')));
    EXPECT_EQ(over, std::unexpected(AiError::other(
                        "invalid argument: The ZorvAI Core request exceeded the supported size.")));
    // Still the one access from the first call. The refusal comes before the account is involved,
    // so an oversized request costs no session.
    EXPECT_EQ(gateway_.scopes().size(), 1u);  // no account access was asked for
    EXPECT_EQ(gateway_.sent().size(), 1u);
}

// Follows a request up to the point where its answer would be parsed. The count of body reads
// shows how far each case got: 0 means it ended at the session, at the reply head or at the
// announced length.
TEST_F(ZorvAiCore, FailuresBeforeTheAnswerIsRead) {
    struct Case {
        const char* name;
        std::optional<AppError> session_refusal;
        FakeAccountReply reply;
        AiError error;
        int body_reads;
    } cases[] = {
        {"not connected", AppError::other("The QVX account is not connected on this device."), {},
         AiError::other("The QVX account is not connected on this device."), 0},
        {"pending", AppError::other("The QVX account authorization is still pending."), {},
         AiError::other("The QVX account authorization is still pending."), 0},
        {"no reply head", std::nullopt, {200, {}, "", true}, AiError::other(kUncertain), 0},
        {"announced too long", std::nullopt, {200, {{"Content-Length", "4194305"}}, envelope(kGoodData)},
         AiError::other("ZorvAI Core returned an oversized response."), 0},
        {"body read fails", std::nullopt, {200, {}, envelope(kGoodData), false, true}, AiError::other(kUncertain), 1},
        {"empty body", std::nullopt, {204, {}, ""}, AiError::other("ZorvAI Core returned an invalid response size."), 1},
        {"body too long", std::nullopt, {200, {}, std::string(kZorvAiCoreMaxReplyBytes + 1, ' ')},
         AiError::other("ZorvAI Core returned an invalid response size."), 1},
    };
    // An announced length of 4194305, one over the limit, is refused without reading, although the
    // body sent is short. Without that header the length is known only after reading, hence one
    // read and another message. An empty body is refused as well, even with status 204.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gateway for each case, so the counts start at 0 and a reply left unused by a
        // refused session does not reach the next case. The inner guard takes the place of the
        // fixture's until the end of the loop body.
        FakeAccountGateway gateway;
        account::AccountGatewayOverride guard(gateway);
        gateway.refuse_session(c.session_refusal);
        gateway.queue(c.reply);
        auto result = complete();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        // A refused session means that nothing was sent, so these errors can name their cause
        // plainly, without the warning about an uncertain outcome.
        EXPECT_EQ(gateway.sent().size(), c.session_refusal ? 0u : 1u);
        EXPECT_EQ(gateway.body_reads(), c.body_reads);
    }
}

// The checks run in a fixed order: the JSON and its keys, then contract and version, then the
// request id, then the model. Cases with two faults at once pin that order. For example, a wrong
// id with a blank model is reported as a mismatched receipt.
TEST_F(ZorvAiCore, AnswerChecks) {
    const std::string invalid = "ZorvAI Core returned invalid response data";
    const std::string unsupported = "ZorvAI Core returned an unsupported response contract";
    const std::string mismatched = "ZorvAI Core returned a mismatched request receipt";
    const std::string no_model = "ZorvAI Core omitted the resolved model";
    // The defaults for usage and text match what kGoodData gives, so an accepted case lists only
    // what differs. In the array form the values are matched by position and not by name.
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> decode_error;  // none: success
        Usage usage{};
        std::string text = "hello";
    } cases[] = {
        {"not JSON", "<html>ok</html>", invalid},
        {"text after the value", envelope(kGoodData) + " x", invalid},
        {"extra key in data", envelope(R"({"request_id":"{ID}","model":"m","content":"c","cost":1})"), invalid},
        {"extra key in meta", envelope(kGoodData, R"({"contract":"qvx.zorvai-core.completion","version":1,"b":2})"),
         invalid},
        {"extra key at the top", R"({"data":)" + kGoodData + R"(,"meta":{"contract":"qvx.zorvai-core.completion","version":1},"x":0})",
         invalid},
        {"usage null", envelope(R"({"request_id":"{ID}","model":"m","content":"c","usage":null})"), invalid},
        {"content missing", envelope(R"({"request_id":"{ID}","model":"m"})"), invalid},
        {"key twice", envelope(R"({"request_id":"{ID}","model":"m","model":"m","content":"c"})"), invalid},
        {"version 2", envelope(kGoodData, R"({"contract":"qvx.zorvai-core.completion","version":2})"), unsupported},
        {"contract in upper case", envelope(kGoodData, R"({"contract":"QVX.zorvai-core.completion","version":1})"),
         unsupported},
        {"contract with a suffix", envelope(kGoodData, R"({"contract":"qvx.zorvai-core.completion ","version":1})"),
         unsupported},
        {"contract decides before the receipt",
         envelope(R"({"request_id":"other","model":"m","content":"c"})", R"({"contract":"x","version":1})"),
         unsupported},
        {"another receipt", envelope(R"({"request_id":"other","model":"m","content":"c"})"), mismatched},
        {"receipt decides before the model", envelope(R"({"request_id":"other","model":" ","content":"c"})"),
         mismatched},
        {"model blank", envelope(R"({"request_id":"{ID}","model":" \t\u00a0\u3000","content":"c"})"), no_model},
        {"model empty", envelope(R"({"request_id":"{ID}","model":"","content":"c"})"), no_model},
        // accepted
        {"usage absent", envelope(kGoodData), std::nullopt, {0, 0, 0}},
        {"unknown usage key ignored",
         envelope(R"({"request_id":"{ID}","model":"core-1","content":"hello","usage":{"total_tokens":9,"cached":1}})"),
         std::nullopt, {0, 0, 9}},
        {"empty content", envelope(R"({"request_id":"{ID}","model":"core-1","content":""})"), std::nullopt, {}, ""},
        {"array form", R"([["{ID}","core-1","hello",[1,2,3]],["qvx.zorvai-core.completion",1]])", std::nullopt,
         {1, 2, 3}},
        {"members in any order",
         R"( {"meta":{"version":1,"contract":"qvx.zorvai-core.completion"},"data":{"content":"hello","model":"core-1","request_id":"{ID}"}} )",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway_.queue(answer(c.body));
        auto result = complete();
        if (c.decode_error) {
            EXPECT_EQ(result, std::unexpected(AiError::decode(*c.decode_error)));
            // A refused answer has no result to look at, so the checks below are skipped for it.
            continue;
        }
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(result->text, c.text);
        EXPECT_EQ(result->usage, c.usage);
        EXPECT_EQ(result->request_id, "");
    }
    // The receipt of the same id in upper case is another receipt.
    gateway_.queue([](const SignedAccountRequest& r) {
        std::string id = request_id_of(r);
        // The cast matters because std::toupper is undefined for negative values other than EOF,
        // and a plain char may be negative.
        for (auto& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return FakeAccountReply{200, {}, envelope(R"({"request_id":")" + id + R"(","model":"m","content":"c"})")};
    });
    EXPECT_EQ(complete(), std::unexpected(AiError::decode(mismatched)));
    EXPECT_EQ(AiError::decode(mismatched).display(),
              "response decode error: ZorvAI Core returned a mismatched request receipt");
}

TEST_F(ZorvAiCore, LargestAnswerIsRead) {
    // Head and foot surround a content of plain letters that brings the body to exactly the limit.
    // Filling in {ID} makes the head 32 characters longer than the template, and the padding has
    // to be shorter by as much.
    const std::string head = R"({"data":{"request_id":"{ID}","model":"m","content":")";
    const std::string foot = R"("},"meta":{"contract":"qvx.zorvai-core.completion","version":1}})";
    // {ID} stands for 36 characters, four of them in the template.
    const std::size_t pad = kZorvAiCoreMaxReplyBytes - (head.size() - 4 + 36) - foot.size();
    // Capturing by reference works because the gateway calls this during complete() below, while
    // the local strings still exist.
    gateway_.queue([&](const SignedAccountRequest& r) {
        auto reply = answer(head + std::string(pad, 'z') + foot)(r);
        // The header announces the exact limit, so the check of the announced length and the check
        // of the bytes read must both accept the largest size.
        reply.headers = {{"Content-Length", std::to_string(reply.body.size())}};
        EXPECT_EQ(reply.body.size(), 4194304u);
        return reply;
    });
    auto result = complete();
    ASSERT_TRUE(result) << result.error().display();
    // The whole content must arrive, with nothing cut off at the limit.
    EXPECT_EQ(result->text.size(), pad);
}

// A 401 removes the credential whatever its body says, even when that is not JSON. With other
// statuses the error code decides: device_revoked with 400 removes it, forbidden with 403 does
// not. A busy or failing service must leave it alone, or a passing outage would sign the user out.
// The message is the service's description followed by its code in brackets, with a general text
// where there is no description.
TEST_F(ZorvAiCore, RefusedAnswersRemoveOnlyARejectedCredential) {
    struct Case {
        long status;
        std::string body;
        std::string text;
        bool removed;
    } cases[] = {
        {401, R"({"error":"expired_token"})", "The QVX account request was rejected. (expired_token)", true},
        {401, "<html>no</html>", "The saved QVX account credential is invalid, expired, revoked, or rejected.", true},
        {400, R"({"error":"device_revoked","error_description":"Device revoked"})", "Device revoked (device_revoked)",
         true},
        {403, R"({"error":"forbidden","error_description":"Nope"})", "Nope (forbidden)", false},
        {429, "", "The QVX account service is busy. Try again shortly.", false},
        {500, "", "QVX account service returned HTTP 500.", false},
        // a refused answer that happens to hold a valid envelope is still refused
        {503, envelope(kGoodData), "QVX account service returned HTTP 503.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Stored again for each case, because the one before may have removed it.
        store_credential();
        gateway_.queue(answer(c.body, c.status));
        EXPECT_EQ(complete(), std::unexpected(AiError::other(c.text)));
        EXPECT_EQ(credential_saved(), !c.removed);
    }
}

// When the rejected credential cannot be removed, the caller gets the keyring's error in place of
// the rejection. Otherwise the user would not learn that the credential is still saved.
TEST_F(ZorvAiCore, FailedRemovalIsTheResult) {
    store_credential();
    gateway_.queue(answer(R"({"error":"invalid_device"})", 401));
    env_.keyring_unreachable();
    EXPECT_EQ(complete(), std::unexpected(AiError::other(test::kUnreachable)));
    env_.keyring_back();
    // Can be asked only after the keyring is back. The credential is still there, so a later call
    // can meet the same rejection and try the removal again.
    EXPECT_TRUE(credential_saved());
}

// Uses no fixture and so no fake gateway: the call takes the program's own path to the account.
TEST(ZorvAiCoreProgram, WithoutADeviceSignInTheAccountIsNotConnected) {
    test::CredEnv env;
    // The test before this one leaves its credential in the keyring, so it is erased first.
    // Otherwise the account could look connected.
    credentials::os_credential_erase(account::kAccountCredentialKey, account::kAccountCredentialLabel);
    EXPECT_EQ(provider_for(ProviderKind::zorv_ai_core).complete(user_request(), {}),
              std::unexpected(AiError::other("The QVX account is not connected on this device.")));
    // Compares addresses: both ways of getting the provider must lead to the same object and not
    // to a copy.
    EXPECT_EQ(&provider_for(ProviderKind::zorv_ai_core), &zorvai_core_provider());
}

}  // namespace
}  // namespace qm::ai
