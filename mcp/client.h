#pragma once
// The sidecar's client of the desktop program. The socket link is not built
// on this platform yet: every operation fails at once with Unsupported.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"
#include "mcp/protocol.h"

namespace tavro::mcp {

struct ClientError {
  enum class Kind { NotRunning, Io, Protocol, Remote, Unsupported };
  Kind kind = Kind::Unsupported;
  std::string text;  // socket path, I/O error, description or remote message

  // The error's display form, e.g. "socket IO error: ...".
  std::string display() const;
};

// The sentence a tool answers for a failed operation.
std::string client_error_text(const ClientError& e);

// The command-line path when given (even empty), else TAVRO_SOCKET_PATH when
// not empty, else default_socket_path().
std::filesystem::path resolve_socket_path(const std::optional<std::string>& from_command_line);

// `tavro.sock` in the data folder.
std::filesystem::path default_socket_path();

// A record from the desktop program (review state, inbox entries, feedback).
using AppRecord = nlohmann::ordered_json;

// One subscription to a session's reviewer feedback.
class FeedbackStream {
 public:
  // The next event, or none when the stream has ended.
  Result<std::optional<AppRecord>, ClientError> next_event();
};

class AppClient {
 public:
  explicit AppClient(std::filesystem::path socket_path) : socket_path_(std::move(socket_path)) {}

  const std::filesystem::path& socket_path() const { return socket_path_; }

  Status<ClientError> open_diff(const std::string& repo_root, const DiffSource& source,
                                const std::string& session_id) const;
  Result<AppRecord, ClientError> get_review_state(const std::string& path) const;
  Status<ClientError> reply(const std::string& message_id, ReplyStatus status, const std::optional<std::string>& detail,
                            const std::string& session_id) const;
  Result<AppRecord, ClientError> check_inbox(const std::string& repo_root,
                                             const std::optional<std::string>& session_id) const;
  Result<FeedbackStream, ClientError> subscribe(const std::string& session_id,
                                                const std::optional<std::string>& repo_filter) const;

 private:
  std::filesystem::path socket_path_;
};

}  // namespace tavro::mcp
