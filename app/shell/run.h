#pragma once
namespace tavro::shell {
// The program's start-up, from the process entry to the end of the event
// loop, where the process exits with the loop's status.
[[noreturn]] void run(int argc, char** argv);
}  // namespace tavro::shell
