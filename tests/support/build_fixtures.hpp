#pragma once
// Fixture projects for the build and test runs: a C project whose `make test` reports a failed
// check at tests/check.c:12 (the expectation on that line is wrong) and whose `make build`
// compiles it, and the folder of npm test tools (jest, vitest, mocha, eslint) set-up installs.
#include <filesystem>
#include <string>

#include "temp_env.hpp"

namespace qm::test {

// The check on line 12 of tests/check.c, wrong as written and right once mended.
inline constexpr const char* kCheckLineWrong = "    CHECK(add(2, 2) == 5);";
inline constexpr const char* kCheckLineRight = "    CHECK(add(2, 2) == 4);";

inline void write_c_project(const std::filesystem::path& repo) {
    write_file(repo / "Makefile",
               "CC ?= cc\n"
               "\n"
               "build:\n"
               "\t$(CC) -Wall -o app src/main.c\n"
               "\t@echo built app\n"
               "\n"
               "test:\n"
               "\t@$(CC) -Wall -o check tests/check.c\n"
               "\t@./check\n"
               "\n"
               ".PHONY: build test\n");
    write_file(repo / "src/add.h", "static int add(int a, int b) { return a + b; }\n");
    write_file(repo / "src/main.c",
               "#include <stdio.h>\n#include \"add.h\"\nint main(void) { printf(\"%d\\n\", add(1, 2)); return 0; }\n");
    write_file(repo / "tests/check.c",
               std::string("#include <stdio.h>\n"                                            // 1
                           "#include \"../src/add.h\"\n"                                     // 2
                           "\n"                                                              // 3
                           "static int failures = 0;\n"                                      // 4
                           "#define CHECK(expr) do { if (!(expr)) { \\\n"                    // 5
                           "    printf(\"%s:%d: FAIL: %s\\n\", __FILE__, __LINE__, #expr); \\\n"  // 6
                           "    failures++; } else { printf(\"ok: %s\\n\", #expr); } } while (0)\n"  // 7
                           "\n"                                                              // 8
                           "int main(void) {\n"                                              // 9
                           "    CHECK(add(1, 1) == 2);\n"                                    // 10
                           "    CHECK(add(0, 3) == 3);\n") +                                 // 11
                   kCheckLineWrong + "\n" +                                                  // 12
                   "    return failures ? 1 : 0;\n"
                   "}\n");
}

// tests/support/build_test/node_modules in the source tree.
inline std::filesystem::path build_test_node_modules() { return source_dir() / "tests/support/build_test/node_modules"; }

}  // namespace qm::test
