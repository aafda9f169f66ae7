// The regular-expression scanners the PHP panel falls back on when the Laravel index cannot be
// built: their patterns on the forms Laravel code is written in, the caps, the Blade directives,
// the Artisan signatures, which read failures end the scan, and that nothing is read through a
// link leading out of the repository.
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/php/scanners.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::php {
namespace {
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Runs the scanners over small PHP trees written into a temporary repository and checks the
// records they return. The pattern tests work on plain strings and need no fixture; the others lay
// out files with write and pass roots() along with truncated_, which a scanner raises when a list
// is cut. Controllers and routes depend on order: scanned controllers feed the lookup that
// scan_routes uses, and link_controller_routes then writes the routes back into the controllers'
// actions. The link tests plant a known private text outside the repository and search the joined
// answers for it.
class ScannersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The repository is a subfolder of the temporary root, which leaves room beside it for the
        // folders that links lead out to.
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
    }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        test::write_file(root_ / rel, text);
    }
    // Both roots are the same folder, so the paths expected in the records start directly at app,
    // database, resources and so on.
    ScanRoots roots() const { return {root_, root_}; }
    test::TempEnv env_;
    fs::path root_;
    // The scanners set this through a reference. A test that scans again after a cut has to put it
    // back to false itself.
    bool truncated_ = false;
};

TEST(ScannerPatternsTest, TheSharedHelpersTakeTheFirstOrEveryMatch) {
    // The first declaration wins, and the spaces around the name are not part of it.
    EXPECT_EQ(php_namespace("<?php\n  namespace  App\\Http ;\nnamespace Other;"), "App\\Http");
    // A variable called $namespace is no declaration.
    EXPECT_EQ(php_namespace("<?php\n$namespace = 1;"), std::nullopt);
    EXPECT_EQ(php_class_name("final class Invoice extends Model {}"), "Invoice");
    // Here the word class is followed by a comma or the end of the text, not by a name, so
    // "::class" does not count as a declaration.
    EXPECT_EQ(php_class_name("Post::class, Comment::class"), std::nullopt);
    // Either quote closes either: 'c" is a string too.
    EXPECT_EQ(quoted_strings(R"(['a', "b", 'c"])"), (Strings{"a", "b", "c"}));
    // The method name has to match whole: the later rename(...) is not taken for name(...), and
    // the next check finds nothing in it at all.
    EXPECT_EQ(call_string_arg("->name( 'users.index' )->rename('x')", "name"), "users.index");
    EXPECT_EQ(call_string_arg("->rename('x')", "name"), std::nullopt);
    EXPECT_EQ(php_string_property("protected $table = \"people\";", "table"), "people");
    // $tables only begins like $table, so it is another property.
    EXPECT_EQ(php_string_property("protected $tables = 'x';", "table"), std::nullopt);
    // A value containing a quote ends there.
    EXPECT_EQ(php_string_property(R"(protected $description = "Sync the shop's reports";)", "description"),
              "Sync the shop");
    EXPECT_EQ(php_array_property("protected $fillable = ['name', \"email\"];", "fillable"), (Strings{"name", "email"}));
    // Keys and values come out in one flat list in the order written, so two casts give four
    // strings.
    EXPECT_EQ(php_array_property("protected $casts = [\n  'email_verified_at' => 'datetime',\n  'admin' => 'boolean',\n];",
                                 "casts"),
              (Strings{"email_verified_at", "datetime", "admin", "boolean"}));
    // A property declared without a value gives an empty list, the same as one with nothing in it.
    EXPECT_TRUE(php_array_property("protected $guarded;", "guarded").empty());
}

TEST(ScannerPatternsTest, SignaturesGiveArgumentsAndOptionsInOrder) {
    const std::string sig = "mail:send {user} {--queue=default : The queue} {--force}";
    // The same signature is parsed twice, once for each kind. The command's name stands outside
    // the braces and belongs to neither.
    auto args = parse_signature_parameters(sig, SignatureParts::Arguments);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].name, "user");
    EXPECT_TRUE(args[0].required);
    EXPECT_EQ(args[0].description, std::nullopt);
    EXPECT_EQ(args[0].default_value, std::nullopt);
    auto options = parse_signature_parameters(sig, SignatureParts::Options);
    ASSERT_EQ(options.size(), 2u);
    // "--queue=default : The queue" loses its dashes, gives its default after the equals sign and
    // its description after the colon.
    EXPECT_EQ(options[0].name, "queue");
    EXPECT_EQ(options[0].description, "The queue");
    EXPECT_EQ(options[0].default_value, "default");
    EXPECT_FALSE(options[0].required);
    EXPECT_EQ(options[1].name, "force");

    struct Case {
        const char* token;
        const char* name;
        bool required;
        bool is_array;
        std::optional<std::string> default_value;
    };
    // Only the question mark makes an argument optional: "{user=guest}" has a default and still
    // counts as required. "{name=}" has an empty default, which differs from having none. Spaces
    // inside the braces are dropped.
    for (const Case& c : std::vector<Case>{{"{user?}", "user", false, false, std::nullopt},
                                           {"{user=guest}", "user", true, false, "guest"},
                                           {"{ids*}", "ids", true, true, std::nullopt},
                                           {"{ ids?* : Many }", "ids", false, true, std::nullopt},
                                           {"{name=}", "name", true, false, ""}}) {
        auto p = parse_signature_parameters(c.token, SignatureParts::Arguments);
        ASSERT_EQ(p.size(), 1u) << c.token;
        EXPECT_EQ(p[0].name, c.name) << c.token;
        EXPECT_EQ(p[0].required, c.required) << c.token;
        EXPECT_EQ(p[0].is_array, c.is_array) << c.token;
        EXPECT_EQ(p[0].default_value, c.default_value) << c.token;
    }
    // A shortcut is not split off; "Q|queue" stays together as the name.
    EXPECT_EQ(parse_signature_parameters("x {--Q|queue}", SignatureParts::Options).at(0).name, "Q|queue");
    // Two dashes with nothing after them leave no name, so the entry is dropped.
    EXPECT_TRUE(parse_signature_parameters("x {--}", SignatureParts::Options).empty());
}

