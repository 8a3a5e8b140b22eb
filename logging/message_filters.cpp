/*
 * Implements the level filter and the text filters. The level filter keeps a set of levels,
 * matches a message by its level, and saves the set as six name/boolean pairs that are read back
 * by position. Each text filter keeps one filter text; its concrete subclasses pick the module,
 * message text or application id of a message and test it with equals, starts-with or contains
 * after folding ASCII case. The machine filter gets the text to compare from a handler. AssignTo
 * copies settings only between filters of a compatible type and leaves any other destination
 * untouched.
 */
#include "logging/message_filters.h"

#include "platform/rtl/exceptions.h"
#include "platform/text/property_stream.h"

namespace nxLogging {

namespace {

// Indexed by the level value when saving; on load these names are read and discarded.
const char* const kLevelNames[] = {"NXLL_TRACE", "NXLL_DEBUG", "NXLL_INFO",
                                   "NXLL_WARN",  "NXLL_ERROR", "NXLL_FATAL"};

}  // namespace

// --- level filter ----------------------------------------------------------

TNxLoggerMessageFilterLevelSet::TNxLoggerMessageFilterLevelSet()
    : fLevelSet(TNxLoggerLevelSet::All()) {}

void TNxLoggerMessageFilterLevelSet::setLevel(TNxLoggerLevel aLevel) { fLevelSet.include(aLevel); }

void TNxLoggerMessageFilterLevelSet::unsetLevel(TNxLoggerLevel aLevel) {
  fLevelSet.exclude(aLevel);
}

void TNxLoggerMessageFilterLevelSet::setLevelAndAbove(TNxLoggerLevel aLevel) {
  // Rebuilds the whole set from scratch, relying on the levels' order. For example, aLevel =
  // NXLL_WARN leaves WARN, ERROR and FATAL in and TRACE, DEBUG and INFO out, whatever the set held
  // before.
  for (int l = NXLL_TRACE; l <= NXLL_FATAL; ++l) {
    auto level = static_cast<TNxLoggerLevel>(l);
    if (level < aLevel)
      fLevelSet.exclude(level);
    else
      fLevelSet.include(level);
  }
}

void TNxLoggerMessageFilterLevelSet::setLevelSet(TNxLoggerLevelSet aLevelSet) {
  fLevelSet = aLevelSet;
}

bool TNxLoggerMessageFilterLevelSet::isLevelInSet(TNxLoggerLevel aLevel) const {
  return fLevelSet.contains(aLevel);
}

void TNxLoggerMessageFilterLevelSet::AssignTo(platform::TPersistent* Dest) const {
  // A Dest of another type makes the dynamic_cast yield null, so nothing is copied and nothing is
  // raised.
  if (auto* target = dynamic_cast<TNxLoggerMessageFilterLevelSet*>(Dest))
    target->fLevelSet = fLevelSet;
}

// The same set the constructor starts with.
void TNxLoggerMessageFilterLevelSet::reset() { fLevelSet = TNxLoggerLevelSet::All(); }

bool TNxLoggerMessageFilterLevelSet::match(const TNxLoggerMessage& aMessage) {
  return fLevelSet.contains(aMessage.LogLevel());
}

void TNxLoggerMessageFilterLevelSet::saveToStream(platform::TStream& aStream) {
  platform::TWriter writer(aStream);
  // Writes the list start, then an ident and a boolean for each level from TRACE to FATAL, then
  // the list end.
  writer.WriteListBegin();
  for (int l = NXLL_TRACE; l <= NXLL_FATAL; ++l) {
    writer.WriteIdent(kLevelNames[l]);
    writer.WriteBoolean(fLevelSet.contains(static_cast<TNxLoggerLevel>(l)));
  }
  writer.WriteListEnd();
  // Pushes the writer's buffered bytes into aStream before the method returns.
  writer.FlushBuffer();
}

void TNxLoggerMessageFilterLevelSet::loadFromStream(platform::TStream& aStream) {
  // Starts from an empty set, so a level whose boolean is false, or is never reached because of an
  // error, stays out.
  fLevelSet = TNxLoggerLevelSet();
  platform::TReader reader(aStream);
  reader.ReadListBegin();
  for (int l = NXLL_TRACE; l <= NXLL_FATAL; ++l) {
    reader.ReadIdent();  // position decides, not the name
    if (reader.ReadBoolean()) fLevelSet.include(static_cast<TNxLoggerLevel>(l));
  }
  // Consumes the list end, so the next filter in the same stream starts right after this one.
  reader.ReadListEnd();
}

// --- text filters ----------------------------------------------------------

std::string TNxLoggerMessageFilterByText::fold(const std::string& aText) {
  std::string out = aText;
  // Only ASCII A-Z changes, so "Net.IO" becomes "net.io", while the bytes of multi-byte characters
  // pass through untouched.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool TNxLoggerMessageFilterByText::equalsText(const std::string& aText) const {
  // Both sides are folded, so "DB" equals "db". An empty filter text matches only an empty message
  // text.
  return fold(aText) == fold(fText);
}

bool TNxLoggerMessageFilterByText::startsWithText(const std::string& aText) const {
  // The empty-text guard matters because every string starts with "": without it, an unset filter
  // would pass every message.
  return !fText.empty() && fold(aText).starts_with(fold(fText));
}

bool TNxLoggerMessageFilterByText::containsText(const std::string& aText) const {
  // For example, the filter text "db" matches the module "MyDB.Conn". The guard keeps an empty
  // filter text from matching everything.
  return !fText.empty() && fold(aText).find(fold(fText)) != std::string::npos;
}

void TNxLoggerMessageFilterByText::AssignTo(platform::TPersistent* Dest) const {
  // Any subclass of the text filter receives the text, so a module filter can be copied into a
  // message filter.
  if (auto* target = dynamic_cast<TNxLoggerMessageFilterByText*>(Dest)) target->fText = fText;
}

void TNxLoggerMessageFilterByText::reset() { fText.clear(); }

void TNxLoggerMessageFilterByText::saveToStream(platform::TStream& aStream) {
  platform::TWriter writer(aStream);
  // The marker that loadFromStream checks before it reads the text.
  writer.WriteString("FilterText");
  writer.WriteString(fText);
  writer.FlushBuffer();
}

void TNxLoggerMessageFilterByText::loadFromStream(platform::TStream& aStream) {
  platform::TReader reader(aStream);
  // The marker is compared after folding, so "FILTERTEXT" passes too.
  if (fold(reader.ReadString()) != "filtertext")
    throw platform::Exception("parse error: \"FilterText\" expected!");
  // fText is assigned only after both reads succeed, so a failed load leaves the old text in
  // place.
  fText = reader.ReadString();
}

// Each text filter below only chooses which field of the message is passed to the shared
// comparison.
bool TNxLoggerMessageFilterModuleEquals::match(const TNxLoggerMessage& aMessage) {
  return equalsText(aMessage.LogModule());
}
bool TNxLoggerMessageFilterModuleStarting::match(const TNxLoggerMessage& aMessage) {
  return startsWithText(aMessage.LogModule());
}
bool TNxLoggerMessageFilterModuleContains::match(const TNxLoggerMessage& aMessage) {
  return containsText(aMessage.LogModule());
}
bool TNxLoggerMessageFilterMessageEquals::match(const TNxLoggerMessage& aMessage) {
  return equalsText(aMessage.LogMessage());
}
bool TNxLoggerMessageFilterMessageStarting::match(const TNxLoggerMessage& aMessage) {
  return startsWithText(aMessage.LogMessage());
}
bool TNxLoggerMessageFilterMessageContains::match(const TNxLoggerMessage& aMessage) {
  return containsText(aMessage.LogMessage());
}
bool TNxLoggerMessageFilterApplicationEquals::match(const TNxLoggerMessage& aMessage) {
  return equalsText(aMessage.ApplicationId());
}

void TNxLoggerMessageFilterMachineEquals::AssignTo(platform::TPersistent* Dest) const {
  // The base class copies the text first. The handler is copied only when Dest is also a machine
  // filter.
  TNxLoggerMessageFilterByText::AssignTo(Dest);
  if (auto* target = dynamic_cast<TNxLoggerMessageFilterMachineEquals*>(Dest))
    target->fOnMachineIdentRequired = fOnMachineIdentRequired;
}

bool TNxLoggerMessageFilterMachineEquals::match(const TNxLoggerMessage& aMessage) {
  // Without a handler there is nothing to compare, so no message passes, not even with an empty
  // filter text.
  if (!fOnMachineIdentRequired) return false;
  // Starts empty. If the handler leaves it empty, only an empty filter text matches.
  std::string machineIdent;
  fOnMachineIdentRequired(*this, aMessage, machineIdent);
  return equalsText(machineIdent);
}

}  // namespace nxLogging
