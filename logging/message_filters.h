#pragma once
// The concrete message filters: the level filter, which passes messages whose
// level is in a set, and the text filters, which compare one text of the
// message with a filter text after folding A-Z to a-z (nothing else is
// folded, so an upper-case umlaut and its lower-case form differ).
//
// Each filter saves its settings to a stream in the property-stream encoding
// (see doc/filter-stream.md) and loads them back; a load leaves the stream
// just behind the last byte it consumed, so filters may follow each other in
// one stream.
//
// Filters hold no lock: whoever shares one between threads guards changes to
// its settings. The machine filter's handler runs on the thread calling match.
#include <functional>
#include <string>

#include "logging/message_filter.h"

namespace nxLogging {

class TNxLoggerMessageFilterLevelSet : public TNxLoggerMessageFilter {
 public:
  // All six levels.
  TNxLoggerMessageFilterLevelSet();

  void setLevel(TNxLoggerLevel aLevel);
  void unsetLevel(TNxLoggerLevel aLevel);
  // The set becomes aLevel and every level above it.
  void setLevelAndAbove(TNxLoggerLevel aLevel);
  void setLevelSet(TNxLoggerLevelSet aLevelSet);
  bool isLevelInSet(TNxLoggerLevel aLevel) const;
  TNxLoggerLevelSet LevelSet() const { return fLevelSet; }

  // Copies the set into another level filter; any other Dest is left alone.
  void AssignTo(platform::TPersistent* Dest) const override;
  void reset() override;
  bool match(const TNxLoggerMessage& aMessage) override;
  // Always 78 bytes: a list of six level names, each with a boolean.
  void saveToStream(platform::TStream& aStream) override;
  // Empties the set first, then takes the six booleans by position (the
  // names are not checked). Raises EReadError "Invalid property value" for a
  // value of the wrong type and "Stream read error" at the end of the
  // stream; the set then holds the levels read before the error.
  void loadFromStream(platform::TStream& aStream) override;

  std::string ClassName() const override { return "TNxLoggerMessageFilterLevelSet"; }

 private:
  TNxLoggerLevelSet fLevelSet;
};

class TNxLoggerMessageFilterByText : public TNxLoggerMessageFilter {
 public:
  // Copies the filter text into any text filter; any other Dest is left
  // alone.
  void AssignTo(platform::TPersistent* Dest) const override;
  // Empties the filter text.
  void reset() override;
  // The text "FilterText", then the filter text.
  void saveToStream(platform::TStream& aStream) override;
  // Raises platform::Exception "parse error: "FilterText" expected!" when the
  // first text is not "filtertext" (letter case aside), EReadError for a
  // value that is not a text or a short stream; the filter text is then left
  // as it was.
  void loadFromStream(platform::TStream& aStream) override;

  void setText(const std::string& aValue) { fText = aValue; }
  const std::string& getText() const { return fText; }
  const std::string& FilterText() const { return fText; }
  void setFilterText(const std::string& aValue) { fText = aValue; }

  std::string ClassName() const override { return "TNxLoggerMessageFilterByText"; }

 protected:
  // A-Z to a-z, every other byte unchanged.
  static std::string fold(const std::string& aText);
  bool equalsText(const std::string& aText) const;
  bool startsWithText(const std::string& aText) const;  // never for an empty filter text
  bool containsText(const std::string& aText) const;    // never for an empty filter text

 private:
  std::string fText;
};

#define NXLOGGING_TEXT_FILTER(Name)                          \
  class Name : public TNxLoggerMessageFilterByText {         \
   public:                                                   \
    bool match(const TNxLoggerMessage& aMessage) override;   \
    std::string ClassName() const override { return #Name; } \
  }

NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterModuleEquals);
NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterModuleStarting);
NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterModuleContains);
NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterMessageEquals);
NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterMessageStarting);
NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterMessageContains);
NXLOGGING_TEXT_FILTER(TNxLoggerMessageFilterApplicationEquals);

#undef NXLOGGING_TEXT_FILTER

class TNxLoggerMessageFilterMachineEquals;

// Sets MachineIdent to the ident of the machine LogMessage came from.
using TNxLoggerMessageFilterMachineEqualsMIREvent =
    std::function<void(TNxLoggerMessageFilterMachineEquals& Sender,
                       const TNxLoggerMessage& LogMessage, std::string& MachineIdent)>;

// Matches the machine ident that its handler supplies; nothing without one.
class TNxLoggerMessageFilterMachineEquals : public TNxLoggerMessageFilterByText {
 public:
  // As the text filters; another machine filter also gets the handler.
  void AssignTo(platform::TPersistent* Dest) const override;
  bool match(const TNxLoggerMessage& aMessage) override;

  const TNxLoggerMessageFilterMachineEqualsMIREvent& OnMachineIdentRequired() const {
    return fOnMachineIdentRequired;
  }
  void setOnMachineIdentRequired(TNxLoggerMessageFilterMachineEqualsMIREvent aValue) {
    fOnMachineIdentRequired = std::move(aValue);
  }

  std::string ClassName() const override { return "TNxLoggerMessageFilterMachineEquals"; }

 private:
  TNxLoggerMessageFilterMachineEqualsMIREvent fOnMachineIdentRequired;
};

}  // namespace nxLogging
