// The Laravel index: its text helpers (comments, strings, arguments, brackets), the route forms
// it understands, the other scanners on the forms Laravel code is written in, which failures end
// the scan, and folder links that would leave the application or loop.
#include <gtest/gtest.h>

#include "features/php/laravel_index/laravel_index.hpp"
#include "temp_env.hpp"

namespace qm::php {
namespace {
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The splitter returns views into its input. They are copied to strings so that they can be
// compared with a Strings value.
Strings texts(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

TEST(IndexTextTest, CommentsBecomeSpacesOutsideStrings) {
    // The sample holds both line comment forms, a block comment over two lines, and comment signs
    // inside quotes that must stay. The escaped quote in 'it\'s' must not end the string, or the
    // comment after it would be taken for quoted text.
    const std::string text = "a // b\nc # d\n'//x' \"#y\" /* é\n*/ e 'it\\'s' // ok";
    const std::string blanked = index_blank_comments(text);
    // Each character of a comment becomes one space, so the two-byte é leaves a single one.
    // Columns counted in bytes may therefore shift, while lines do not.
    EXPECT_EQ(blanked, "a     \nc    \n'//x' \"#y\"     \n   e 'it\\'s'      ");
    // The line break inside the block comment is kept too, because line numbers are counted on the
    // blanked text.
    EXPECT_EQ(std::count(blanked.begin(), blanked.end(), '\n'), 3);
}

TEST(IndexTextTest, StringsArgumentsAndBracketsSkipWhatIsQuoted) {
    // Four strings are opened but the last has no closing quote, so it is not reported.
    auto strings = index_quoted_strings(R"(x 'a\'b' "c" 'App\Http\X@y' 'open)");
    ASSERT_EQ(strings.size(), 3u);
    // The number is the offset of the opening quote: x is at 0, the space at 1 and the quote at 2.
    // The escaped quote comes back without its backslash.
    EXPECT_EQ(strings[0], (std::pair<std::string, std::size_t>{"a'b", 2}));
    EXPECT_EQ(strings[1].first, "c");
    // The backslashes of a namespace stay.
    EXPECT_EQ(strings[2].first, "App\\Http\\X@y");

    // Commas inside quotes, square brackets or parentheses do not split, and the closing comma
    // adds no empty argument.
    EXPECT_EQ(texts(index_split_arguments(" 'a, b' , [1, 2], fn () => f(1, 2) ,")),
              (Strings{"'a, b'", "[1, 2]", "fn () => f(1, 2)"}));
    // An empty argument between two commas is kept, so that later arguments keep their position.
    // One at the end is dropped, as the next check shows.
    EXPECT_EQ(texts(index_split_arguments("a,,b")), (Strings{"a", "", "b"}));
    EXPECT_EQ(texts(index_split_arguments("a, ")), Strings{"a"});
    EXPECT_TRUE(index_split_arguments("").empty());

    const std::string call = "f('(', [g(1)]) tail";
    // The second argument is the offset of the opening bracket. The "(" in quotes at 3 is not
    // counted, the pair at 9 and 11 cancels out, and the closing one is at 13.
    EXPECT_EQ(index_matching_close(call, 1, '(', ')'), 13u);
    EXPECT_EQ(index_matching_close("f((", 1, '(', ')'), std::nullopt);
    // The semicolon in quotes at 3 and the one inside the braces at 10 do not end the statement;
    // the one at 14 does.
    EXPECT_EQ(index_statement_end("a(';', { b; }); c;", 0), 14u);
    EXPECT_EQ(index_statement_end("a(", 0), std::nullopt);
    // "names" is not taken for "name", and a space before the bracket is allowed. The result is
    // the raw text between the brackets, with its quotes.
    EXPECT_EQ(index_call_arguments("->names('x')->name ('users.index')", "name"), "'users.index'");
    EXPECT_EQ(index_call_arguments("->name('x'", "name"), std::nullopt);
}

TEST(IndexTextTest, NamespacesClassesAndProperties) {
    // A namespace statement without a name is passed over, and backslashes at either end of the
    // name are cut off.
    EXPECT_EQ(index_namespace("<?php\nnamespace ;\n  namespace \\App\\Models\\ ;"), "App\\Models");
    EXPECT_EQ(index_namespace("namespace App { }"), "App");
    // The anonymous class, which has no name of its own, and "9x", which starts with a digit, are
    // both passed over. On the last line A is taken and B is not, since B does not begin its line.
    auto classes = index_class_declarations(
        "final class InvoiceController extends Controller\nreturn new class extends Migration {\n"
        "abstract class  Base{}\nclass 9x\nclass A {} class B {}\n");
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0], (std::pair<std::string, std::uint32_t>{"InvoiceController", 1}));
    EXPECT_EQ(classes[1], (std::pair<std::string, std::uint32_t>{"Base", 3}));
    EXPECT_EQ(classes[2].first, "A");

