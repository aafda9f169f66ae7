// The compiled part of toml++, built from its installed headers into our programs, so that a
// process does not load libtomlplusplus (and with it the shared C++ runtime) at start.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
