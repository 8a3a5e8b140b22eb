#pragma once
// The logger's appender list. The collection owns its items; an item only
// refers to its appender and never frees it.
#include "logging/appender.h"
#include "platform/rtl/collection.h"

namespace nxLogging {

class TNxLoggerCollectionItem : public platform::TCollectionItem {
 public:
  // Appends the new item, without appender, to Collection.
  explicit TNxLoggerCollectionItem(platform::TCollection* Collection)
      : platform::TCollectionItem(Collection) {}
  ~TNxLoggerCollectionItem() override { fAppender = nullptr; }

  TNxLogAppender* Appender() const { return fAppender; }
  void setAppender(TNxLogAppender* aAppender) { fAppender = aAppender; }

  // Hands aEvent to the appender; does nothing without one.
  void append(const TNxLoggerMessage& aEvent) {
    if (fAppender) fAppender->append(aEvent);
  }
  // The same, with the default line of aEvent when aDefaultLine is given and
  // the appender writes that line. Returns whether it does.
  bool append(const TNxLoggerMessage& aEvent, const std::string* aDefaultLine) {
    if (!fAppender) return false;
    const bool writesLine = fAppender->writesDefaultLine();
    if (writesLine && aDefaultLine)
      fAppender->appendWithLine(aEvent, *aDefaultLine);
    else
      fAppender->append(aEvent);
    return writesLine;
  }

  std::string ClassName() const override { return "TNxLoggerCollectionItem"; }

 private:
  TNxLogAppender* fAppender = nullptr;
};

class TNxLoggerCollection : public platform::TCollection {
 public:
  TNxLoggerCollection()
      : platform::TCollection(
            [](platform::TCollection* c) { return new TNxLoggerCollectionItem(c); }) {}

  TNxLoggerCollectionItem* Item(int aIndex) const {
    return static_cast<TNxLoggerCollectionItem*>(Items(aIndex));
  }

  std::string ClassName() const override { return "TNxLoggerCollection"; }
};

}  // namespace nxLogging
