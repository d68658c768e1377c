#pragma once
namespace tavro::shell {
// The program's start-up, from the process entry to the end of the event loop.
int run(int argc, char** argv);
}  // namespace tavro::shell