    const std::string model =
        "class Post {\n    public function up(Blueprint $table) {}\n    protected $table\n        = 'articles';\n}";
    EXPECT_EQ(index_property_string(model, "$table"), (std::pair<std::string, std::uint32_t>{"articles", 3}));
    // A value that is not a quoted string cannot be known from the text, so there is none.
    EXPECT_EQ(index_property_string("protected $table = $name;", "$table"), std::nullopt);
}

TEST(IndexRoutesTest, EachRouteFormGivesItsHandler) {
    // The cases fill these fields by position, so their order matters. "methods" holds the HTTP
    // verbs and "method" the controller's method.
    struct Case {
        const char* code;
        Strings methods;
        std::optional<std::string> uri, action, controller, method, name;
        Strings middleware;
    };
    // A controller given without a method gets __invoke. Verbs in a literal list are upper-cased,
    // while a variable list leaves MATCH. A text handler needs an "@" to name a controller, so
    // 'about' is an action and nothing more. A URI held in a variable is left empty, and
    // Route::get() without arguments still counts as a route.
    const std::vector<Case> cases = {
        {"Route::get('/users', [UserController::class, 'index'])->name('users.index');", {"GET"}, "/users",
         "UserController@index", "UserController", "index", "users.index", {}},
        {"Route::post('/hook', WebhookController::class);", {"POST"}, "/hook", "WebhookController@__invoke",
         "WebhookController", "__invoke", std::nullopt, {}},
        {"Route::get('/', function () { return view('welcome'); });", {"GET"}, "/", "closure", std::nullopt,
         std::nullopt, std::nullopt, {}},
        {"Route::match(['get', 'post'], '/form', 'FormController@handle');", {"GET", "POST"}, "/form",
         "FormController@handle", "FormController", "handle", std::nullopt, {}},
        {"Route::match($verbs, '/x', fn () => 1);", {"MATCH"}, "/x", "closure", std::nullopt, std::nullopt,
         std::nullopt, {}},
        {"Route::get('/about', 'about');", {"GET"}, "/about", "about", std::nullopt, std::nullopt, std::nullopt, {}},
        {"Route::Get('/x', [\\Admin\\PageController::class, 'show'])->middleware(['auth', 'verified']);", {"GET"},
         "/x", "Admin\\PageController@show", "Admin\\PageController", "show", std::nullopt, {"auth", "verified"}},
        {"Route::put('/p', 'App\\Http\\Controllers\\PostController@update');", {"PUT"}, "/p",
         "App\\Http\\Controllers\\PostController@update", "App\\Http\\Controllers\\PostController", "update",
         std::nullopt, {}},
        {"Route::any('/a', [Only::class]);", {"ANY"}, "/a", "Only@__invoke", "Only", "__invoke", std::nullopt, {}},
        {"Route::delete($uri, Handler::class);", {"DELETE"}, std::nullopt, "Handler@__invoke", "Handler", "__invoke",
         std::nullopt, {}},
        {"Route::patch('/n', $handler);", {"PATCH"}, "/n", "$handler", std::nullopt, std::nullopt, std::nullopt, {}},
        {"Route::get();", {"GET"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Comments are blanked before the scan because the route scanner works on text without
        // them. The path is a label for the records here; no such file is read.
        auto routes = index_scan_routes(index_blank_comments(c.code), "routes/web.php");
        ASSERT_EQ(routes.size(), 1u) << c.code;
        const LaravelIndexRoute& r = routes[0];
        EXPECT_EQ(r.methods, c.methods) << c.code;
        EXPECT_EQ(r.uri, c.uri) << c.code;
        EXPECT_EQ(r.action, c.action) << c.code;
        EXPECT_EQ(r.controller, c.controller) << c.code;
        EXPECT_EQ(r.controller_method, c.method) << c.code;
        EXPECT_EQ(r.name, c.name) << c.code;
        EXPECT_EQ(r.middleware, c.middleware) << c.code;
        EXPECT_EQ(r.line, 1u);
    }
}

TEST(IndexRoutesTest, OnlyDirectCallsThatCloseAreRoutes) {
    const std::string file = R"(<?php
Route::view('/a', 'a');
Route::resource('photos', PhotoController::class);
Route::options('/x', fn () => 1);
// Route::get('/commented', fn () => 1);
$text = "Route::get('/quoted', fn () => 1);";
Route::middleware('auth')->get('/chained', fn () => 1);
Route::prefix('admin')->group(function () {
    Route::get('/inside', [PageController::class, 'index']);
});
Route::get('/open', fn () => 1
Route::get('/last', fn () => 2);
)";
    // Blanking is what removes the commented route; the quoted one survives it.
    auto routes = index_scan_routes(index_blank_comments(file), "routes/web.php");
    Strings uris;
    // A route without a URI would show as "-", so an unexpected one cannot slip by unseen.
    for (const auto& r : routes) uris.push_back(r.uri.value_or("-") + "@" + std::to_string(r.line));
    // A call whose brackets never close is skipped, and the scan goes on after it.
    EXPECT_EQ(uris, (Strings{"/quoted@6", "/inside@9", "/last@12"}));
}

// root_ is the application's own folder, although it is named "app", so app/Models in these tests
// lies at app/app/Models in the temporary environment. The level above it serves for files outside
// the application.
class IndexScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(env_.root()) / "app";
        fs::create_directories(root_);
    }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        test::write_file(root_ / rel, text);
    }
    test::TempEnv env_;
    fs::path root_;
};

