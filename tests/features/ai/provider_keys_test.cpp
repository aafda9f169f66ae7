// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_endpoints.hpp"
#include "features/ai/providers/provider_key_binding.hpp"
#include "git_repo.hpp"

namespace qm::ai {
namespace {

using K = ProviderKind;
using R = ReasoningSupport;
using test::CredEnv;
using test::error_of;

// Each row pins both spellings of one provider: the id, such as openai, and the serialized name,
// such as open_ai. Rows stand in enum order and the loop checks that a kind's numeric value equals
// its row index, so inserting or moving an enum value means moving its row in the table and here
// too. Both spellings are also looked up backwards and must lead to the same kind.
TEST(ProviderTable, NamesLabelsAndKeyStorage) {
    struct Row {
        K kind;
        const char* id;
        const char* serialized;
        const char* label;
        bool stores_key;
    };
    const Row rows[] = {
        {K::zorv_ai_core, "zorvai_core", "zorv_ai_core", "ZorvAI Core", false},
        {K::open_ai, "openai", "open_ai", "OpenAI Platform API", true},
        {K::codex_local, "codex_local", "codex_local", "Codex Local (ChatGPT subscription)", false},
        {K::claude_local, "claude_local", "claude_local", "Claude Local (Claude subscription)", false},
        {K::grok_local, "grok_local", "grok_local", "Grok Local (Grok subscription)", false},
        {K::anthropic, "anthropic", "anthropic", "Anthropic Claude API", true},
        {K::grok, "grok", "grok", "xAI Grok API", true},
        {K::ollama, "ollama", "ollama", "Local Ollama", false},
        {K::open_router, "openrouter", "open_router", "OpenRouter", true},
        {K::gemini, "gemini", "gemini", "Google Gemini", true},
        {K::mistral, "mistral", "mistral", "Mistral", true},
        {K::lm_studio, "lmstudio", "lm_studio", "LM Studio", false},
        {K::custom, "custom", "custom", "Custom", true},
        {K::azure_open_ai, "azure_openai", "azure_open_ai", "Azure OpenAI", true},
    };
    // Fatal, because the loop indexes provider_table() by row and would read past the end of a
    // shorter table. A provider added to the table fails here until it has a row.
    ASSERT_EQ(std::size(rows), provider_table().size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(static_cast<std::size_t>(r.kind), i);
        EXPECT_EQ(provider_table()[i].kind, r.kind);
        EXPECT_EQ(provider_id(r.kind), r.id);
        EXPECT_EQ(provider_info(r.kind).serialized_name, r.serialized);
        EXPECT_EQ(provider_display_label(r.kind), r.label);
        EXPECT_EQ(provider_stores_key(r.kind), r.stores_key);
        EXPECT_EQ(provider_kind_from_id(r.id), r.kind);
        EXPECT_EQ(provider_kind_from_serialized_name(r.serialized), r.kind);
    }
}

// Each lookup refuses the other one's form: lmstudio is an id, while lm_studio is a serialized
// name. Neither trims nor folds case, so the caller must pass the stored spelling as it is.
TEST(ProviderTable, SpellingsMatchExactly) {
    // Case, white space and the other spelling all name no provider.
    for (const char* text : {"OpenAI", "open_ai", " openai", "openai ", "", "lm_studio", "azure_open_ai", "zorv_ai_core",
                             "Ollama", "openai\n"})
        EXPECT_EQ(provider_kind_from_id(text), std::nullopt) << '"' << text << '"';
    for (const char* text : {"openai", "Open_AI", "lmstudio", " gemini", "azure_openai"})
        EXPECT_EQ(provider_kind_from_serialized_name(text), std::nullopt) << '"' << text << '"';
}

// The name is trimmed, compared without regard to case and stripped of one leading openai/ before
// it is judged, so OpenAI/GPT-5.6 is judged as gpt-5.6. A family needs a boundary after it: gpt-4,
// gpt-4.1 and gpt-4-turbo give no, but gpt-41 is an unknown name, and a leading o counts when a
// digit follows. Unknown names give cannot_tell and not no, which keeps "does not reason" apart
// from "not known".
TEST(Reasoning, OpenAiModels) {
    const std::pair<const char*, R> cases[] = {
        {"o1", R::yes},
        {"O3-MINI", R::yes},
        {"o4-mini", R::yes},
        {"  gpt-5\t", R::yes},
        {"OpenAI/GPT-5.6", R::yes},
        {"codex-mini", R::yes},
        {"gpt-4", R::no},
        {"gpt-4.1", R::no},
        {"gpt-4o-mini", R::no},
        {"gpt-4-turbo", R::no},
        {"chatgpt-4o-latest", R::no},
        {"gpt-3.5-turbo", R::no},
        {"openai/gpt-4o", R::no},
        {"gpt-41", R::cannot_tell},
        {"gpt-3", R::cannot_tell},
        {"codex", R::cannot_tell},
        {"o", R::cannot_tell},
        {"omni", R::cannot_tell},
        {"oa", R::cannot_tell},
        {"", R::cannot_tell},
        {"   ", R::cannot_tell},
        {"\xE2\x80\x83", R::cannot_tell},  // an em space alone
        {"openai/", R::cannot_tell},
        {"openai/openai/o1", R::cannot_tell},  // the prefix goes once
        {"claude-opus-4", R::cannot_tell},
    };
    for (const auto& [model, want] : cases) EXPECT_EQ(openai_model_is_reasoning(model), want) << '"' << model << '"';
}

// The provider decides first and the model name second. The hosted service and the three local
// sign-in tools give yes whatever the model, even for gpt-4o. OpenAI and Azure follow the name
// rules tested above. OpenRouter applies those rules just to names under openai/, so a bare o3
// gives no while openai/ with nothing behind it gives cannot_tell. The other providers listed give
// no, even for gpt-5.
TEST(Reasoning, ByProvider) {
    const std::tuple<K, const char*, R> cases[] = {
        {K::zorv_ai_core, "", R::yes},
        {K::codex_local, "gpt-4o", R::yes},
        {K::claude_local, "anything", R::yes},
        {K::grok_local, "", R::yes},
        {K::open_ai, "o3", R::yes},
        {K::open_ai, "gpt-4o", R::no},
        {K::open_ai, "mystery", R::cannot_tell},
        {K::azure_open_ai, "gpt-4o-mini", R::no},
        {K::azure_open_ai, "gpt-5-mini", R::yes},
        {K::anthropic, "claude-opus-4-8", R::no},
        {K::gemini, "o1", R::no},
        {K::ollama, "gpt-5", R::no},
        {K::custom, "gpt-5", R::no},
        {K::open_router, "anthropic/claude-sonnet-5", R::no},
        {K::open_router, "OPENAI/o3", R::yes},
        {K::open_router, " openai/o3 ", R::yes},
        {K::open_router, "openai/gpt-4o", R::no},
        {K::open_router, "openai/davinci", R::cannot_tell},
        {K::open_router, "openai/", R::cannot_tell},
        {K::open_router, "o3", R::no},
        {K::open_router, "  ", R::no},
    };
    for (const auto& [kind, model, want] : cases)
        EXPECT_EQ(supports_reasoning_effort(kind, model), want) << provider_id(kind) << " \"" << model << '"';
}

// A missing, empty or blank scope gives the provider's global account. Any other scope adds a
// slash and the first 24 hex digits of its SHA-256, which for abc are the three groups noted below
// joined together. Stored keys are found by this name, so a change to its form would leave
// existing keys out of reach.
TEST(KeyAccount, GlobalAndScopedNames) {
    // SHA-256("abc") begins ba7816bf 8f01cfea 414140de.
    const std::tuple<K, std::optional<std::string_view>, const char*> cases[] = {
        {K::open_ai, std::nullopt, "qvx-ai://provider/openai"},
        {K::open_ai, "", "qvx-ai://provider/openai"},
        {K::open_ai, " \t\n", "qvx-ai://provider/openai"},
        {K::open_router, std::nullopt, "qvx-ai://provider/openrouter"},
        {K::azure_open_ai, std::nullopt, "qvx-ai://provider/azure_openai"},
        {K::open_ai, "abc", "qvx-ai://provider/openai/ba7816bf8f01cfea414140de"},
        {K::anthropic, "abc", "qvx-ai://provider/anthropic/ba7816bf8f01cfea414140de"},
    };
    for (const auto& [kind, scope, want] : cases)
        EXPECT_EQ(provider_key_account(kind, scope), want) << provider_id(kind) << " " << scope.value_or("<none>");

    // The scope is hashed unchanged: a leading blank is another account.
    std::string plain = provider_key_account(K::gemini, "/home/me/repo");
    std::string blank = provider_key_account(K::gemini, " /home/me/repo");
    EXPECT_NE(plain, blank);
    for (const auto& account : {plain, blank}) {
        const std::string prefix = "qvx-ai://provider/gemini/";
        // Must stop the test on a mismatch: the substr below starts at prefix.size() and throws
        // std::out_of_range when the account is shorter than the prefix.
        ASSERT_EQ(account.substr(0, prefix.size()), prefix);
        std::string digits = account.substr(prefix.size());
        // 24 hex digits are the first 12 of the hash's 32 bytes. They must be lower case, because
        // the account name is compared as text.
        EXPECT_EQ(digits.size(), 24u) << account;
        EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << account;
    }
}

// GoogleTest builds a new fixture for each test, so env_ is set up before the test body runs and
// torn down after it.
class ProviderKeys : public ::testing::Test {
protected:
    CredEnv env_;
};

TEST_F(ProviderKeys, KeylessProvidersAreRefusedWithoutAskingTheKeyring) {
    // With no keyring at all, the refusal still comes first.
    env_.keyring_unreachable();
    // These are the six kinds with stores_key false in the table test above. A provider that
    // changes that flag has to join or leave this list.
    for (K kind : {K::zorv_ai_core, K::codex_local, K::claude_local, K::grok_local, K::ollama, K::lm_studio}) {
        std::string want = "invalid argument: " + std::string(provider_display_label(kind)) +
                           " does not use QVX provider-key storage";
        // Reading, resolving, storing and erasing must all give the same refusal. If one of them
        // went to the keyring first, its error here would be the unreachable-keyring text instead.
        EXPECT_EQ(error_of([&] { provider_api_key_get(kind, std::nullopt); }), want);
        EXPECT_EQ(error_of([&] { request_api_key(kind, "/repo"); }), want);
        EXPECT_EQ(error_of([&] { provider_api_key_store(kind, std::nullopt, "k"); }), want);
        EXPECT_EQ(error_of([&] { provider_api_key_erase(kind, std::nullopt); }), want);
    }
    // One message is spelled out in full, so that a wrong label, which would alter both sides of
    // the comparisons above, still shows.
    EXPECT_EQ(error_of([] { provider_api_key_get(K::lm_studio, std::nullopt); }),
              "invalid argument: LM Studio does not use QVX provider-key storage");
}

// One keyring is carried through the whole test, so the order of steps matters. request_api_key
// tries the scoped key and then falls back to the global one, while provider_api_key_get reads
// exactly the account it is asked for.
TEST_F(ProviderKeys, StoreReadEraseWithScopes) {
    const std::string repo = "/home/me/work/repo";
    EXPECT_EQ(request_api_key(K::anthropic, repo), std::nullopt);  // neither: no key, no error
    EXPECT_EQ(provider_api_key_get(K::anthropic, std::nullopt), std::nullopt);

    provider_api_key_store(K::anthropic, std::nullopt, "sk-global");
    EXPECT_EQ(request_api_key(K::anthropic, repo), "sk-global");  // only the global one
    EXPECT_EQ(request_api_key(K::anthropic, std::nullopt), "sk-global");
    // No fallback here: the global key exists, yet the scoped account is reported as empty. A
    // caller can thus tell whether a repository has a key of its own.
    EXPECT_EQ(provider_api_key_get(K::anthropic, repo), std::nullopt);

    provider_api_key_store(K::anthropic, repo, "sk-scoped");
    EXPECT_EQ(request_api_key(K::anthropic, repo), "sk-scoped");
    EXPECT_EQ(request_api_key(K::anthropic, "  "), "sk-global");  // a blank scope is no scope
    // The scope is not trimmed before hashing, so the extra blank names another account, which is
    // empty, and the lookup falls back to the global key.
    EXPECT_EQ(request_api_key(K::anthropic, " " + repo), "sk-global");
    EXPECT_EQ(provider_api_key_get(K::anthropic, std::nullopt), "sk-global");

    // The item is the account under the "quillmoor" label, as the key commands address it: it holds
    // the key byte for byte, where another tool of the user finds it with the desktop's keyring
    // tool, and the server it is for is kept beside it.
    auto item = credentials::os_credential_get(provider_key_account(K::anthropic, repo), "quillmoor");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->password, "sk-scoped");
    std::vector<std::string> lookup{"secret-tool", "lookup"};
    // secret-tool lookup takes its search as alternating name and value arguments, so each
    // attribute adds two entries in that order.
    for (const auto& a : credentials::keyring_item_attributes(provider_key_account(K::anthropic, repo), "quillmoor")) {
        lookup.push_back(a.name);
        lookup.push_back(a.value);
    }
    const auto found = test::run_command(lookup);
    EXPECT_EQ(found.exit_code, 0) << found.err;
    // The comparison covers the whole output, so even a line break added to the stored key would
    // fail it.
    EXPECT_EQ(found.out, "sk-scoped");
    // Reading the same account and label as a bound credential gives the key joined with its
    // server, whereas the plain read above gives the key alone. Both forms must be kept up to date
    // when a key is stored.
    EXPECT_EQ(credentials::bound_credential_get(provider_key_account(K::anthropic, repo), "quillmoor")->password,
              credentials::bind_secret("sk-scoped", "https://api.anthropic.com"));

