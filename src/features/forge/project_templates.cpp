#include "features/forge/project_templates.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/platform/text_case.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;

constexpr std::array<TemplateCatalogEntry, 4> kReadmes{{
    {"minimal", "Minimal", "Generic", R"MD(# {project}

A short, one-line description of what this project does.

## Quick start

```bash
# install
# run
```

## License

Copyright (c) {holder}. See [LICENSE](LICENSE).
)MD"},
    {"standard", "Standard", "Generic", R"MD(# {project}

> One-line description of what this project does and who it is for.

![CI badge placeholder](https://img.shields.io/badge/ci-passing-brightgreen)
![License badge placeholder](https://img.shields.io/badge/license-MIT-blue)

## Features

- A bullet of the first useful thing
- A bullet of the second useful thing
- A bullet of the third useful thing

## Installation

```bash
# steps to install
```

## Usage

```bash
# steps to use
```

## Contributing

Pull requests are welcome. For major changes, please open an issue first to
discuss what you would like to change.

## License

Copyright (c) {holder}. See [LICENSE](LICENSE).
)MD"},
    {"library", "Library", "Library", R"MD(# {project}

> Reusable library for a single, focused job.

## Install

```bash
# language-specific install command
```

## API

### `do_thing(input) -> output`

What it does, what it takes, what it returns.

```js
// example
```

## Versioning

This project follows [Semantic Versioning](https://semver.org/).

## License

Copyright (c) {holder}. See [LICENSE](LICENSE).
)MD"},
    {"app", "Application", "App", R"MD(# {project}

> An end-user application.

## Download

Grab the latest release from the Releases page.

## Build from source

```bash
# build steps
```

## Configuration

| Key | Default | Description |
|---|---|---|
| KEY | value | what it does |

## Roadmap

- A planned feature
- Another planned feature

## License

Copyright (c) {holder}. See [LICENSE](LICENSE).
)MD"},
}};

constexpr std::array<TemplateCatalogEntry, 8> kLicenses{{
    {"mit", "MIT License", "Permissive", R"LI(MIT License

Copyright (c) {year} {holder}

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.
)LI"},
    {"apache-2.0", "Apache License 2.0", "Permissive", R"LI(                                 Apache License
                           Version 2.0, January 2004
                        http://www.apache.org/licenses/

Copyright (c) {year} {holder}

Licensed under the Apache License, Version 2.0 (the "License");
you may not use this file except in compliance with the License.
You may obtain a copy of the License at

    http://www.apache.org/licenses/LICENSE-2.0

Unless required by applicable law or agreed to in writing, software
distributed under the License is distributed on an "AS IS" BASIS,
WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
See the License for the specific language governing permissions and
limitations under the License.

For the full text of this license, see the LICENSE-2.0 file or visit the
URL above.
)LI"},
    {"bsd-3-clause", "BSD 3-Clause License", "Permissive", R"LI(BSD 3-Clause License

Copyright (c) {year}, {holder}
All rights reserved.

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice, this
   list of conditions and the following disclaimer.

2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.

3. Neither the name of the copyright holder nor the names of its
   contributors may be used to endorse or promote products derived from
   this software without specific prior written permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE
DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE
FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR
SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER
CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY,
OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE
OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.
)LI"},
    {"gpl-3.0", "GNU GPL v3.0", "Copyleft", R"LI(                    GNU GENERAL PUBLIC LICENSE
                       Version 3, 29 June 2007

Copyright (c) {year} {holder}

This program is free software: you can redistribute it and/or modify
it under the terms of the GNU General Public License as published by
the Free Software Foundation, either version 3 of the License, or
(at your option) any later version.

This program is distributed in the hope that it will be useful,
but WITHOUT ANY WARRANTY; without even the implied warranty of
MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
GNU General Public License for more details.

You should have received a copy of the GNU General Public License
along with this program.  If not, see <https://www.gnu.org/licenses/>.

For the full text of GPL-3.0, see:
    https://www.gnu.org/licenses/gpl-3.0.txt
)LI"},
    {"agpl-3.0", "GNU AGPL v3.0", "Copyleft", R"LI(                GNU AFFERO GENERAL PUBLIC LICENSE
                    Version 3, 19 November 2007

Copyright (c) {year} {holder}

This program is free software: you can redistribute it and/or modify
it under the terms of the GNU Affero General Public License as published
by the Free Software Foundation, either version 3 of the License, or
(at your option) any later version.

This program is distributed in the hope that it will be useful,
but WITHOUT ANY WARRANTY; without even the implied warranty of
MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
GNU Affero General Public License for more details.

You should have received a copy of the GNU Affero General Public License
along with this program.  If not, see <https://www.gnu.org/licenses/>.

For the full text of AGPL-3.0, see:
    https://www.gnu.org/licenses/agpl-3.0.txt
)LI"},
    {"mpl-2.0", "Mozilla Public License 2.0", "Weak Copyleft", R"LI(Mozilla Public License Version 2.0

Copyright (c) {year} {holder}

This Source Code Form is subject to the terms of the Mozilla Public
License, v. 2.0. If a copy of the MPL was not distributed with this
file, You can obtain one at https://mozilla.org/MPL/2.0/.

For the full text of MPL-2.0, see:
    https://www.mozilla.org/media/MPL/2.0/index.txt
)LI"},
    {"unlicense", "Unlicense (public domain)", "Public Domain", R"LI(This is free and unencumbered software released into the public domain.

Anyone is free to copy, modify, publish, use, compile, sell, or
distribute this software, either in source code form or as a compiled
binary, for any purpose, commercial or non-commercial, and by any
means.

In jurisdictions that recognize copyright laws, the author or authors
of this software dedicate any and all copyright interest in the
software to the public domain. We make this dedication for the benefit
of the public at large and to the detriment of our heirs and
successors. We intend this dedication to be an overt act of
relinquishment in perpetuity of all present and future rights to this
software under copyright law.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND,
EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF
MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.
IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM, DAMAGES OR
OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE,
ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR
OTHER DEALINGS IN THE SOFTWARE.

For more information, please refer to <https://unlicense.org>
)LI"},
    {"proprietary", "Proprietary (all rights reserved)", "Closed", R"LI(Copyright (c) {year} {holder}

All rights reserved.

This source code is the proprietary and confidential property of {holder}.
No part of this codebase may be copied, modified, distributed, or used in
any form, in whole or in part, without the prior written permission of
{holder}.

Unauthorized copying of this file, via any medium, is strictly prohibited.
)LI"},
}};

constexpr std::array<TemplateCatalogEntry, 11> kGitignores{{
    {"node", "Node.js", "JavaScript / TypeScript", R"GI(# Dependencies
node_modules/
jspm_packages/
bower_components/

# Build output
dist/
build/
out/
.next/
.nuxt/
.cache/
.parcel-cache/
.svelte-kit/
.turbo/

# Logs
npm-debug.log*
yarn-debug.log*
yarn-error.log*
pnpm-debug.log*
lerna-debug.log*

# Test artifacts
coverage/
.nyc_output/

# Env
.env
.env.*.local
.env.local

# Editor
.vscode/
.idea/
*.swp

# OS
.DS_Store
Thumbs.db
)GI"},
    {"python", "Python", "Python", R"GI(# Byte-compiled / optimized
__pycache__/
*.py[cod]
*$py.class

# Distribution / packaging
build/
dist/
*.egg-info/
*.egg
.eggs/
.installed.cfg

# Virtual envs
venv/
.venv/
env/
ENV/

# Pyenv / pipenv / poetry
.python-version
Pipfile.lock
poetry.lock

# Testing
.pytest_cache/
.coverage
.coverage.*
htmlcov/
.tox/
.nox/

# Jupyter
.ipynb_checkpoints/

# Editor
.vscode/
.idea/
*.swp

# OS
.DS_Store
Thumbs.db
)GI"},
    {"rust", "Rust", "Rust", R"GI(# Generated by Cargo
/target/
**/target/

# Lockfile policy: keep Cargo.lock for binaries, ignore for libraries
# Uncomment the next line if this is a library crate:
# Cargo.lock

# Backup files
**/*.rs.bk

# Editor
.vscode/
.idea/
*.swp

# OS
.DS_Store
Thumbs.db
)GI"},
    {"go", "Go", "Go", R"GI(# Binaries
*.exe
*.exe~
*.dll
*.so
*.dylib

# Test binary
*.test
*.out

# Dependency directories
vendor/

# Go workspace
go.work
go.work.sum

# Editor
.vscode/
.idea/
*.swp

# OS
.DS_Store
Thumbs.db
)GI"},
    {"java", "Java", "JVM", R"GI(# Compiled class file
*.class

# Log file
*.log

# BlueJ
*.ctxt

# Mobile tools (J2ME)
.mtj.tmp/

# Build
target/
build/
out/
*.jar
*.war
*.ear
*.zip
*.tar.gz
*.rar

# Maven
.mvn/
mvnw
mvnw.cmd

# Gradle
.gradle/
gradle-app.setting

# Editor
.idea/
.vscode/
*.iml

# OS
.DS_Store
Thumbs.db
)GI"},
    {"dotnet", ".NET / C#", ".NET", R"GI(# Build output
bin/
obj/
out/
[Dd]ebug/
[Rr]elease/
x64/
x86/

# User-specific files
*.user
*.suo
*.userosscache
*.sln.docstates

# NuGet packages
*.nupkg
*.snupkg
.nuget/
packages/

# Tools
.vs/
.idea/

# OS
.DS_Store
Thumbs.db
)GI"},
    {"php", "PHP / Laravel", "PHP", R"GI(# Composer
/vendor/
composer.phar

# Laravel
/node_modules/
/public/build/
/public/hot/
/public/storage
/storage/*.key
/storage/pail
.env
.env.backup
.env.production
.phpunit.result.cache
.phpunit.cache/
Homestead.json
Homestead.yaml
auth.json
npm-debug.log
yarn-error.log
/.fleet
/.idea
/.vscode

# OS
.DS_Store
Thumbs.db
)GI"},
    {"swift", "Swift / Xcode", "Apple", R"GI(# Xcode
build/
DerivedData/
*.xcodeproj/xcuserdata/
*.xcworkspace/xcuserdata/
xcuserdata/

# Swift Package Manager
.swiftpm/
.build/
Packages/
Package.resolved
*.xcodeproj
*.swiftmodule
*.swiftdoc

# CocoaPods
Pods/

# Carthage
Carthage/Build/

# fastlane
fastlane/report.xml
fastlane/Preview.html
fastlane/screenshots
fastlane/test_output

# OS
.DS_Store
)GI"},
    {"windows", "Windows / Visual Studio", "OS / IDE", R"GI(# Windows thumbnail cache
Thumbs.db
Thumbs.db:encryptable
ehthumbs.db
ehthumbs_vista.db

# Recycle Bin
$RECYCLE.BIN/

# Visual Studio
.vs/
*.user
*.userosscache
*.suo
*.tlog

# ReSharper
_ReSharper*/
*.[Rr]e[Ss]harper

# Misc
*.tmp
*.bak
*.swp
)GI"},
    {"macos", "macOS", "OS / IDE", R"GI(# Apple stuff
.DS_Store
.AppleDouble
.LSOverride
Icon

# Thumbnails
._*

# Files that might appear in the root of a volume
.DocumentRevisions-V100
.fseventsd
.Spotlight-V100
.TemporaryItems
.Trashes
.VolumeIcon.icns
.com.apple.timemachine.donotpresent

# Directories potentially created on remote AFP share
.AppleDB
.AppleDesktop
Network Trash Folder
Temporary Items
.apdisk
)GI"},
    {"linux", "Linux", "OS / IDE", R"GI(*~
.fuse_hidden*
.directory
.Trash-*
.nfs*
)GI"},
}};

const TemplateCatalogEntry* find_entry(std::span<const TemplateCatalogEntry> catalogue, std::string_view id) {
    for (const auto& entry : catalogue)
        if (entry.id == id) return &entry;
    return nullptr;
}

std::string value_or(const std::optional<std::string>& value, std::string_view fallback) {
    if (value && !utf8::trim_white_space(*value).empty()) return *value;
    return std::string(fallback);
}

[[noreturn]] void outside_folder(const std::string& filename) {
    throw AppError::invalid(fmt::format("{} must be a file name inside the project folder.", filename));
}

// The steps of a relative file name: "." steps dropped; absolute names, ".." steps and a name
// that ends in a folder ("a/", "a/.") refused.
std::vector<std::string> name_steps(const std::string& filename) {
    if (filename.empty() || filename.find('\0') != std::string::npos) outside_folder(filename);
    const fs::path name(filename);
    if (name.is_absolute() || name.has_root_path()) outside_folder(filename);
    std::vector<std::string> steps;
    for (const fs::path& part : name) {
        const std::string step = part.native();
        if (step == "..") outside_folder(filename);
        // Git runs what it finds in its folder (hooks, configuration), so no template goes there.
        if (utf8::ascii_iequals(step, ".git"))
            throw AppError::invalid(fmt::format("{} would be written into the Git folder.", filename));
        if (step.empty() || step == ".") continue;
        steps.push_back(step);
    }
    if (steps.empty() || filename.back() == '/' || name.filename() == ".") outside_folder(filename);
    return steps;
}

void write_new_sibling(int dir, const std::string& temp, std::string_view body, std::optional<mode_t> keep_mode) {
    files::UniqueFd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) throw AppError::io_errno(errno);
    auto fail = [&](int err) {
        fd.close();
        ::unlinkat(dir, temp.c_str(), 0);
        throw AppError::io_errno(err);
    };
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) fail(errno);
    if (auto written = files::write_all(fd.get(), body); !written) fail(written.error());
    if (::fsync(fd.get()) != 0) fail(errno);
    if (fd.close() != 0) {
        int err = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        throw AppError::io_errno(err);
    }
}

}  // namespace