TEST_F(IndexScanTest, AProjectWithoutTheFoldersHasAnEmptyIndex) {
    auto index = laravel_index_scan(root_);
    // Missing folders are not an error: the scan succeeds and its lists are empty.
    ASSERT_TRUE(index.has_value());
    EXPECT_TRUE(index->routes.empty() && index->controllers.empty() && index->models.empty() &&
                index->migrations.empty() && index->templates.empty() && index->commands.empty());
}

TEST_F(IndexScanTest, EachFolderGivesItsRecords) {
    // The class in the comment must not be listed, and format() is left out because it is
    // protected. The static method counts like any other public one.
    write("app/Http/Controllers/InvoiceController.php", R"(<?php
namespace App\Http\Controllers;
// class Commented {}
final class InvoiceController extends Controller
{
    public function index() {}
    protected function format() {}
    public static function make() {}
}
class Second {}
)");
    write("app/Models/Post.php", "<?php\nnamespace App\\Models;\nclass Post extends Model\n{\n    protected $table = 'articles';\n}\n");
    // The ending .PHP is accepted in capitals. The file has no namespace, so the full name of its
    // classes is the bare one.
    write("app/Models/Util.PHP", "<?php\nclass BlogPost {}\nclass XMLFeed {}\nclass Ärger {}\n");
    // The class is anonymous, so the migration has no class name. The drop names its table by a
    // variable and is left out, leaving the create and the rename.
    write("database/migrations/2024_01_01_000000_flights.php", R"(<?php
return new class extends Migration {
    public function up() {
        Schema::create('users', function (Blueprint $table) {
            $table->id();
        });
        Schema::rename('old', 'new');
        Schema::dropIfExists($name);
    }
};
)");
    write("resources/views/emails/welcome.blade.php", "");
    // Nothing is left of this name once .blade.php is cut off, so it gives no template. The next
    // file shows that this ending, unlike .php, has to be in small letters.
    write("resources/views/.blade.php", "");
    write("resources/views/view.BLADE.php", "");
    write("app/Console/Commands/Report.php",
          "<?php\nnamespace App\\Console\\Commands;\n\nclass Report extends Command\n{\n    /** The command. */\n\n\n\n\n\n"
          "    protected $signature = 'report:send {user}';\n    protected $description = \"It's sent\";\n}\n");
    // Without a $signature, the value of $name is used as the signature.
    write("app/Console/Commands/Named.php", "<?php\nclass Named\n{\n    protected $name = 'report:named';\n}\n");
    // A file without a class gives no command.
    write("app/Console/Commands/helper.php", "<?php\nfunction f() {}\n");

    auto index = laravel_index_scan(root_);
    ASSERT_TRUE(index.has_value()) << index.error().text();
    ASSERT_EQ(index->controllers.size(), 2u);
    const LaravelIndexController& invoice = index->controllers[0];
    EXPECT_EQ(invoice.fqcn, "App\\Http\\Controllers\\InvoiceController");
    // The comment above the class still counts as a line, since blanking keeps the line breaks.
    EXPECT_EQ(invoice.line, 4u);
    ASSERT_EQ(invoice.methods.size(), 2u);
    EXPECT_EQ(invoice.methods[0].name, "index");
    EXPECT_EQ(invoice.methods[1].name, "make");
    EXPECT_EQ(index->controllers[1].name, "Second");
    EXPECT_EQ(index->controllers[1].methods.size(), 2u);  // every class of the file lists them

    ASSERT_EQ(index->models.size(), 3u);  // a class name starts with an ASCII letter or "_"
    EXPECT_EQ(index->models[0].rel_path, "app/Models/Post.php");
    // The table derived from the class name is kept beside the one the model sets, so a reader can
    // tell the two apart.
    EXPECT_EQ(index->models[0].derived_table, "posts");
    EXPECT_EQ(index->models[0].table, "articles");
    EXPECT_EQ(index->models[1].derived_table, "blog_posts");
    EXPECT_EQ(index->models[1].fqcn, "BlogPost");
    EXPECT_EQ(index->models[1].table, std::nullopt);
    // A run of capitals is not split: BlogPost becomes blog_posts, but XMLFeed becomes xmlfeeds.
    EXPECT_EQ(index->models[2].derived_table, "xmlfeeds");

    ASSERT_EQ(index->migrations.size(), 1u);
    const LaravelIndexMigration& m = index->migrations[0];
    EXPECT_EQ(m.name, "2024_01_01_000000_flights");
    EXPECT_EQ(m.class_name, std::nullopt);
    ASSERT_EQ(m.operations.size(), 2u);
    EXPECT_EQ(m.operations[0].kind, "create");
    EXPECT_EQ(m.operations[0].table, "users");
    EXPECT_EQ(m.operations[0].line, 4u);
    EXPECT_EQ(m.operations[1].kind, "rename");
    EXPECT_EQ(m.operations[1].new_table, "new");

    ASSERT_EQ(index->templates.size(), 1u);
    // The folders below resources/views are joined to the file's name with dots.
    EXPECT_EQ(index->templates[0].name, "emails.welcome");

    ASSERT_EQ(index->commands.size(), 2u);
    // Named.php was written after Report.php but comes first, as the records follow the order of
    // the paths.
    EXPECT_EQ(index->commands[0].class_name, "Named");
    EXPECT_EQ(index->commands[0].signature, "report:named");
    EXPECT_EQ(index->commands[0].fqcn, "Named");
    const LaravelIndexCommand& report = index->commands[1];
    EXPECT_EQ(report.signature, "report:send {user}");
    EXPECT_EQ(report.line, 12u);
    // The description is in double quotes, so the apostrophe does not end it.
    EXPECT_EQ(report.description, "It's sent");
}