TEST_F(ScannersTest, RoutesAreReadLineByLineAndLinkedToControllerActions) {
    write("app/Http/Controllers/UserController.php", R"(<?php
namespace App\Http\Controllers;

class UserController
{
    public function index() {}


    public function show() {}
    public static function make() {}
    protected function hidden() {}
}
)");
    // This name ends with "UserController" on purpose: the linking step at the end of the test
    // matches controllers by the end of their name.
    write("app/Http/Controllers/SuperUserController.php",
          "<?php\nnamespace App\\Http\\Controllers;\nclass SuperUserController\n{\n    public function index() {}\n}\n");
    write("app/Http/Controllers/helpers.php", "<?php\nfunction helper() {}\n");
    // With no namespace there is no qualified name to build, so fqcn stays empty while the class
    // is still listed.
    write("app/Http/Controllers/Plain.php", "<?php\nclass Plain\n{\n}\n");
    write("routes/web.php", R"(<?php
Route::get('/users', [UserController::class, 'index'])->name('users.index')->middleware(['auth', 'verified']);
Route::any('/hook', 'HookController@handle');
Route::match(['get', 'post'], '/form', fn () => view('form'));
Route::get('/users/{user}', [Admin\UserController::class, 'show'])
    ->name('users.show');
Route::get('/sub', [Super\SuperUserController::class, 'index'])->domain('admin.test')->middleware('auth');
Route::get('', fn () => 1);
)");
    auto controllers = scan_controllers(roots(), truncated_);
    ASSERT_EQ(controllers.size(), 3u);  // sorted by name; the class-less file is passed over
    EXPECT_EQ(controllers[0].name, "Plain");
    EXPECT_EQ(controllers[0].fqcn, std::nullopt);
    // This refers into the vector, so the route lists that link_controller_routes fills in later
    // are visible through it. The vector must not grow in between.
    const LaravelController& users = controllers[2];
    EXPECT_EQ(users.fqcn, "App\\Http\\Controllers\\UserController");
    EXPECT_EQ(users.namespace_, "App\\Http\\Controllers");
    ASSERT_EQ(users.actions.size(), 2u);  // neither static nor protected methods
    EXPECT_EQ(users.actions[0].source->line, 6u);
    // After blank lines the line of the keyword counts, not where the match began.
    EXPECT_EQ(users.actions[1].name, "show");
    EXPECT_EQ(users.actions[1].source->line, 9u);
    EXPECT_EQ(users.actions[1].source->symbol, "show");

    // The lookup turns a short class name into the full one where the scan found that class.
    // HookController was not found and stays as written.
    auto routes = scan_routes(root_, {"routes/web.php"}, controller_lookup(controllers), truncated_);
    ASSERT_EQ(routes.size(), 6u);
    EXPECT_EQ(routes[0].methods, Strings{"GET"});
    EXPECT_EQ(routes[0].uri, "/users");
    EXPECT_EQ(routes[0].controller, "App\\Http\\Controllers\\UserController");
    EXPECT_EQ(routes[0].controller_method, "index");
    EXPECT_EQ(routes[0].name, "users.index");
    EXPECT_EQ(routes[0].middleware, (Strings{"auth", "verified"}));
    EXPECT_EQ(routes[0].source->line, 2u);
    // A route for any method is spelled out as six methods, without HEAD.
    EXPECT_EQ(routes[1].methods, (Strings{"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}));
    EXPECT_EQ(routes[1].controller, "HookController");
    EXPECT_EQ(routes[1].controller_method, "handle");
    // The action is the rest of the line after the URI as written, closing bracket included, with
    // only the semicolon gone.
    EXPECT_EQ(routes[1].action, "'HookController@handle')");
    EXPECT_EQ(routes[2].methods, (Strings{"GET", "POST"}));
    // A closure gives the route no controller.
    EXPECT_EQ(routes[2].controller, std::nullopt);
    // A chained name on the next line is not seen.
    EXPECT_EQ(routes[3].name, std::nullopt);
    EXPECT_EQ(routes[3].controller, "Admin\\UserController");
    EXPECT_EQ(routes[4].domain, "admin.test");
    EXPECT_EQ(routes[4].middleware, Strings{"auth"});
    // An empty URI still makes a route; it is not taken for a missing one.
    EXPECT_EQ(routes[5].uri, "");
    EXPECT_FALSE(truncated_);

    link_controller_routes(controllers, routes);
    // Admin\UserController ends with UserController, and so does Super\SuperUserController.
    EXPECT_EQ(users.actions[0].route_names, Strings{"users.index"});
    // "/sub" points to Super\SuperUserController yet lands here as well, because only the end of
    // the name is compared. That route has no name, so the list of names holds one entry against
    // two URIs.
    EXPECT_EQ(users.actions[0].route_uris, (Strings{"/users", "/sub"}));
    EXPECT_EQ(users.actions[1].route_uris, Strings{"/users/{user}"});
    EXPECT_TRUE(users.actions[1].route_names.empty());
    // The other way round nothing matches: neither Admin\UserController nor the plain
    // UserController ends with SuperUserController.
    EXPECT_EQ(controllers[1].actions[0].route_uris, Strings{"/sub"});
}

TEST_F(ScannersTest, ModelsKeepTheirPropertiesAndRelationCallsWithinTheGap) {
    write("app/Models/Post.php", R"(<?php
namespace App\Models;
class Post extends Model
{
    protected $table = 'people';
    protected $fillable = ['name', "email"];

    public function author() { return $this->belongsToMany(Role::class, 'role_user'); }

    public function tags(): BelongsToMany
    {
        return $this->belongsToMany(Tag::class);
    }

    public function parent()
    {
        return $this->morphTo();
    }

    public function label()
    {
        return 'x';
    }

    public function comments()
    {
        return $this->hasMany(Comment::class);
    }
}
)");
    // A model without properties is still listed, with no table and empty lists.
    write("app/Models/Bare.php", "<?php\nclass Bare {}\n");
    auto models = scan_models(roots(), truncated_);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].name, "Bare");
    EXPECT_EQ(models[0].table, std::nullopt);
    EXPECT_TRUE(models[0].fillable.empty());
    const LaravelModel& post = models[1];
    EXPECT_EQ(post.table, "people");
    EXPECT_EQ(post.fillable, (Strings{"name", "email"}));
    // Five methods give three relations: tags() is passed over, and label() and comments() merge
    // into one.
    ASSERT_EQ(post.relations.size(), 3u);
    EXPECT_EQ(post.relations[0].name, "author");
    // The whole call name is read: belongsToMany is not cut short to belongsTo.
    EXPECT_EQ(post.relations[0].kind, "belongsToMany");
    EXPECT_EQ(post.relations[0].related_model, "Role");
    EXPECT_EQ(post.relations[0].source->line, 8u);
    // tags() has a return type: no relation of its own.
    EXPECT_EQ(post.relations[1].name, "parent");
    EXPECT_EQ(post.relations[1].kind, "morphTo");
    // morphTo() names no class in its call, so the related model stays empty.
    EXPECT_EQ(post.relations[1].related_model, std::nullopt);
    // The lazy gap runs from label() into comments(): one relation named after the first.
    EXPECT_EQ(post.relations[2].name, "label");
    // The body of label() holds no relation call, so the match runs on to hasMany in the next
    // method. That uses up comments(), which gets no entry.
    EXPECT_EQ(post.relations[2].kind, "hasMany");
}

TEST_F(ScannersTest, MigrationsNameTheirTableOperationsAndTimestamp) {
    write("database/migrations/2024_01_31_120000_create_flights_table.php", R"(<?php
return new class extends Migration {
    public function up() { Schema::create('flights', function (Blueprint $table) {}); }
    public function down() { Schema::dropIfExists('flights'); }
};
)");
    write("database/migrations/add_index.php", "<?php\nclass AddIndex {\n  function up() { Schema::table('users', fn () => 1); }\n}\n");
    write("database/migrations/notes.txt", "Schema::create('x')");
    auto migrations = scan_migrations(roots(), truncated_);
    // The text file is passed over although it contains a Schema call, since only PHP files are
    // read.
    ASSERT_EQ(migrations.size(), 2u);
    const LaravelMigration& flights = migrations[0];
    // The timestamp comes from the front of the file name; add_index.php has none there.
    EXPECT_EQ(flights.timestamp, "2024_01_31_120000");
    EXPECT_EQ(flights.table, "flights");
    EXPECT_TRUE(flights.creates_table);
    // Operations are listed in the order of the text, from up() and down() alike.
    EXPECT_EQ(flights.operations, (Strings{"create", "dropIfExists"}));
    EXPECT_EQ(flights.source->line, 1u);
    const LaravelMigration& index = migrations[1];
    EXPECT_EQ(index.rel_path, "database/migrations/add_index.php");
    EXPECT_EQ(index.timestamp, std::nullopt);
    EXPECT_EQ(index.class_name, "AddIndex");
    EXPECT_EQ(index.table, "users");
    // Schema::table changes an existing table, so it names the table without marking it as
    // created.
    EXPECT_FALSE(index.creates_table);
    EXPECT_EQ(index.operations, Strings{"table"});
}

TEST_F(ScannersTest, BladeTemplatesListTheirDirectivesSortedAndUnique) {
    write("resources/views/home.blade.php", R"(@extends('layouts.app')
@section('title', 'Home')
@section('content')
@include('partials.nav')
<x-alert type="error"/>
<x-forms.input/>
<x-alert/>
@includeIf('x')
@push('scripts')
@stack('other')
@yield('footer'))");
    write("resources/views/layouts/app.blade.php", "a\nb\nc\n");
    write("resources/views/empty.blade.php", "");
    write("resources/views/welcome.BLADE.php", "x");
    write("resources/views/welcome.php", "x");
    write("resources/views/vendor/x.blade.php", "x");
    auto templates = scan_blade_templates(roots(), truncated_);
    // Of the six files three are left out: the extension in capitals, the plain PHP file, and the
    // one in the vendor folder.
    ASSERT_EQ(templates.size(), 3u);
    EXPECT_EQ(templates[0].name, "empty");
    EXPECT_EQ(templates[0].line_count, 0u);
    const BladeTemplate& home = templates[1];
    EXPECT_EQ(home.rel_path, "resources/views/home.blade.php");
    EXPECT_EQ(home.extends, "layouts.app");
    // The sections are sorted by name, so "content" comes before "title" although the file has
    // them the other way round.
    EXPECT_EQ(home.sections, (Strings{"content", "title"}));
    // Only @push adds to this list; the name given to @stack does not appear.
    EXPECT_EQ(home.stacks, Strings{"scripts"});
    // The name must match whole, so @includeIf is not read as @include.
    EXPECT_EQ(home.includes, Strings{"partials.nav"});
    // The "x-" prefix is dropped, and the alert tag, used twice, is listed once.
    EXPECT_EQ(home.components, (Strings{"alert", "forms.input"}));
    EXPECT_EQ(home.yields, Strings{"footer"});
    EXPECT_EQ(home.line_count, 11u);  // no final line feed
    EXPECT_EQ(templates[2].name, "layouts.app");
    EXPECT_EQ(templates[2].line_count, 3u);
}

TEST_F(ScannersTest, CommandsFollowTheSuggestionsAndLoseToThemByName) {
    write("app/Console/Commands/SendMail.php", R"(<?php
namespace App\Console\Commands;

class SendMail extends Command
{
    protected $signature = 'mail:send {user} {--queue=default : The queue}';
    protected $description = 'Send a mail';
}
)");
    // This name is also one of the built-in suggestions, which sets up the clash checked below.
    write("app/Console/Commands/Lister.php", "<?php\nclass Lister {\n protected $signature = 'list';\n}\n");
    // Without a $signature the command is not listed, even though it has a $name.
    write("app/Console/Commands/NoSignature.php", "<?php\nclass NoSignature { protected $name = 'x:y'; }\n");
    // The name is what stands before the first brace. Here that is nothing, so the command is left
    // out.
    write("app/Console/Commands/Blank.php", "<?php\nclass Blank { protected $signature = '{x}'; }\n");
    auto commands = scan_artisan_commands(roots(), truncated_);
    Strings names;
    for (const auto& c : commands) names.push_back(c.name);
    // Five of the six are suggestions and need no file; mail:send is the only one that a file
    // adds.
    EXPECT_EQ(names, (Strings{"about", "list", "mail:send", "migrate:status", "route:list", "test"}));
    EXPECT_EQ(commands[1].description, "List Artisan commands");  // the suggestion stays
    const ArtisanCommand& mail = commands[2];
    EXPECT_EQ(mail.fqcn, "App\\Console\\Commands\\SendMail");
    EXPECT_EQ(mail.description, "Send a mail");
    EXPECT_EQ(mail.source->line, 6u);
    EXPECT_EQ(mail.arguments.size(), 1u);
    EXPECT_EQ(mail.options.size(), 1u);
    // A suggestion comes from no file, so it has no source to point to.
    EXPECT_EQ(commands[0].source, std::nullopt);
    EXPECT_EQ(commands[0].signature, "about");
}

TEST_F(ScannersTest, ListsStopAtTheirCap) {
    for (int i = 0; i < 1500; ++i)
        write(fmt::format("app/Models/M{:04}.php", i), fmt::format("<?php\nclass M{:04} {{}}\n", i));
    // Exactly 1500 fills the list without cutting anything, so the flag must stay down. Only the
    // 1501st model, written next, raises it.
    EXPECT_EQ(scan_models(roots(), truncated_).size(), 1500u);
    EXPECT_FALSE(truncated_);
    write("app/Models/M9999.php", "<?php\nclass M9999 {}\n");
    EXPECT_EQ(scan_models(roots(), truncated_).size(), 1500u);
    EXPECT_TRUE(truncated_);

    // Routes are cut after the file that passes the cap, and no later file is read.
    std::string thousand = "<?php\n";
    for (int i = 0; i < 1000; ++i) thousand += fmt::format("Route::get('/r{}', fn () => 1);\n", i);
    write("routes/a.php", thousand);
    write("routes/b.php", thousand);
    // This byte is not valid UTF-8 and would end the scan with an error, so a normal answer proves
    // that the file was not opened.
    write("routes/c.php", "\xff");
    // The models above left the flag raised, and without this reset the last check would prove
    // nothing.
    truncated_ = false;
    auto routes = scan_routes(root_, {"routes/a.php", "routes/b.php", "routes/c.php"}, {}, truncated_);
    EXPECT_EQ(routes.size(), 1500u);
    // All 1000 routes of the first file and the first 500 of the second are kept. Those 500 count
    // from /r0, so the last is /r499.
    EXPECT_EQ(routes.back().uri, "/r499");
    EXPECT_EQ(routes.back().source->rel_path, "routes/b.php");
    EXPECT_TRUE(truncated_);
}

TEST_F(ScannersTest, AFileThatIsNotUtf8EndsTheScanAndAMissingOneIsPassedOver) {
    // A lone 0xE9 byte is an accented letter in Latin-1 but an incomplete sequence in UTF-8.
    write("app/Http/Controllers/Broken.php", "<?php\nclass Broken {} // caf\xe9\n");
    try {
        scan_controllers(roots(), truncated_);
        // Reached only when nothing was thrown; without it a scan that silently succeeded would
        // pass the test.
        ADD_FAILURE() << "scanned";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text().starts_with("io error: ")) << e.text();
    }
    EXPECT_EQ(read_text_file(root_, root_ / "missing.php"), std::nullopt);
    // One byte over 1 MiB is too large and gives no text, the same answer as for a missing file.
    // The file of exactly 1 MiB below is still read whole.
    write("big.php", std::string(1024 * 1024 + 1, 'x'));
    EXPECT_EQ(read_text_file(root_, root_ / "big.php"), std::nullopt);
    write("edge.php", std::string(1024 * 1024, 'x'));
    EXPECT_EQ(read_text_file(root_, root_ / "edge.php")->size(), 1024u * 1024u);
    // Links are not followed, and "PHP" in capitals is not the extension.
    write("src/a.php", "");
    write("src/B.PHP", "");
    // A name that is only ".php" counts as a hidden file without an extension, so it is not
    // listed.
    write("src/.php", "");
    fs::create_symlink(root_ / "src/a.php", root_ / "src/link.php");
    EXPECT_EQ(list_php_files(root_ / "src"), std::vector<fs::path>{root_ / "src/a.php"});
}

