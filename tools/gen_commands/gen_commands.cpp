// qm-gen-commands <features-root> <out-dir> <ts-file>
//
// Builds the command table from the feature folders: every commands.list under <features-root>
// names the commands of its feature, and the headers of the feature's commands/ folder declare
// the bodies built so far. Writes <out-dir>/command_count.hpp, command_entries.inc and
// command_bindings.inc, and the front end's list of names to <ts-file>.
//
// Any fault in the lists or headers is reported as "file:line: message" and nothing is written
// (exit 1), so a broken tree never leaves a table that disagrees with its bindings. Files whose
// contents did not change are left alone, keeping their time stamps. Wrong arguments: exit 2.
#include <exception>
#include <filesystem>
#include <iostream>

#include "registry.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: qm-gen-commands <features-root> <out-dir> <ts-file>\n";
        return 2;
    }
    try {
        const auto registry = qm::gen_commands::read_registry(argv[1]);
        if (!registry) {
            for (const auto& message : registry.error()) std::cerr << message << "\n";
            return 1;
        }
        if (auto written = qm::gen_commands::write_outputs(*registry, argv[2], argv[3]); !written) {
            std::cerr << "qm-gen-commands: " << written.error() << "\n";
            return 1;
        }
        std::cout << qm::gen_commands::render_summary(*registry) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qm-gen-commands: " << e.what() << "\n";
        return 1;
    }
}
