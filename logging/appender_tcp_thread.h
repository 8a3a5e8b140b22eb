#pragma once
// TNxLogAppenderTCPThread: the TCP appender's sender. It takes the queued
// lines one at a time through its adapter and sends each to the log server
// as "log:" and the line, waiting for a reply line after each (see
// doc/tcp-log-protocol.md). A failed line is tried again on the same
// connection, retry count + 1 attempts in all, each failed one followed by a
// 50 ms pause; then it is dropped, the connection is closed, and after a
// 1500 ms pause the worker connects (and logs in) again. Failures are never
// reported.
//
// Terminate is seen promptly: the pauses wake at once and the socket waits
// poll the terminated flag. A line whose attempts a stop cuts short (its last
// attempt included) goes back to the head of the queue, so the next worker
// sends it first.
//
// The worker owns its connection and its copies of the settings; it shares
// only the queue, through the adapter, which must outlive it.
#include <memory>
#include <string>

#include "platform/dates/format_settings.h"
#include "platform/net/tcp_client.h"
#include "platform/service/thread.h"

namespace nxLogging {

// Where the worker takes its lines. Each operation locks the queue alone.
// A line taken keeps its place in the queue's count until the worker either
// puts it back or releases it, so putting it back never overfills the queue.
class INxLogAppenderTCPThreadAdapter {
 public:
  // The oldest queued line, removed; the empty text when there is none.
  virtual std::string consumeEntry() = 0;
  // Puts the line taken last, not delivered, back at the head.
  virtual void returnEntry(const std::string& aEntry) = 0;
  // The line taken last is delivered or dropped: its place is free again.
  virtual void releaseEntry() = 0;

 protected:
  ~INxLogAppenderTCPThreadAdapter() = default;
};

// The waits of the send loop, in milliseconds. The defaults are the
// protocol's; tests shorten them.
struct TNxLogAppenderTCPTimings {
  int ReplyTimeout = 5000;    // one reply line
  int ConnectTimeout = 5000;  // opening the connection
  int IdlePause = 1000;       // queue empty
  int ReconnectPause = 1500;  // no connection, or a line dropped
  int RetryPause = 50;        // between attempts on one line
};

// Judges one reply line: the empty text when it accepts the line (code 200,
// alone or followed by ":" and a text), otherwise the failure, e.g.
// "NXLOGPTCP_SERVICETEMPORARYUNAVAILABLE:busy", "server result was empty",
// "unknown result code in server result".
std::string checkServerResult(const std::string& aReply);

class TNxLogAppenderTCPThread : public platform::TThread {
 public:
  explicit TNxLogAppenderTCPThread(bool CreateSuspended, TNxLogAppenderTCPTimings aTimings = {});
  // Terminates and waits for the loop to end.
  ~TNxLogAppenderTCPThread() override;

  // Set these before Start; the loop reads them on its own thread.
  platform::TFormatSettings FormatSettings;
  std::string MachineIdent;
  std::string HostOrIP;
  int Port = 0;
  int RetryCount = 10;
  std::string Username;
  std::string Password;                               // sent only as its MD5
  INxLogAppenderTCPThreadAdapter* Adapter = nullptr;  // not owned

 protected:
  void Execute() override;

 private:
  void connect();
  void disconnect();
  // True when the line was accepted; false when it failed every attempt.
  // Sets aInterrupted when a stop cut the attempts short.
  bool sendLine(const std::string& aLine, bool& aInterrupted);

  TNxLogAppenderTCPTimings fTimings;
  std::unique_ptr<platform::TIdTCPClient> fTCP;
};

}  // namespace nxLogging