    // Other providers are kept apart.
    EXPECT_EQ(request_api_key(K::open_ai, repo), std::nullopt);
    provider_api_key_store(K::open_ai, std::nullopt, "sk-openai");
    EXPECT_EQ(request_api_key(K::anthropic, repo), "sk-scoped");

    // Replacing keeps one item.
    provider_api_key_store(K::anthropic, repo, "sk-scoped-2");
    EXPECT_EQ(provider_api_key_get(K::anthropic, repo), "sk-scoped-2");

    // A single erase has to leave nothing behind. Had the replacement above added a second item,
    // the read that follows could still find a key.
    provider_api_key_erase(K::anthropic, repo);
    EXPECT_EQ(provider_api_key_get(K::anthropic, repo), std::nullopt);
    // Erasing the scoped key uncovers the global one again, so removing a repository's key does
    // not by itself leave that repository without a key.
    EXPECT_EQ(request_api_key(K::anthropic, repo), "sk-global");
    provider_api_key_erase(K::anthropic, std::nullopt);
    EXPECT_EQ(request_api_key(K::anthropic, repo), std::nullopt);
    provider_api_key_erase(K::anthropic, std::nullopt);  // nothing left to remove is fine
    EXPECT_EQ(request_api_key(K::open_ai, std::nullopt), "sk-openai");
}

// Carriage returns and line feeds are refused wherever they stand: at the start, in the middle or
// at the end. A trailing one is not trimmed away, so sk-abc followed by a line feed is an error
// and not the key sk-abc.
TEST_F(ProviderKeys, LineBreaksAreRefusedBeforeTheKeyring) {
    const std::string want = "invalid argument: an API key cannot contain a line break";
    for (const char* key : {"sk-abc\r\nX-Injected: 1", "sk-abc\n", "\rsk-abc", "sk\nabc"}) {
        EXPECT_EQ(error_of([&] { provider_api_key_store(K::gemini, std::nullopt, key); }), want);
        EXPECT_EQ(error_of([&] { provider_api_key_store(K::gemini, "/repo", key); }), want);
    }
    // The refused stores must have written nothing, neither to the global account nor to the
    // scoped one.
    EXPECT_EQ(provider_api_key_get(K::gemini, std::nullopt), std::nullopt);
    EXPECT_EQ(provider_api_key_get(K::gemini, "/repo"), std::nullopt);
    // Refused even when no keyring could be reached.
    env_.keyring_unreachable();
    // With the keyring gone, the line-break error shows that the key is checked first. The other
    // order would give the unreachable text.
    EXPECT_EQ(error_of([&] { provider_api_key_store(K::gemini, std::nullopt, "a\nb"); }), want);
    env_.keyring_back();

    // A key with a carriage return put there by another program is not handed out, and the
    // error does not show it.
    auto helper = CredEnv::bin_dir() / "git-credential-libsecret";
    auto store = test::run_command({helper.string(), "store"}, {},
                                   "protocol=qvx-ai\nhost=provider\npath=mistral\nusername=quillmoor\n"
                                   "password=sk-secret\rX-Injected: 1\n\n");
    ASSERT_EQ(store.exit_code, 0) << store.err;
    // Nothing is stored for /repo, so the request falls back to the global item, and the check has
    // to cover a key found that way too.
    std::string err = error_of([] { request_api_key(K::mistral, "/repo"); });
    EXPECT_EQ(err, "invalid argument: the stored Mistral API key contains a line break; store it again");
    EXPECT_EQ(err.find("sk-secret"), std::string::npos);
}

// Every operation must report an unreachable keyring as an error. An empty result would read as
// "no key stored" and could lead the user to enter a key that already exists.
TEST_F(ProviderKeys, UnreachableKeyringIsNotAMissingKey) {
    provider_api_key_store(K::grok, std::nullopt, "xai-key");
    env_.keyring_unreachable();
    EXPECT_EQ(error_of([] { request_api_key(K::grok, "/repo"); }), test::kUnreachable);
    EXPECT_EQ(error_of([] { request_api_key(K::grok, std::nullopt); }), test::kUnreachable);
    EXPECT_EQ(error_of([] { provider_api_key_get(K::grok, std::nullopt); }), test::kUnreachable);
    EXPECT_EQ(error_of([] { provider_api_key_store(K::grok, std::nullopt, "new"); }), test::kUnreachable);
    EXPECT_EQ(error_of([] { provider_api_key_erase(K::grok, std::nullopt); }), test::kUnreachable);
    env_.keyring_back();
    // The failed store of "new" and the failed erase must have left the old key as it was.
    EXPECT_EQ(request_api_key(K::grok, std::nullopt), "xai-key");
}

// Last in the file: it locks this run's keyring for good.
TEST_F(ProviderKeys, LockedKeyringIsNotAMissingKey) {
    // The endpoint is saved before the key, because a key is kept together with the server it is
    // for and this provider's server is set by the user.
    store_provider_endpoint(K::custom, "https://llm.example.test/v1");
    provider_api_key_store(K::custom, std::nullopt, "custom-key");
    // The --print-reply option makes dbus-send wait for the answer, so the lock call has been
    // handled before the reads below start.
    auto lock = test::run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                   "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                   "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_EQ(lock.exit_code, 0) << lock.err;
    // A locked keyring gives the same error as an unreachable one. Both the lookup with fallback
    // and the direct read must raise it and not answer that there is no key.
    EXPECT_EQ(error_of([] { request_api_key(K::custom, "/repo"); }), test::kUnreachable);
    EXPECT_EQ(error_of([] { provider_api_key_get(K::custom, std::nullopt); }), test::kUnreachable);
}

}  // namespace
}  // namespace qm::ai
