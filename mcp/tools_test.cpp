/*
 * Runs a real BridgeServer in process and compares its answers with exact expected texts, so a
 * changed word in a reply fails here. The fixture hands the server an executor that runs a
 * blocking job inline and counts it, which lets call() return a finished answer and lets a test
 * tell which paths leave the protocol's threads. The fixture's client has no app behind it, so a
 * call that gets past decoding and preflight ends in the unsupported-platform text. The last test
 * needs no server and checks the client error texts directly.
 */
#include "mcp/tools.h"

#include <gtest/gtest.h>


#include "core/testing/git_fixture.h"
#include "mcp/jsonrpc.h"

namespace tavro::mcp {
namespace {
using nlohmann::json;

// Compared whole and also embedded in the "not delivered" suffix of tavro_reply, so a change of
// wording has to be made here too.
const std::string kUnsupported =
    "The Tavro app bridge isn't available on this platform yet (Windows named-pipe support is a follow-up). The "
    "tavro-mcp server is running, but it can't reach the Tavro app here.";

// Utf-8 characters, not bytes.
size_t chars(std::string_view s) {
  // Continuation bytes have the form 10xxxxxx, and the mask leaves 0x80 for them alone. An em dash
  // (E2 80 94) is three bytes and adds one to the count.
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

class Tools : public ::testing::Test {
 protected:
  // The job runs before the executor returns, so call() needs no waiting. The lambda captures
  // `this`, and blocking_jobs_ is declared before server_ so that the counter exists for the
  // server's whole life.
  Tools()
      : server_(std::make_shared<const AppClient>("/tmp/none.sock"), "session-1",
                [this](std::function<void()> job) {
                  ++blocking_jobs_;
                  job();
                }) {}

  // The one text of a call, or "error CODE: MESSAGE".
  std::string call(const std::string& name, const char* args) {
    // This text survives if `done` never runs, so a lost answer shows up in the failure message.
    std::string answer = "<no answer>";
    int answers = 0;
    // Null `args` is passed on as a null pointer, which stands for a request without arguments and
    // is a different case from "{}".
    json parsed = args ? json::parse(args) : json();
    // The callback writes to locals by reference, which holds only while the executor is
    // synchronous; a threaded one would need a wait before the return.
    server_.call_tool(name, args ? &parsed : nullptr, [&](CallOutcome o) {
      ++answers;
      answer = o ? *o : "error " + std::to_string(o.error().code) + ": " + o.error().message;
    });
    EXPECT_EQ(answers, 1);
    return answer;
  }

  // A fresh fixture is built for each test, so the count starts at zero and adds up over the calls
  // of one test.
  int blocking_jobs_ = 0;
  BridgeServer server_;
};

TEST_F(Tools, InitializeAnswerAndDeliveryMode) {
  struct Case {
    const char* name;
    bool push;
  };
  // The whole name has to match apart from letter case: a trailing space, the shorter "codex" and
  // the longer "codex-mcp-client-2" all keep push delivery.
  const Case cases[] = {{"codex-mcp-client", false}, {"Codex-MCP-Client", false}, {"CODEX-MCP-CLIENT", false},
                        {"codex-mcp-client ", true}, {"codex", true},            {"codex-mcp-client-2", true},
                        {"", true},                  {"claude-code", true}};
  // The first dump is the reference for the later ones: the client's name may change the delivery
  // mode but not one byte of the answer.
  std::string first;
  for (const auto& c : cases) {
    auto result = server_.initialize({{"protocolVersion", "2025-11-25"}, {"clientInfo", {{"name", c.name}}}});
    EXPECT_EQ(server_.push_delivery(), c.push) << c.name;
    std::string dumped = jsonrpc::dump(result);
    if (first.empty()) first = dumped;
    EXPECT_EQ(dumped, first) << "same answer for every client";
  }
  // Without clientInfo the session falls back to push delivery. The result is an ordered_json, so
  // collecting its keys in iteration order checks the wire order as well as the names.
  auto result = server_.initialize(json::object());
  EXPECT_TRUE(server_.push_delivery());
  std::vector<std::string> keys;
  for (auto& [k, v] : result.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"protocolVersion", "capabilities", "serverInfo", "instructions"}));
  EXPECT_EQ(jsonrpc::dump(result["capabilities"]), R"({"experimental":{"claude/channel":{}},"tools":{}})");
  EXPECT_EQ(jsonrpc::dump(result["serverInfo"]), R"({"name":"tavro-mcp","version":"0.1.0"})");
  EXPECT_EQ(result["instructions"], std::string(kInstructions));
  EXPECT_EQ(chars(kInstructions), 570u);