// A PHP file every scanner takes something from: the private text stands where each records it.
std::string leaking_php() {
    const std::string secret(test::kPrivateText);
    return "<?php\nnamespace " + secret + ";\nclass Leak {\n    protected $table = '" + secret +
           "';\n    protected $signature = 'leak';\n    protected $description = '" + secret +
           "';\n    public function up() { Schema::create('" + secret + "', fn () => 1); }\n}\nRoute::get('/" + secret +
           "', fn () => 1);\n@extends('" + secret + "')\n";
}

// What all the scanners answer for the repository, as one text.
std::string scanned(const ScanRoots& roots, const Strings& route_files) {
    // Whether a list was cut plays no part in the answer, so the flag is kept local and dropped.
    bool truncated = false;
    std::string out = records::to_json(scan_controllers(roots, truncated));
    out += records::to_json(scan_routes(roots.repo_root, route_files, {}, truncated));
    out += records::to_json(scan_models(roots, truncated));
    out += records::to_json(scan_migrations(roots, truncated));
    out += records::to_json(scan_blade_templates(roots, truncated));
    out += records::to_json(scan_artisan_commands(roots, truncated));
    return out;
}

// A clone can hold a link where a scanned folder or a route file belongs, leading out of the
// repository: nothing is read through it (the scan goes on as if it were empty), while a link
// that stays inside is followed; a FIFO in a route file's place is never waited on.
TEST_F(ScannersTest, NothingIsReadThroughALinkLeadingOutOfTheRepository) {
    const fs::path outside = fs::canonical(env_.root()) / "outside";
    // The same content is stored under three names, because the route scan asks for web.php and
    // the template scan accepts only names ending in .blade.php.
    test::write_file(outside / "Leak.php", leaking_php());
    test::write_file(outside / "web.php", leaking_php());
    test::write_file(outside / "leak.blade.php", leaking_php());
    const Strings folders = {"app/Http/Controllers", "app/Models", "database/migrations", "resources/views",
                             "app/Console/Commands", "routes"};
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"every scanned folder a link to a folder outside",
         [&] {
             for (const std::string& folder : folders) {
                 // Only the parent is created, as the link has to take the place of the folder
                 // itself.
                 fs::create_directories((root_ / folder).parent_path());
                 fs::create_symlink(outside, root_ / folder);
             }
         }},
        {"the route file a link to a file outside",
         [&] {
             fs::create_directories(root_ / "routes");
             fs::create_symlink(outside / "web.php", root_ / "routes/web.php");
         }},
        {"the route file's folder a relative link climbing out",
         [&] { fs::create_symlink("../outside", root_ / "routes"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty repository, or its links would collide with those of the
        // case before. Removing a link leaves its target in place, so the outside files last for
        // all the cases.
        fs::remove_all(root_);
        fs::create_directories(root_);
        c.plant();
        const std::string answer = scanned(roots(), {"routes/web.php"});
        // The scans must also return normally: an exception from a planted link would fail the
        // case before this check.
        EXPECT_EQ(answer.find(test::kPrivateText), std::string::npos) << answer;
    }

    // A link that stays inside the repository is followed as before.
    fs::remove_all(root_);
    write("shared/models/Leak.php", leaking_php());
    fs::create_directories(root_ / "app");
    // From app this resolves to shared/models inside the repository.
    fs::create_symlink("../shared/models", root_ / "app/Models");
    // This is also the counterpart to the cases above: the private text does show up once a file
    // is read, so its absence there means that nothing was read.
    EXPECT_NE(records::to_json(scan_models(roots(), truncated_)).find(test::kPrivateText), std::string::npos);

    // A FIFO where the route file belongs: refused at once as a read failure.
    fs::create_directories(root_ / "routes");
    const fs::path fifo = test::make_fifo(root_ / "routes/web.php");
    // Opening a FIFO for reading normally blocks until a writer appears, so the call runs under a
    // guard that keeps a regression from hanging the test.
    test::without_hanging({fifo}, [&] {
        EXPECT_THROW(scan_routes(root_, {"routes/web.php"}, {}, truncated_), AppError);
    });
}

// The route file is read where the gate judged it: while its folder trades places with a link to
// a private folder, the private routes never show.
TEST_F(ScannersTest, ARouteFileRacedByAFolderSwappedForALinkIsNeverReadThroughIt) {
    write("routes/web.php", "<?php\nRoute::get('/shown', fn () => 1);\n");
    const fs::path outside = fs::canonical(env_.root()) / "private";
    // The private file has the same name as the real one, so a read that follows the swapped
    // folder would find a valid route file rather than nothing.
    test::write_file(outside / "web.php", leaking_php());
    const test::ReaderRace race = test::race_reader(root_ / "routes", outside, [&] {
        bool truncated = false;
        return records::to_json(scan_routes(root_, {"routes/web.php"}, {}, truncated));
    });
    // No leaks would mean little if nothing had happened, so the next two checks require that some
    // reads were answered and that the folder was really swapped.
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::php
