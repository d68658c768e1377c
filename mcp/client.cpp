/*
 * Chooses the socket path, words the client's errors and answers the operations of AppClient and
 * FeedbackStream with one fixed Unsupported error. An error has two texts: display() is the
 * technical form that FeedbackTask logs, and client_error_text() is the sentence for a tool's
 * answer, built on display() for I/O and protocol errors. The operations ignore their arguments
 * and don't touch the socket path, so a caller sees the same failure whatever it passes.
 */
#include "mcp/client.h"

#include <cstdlib>

#include "core/platform/folders.h"

namespace tavro::mcp {
namespace {

// `text` stays empty because neither wording of this kind uses it.
ClientError unsupported() { return {ClientError::Kind::Unsupported, {}}; }

}  // namespace

std::string ClientError::display() const {
  switch (kind) {
    case Kind::NotRunning: return "Tavro is not running (no socket at " + text + ") and could not be launched";
    case Kind::Io: return "socket IO error: " + text;
    case Kind::Protocol: return "protocol error: " + text;
    case Kind::Remote: return "Tavro returned an error: " + text;
    case Kind::Unsupported: return "the Tavro app bridge is not available on this platform yet";
  }
  // Reached only if `kind` holds a value outside the enum. Without a default case, compilers can
  // warn when a new kind is left out above.
  return {};
}

std::string client_error_text(const ClientError& e) {
  switch (e.kind) {
    case ClientError::Kind::NotRunning:
      return "Tavro isn't running and couldn't be launched. Start the Tavro app, then try again.";
    case ClientError::Kind::Io:
    // With the text `broken pipe`, an Io error reads `Couldn't reach Tavro: socket IO error:
    // broken pipe`.
    case ClientError::Kind::Protocol: return "Couldn't reach Tavro: " + e.display();
    case ClientError::Kind::Remote: return "Tavro couldn't do that: " + e.text;
    case ClientError::Kind::Unsupported:
      return "The Tavro app bridge isn't available on this platform yet (Windows named-pipe support is a "
             "follow-up). The tavro-mcp server is running, but it can't reach the Tavro app here.";
  }
  return {};
}

std::filesystem::path resolve_socket_path(const std::optional<std::string>& from_command_line) {
  if (from_command_line) return *from_command_line;
  if (const char* env = std::getenv("TAVRO_SOCKET_PATH"); env && env[0] != '\0') return env;
  return default_socket_path();
}

std::filesystem::path default_socket_path() { return folders::data_folder() / "tavro.sock"; }

Result<std::optional<AppRecord>, ClientError> FeedbackStream::next_event() { return fail(unsupported()); }

Status<ClientError> AppClient::open_diff(const std::string&, const DiffSource&, const std::string&) const {
  return fail(unsupported());
}

Result<AppRecord, ClientError> AppClient::get_review_state(const std::string&) const { return fail(unsupported()); }

Status<ClientError> AppClient::reply(const std::string&, ReplyStatus, const std::optional<std::string>&,
                                     const std::string&) const {
  return fail(unsupported());
}

Result<AppRecord, ClientError> AppClient::check_inbox(const std::string&, const std::optional<std::string>&) const {
  return fail(unsupported());
}

Result<FeedbackStream, ClientError> AppClient::subscribe(const std::string&, const std::optional<std::string>&) const {
  return fail(unsupported());
}

}  // namespace tavro::mcp
