// git-credential-libsecret: a Git credential helper that keeps credentials in the desktop
// keyring through the Secret Service (libsecret).
//
//   git-credential-libsecret get|store|erase   (the request on standard input)
//
// Items live in the keyring's default collection under a schema of our own with the attributes
// protocol, host, port, path and user. The helper never prompts: a locked keyring is reported,
// not unlocked. Errors go to standard error (exit code 1); a secret is written nowhere but the
// reply to "get".
#include <libsecret/secret.h>
#include <string.h>

#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const SecretSchema kSchema = {
    "org.zorvharbor.quillmoor.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
        {"path", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr const char* kProgram = "git-credential-libsecret";

// A failure to report: the text goes to standard error as it is.
struct Failure {
    std::string message;
};

[[noreturn]] void fail_with(const std::string& context, GError* error) {
    std::string text = context;
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    throw Failure{text};
}

// The request: the protocol's attributes, read up to an empty line or the end of input.
struct Request {
    std::map<std::string, std::string> fields;

    std::optional<std::string> get(const std::string& key) const {
        auto it = fields.find(key);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    }
    ~Request() {
        for (auto& [k, v] : fields) explicit_bzero(v.data(), v.size());
    }
};

void read_request(Request& request) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = line.substr(0, eq);
        // Lists ("capability[]", "wwwauth[]") and attributes we do not keep pass through harmlessly.
        if (key.ends_with("[]")) continue;
        request.fields[key] = line.substr(eq + 1);
    }
    explicit_bzero(line.data(), line.size());
}

// "host:port" becomes the host and port attributes; a host that carries no decimal port stays whole.
void split_host(const std::string& host_field, std::string& host, std::optional<std::string>& port) {
    host = host_field;
    size_t colon = host_field.rfind(':');
    if (colon == std::string::npos || colon + 1 == host_field.size()) return;
    std::string digits = host_field.substr(colon + 1);
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return;
    if (digits.size() > 5) return;
    host = host_field.substr(0, colon);
    port = std::to_string(std::stoul(digits));
}

struct Selector {
    std::map<std::string, std::string> attributes;  // what an item must carry
    bool has_path = false;
    bool has_port = false;
};

std::optional<Selector> selector_for(const Request& request) {
    auto protocol = request.get("protocol");
    auto host_field = request.get("host");
    auto path = request.get("path");
    if (!protocol || (!host_field && !path)) return std::nullopt;
    Selector s;
    s.attributes["protocol"] = *protocol;
    if (host_field) {
        std::string host;
        std::optional<std::string> port;
        split_host(*host_field, host, port);
        s.attributes["host"] = host;
        if (port) {
            s.attributes["port"] = *port;
            s.has_port = true;
        }
    }
    if (path) {
        s.attributes["path"] = *path;
        s.has_path = true;
    }
    if (auto user = request.get("username")) s.attributes["user"] = *user;
    return s;
}

struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;

HashTablePtr to_hash_table(const std::map<std::string, std::string>& attributes) {
    HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [k, v] : attributes) g_hash_table_insert(table.get(), g_strdup(k.c_str()), g_strdup(v.c_str()));
    return table;
}

template <class T>
struct ObjectDeleter {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectDeleter<T>>;

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

ObjectPtr<SecretService> connect() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) fail_with("could not reach the Secret Service (org.freedesktop.secrets)", error);
    return ObjectPtr<SecretService>(service);
}

[[noreturn]] void fail_locked() {
    throw Failure{"locked collection: the Secret Service keyring is locked; unlock it and retry"};
}

// The items that carry exactly the selector's attributes: an absent path or port must be absent
// on the item too, so that a key without a path never reads an item that has one. An absent
// user matches any user. Locked items are refused rather than unlocked (unlocking would prompt).
std::vector<SecretItem*> find_items(SecretService* service, const Selector& selector, ItemList& holder) {
    GError* error = nullptr;
    auto attributes = to_hash_table(selector.attributes);
    holder.items = secret_service_search_sync(service, &kSchema, attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error) fail_with("searching the Secret Service failed", error);
    std::vector<SecretItem*> out;
    for (GList* l = holder.items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        GHashTable* have = secret_item_get_attributes(item);
        bool extra_path = !selector.has_path && g_hash_table_contains(have, "path");
        bool extra_port = !selector.has_port && g_hash_table_contains(have, "port");
        g_hash_table_unref(have);
        if (extra_path || extra_port) continue;
        if (secret_item_get_locked(item)) fail_locked();
        out.push_back(item);
    }
    return out;
}

int do_get(const Request& request) {
    auto selector = selector_for(request);
    if (!selector) return 0;
    auto service = connect();
    ItemList holder;
    auto items = find_items(service.get(), *selector, holder);
    for (SecretItem* item : items) {
        GError* error = nullptr;
        if (!secret_item_load_secret_sync(item, nullptr, &error)) fail_with("reading from the Secret Service failed", error);
        SecretValue* value = secret_item_get_secret(item);
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::string reply;
        GHashTable* have = secret_item_get_attributes(item);
        if (auto* user = static_cast<const char*>(g_hash_table_lookup(have, "user"))) {
            reply += "username=";
            reply += user;
            reply += "\n";
        }
        g_hash_table_unref(have);
        reply += "password=";
        reply.append(bytes, length);
        reply += "\n";
        secret_value_unref(value);
        std::cout.write(reply.data(), static_cast<std::streamsize>(reply.size()));
        std::cout.flush();
        explicit_bzero(reply.data(), reply.size());
        return 0;
    }
    return 0;
}

int do_store(const Request& request) {
    auto selector = selector_for(request);
    auto password = request.get("password");
    if (!selector || !password || password->empty()) return 0;
    auto service = connect();

    GError* error = nullptr;
    SecretCollection* raw =
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error) fail_with("could not open the Secret Service's default collection", error);
    if (!raw) throw Failure{"the Secret Service has no default collection (keyring); create one and retry"};
    ObjectPtr<SecretCollection> collection(raw);
    if (secret_collection_get_locked(collection.get())) fail_locked();

    std::string label = "Quillmoor: " + selector->attributes["protocol"] + "://";
    if (auto host = request.get("host")) label += *host;
    if (auto path = request.get("path")) label += "/" + *path;

    auto attributes = to_hash_table(selector->attributes);
    SecretValue* value = secret_value_new(password->data(), static_cast<gssize>(password->size()), "text/plain");
    SecretItem* item = secret_item_create_sync(collection.get(), &kSchema, attributes.get(), label.c_str(), value,
                                               SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
    secret_value_unref(value);
    if (!item) fail_with("storing in the Secret Service failed", error);
    g_object_unref(item);
    return 0;
}

int do_erase(const Request& request) {
    auto selector = selector_for(request);
    if (!selector) return 0;
    auto service = connect();
    ItemList holder;
    for (SecretItem* item : find_items(service.get(), *selector, holder)) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &error)) fail_with("removing from the Secret Service failed", error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << kProgram << " get|store|erase\n";
        return 1;
    }
    std::string operation = argv[1];
    // Git asks helpers for operations they may not know; those are ignored without a word.
    if (operation != "get" && operation != "store" && operation != "erase") return 0;
    std::ios::sync_with_stdio(false);
    try {
        Request request;
        read_request(request);
        if (operation == "get") return do_get(request);
        if (operation == "store") return do_store(request);
        return do_erase(request);
    } catch (const Failure& f) {
        std::cerr << kProgram << ": " << f.message << "\n";
        return 1;
    }
}
