#!/usr/bin/env python3
"""Makes the PHP panel benchmark's Laravel application: FILES PHP and Blade files (3,000 by
default) laid out as Laravel lays them out, with a fixed seed: route files full of route calls,
controllers with public methods, models with properties and relations, migrations, Blade views
with directives and console commands, plus composer.json, artisan and .env.

    make_tree.py FOLDER [--files N]
"""
import argparse
import json
import os
import random

# How the files are shared out, in parts of FILES.
SHARES = [("routes", 0.04), ("controllers", 0.26), ("models", 0.18), ("migrations", 0.12), ("views", 0.32),
          ("commands", 0.08)]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def route_file(rng, n, controllers):
    lines = ["<?php", "", "use Illuminate\\Support\\Facades\\Route;", ""]
    for i in range(n):
        c = rng.choice(controllers)
        verb = rng.choice(["get", "post", "put", "patch", "delete"])
        form = rng.randrange(4)
        if form == 0:
            lines.append(f"Route::{verb}('/r{i}/{{id}}', [{c}::class, 'show'])->name('r{i}.show')->middleware(['auth']);")
        elif form == 1:
            lines.append(f"Route::{verb}('/r{i}', '{c}@index');")
        elif form == 2:
            lines.append(f"Route::{verb}('/r{i}', function () {{\n    return view('page{i}');\n}});")
        else:
            lines.append(f"Route::match(['get', 'post'], '/r{i}/form', [{c}::class, 'store']);")
    return "\n".join(lines) + "\n"


def controller(name, rng):
    methods = "\n".join(
        f"    /** {m} the resource. */\n    public function {m}(int $id = 0)\n    {{\n"
        f"        $items = collect(range(1, $id))->map(fn ($x) => $x * 2);\n        return view('{name}.{m}', "
        f"['items' => $items]);\n    }}\n" for m in ["index", "show", "store", "update", "destroy"][: rng.randint(2, 5)])
    return (f"<?php\n\nnamespace App\\Http\\Controllers;\n\nuse Illuminate\\Http\\Request;\n\n"
            f"class {name} extends Controller\n{{\n{methods}\n    protected function helper(): string\n    {{\n"
            f"        return 'x'; // not an action\n    }}\n}}\n")


def model(name, rng):
    rel = rng.choice(["hasMany", "belongsTo", "belongsToMany", "hasOne"])
    return (f"<?php\n\nnamespace App\\Models;\n\nuse Illuminate\\Database\\Eloquent\\Model;\n\nclass {name} extends Model\n{{\n"
            f"    protected $table = '{name.lower()}_rows';\n\n    protected $fillable = ['name', 'email', 'status'];\n\n"
            f"    protected $casts = ['created_at' => 'datetime', 'active' => 'boolean'];\n\n"
            f"    public function related()\n    {{\n        return $this->{rel}(Other::class);\n    }}\n}}\n")


def migration(i):
    return ("<?php\n\nuse Illuminate\\Database\\Migrations\\Migration;\nuse Illuminate\\Database\\Schema\\Blueprint;\n"
            "use Illuminate\\Support\\Facades\\Schema;\n\nreturn new class extends Migration\n{\n"
            f"    public function up(): void\n    {{\n        Schema::create('table_{i}', function (Blueprint $table) {{\n"
            "            $table->id();\n            $table->string('name');\n            $table->timestamps();\n"
            f"        }});\n    }}\n\n    public function down(): void\n    {{\n        Schema::dropIfExists('table_{i}');\n"
            "    }\n};\n")


def view(i):
    return (f"@extends('layouts.app')\n\n@section('title', 'Page {i}')\n\n@section('content')\n"
            f"    @include('partials.nav')\n    <x-alert type=\"info\"/>\n    <x-forms.input name=\"q{i}\"/>\n"
            + "".join(f"    <p>{{{{ $item{j} }}}}</p>\n" for j in range(10))
            + "@endsection\n\n@push('scripts')\n    <script src=\"/app.js\"></script>\n@endpush\n")


def command(i):
    return (f"<?php\n\nnamespace App\\Console\\Commands;\n\nuse Illuminate\\Console\\Command;\n\nclass Task{i} extends Command\n"
            f"{{\n    protected $signature = 'task:{i} {{user}} {{--queue=default : The queue}}';\n\n"
            f"    protected $description = 'Run task {i}';\n\n    public function handle(): int\n    {{\n        return 0;\n"
            "    }\n}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=3000)
    args = parser.parse_args()
    rng = random.Random(7)
    root = args.folder
    counts = {kind: max(1, int(args.files * share)) for kind, share in SHARES}
    counts["views"] += args.files - sum(counts.values())
    write(root, "composer.json", json.dumps({
        "name": "acme/bench-shop", "require": {"php": "^8.2", "laravel/framework": "^11.0"},
        "autoload": {"psr-4": {"App\\": "app/", "Database\\Factories\\": "database/factories/"}},
        "autoload-dev": {"psr-4": {"Tests\\": "tests/"}}, "scripts": {"test": "phpunit"}}, indent=4))
    write(root, "artisan", "#!/usr/bin/env php\n<?php\n")
    write(root, ".env", 'APP_NAME="Bench Shop"\nAPP_ENV=local\n')
    controllers = [f"C{i:04d}Controller" for i in range(counts["controllers"])]
    for i, name in enumerate(controllers):
        write(root, f"app/Http/Controllers/Area{i % 20:02d}/{name}.php", controller(name, rng))
    for i in range(counts["routes"]):
        write(root, f"routes/{'web' if i == 0 else f'part{i:03d}'}.php" if i < 40 else f"routes/more/part{i:03d}.php",
              route_file(rng, 12, controllers))
    for i in range(counts["models"]):
        write(root, f"app/Models/M{i:04d}.php", model(f"M{i:04d}", rng))
    for i in range(counts["migrations"]):
        write(root, f"database/migrations/2024_01_01_{i:06d}_create_table_{i}.php", migration(i))
    for i in range(counts["views"]):
        write(root, f"resources/views/area{i % 30:02d}/page{i}.blade.php", view(i))
    for i in range(counts["commands"]):
        write(root, f"app/Console/Commands/Task{i}.php", command(i))


if __name__ == "__main__":
    main()
