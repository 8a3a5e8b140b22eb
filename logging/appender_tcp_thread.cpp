/*
 * Runs the TCP appender's worker thread. Execute connects, logging in when a user name is set,
 * then takes queued lines from the adapter one at a time and hands each to sendLine. sendLine
 * writes the line and judges the server's reply with checkServerResult. Execute must either return
 * or release every line it takes, and it picks which from sendLine's result and its interrupted
 * flag. The connection lives in fTCP and is used only on the worker thread.
 */
#include "logging/appender_tcp_thread.h"

#include <exception>

#include "logging/appender_tcp.h"
#include "platform/text/int_text.h"

namespace nxLogging {

// Splits the reply at its first colon into a code and an optional text. For example, "404:no log"
// gives "NXLOGPTCP_NOTFOUND:no log", ":x" gives the empty-code failure, and "200:ok" gives the
// empty text.
std::string checkServerResult(const std::string& aReply) {
  if (aReply.empty()) return "server result was empty";
  size_t colon = aReply.find(':');
  bool hasText = colon != std::string::npos;
  std::string codeText = hasText ? aReply.substr(0, colon) : aReply;
  std::string text = hasText ? aReply.substr(colon + 1) : std::string();
  if (codeText.empty()) return "server result code was empty";
  int code = 0;
  if (!platform::TryStrToInt(codeText, code)) return "server result contained no result code";

  const char* name = nullptr;
  switch (code) {
    case 200:
      return std::string();
    case 400:
      name = "NXLOGPTCP_BADREQUEST";
      break;
    case 401:
      name = "NXLOGPTCP_UNAUTHORIZED";
      break;
    case 402:
      name = "NXLOGPTCP_PAYMENTREQUIRED";
      break;
    case 403:
      name = "NXLOGPTCP_FORBIDDEN";
      break;
    case 404:
      name = "NXLOGPTCP_NOTFOUND";
      break;
    case 405:
      name = "NXLOGPTCP_METHODNOTALLOWED";
      break;
    case 500:
      name = "NXLOGPTCP_INTERNALSERVERERROR";
      break;
    case 501:
      name = "NXLOGPTCP_NOTIMPLEMENTED";
      break;
    case 503:
      name = "NXLOGPTCP_SERVICETEMPORARYUNAVAILABLE";
      break;
    default:
      return "unknown result code in server result";
  }
  return hasText ? std::string(name) + ":" + text : std::string(name);
}

TNxLogAppenderTCPThread::TNxLogAppenderTCPThread(bool CreateSuspended,
                                                 TNxLogAppenderTCPTimings aTimings)
    : platform::TThread(true), fTimings(aTimings) {
  // The base starts suspended and Start runs only here, after the member initializers, so Execute
  // never reads fTimings before it is set.
  if (!CreateSuspended) Start();
}

// Waiting here, before fTCP is destroyed, keeps the loop from using a freed connection.
TNxLogAppenderTCPThread::~TNxLogAppenderTCPThread() { TerminateAndWait(); }

void TNxLogAppenderTCPThread::connect() {
  try {
    auto client = std::make_unique<platform::TIdTCPClient>();
    client->Host = HostOrIP;
    client->Port = static_cast<uint16_t>(Port);
    client->ConnectTimeout = fTimings.ConnectTimeout;
    client->SetAbortFlag(&TerminatedFlag());
    client->Connect();
    if (!Username.empty())
      client->WriteLines(Username, Password.empty() ? std::string() : getMD5OfString(Password));
    // fTCP is set only once connecting and the login write both succeed. If either throws, the
    // half-made client is dropped and fTCP stays empty, so Execute pauses and connects again.
    fTCP = std::move(client);
  } catch (const std::exception&) {
    // Not reachable now: the loop pauses and tries again.
  }
}

void TNxLogAppenderTCPThread::disconnect() {
  if (fTCP) fTCP->Disconnect();
  fTCP.reset();
}

bool TNxLogAppenderTCPThread::sendLine(const std::string& aLine, bool& aInterrupted) {
  int failed = 0;
  for (;;) {
    if (Terminated()) {
      aInterrupted = true;
      return false;
    }
    std::string failure;
    try {
      fTCP->WriteLn("log:" + aLine);
      failure = checkServerResult(fTCP->ReadLn(fTimings.ReplyTimeout));
    } catch (const std::exception& e) {
      failure = e.what();  // a lost connection counts as a failed attempt
    }
    if (failure.empty()) return true;
    // A stop ends the reply wait at once, so this failure says nothing about
    // the line: keep it for the next worker, on the last attempt as well.
    if (Terminated()) {
      aInterrupted = true;
      return false;
    }
    // The pause follows every failed attempt, the last one included.
    ++failed;
    SleepUnlessTerminated(fTimings.RetryPause);
    // Checked after the pause, so a RetryCount of 10 gives 11 attempts and 11 pauses before the
    // line counts as failed.
    if (failed > RetryCount) return false;
  }
}

void TNxLogAppenderTCPThread::Execute() {
  while (!Terminated()) {
    if (!fTCP) connect();
    if (!fTCP) {
      SleepUnlessTerminated(fTimings.ReconnectPause);
      continue;
    }
    std::string line = Adapter->consumeEntry();
    if (line.empty()) {
      SleepUnlessTerminated(fTimings.IdlePause);
      continue;
    }
    bool interrupted = false;
    const bool delivered = sendLine(line, interrupted);
    if (interrupted) {
      // The line goes back instead of being released, so it keeps its queue place and its count
      // for the next worker.
      Adapter->returnEntry(line);
      break;
    }
    // Release follows both a delivery and a drop; only an interrupted line goes back to the queue.
    Adapter->releaseEntry();
    if (delivered) continue;
    disconnect();  // the line is dropped
    SleepUnlessTerminated(fTimings.ReconnectPause);
  }
  fTCP.reset();
}

}  // namespace nxLogging