std::span<const TemplateCatalogEntry> readme_templates() { return kReadmes; }
std::span<const TemplateCatalogEntry> license_templates() { return kLicenses; }
std::span<const TemplateCatalogEntry> gitignore_templates() { return kGitignores; }

std::vector<TemplateEntry> template_list(std::span<const TemplateCatalogEntry> catalogue) {
    std::vector<TemplateEntry> out;
    out.reserve(catalogue.size());
    for (const auto& entry : catalogue)
        out.push_back({std::string(entry.id), std::string(entry.name), std::string(entry.category)});
    return out;
}

RenderedTemplate render_readme_template(std::string_view id, const std::optional<std::string>& project,
                                        const std::optional<std::string>& holder) {
    const TemplateCatalogEntry* entry = find_entry(kReadmes, id);
    if (!entry) throw AppError::invalid(fmt::format("unknown readme template `{}`", id));
    std::string text(entry->body);
    utf8::replace_all(text, "{project}", value_or(project, "My Project"));
    utf8::replace_all(text, "{holder}", value_or(holder, "Your Name"));
    return {std::string(entry->id), std::string(entry->name), std::move(text)};
}

RenderedTemplate render_license_template(std::string_view id, const std::optional<std::string>& holder,
                                         std::optional<std::int32_t> year) {
    const TemplateCatalogEntry* entry = find_entry(kLicenses, id);
    if (!entry) throw AppError::invalid(fmt::format("unknown license template `{}`", id));
    if (!year) {
        const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
        year = static_cast<int>(today.year());
    }
    std::string text(entry->body);
    utf8::replace_all(text, "{year}", std::to_string(*year));
    utf8::replace_all(text, "{holder}", value_or(holder, "<copyright holder>"));
    return {std::string(entry->id), std::string(entry->name), std::move(text)};
}