TEST_F(IndexScanTest, ARouteFileThatIsNotUtf8FailsTheWholeScan) {
    write("routes/web.php", "<?php\nRoute::get('/a', fn () => 1);\n");
    // The bad byte sits in a comment two folders down. The route folders are walked in depth, and
    // a file has to be valid UTF-8 as a whole before its comments are looked at.
    write("routes/legacy/old/broken.php", "<?php // caf\xe9\n");
    auto index = laravel_index_scan(root_);
    // The good routes of web.php are not returned on their own. The assertion also has to come
    // first, because error() may be asked only when there is no value.
    ASSERT_FALSE(index.has_value());
    EXPECT_TRUE(index.error().text().starts_with("io error: "));
    fs::remove(root_ / "routes/legacy/old/broken.php");
    write("routes/legacy/Old.Php", "<?php\nRoute::post('/old', fn () => 1);\n");
    // With the broken file gone the same scan succeeds, so no failure is carried over from the
    // first one.
    index = laravel_index_scan(root_);
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->routes.size(), 2u);
    // routes/legacy sorts before routes/web.php, so the file written last gives the first record.
    EXPECT_EQ(index->routes[0].rel_path, "routes/legacy/Old.Php");
    EXPECT_EQ(index->routes[1].line, 2u);
}

