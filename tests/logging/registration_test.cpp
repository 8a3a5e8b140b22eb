/*
 * Checks the class registry the logging library fills at program start. The concrete filters,
 * formatters and file and TCP appenders can be found and built by name, while the base and helper
 * classes cannot. The first test unregisters and then re-registers, so it must leave registration
 * as it found it for the tests that follow. The second saves a filter to a stream and loads it
 * into an object made from the class name alone.
 */
#include "logging/nxLogging.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/class_registry.h"
#include "platform/rtl/stream.h"

namespace nxLogging {
namespace {

// Each name must resolve and create an object whose ClassName is that same name.
const char* const kRegistered[] = {
    "TNxLoggerMessageFilterLevelSet",
    "TNxLoggerMessageFilterModuleEquals",
    "TNxLoggerMessageFilterModuleStarting",
    "TNxLoggerMessageFilterModuleContains",
    "TNxLoggerMessageFilterMessageEquals",
    "TNxLoggerMessageFilterMessageStarting",
    "TNxLoggerMessageFilterMessageContains",
    "TNxLoggerMessageFilterMachineEquals",
    "TNxLoggerMessageFilterApplicationEquals",
    "TNxLogFormaterDefault",
    "TNxLogFormaterTCP",
    "TNxLogAppenderFile",
    "TNxLogAppenderTCP",
};

// None of these may be found by name.
const char* const kNotRegistered[] = {
    "TNxLogger",
    "TNxLoggerMessage",
    "TNxLoggerMessageFilter",
    "TNxLoggerMessageFilterByText",
    "TNxLogFormater",
    "TNxLogAppender",
    "TNxLogAppenderTCPThread",
    "TNxLoggerCollection",
    "TNxLoggerCollectionItem",
};

TEST(RegistrationTest, ClassesAreKnownByNameFromProgramStartUntilTheEndStep) {
  for (const char* name : kRegistered) {
    SCOPED_TRACE(name);
    ASSERT_NE(platform::GetClass(name), nullptr);
    // Each creates an object of its own class.
    platform::TComponent owner(nullptr);
    platform::TPersistent* made = platform::CreateObjectByClassName(name, &owner);
    EXPECT_EQ(made->ClassName(), name);
    if (!dynamic_cast<platform::TComponent*>(made)) delete made;  // components go with the owner
  }
  for (const char* name : kNotRegistered) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::GetClass(name), nullptr);
  }

  unregisterNxLoggingClasses();
  for (const char* name : kRegistered) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::GetClass(name), nullptr);
  }
  registerNxLoggingClasses();  // as the program start left it, for other tests
  EXPECT_NE(platform::GetClass("TNxLogAppenderFile"), nullptr);
}

// The filter rebuilt from the stream keeps its text: "run" matches the module "RunToday" even
// though the case differs.
TEST(RegistrationTest, StreamedFilterIsMadeAgainByName) {
  TNxLoggerMessageFilterModuleStarting original;
  original.setText("run");
  platform::TMemoryStream stream;
  original.saveToStream(stream);
  stream.SetPosition(0);

  std::unique_ptr<platform::TPersistent> made(
      platform::CreateObjectByClassName(original.ClassName()));
  auto* filter = dynamic_cast<TNxLoggerMessageFilter*>(made.get());
  ASSERT_NE(filter, nullptr);
  filter->loadFromStream(stream);
  EXPECT_TRUE(filter->match(
      TNxLoggerMessage("a", "1", "u", NXLL_INFO, "RunToday", "m", "none", "", nullptr)));
}

}  // namespace
}  // namespace nxLogging