RenderedTemplate render_gitignore_template(std::string_view id) {
    const TemplateCatalogEntry* entry = find_entry(kGitignores, id);
    if (!entry) throw AppError::invalid(fmt::format("unknown gitignore template `{}`", id));
    return {std::string(entry->id), std::string(entry->name), std::string(entry->body)};
}

std::string write_template_file(const std::string& repo_path, const std::string& filename, std::string_view body,
                                bool overwrite) {
    if (utf8::trim_white_space(repo_path).empty())
        throw AppError::invalid("Choose a project first, then add the file again.");
    const auto not_found = [] {
        return AppError::invalid("The project folder could not be found. It may have been moved or deleted.");
    };
    if (repo_path.find('\0') != std::string::npos) throw not_found();
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(repo_path.c_str(), nullptr), &std::free);
    struct stat st {};
    if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) throw not_found();
    const std::vector<std::string> steps = name_steps(filename);
    std::string normalised;
    for (const std::string& step : steps) normalised += (normalised.empty() ? "" : "/") + step;

    // The path gate walks the folders on the way from the project's real location, every link
    // judged by where it leads: the target stays in the project and out of Git's folder.
    auto landed = confine::land_beneath(real.get(), normalised);
    if (!landed) throw AppError::io_errno(landed.error());
    // A link at the target is refused below, wherever it leads.
    if (landed->kind != confine::TargetKind::Link) {
        if (landed->escapes) outside_folder(filename);
        if (landed->git_folder)
            throw AppError::invalid(fmt::format("{} would be written into the Git folder.", filename));
    }
    if (!landed->parent_exists) throw AppError::io_errno(ENOENT);
    const int dir = landed->parent.get();

    const std::string& leaf = landed->leaf;
    std::optional<mode_t> keep_mode;
    struct stat existing {};
    if (::fstatat(dir, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!overwrite)
            throw AppError::invalid(fmt::format(
                "{} already exists in this project. Tick Overwrite to replace it, or keep the current file.", filename));
        // The write replaces the entry in one rename: a link there would become a file, and what
        // it names would keep its old text, so it is left for the user to settle.
        if (S_ISLNK(existing.st_mode))
            throw AppError::invalid(fmt::format(
                "{} is a symbolic link in this project. Remove the link, or write the file it points to.", filename));
        if (S_ISDIR(existing.st_mode)) throw AppError::io_errno(EISDIR);
        if (S_ISREG(existing.st_mode)) keep_mode = existing.st_mode & 07777;
    }

    // A new sibling renamed over the target: a failed write leaves the old file whole.
    const std::string temp = "." + leaf + ".tmp-" + uuid::new_v4();
    write_new_sibling(dir, temp, body, keep_mode);
    if (::renameat(dir, temp.c_str(), dir, leaf.c_str()) != 0) {
        int err = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        throw AppError::io_errno(err);
    }
    return (fs::path(repo_path) / filename).string();
}

}  // namespace qm::forge
