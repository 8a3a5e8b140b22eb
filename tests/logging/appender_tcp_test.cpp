/*
 * Tests a TCP log appender that queues formatted log lines and sends them from a worker thread to
 * a line server, along with its reply-code check and password digest helpers. Each test builds a
 * TNxLogger, adds a TNxLogAppenderTCP (usually with short timings), configures it through
 * initializeServerTCPLogging and logs. A LineServer records every line received with its
 * connection number and answers through a policy function. Against a closed port nothing leaves
 * the queue, so getCurrentEntries and consumeEntry show what was taken. The tests pin down that
 * login lines come first on each connection, that a line is resent until a 200 reply or dropped
 * after its attempts, and that a stop keeps the unaccepted line queued.
 */
#include "logging/appender_tcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "logging/formater_tcp.h"
#include "logging/log_helpers.h"
#include "logging/logger.h"
#include "tests/support/line_server.h"

namespace nxLogging {
namespace {

using namespace std::chrono_literals;
using testsupport::ClosedPort;
using testsupport::LineServer;

// Short waits, so failures and reconnects take milliseconds.
TNxLogAppenderTCPTimings FastTimings() {
  // All values are milliseconds, as the pause test's 50 ms reply wait shows.
  TNxLogAppenderTCPTimings t;
  t.ReplyTimeout = 300;
  t.ConnectTimeout = 2000;
  t.IdlePause = 10;
  t.ReconnectPause = 20;
  t.RetryPause = 5;
  return t;
}

// Passed to every configuration here, so only warn, error and fatal lines are queued.
const TNxLoggerLevelSet kWarnUp{NXLL_WARN, NXLL_ERROR, NXLL_FATAL};

// The message text of a "log:" line.
std::string MessageOf(const std::string& line) {
  // Login lines come back in angle brackets so expected lists can tell them apart from messages;
  // "admin" becomes "<admin>".
  if (line.rfind("log:", 0) != 0) return "<" + line + ">";
  // Field 4 of the split line is the message; a line with fewer than five fields gives "<short>".
  auto f = TNxLogFormaterTCP::splitFields(line.substr(4));
  return f.size() > 4 ? f[4] : "<short>";
}

std::vector<std::string> MessagesOf(const std::vector<LineServer::Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(MessageOf(l.text));
  return out;
}

// checkServerResult returns "" for an accepted reply and an error text otherwise. Any text after
// the first colon is appended to the code's name, so "405:x:y" keeps "x:y". Only 200 is accepted.
// Codes missing from the table (201, 502) are unknown, a leading colon means an empty code, and a
// non-numeric start has no code even if 200 follows.
TEST(TCPReplyTest, EveryReplyIsJudgedByItsCode) {
  struct Case {
    const char* reply;
    const char* failure;  // "" = accepted
  } cases[] = {
      {"200", ""},
      {"200:stored", ""},
      {"200:", ""},
      {"400", "NXLOGPTCP_BADREQUEST"},
      {"400:bad line", "NXLOGPTCP_BADREQUEST:bad line"},
      {"401:who", "NXLOGPTCP_UNAUTHORIZED:who"},
      {"402", "NXLOGPTCP_PAYMENTREQUIRED"},
      {"403:no", "NXLOGPTCP_FORBIDDEN:no"},
      {"404", "NXLOGPTCP_NOTFOUND"},
      {"405:x:y", "NXLOGPTCP_METHODNOTALLOWED:x:y"},
      {"500", "NXLOGPTCP_INTERNALSERVERERROR"},
      {"501", "NXLOGPTCP_NOTIMPLEMENTED"},
      {"503:busy", "NXLOGPTCP_SERVICETEMPORARYUNAVAILABLE:busy"},
      {"503", "NXLOGPTCP_SERVICETEMPORARYUNAVAILABLE"},
      {"201", "unknown result code in server result"},
      {"502:x", "unknown result code in server result"},
      {"", "server result was empty"},
      {":200", "server result code was empty"},
      {"OK", "server result contained no result code"},
      {"OK:200", "server result contained no result code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(checkServerResult(c.reply), c.failure);
  }
}

// Expects the upper-case hex MD5 of the bytes as given; the third case holds non-ASCII bytes.
TEST(TCPReplyTest, PasswordDigest) {
  struct Case {
    const char* text;
    const char* md5;
  } cases[] = {
      {"secret", "5EF50BDFAEBA5BE9DABDC9804099A663"},
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"p\xC3\xA4ssw\xC3\xB6rd", "12841E4BA5E37D2FBFC78458C6714ADE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(getMD5OfString(c.text), c.md5);
  }
}

// A logger with one TCP appender of short waits, set up through
// initializeServerTCPLogging like any caller would.
class AppenderTCPTest : public ::testing::Test {
 protected:
  void Configure(int port, int retryCount = 10, const std::string& user = "",
                 const std::string& password = "") {
    logger.initializeServerTCPLogging("TcpTest", "127.0.0.1", port, "testhost", retryCount, user,
                                      password, kWarnUp);
  }

  // Members are destroyed in reverse declaration order, so the server goes last.
  LineServer server;  // outlives the logger and so the worker
  TNxLogger logger{nullptr};
  // Built in a member initializer so the appender is already attached when the test body calls
  // Configure.
  TNxLogAppenderTCP* appender = [this] {
    auto* a = new TNxLogAppenderTCP(&logger, FastTimings());  // freed by the logger
    logger.addAppender(a);
    return a;
  }();
};

// At trace level six messages are logged. The info one only starts the worker, and of the rest
// only warn, error and fatal are queued, so the count is 3 and the oldest, "w", comes out first.
TEST_F(AppenderTCPTest, QueuesWarnAndAboveAndStartsOnTheFirstMessage) {
  Configure(ClosedPort());  // nothing is sent, so the queue shows what was taken
  EXPECT_FALSE(appender->isStarted());
  logger.setCurrentLevel(NXLL_TRACE);
  logger.info("first");
  EXPECT_TRUE(appender->isStarted());  // started although the message is not queued
  logger.trace("t");
  logger.debug("d");
  logger.warn("w");
  logger.error("e");
  logger.fatal("f");
  EXPECT_EQ(appender->getCurrentEntries(), 3);
  // "log:" is added because MessageOf only parses lines that start with it.
  EXPECT_EQ(MessageOf("log:" + appender->consumeEntry()), "w");
}

// Both filters must pass: "drop" fails the module filter and the info line fails the level filter,
// so one entry remains.
TEST_F(AppenderTCPTest, UserFilterMustMatchToo) {
  Configure(ClosedPort());
  TNxLoggerMessageFilterModuleEquals only;
  only.setText("keep");
  appender->setUserFilter(&only);
  logger.error("keep", "a");
  logger.error("drop", "b");
  logger.info("keep", "c");  // stopped by the level filter first
  EXPECT_EQ(appender->getCurrentEntries(), 1);
  // Cleared before `only` goes out of scope, since the appender keeps its address.
  appender->setUserFilter(nullptr);
}

// With room for two, the third line is the one dropped, not the oldest. The callback gets the
// maximum and can read the count without deadlocking. An empty queue yields "" from consumeEntry.
TEST_F(AppenderTCPTest, FullQueueDropsTheNewMessageAndReportsOutsideTheLock) {
  Configure(ClosedPort());
  appender->setMaxEntries(2);
  std::vector<int> reported;
  appender->setOnOverflow([&](int max) {
    reported.push_back(max);
    reported.push_back(appender->getCurrentEntries());  // would deadlock under the lock
  });
  logger.error("one");
  logger.error("two");
  logger.error("three");
  EXPECT_EQ(reported, (std::vector<int>{2, 2}));
  EXPECT_EQ(MessageOf("log:" + appender->consumeEntry()), "one");
  EXPECT_EQ(MessageOf("log:" + appender->consumeEntry()), "two");
  EXPECT_EQ(appender->consumeEntry(), "");
}

// Each case uses its own server and logger, which hide the fixture's. The user name line comes
// first, then the password's digest, where an empty password gives an empty line, "<>". Without a
// user no login lines are sent, even when a password is given.
TEST_F(AppenderTCPTest, LoginLinesPrecedeTheFirstLogLine) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    std::vector<std::string> expected;
  } cases[] = {
      {"user and password",
       "admin",
       "secret",
       {"<admin>", "<5EF50BDFAEBA5BE9DABDC9804099A663>", "hello"}},
      {"user, empty password", "admin", "", {"<admin>", "<>", "hello"}},
      {"no user", "", "secret", {"hello"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineServer server;
    TNxLogger logger(nullptr);
    auto* a = new TNxLogAppenderTCP(&logger, FastTimings());
    logger.addAppender(a);
    logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", 10, c.user,
                                      c.password, kWarnUp);
    logger.error("hello");
    ASSERT_TRUE(server.WaitForLines(c.expected.size(), 10s));
    EXPECT_EQ(MessagesOf(server.Lines()), c.expected);
  }
}

// The scripted replies are busy, empty code, no code and unknown code, then 200:ok. "first" is
// therefore sent five times and accepted on the fifth, and only then is "second" sent. Rejected
// replies never reconnect.
TEST(AppenderTCPReplyTest, LineIsSentAgainUntilAcceptedThenTheNextFollows) {
  std::atomic<int> replies{0};  // declared first: the server's policy uses it to the end
  LineServer server([&](const std::string& line, int) -> LineServer::Action {
    if (line.rfind("log:", 0) != 0) return {};
    static const char* script[] = {"503:busy\r\n", ":x\r\n", "OK\r\n", "201\r\n", "200:ok\r\n"};
    int n = replies++;
    return {n < 5 ? script[n] : "200\r\n"};
  });
  TNxLogger logger(nullptr);
  logger.addAppender(new TNxLogAppenderTCP(&logger, FastTimings()));
  logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", 10, "", "", kWarnUp);
  logger.error("first");
  logger.error("second");
  ASSERT_TRUE(server.WaitForLines(6, 10s));
  EXPECT_EQ(MessagesOf(server.Lines()),
            (std::vector<std::string>{"first", "first", "first", "first", "first", "second"}));
  EXPECT_EQ(server.Connections(), 1);  // all on one connection
}

// On the first connection the first line gets the row's reply. An empty reply times out, and a
// bare LF does not count as a reply. The retry count adds attempts: 1 means two sightings, 0 means
// one. A server that closes ends the attempts at once, whatever the count. Once "first" is
// dropped, the worker reconnects, logs in again and sends "second".
TEST_F(AppenderTCPTest, UnansweredLineIsDroppedAfterItsAttemptsAndTheWorkerReconnects) {
  struct Case {
    const char* name;
    std::string reply;  // to the first line; later lines get "200"
    bool closeAfter;
    int retryCount;
    size_t firstLineSeen;  // times the server sees the first line
  } cases[] = {
      {"no reply, retry count 1", "", false, 1, 2},
      {"no reply, retry count 0", "", false, 0, 1},
      {"bare LF is no reply", "200\n", false, 0, 1},
      {"server closes", "", true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineServer server([&](const std::string& line, int connection) -> LineServer::Action {
      if (line.rfind("log:", 0) != 0) return {};
      if (connection == 1) return {c.reply, c.closeAfter};
      return {"200\r\n"};
    });
    TNxLogger logger(nullptr);
    auto* a = new TNxLogAppenderTCP(&logger, FastTimings());
    logger.addAppender(a);
    logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", c.retryCount, "user",
                                      "pw", kWarnUp);
    logger.error("first");
    logger.error("second");
    ASSERT_TRUE(server.WaitForClosed(1, 10s));
    // Two login lines, the first line's sightings, then two login lines and "second" on the new
    // connection.
    ASSERT_TRUE(server.WaitForLines(2 + c.firstLineSeen + 3, 10s));
    auto lines = server.Lines();
    std::vector<std::string> expected = {"<user>", "<" + getMD5OfString("pw") + ">"};
    for (size_t i = 0; i < c.firstLineSeen; ++i) expected.push_back("first");
    expected.insert(expected.end(), {"<user>", "<" + getMD5OfString("pw") + ">", "second"});
    EXPECT_EQ(MessagesOf(lines), expected);
    EXPECT_EQ(lines.back().connection, 2);
  }
}

// With retry count 0 the single attempt fails after the 50 ms reply wait, and the 400 ms retry
// pause still runs before the disconnect.
TEST(AppenderTCPPauseTest, LastFailedAttemptIsFollowedByThePauseBeforeTheDisconnect) {
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> sentAt{0};  // declared first: the server's policy uses it to the end
  LineServer server([&](const std::string& line, int) -> LineServer::Action {
    // Only the first log line's arrival is recorded; zero means "not yet".
    if (line.rfind("log:", 0) == 0 && sentAt == 0) sentAt = Clock::now().time_since_epoch().count();
    return {};  // never a reply
  });
  TNxLogAppenderTCPTimings timings = FastTimings();
  timings.ReplyTimeout = 50;
  timings.RetryPause = 400;
  TNxLogger logger(nullptr);
  logger.addAppender(new TNxLogAppenderTCP(&logger, timings));
  logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", 0, "", "", kWarnUp);
  logger.error("only attempt");
  ASSERT_TRUE(server.WaitForClosed(1, 10s));
  // Rebuilds the arrival time from the stored tick count.
  const auto closedAfter = Clock::now() - Clock::time_point(Clock::duration(sentAt.load()));
  EXPECT_GE(closedAfter, 400ms);         // the reply wait (50 ms), then the 400 ms pause
  EXPECT_EQ(server.Lines().size(), 1u);  // a single attempt with retry count 0
}

// The closed port keeps "one" and "two" queued through the stop. Logging "three" starts a new
// worker, which sends the old lines first and in order. There are no login lines, because
// Configure has no user by default.
TEST_F(AppenderTCPTest, LinesQueuedAtStopAreSentFirstByTheNextWorker) {
  Configure(ClosedPort());
  logger.error("one");
  logger.error("two");
  appender->stop();
  EXPECT_FALSE(appender->isStarted());
  EXPECT_EQ(appender->getCurrentEntries(), 2);

  Configure(server.Port());  // takes effect at the next start
  logger.error("three");
  ASSERT_TRUE(server.WaitForLines(3, 10s));
  EXPECT_EQ(MessagesOf(server.Lines()), (std::vector<std::string>{"one", "two", "three"}));
}

// The server never replies. Stop must return in well under the 5 s reply wait, and the line stays
// queued.
TEST(AppenderTCPStopTest, StopEndsAReplyWaitPromptlyAndKeepsTheLine) {
  LineServer server([](const std::string&, int) { return LineServer::Action{}; });
  TNxLogger logger(nullptr);
  auto* a = new TNxLogAppenderTCP(&logger);  // the protocol's own waits
  logger.addAppender(a);
  logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", 10, "", "", kWarnUp);
  logger.error("pending");
  ASSERT_TRUE(server.WaitForLines(1, 10s));  // the worker now waits up to 5 s for a reply
  auto started = std::chrono::steady_clock::now();
  a->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(a->getCurrentEntries(), 1);  // not accepted, so still queued
}

// A stop ends the reply wait, and so the attempt, at once: whichever attempt
// it was, the line stays for the next worker.
TEST(AppenderTCPStopTest, StopDuringTheLastAttemptKeepsTheLine) {
  // With 0, the first attempt is the last. With 1, the first attempt gets 503 and the second
  // waits. The long reply timeout makes the stop land inside that wait.
  for (int retryCount : {0, 1}) {
    SCOPED_TRACE(retryCount);
    std::atomic<int> attempts{0};  // declared first: the server's policy uses it to the end
    LineServer server([&](const std::string& line, int) -> LineServer::Action {
      if (line.rfind("log:", 0) == 0 && attempts++ == 0 && retryCount > 0) return {"503\r\n"};
      return {};  // the last attempt waits for a reply
    });
    TNxLogAppenderTCPTimings timings = FastTimings();
    timings.ReplyTimeout = 10000;
    TNxLogger logger(nullptr);
    auto* a = new TNxLogAppenderTCP(&logger, timings);
    logger.addAppender(a);
    logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", retryCount, "", "",
                                      kWarnUp);
    logger.error("pending");
    ASSERT_TRUE(server.WaitForLines(static_cast<size_t>(retryCount) + 1, 10s));
    a->stop();
    EXPECT_EQ(a->getCurrentEntries(), 1);
    EXPECT_EQ(MessageOf("log:" + a->consumeEntry()), "pending");
  }
}

// The line being sent keeps its place, so putting it back at a stop cannot
// push the queue past its maximum.
TEST(AppenderTCPStopTest, LinePutBackNeverOverfillsTheQueue) {
  // The server never replies, and with no retries the one attempt waits for the whole long
  // timeout.
  LineServer server([](const std::string&, int) { return LineServer::Action{}; });
  TNxLogAppenderTCPTimings timings = FastTimings();
  timings.ReplyTimeout = 10000;
  TNxLogger logger(nullptr);
  auto* a = new TNxLogAppenderTCP(&logger, timings);
  logger.addAppender(a);
  logger.initializeServerTCPLogging("App", "127.0.0.1", server.Port(), "h", 0, "", "", kWarnUp);
  a->setMaxEntries(2);
  std::vector<int> overflows;
  a->setOnOverflow([&](int max) { overflows.push_back(max); });
  logger.error("sending");
  ASSERT_TRUE(server.WaitForLines(1, 10s));  // taken out of the queue, awaiting its reply
  logger.error("queued");
  logger.error("no room");
  // Only "no room" overflows, because the line being sent still counts against the maximum of 2.
  EXPECT_EQ(overflows, std::vector<int>{2});
  a->stop();
  EXPECT_EQ(a->getCurrentEntries(), 2);
  // The line that was being sent goes back in front of the queued one.
  EXPECT_EQ(MessageOf("log:" + a->consumeEntry()), "sending");
  EXPECT_EQ(MessageOf("log:" + a->consumeEntry()), "queued");
}

// No appender is added by hand: the first call creates the TCP appender and the second reuses it,
// replacing its level set. An empty machine name falls back to the local computer name.
TEST(AppenderTCPInitTest, SecondCallReconfiguresTheOneAppender) {
  LineServer server;
  TNxLogger logger(nullptr);
  logger.initializeServerTCPLogging("First", "127.0.0.1", ClosedPort(), "m1", 3, "", "",
                                    {NXLL_FATAL});
  logger.initializeServerTCPLogging("Second", "127.0.0.1", server.Port(), "", 10, "", "",
                                    {NXLL_INFO});
  ASSERT_EQ(logger.AppenderCount(), 1);
  auto* tcp = dynamic_cast<TNxLogAppenderTCP*>(logger.Appenders(0));
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->LevelFilter().LevelSet(), TNxLoggerLevelSet{NXLL_INFO});
  EXPECT_EQ(tcp->MachineIdent(), GetLocalComputerName());

  logger.info("mod", "hello");
  ASSERT_TRUE(server.WaitForLines(1, 10s));
  // In a sent line, field 0 is the application name, field 4 the message and field 12, when
  // present, the machine name.
  auto f = TNxLogFormaterTCP::splitFields(server.Lines()[0].text.substr(4));
  ASSERT_GE(f.size(), 12u);
  EXPECT_EQ(f[0], "Second");
  EXPECT_EQ(f[4], "hello");
  EXPECT_EQ(f.size() > 12 ? f[12] : "", GetLocalComputerName());
}

}  // namespace
}  // namespace nxLogging
