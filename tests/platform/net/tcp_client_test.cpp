/*
 * Exercises the line-based TCP client against a local LineServer, whose handler maps each received
 * line to a reply and may ask it to close afterwards. Each test connects through ConnectTo, writes
 * lines, and checks either what ReadLn returns or which exception class it raises. The tests cover
 * CRLF framing, the 16384-byte line limit, a refused connect, and a blocked read cut short by an
 * abort flag.
 */
#include "platform/net/tcp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/line_server.h"

namespace {

using namespace std::chrono_literals;
using platform::TIdTCPClient;
using testsupport::LineServer;

// Sets the loopback address and the server's port, then connects; the cast assumes Port() fits in
// 16 bits.
void ConnectTo(TIdTCPClient& client, const LineServer& server) {
  client.Host = "127.0.0.1";
  client.Port = static_cast<uint16_t>(server.Port());
  client.Connect();
}

TEST(TcpClientTest, WritesAndReadsCrLfLines) {
  LineServer server([](const std::string& line, int) {
    // One incoming line yields two reply lines, so both ReadLn calls below are served by a single
    // reply.
    return LineServer::Action{"got " + line + "\r\nsecond\r\n"};
  });
  TIdTCPClient client;
  ConnectTo(client, server);
  client.WriteLn("h\xC3\xA9llo");
  EXPECT_EQ(client.ReadLn(5000), "got h\xC3\xA9llo");
  EXPECT_EQ(client.ReadLn(5000), "second");
  // Each argument goes out as its own line, so the server now holds three lines and the empty one
  // sits at index 2.
  client.WriteLines("a", "");
  ASSERT_TRUE(server.WaitForLines(3, 5s));
  EXPECT_EQ(server.Lines()[2].text, "");
}

TEST(TcpClientTest, ReadLnEdges) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expected;  // "!" + exception class name when it must raise
  } cases[] = {
      {"bare LF is no line end", "200\n", ""},
      {"longest line", std::string(16384, 'a') + "\r\n", std::string(16384, 'a')},
      {"too long", std::string(16385, 'a') + "\r\n", "!EIdReadLnMaxLineLengthExceeded"},
      {"closed without line end", "200", "!EIdConnClosedGracefully"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the cases expecting an EIdConn exception make the server close after replying; the
    // other cases keep the connection open.
    bool closeAfter = c.expected.rfind("!EIdConn", 0) == 0;
    LineServer server([&](const std::string&, int) {
      return LineServer::Action{c.reply, closeAfter};
    });
    TIdTCPClient client;
    ConnectTo(client, server);
    client.WriteLn("x");
    try {
      // A returned string and a raised exception are both compared with expected, so one table
      // covers both outcomes.
      EXPECT_EQ(client.ReadLn(300), c.expected);
    } catch (const platform::EIdException& e) {
      EXPECT_EQ("!" + e.ClassName(), c.expected);
    }
  }
}

TEST(TcpClientTest, ConnectToClosedPortRaises) {
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = static_cast<uint16_t>(testsupport::ClosedPort());
  EXPECT_THROW(client.Connect(), platform::EIdSocketError);
  EXPECT_FALSE(client.Connected());
  // A failed Connect leaves the client unconnected, and writing then raises EIdNotConnected.
  EXPECT_THROW(client.WriteLn("x"), platform::EIdNotConnected);
}

TEST(TcpClientTest, AbortFlagEndsAReplyWait) {
  // The handler sends nothing back, so only the abort flag can end the 30-second ReadLn early.
  LineServer server([](const std::string&, int) { return LineServer::Action{}; });
  std::atomic<bool> abort{false};
  TIdTCPClient client;
  client.SetAbortFlag(&abort);
  ConnectTo(client, server);
  client.WriteLn("x");
  std::thread stopper([&] {
    // Waiting until the server has the line means the flag is set after the request is sent, while
    // ReadLn is waiting.
    server.WaitForLines(1, 5s);
    abort = true;
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(client.ReadLn(30000), platform::EIdAborted);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
