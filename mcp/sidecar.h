#pragma once
// The tavro-mcp program from its entry point to its exit status.
#include <string>
#include <vector>

#include "core/platform/result.h"

namespace tavro {
class ThreadPool;
}

namespace tavro::mcp {

// Serves MCP on standard input and output until the client goes away.
// Fails with a description when the handshake fails or serving broke.
Status<> run_sidecar(const std::vector<std::string>& args, ThreadPool& workers, ThreadPool& blocking);

// The process: 0 after --version or a normal end, 1 when run_sidecar
// failed, 101 when no worker threads could be started. Does not return.
[[noreturn]] void sidecar_main(int argc, char** argv);

}  // namespace tavro::mcp
