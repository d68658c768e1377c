/*
 * Assembles the server process, serves on standard input and output, and turns the outcome into an
 * exit status. sidecar_main creates two thread pools and passes them to run_sidecar, which gives
 * one to McpService for protocol work and the other to BridgeServer for jobs that block. Standard
 * output carries the protocol, so errors go to standard error.
 */
#include "mcp/sidecar.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "core/platform/utf8.h"
#include "mcp/cli.h"
#include "mcp/client.h"
#include "mcp/feedback.h"
#include "mcp/log.h"
#include "mcp/server.h"
#include "core/platform/thread_pool.h"
#include "mcp/tools.h"

namespace tavro::mcp {

Status<> run_sidecar(const std::vector<std::string>& args, ThreadPool& workers, ThreadPool& blocking) {
  if (wants_version(args)) {
    std::fputs(kVersionLine, stdout);
    std::fflush(stdout);
    return Ok{};
  }
  log::init_logging();
  auto client = std::make_shared<const AppClient>(resolve_socket_path(socket_path_arg(args)));
  std::string session_id = resolve_session_id();
  // The executor keeps a reference to the pool, so blocking must outlive the server and its queued
  // jobs.
  auto server = std::make_shared<const BridgeServer>(client, session_id,
                                                     [&blocking](std::function<void()> job) { blocking.post(std::move(job)); });
  log::info("tavro-mcp starting (socket: " + utf8::lossy(client->socket_path().string()) + ")");

  auto service = std::make_shared<McpService>(server, STDIN_FILENO, STDOUT_FILENO, workers);
  // Declared after service so that it is destroyed first: the task is given a reference to the
  // service.
  std::unique_ptr<FeedbackTask> feedback;
  service->on_initialized([&] {
    auto repo_scope = cwd_repo_root();
    if (repo_scope) log::info("scoping review feedback to cwd repo: " + *repo_scope);
    // Not known before this hook runs: the flag is set from the client's name during initialize.
    if (server->push_delivery()) {
      feedback = std::make_unique<FeedbackTask>(*service, client, session_id, repo_scope);
    } else {
      log::info("Codex client detected; using wait_for_comment delivery");
    }
  });
  auto served = service->serve();
  if (!served) {
    // Only a handshake failure ends serving early.
    log::error("failed to start tavro-mcp: " + served.error());
    return served;
  }
  return Ok{};
}

void sidecar_main(int argc, char** argv) {
  // A client that goes away must not kill us mid-write; writes just fail.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  // The version probe needs no threads; answer it before starting any.
  if (wants_version(args)) {
    std::fputs(kVersionLine, stdout);
    std::fflush(stdout);
    std::_Exit(0);
  }
  ThreadPool* workers = nullptr;
  ThreadPool* blocking = nullptr;
  try {
    // hardware_concurrency may return 0 when the count is unknown; 4 is used then.
    unsigned n = std::thread::hardware_concurrency();
    workers = new ThreadPool(n ? n : 4);
    // A pending wait_for_comment holds one of these threads until its wait ends, hence far more
    // than there are cores.
    blocking = new ThreadPool(512);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
    std::_Exit(101);
  }
  int status = 0;
  try {
    auto ran = run_sidecar(args, *workers, *blocking);
    if (!ran) {
      std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
      status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: the MCP service failed: %s\n", e.what());
    status = 1;
  }
  // _Exit neither flushes stdio buffers nor runs destructors, so output still buffered would be
  // lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  // Tasks still running (the feedback task, a preflight) stop with the process.
  std::_Exit(status);
}

}  // namespace tavro::mcp