  // These three versions are echoed back, while an unknown one such as "2099-01-01" is answered
  // with 2025-11-25 and not with an error.
  for (const char* v : {"2025-06-18", "2025-03-26", "2024-11-05"})
    EXPECT_EQ(server_.initialize({{"protocolVersion", v}})["protocolVersion"], v);
  for (const char* v : {"2025-11-25", "2099-01-01", "1.0"})
    EXPECT_EQ(server_.initialize({{"protocolVersion", v}})["protocolVersion"], "2025-11-25");
}

TEST_F(Tools, ListIsSortedWithThreeMembersEach) {
  auto list = server_.list_tools()["tools"];
  std::vector<std::string> names;
  for (auto& t : list) {
    names.push_back(t["name"]);
    EXPECT_EQ(t.size(), 3u);
    EXPECT_TRUE(t.contains("description") && t.contains("inputSchema"));
    // The character counts below pin the long descriptions without repeating their text; editing a
    // description means updating its number.
    std::string d = t["description"];
    EXPECT_EQ(d.find('\n'), std::string::npos);
    if (t["name"] == "open_diff") {
      EXPECT_EQ(chars(d), 526u);
    }
    if (t["name"] == "tavro_reply") {
      EXPECT_EQ(chars(d), 402u);
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"check_inbox", "get_review_state", "open_diff", "tavro_reply", "wait_for_comment"}));
  // Building the list twice must give the same bytes, since list_tools_json() serialises it once
  // and keeps that string.
  EXPECT_EQ(jsonrpc::dump(server_.list_tools()), jsonrpc::dump(server_.list_tools()));
  EXPECT_EQ(server_.list_tools_json(), jsonrpc::dump(server_.list_tools()));
}

TEST_F(Tools, RoutingAndDecodingErrors) {
  // Names are matched byte for byte, so another letter case or a trailing space is an unknown
  // tool.
  EXPECT_EQ(call("Open_Diff", "{}"), "error -32602: tool not found");
  EXPECT_EQ(call("open_diff ", "{}"), "error -32602: tool not found");
  // Missing arguments still reach the decoder, and the complaint is about the first required
  // field, not about the missing object.
  EXPECT_EQ(call("open_diff", nullptr), "error -32602: failed to deserialize parameters: missing field `path`");
  EXPECT_EQ(call("tavro_reply", R"({"status":"Working"})"),
            "error -32602: failed to deserialize parameters: unknown variant `Working`, expected one of `received`, "
            "`working`, `completed`, `error`");
  // check_inbox takes no arguments, so whatever is sent along is ignored and the call goes on to
  // look for a review.
  EXPECT_EQ(call("check_inbox", R"({"anything":[1,{"x":null}]})"),
            "Open a diff with open_diff before checking the inbox.");
  // Routing errors, decoding errors and an inbox check without a review are all answered without
  // the blocking pool.
  EXPECT_EQ(blocking_jobs_, 0);
  // A wait may last as long as the reviewer takes, so it always runs on the blocking pool.
  EXPECT_EQ(call("wait_for_comment", R"({"timeout":5})"),
            "Open a diff with open_diff before waiting for reviewer comments.");
  EXPECT_EQ(blocking_jobs_, 1);
}

// The source is checked before the path is touched: /nonexistent would fail any Git step, yet the
// answers speak of the source and the job count stays at zero.
TEST_F(Tools, OpenDiffSourceCheckRunsNoGit) {
  struct Case {
    const char* source;
    const char* answer;
  };
  // Kinds are case-sensitive. The third case decodes to a quote and a line break, and the answer
  // shows them escaped again, so the text stays on one line.
  const Case cases[] = {
      {R"({"kind":"Range"})", "Invalid source: unknown source.kind \"Range\""},
      {R"({"kind":"working_tree"})", "Invalid source: unknown source.kind \"working_tree\""},
      {R"({"kind":"a\"b\nc"})", "Invalid source: unknown source.kind \"a\\\"b\\nc\""},
      {R"({"kind":"commit","base":"main"})", "Invalid source: source.kind \"commit\" requires \"rev\""},
      {R"({"kind":"range","base":"main"})", "Invalid source: source.kind \"range\" requires \"base\" and \"head\""},
      {R"({"kind":"range"})", "Invalid source: source.kind \"range\" requires \"base\" and \"head\""},
  };
  for (const auto& c : cases) {
    std::string args = std::string(R"({"path":"/nonexistent","source":)") + c.source + "}";
    EXPECT_EQ(call("open_diff", args.c_str()), c.answer) << c.source;
  }
  EXPECT_EQ(blocking_jobs_, 0);
}

