/*
 * Makes the log writer's filter, formatter and appender classes known to the platform class
 * registry under their names. LoggingClasses builds the same list afresh on each call, and both
 * the register and unregister steps walk it. The file-scope Registration object runs the register
 * step during static initialization and the unregister step during static destruction. The two
 * public functions can also be called directly.
 */
#include "logging/registration.h"

#include <vector>

#include "logging/appender_tcp.h"
#include "logging/file_appender.h"
#include "logging/formater_default.h"
#include "logging/formater_tcp.h"
#include "logging/message_filters.h"
#include "platform/rtl/class_registry.h"

namespace nxLogging {

namespace {

// The names are given explicitly. For the filters they equal what ClassName returns, so a name
// stored from a filter finds its class again.
std::vector<platform::TPersistentClass> LoggingClasses() {
  using platform::ClassOf;
  return {
      ClassOf<TNxLoggerMessageFilterLevelSet>("TNxLoggerMessageFilterLevelSet"),
      ClassOf<TNxLoggerMessageFilterModuleEquals>("TNxLoggerMessageFilterModuleEquals"),
      ClassOf<TNxLoggerMessageFilterModuleStarting>("TNxLoggerMessageFilterModuleStarting"),
      ClassOf<TNxLoggerMessageFilterModuleContains>("TNxLoggerMessageFilterModuleContains"),
      ClassOf<TNxLoggerMessageFilterMessageEquals>("TNxLoggerMessageFilterMessageEquals"),
      ClassOf<TNxLoggerMessageFilterMessageStarting>("TNxLoggerMessageFilterMessageStarting"),
      ClassOf<TNxLoggerMessageFilterMessageContains>("TNxLoggerMessageFilterMessageContains"),
      ClassOf<TNxLoggerMessageFilterMachineEquals>("TNxLoggerMessageFilterMachineEquals"),
      ClassOf<TNxLoggerMessageFilterApplicationEquals>("TNxLoggerMessageFilterApplicationEquals"),
      ClassOf<TNxLogFormaterDefault>("TNxLogFormaterDefault"),
      ClassOf<TNxLogFormaterTCP>("TNxLogFormaterTCP"),
      ClassOf<TNxLogAppenderFile>("TNxLogAppenderFile"),
      ClassOf<TNxLogAppenderTCP>("TNxLogAppenderTCP"),
  };
}

// Runs the start step at program start and the end step at program end.
struct Registration {
  Registration() { registerNxLoggingClasses(); }
  ~Registration() { unregisterNxLoggingClasses(); }
};

// A const namespace-scope object: its constructor runs during dynamic initialization of this unit,
// and its destructor runs at program exit.
const Registration theRegistration;

}  // namespace

void registerNxLoggingClasses() {
  // Each call builds a new vector from LoggingClasses.
  for (const auto& c : LoggingClasses()) platform::RegisterClass(c);
}

void unregisterNxLoggingClasses() {
  for (const auto& c : LoggingClasses()) platform::UnRegisterClass(c);
}

}  // namespace nxLogging