TEST_F(IndexScanTest, FolderLinksAreFollowedOnlyInsideTheApplicationAndOnce) {
    write("app/Models/Post.php", "<?php\nclass Post {}\n");
    write("shared/Models/Tag.php", "<?php\nclass Tag {}\n");
    // Following this link would walk the whole machine, so it has to be passed over and must not
    // fail the scan either.
    fs::create_symlink("/", root_ / "app/Models/root");
    fs::create_symlink(root_ / "app", root_ / "app/Models/loop");
    // A link to the folder being listed would repeat Post without end if folders already visited
    // were not remembered.
    fs::create_symlink(root_ / "app/Models", root_ / "app/Models/self");
    // This target is outside app/ but inside the application, so it is followed. Its file is
    // reported under the path through the link, app/Models/shared/Tag.php.
    fs::create_symlink(root_ / "shared/Models", root_ / "app/Models/shared");
    fs::create_directories(env_.root() / "outside");
    test::write_file(env_.root() / "outside/Secret.php", "<?php\nclass Secret {}\n");
    fs::create_symlink(env_.root() / "outside", root_ / "app/Models/out");

    auto index = laravel_index_scan(root_);
    ASSERT_TRUE(index.has_value()) << index.error().text();
    Strings names;
    for (const auto& m : index->models) names.push_back(m.name + " " + m.rel_path);
    // "loop" leads back into app/, whose Models folder was already listed.
    EXPECT_EQ(names, (Strings{"Post app/Models/Post.php", "Tag app/Models/shared/Tag.php"}));

    // The folder itself leading out of the application lists nothing.
    fs::remove_all(root_ / "app/Models");
    // Removing app/Models deleted the links in it but not their targets, so the outside folder
    // still holds Secret.php for this link to lead to.
    fs::create_symlink(env_.root() / "outside", root_ / "app/Models");
    EXPECT_TRUE(laravel_index_scan(root_)->models.empty());
}

}  // namespace
}  // namespace qm::php