TEST_F(Tools, OpenDiffRunsThePreflightThenTheClient) {
  testing::GitRepo repo;
  repo.commit_all("one");

  // Dumping the path as JSON adds the quotes and escapes, so it can be pasted into the argument
  // text whatever it contains.
  std::string path = json(repo.dir().string()).dump();
  // The unsupported text means the preflight passed and the client was asked. A null source
  // behaves like an absent one.
  EXPECT_EQ(call("open_diff", ("{\"path\":" + path + "}").c_str()), kUnsupported);
  EXPECT_EQ(call("open_diff", ("{\"path\":" + path + ",\"source\":null}").c_str()), kUnsupported);
  // A missing base for branchVsBase is not caught by the source check; it is reported by the
  // preflight and so counts as a blocking job.
  EXPECT_EQ(call("open_diff", ("{\"path\":" + path + ",\"source\":{\"kind\":\"branchVsBase\"}}").c_str()),
            "Tavro couldn't open that diff: branchVsBase requires a base ref");
  EXPECT_EQ(call("open_diff", ("{\"path\":" + path + ",\"source\":{\"kind\":\"commit\",\"rev\":\"nope\"}}").c_str()),
            "Tavro couldn't open that diff: could not resolve ref nope to a commit");
  // Four calls make four jobs, including the two whose preflight failed.
  EXPECT_EQ(blocking_jobs_, 4);
  // No review was opened, so the inbox still needs one.
  EXPECT_EQ(call("check_inbox", "{}"), "Open a diff with open_diff before checking the inbox.");
}

TEST_F(Tools, ReviewStateAndReplies) {
  EXPECT_EQ(call("get_review_state", R"({"path":""})"), kUnsupported);
  const std::string no_id =
      " (no message_id given, so it can't be shown next to a specific comment \u2014 echo the message_id from the "
      "channel message next time)";
  const std::string not_delivered = " \u2014 recorded, but not delivered to the Tavro app (" + kUnsupported + ").";
  EXPECT_EQ(call("tavro_reply", R"({"status":"working"})"), "Acknowledged: status=working" + no_id);
  // An empty message_id counts as given: it is printed as empty and delivery is tried, unlike the
  // call above, where none was sent.
  EXPECT_EQ(call("tavro_reply", R"({"status":"completed","message_id":""})"),
            "Acknowledged: status=completed, message_id=" + not_delivered);
  // The spelling messageId is accepted too, and quotes inside `detail` are escaped in the
  // acknowledgement.
  EXPECT_EQ(call("tavro_reply", R"({"status":"error","messageId":"m-7","detail":"said \"no\""})"),
            "Acknowledged: status=error, message_id=m-7, detail=\"said \\\"no\\\"\"" + not_delivered);
  // A status may also come as an object with the variant as its key and null as its value. An
  // empty detail is left out of the acknowledgement.
  EXPECT_EQ(call("tavro_reply", R"({"status":{"received":null},"detail":""})"), "Acknowledged: status=received" + no_id);
}

// An error has two texts: display() describes the failure itself, and client_error_text() words it
// for the tool's caller. For a remote error the second replaces the prefix and does not wrap the
// first.
TEST(ClientErrors, Texts) {
  using K = ClientError::Kind;
  EXPECT_EQ(client_error_text({K::NotRunning, "/s.sock"}),
            "Tavro isn't running and couldn't be launched. Start the Tavro app, then try again.");
  EXPECT_EQ(ClientError({K::NotRunning, "/s.sock"}).display(),
            "Tavro is not running (no socket at /s.sock) and could not be launched");
  EXPECT_EQ(client_error_text({K::Io, "broken pipe"}), "Couldn't reach Tavro: socket IO error: broken pipe");
  EXPECT_EQ(client_error_text({K::Protocol, "bad frame"}), "Couldn't reach Tavro: protocol error: bad frame");
  EXPECT_EQ(client_error_text({K::Remote, "no such repo"}), "Tavro couldn't do that: no such repo");
  EXPECT_EQ(ClientError({K::Remote, "no such repo"}).display(), "Tavro returned an error: no such repo");
  // A default-constructed error is the unsupported one, which is why an empty initialiser below
  // gives kUnsupported.
  EXPECT_EQ(ClientError{}.display(), "the Tavro app bridge is not available on this platform yet");
  EXPECT_EQ(client_error_text({}), kUnsupported);
  EXPECT_EQ(chars(kUnsupported), 174u);
  // The socket path does not appear in this text, so its length is the same for whatever detail is
  // passed.
  EXPECT_EQ(chars(client_error_text({K::NotRunning, "x"})), 82u);

  AppClient client("/x");
  auto stream = client.subscribe("s", std::nullopt);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind, K::Unsupported);
  EXPECT_FALSE(client.open_diff("/r", DiffSource::working_tree(), "s"));
}

}  // namespace
}  // namespace tavro::mcp
