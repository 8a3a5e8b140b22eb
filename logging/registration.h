#pragma once
// The log writer's classes known to the class registry by name, so a stored
// filter, formatter or appender can be created again from its class name:
// the nine filters, the two formatters and the two appenders. They are
// registered before main runs and unregistered when the program ends, in
// every program that links the log writer (the build links the registration
// unit into each of them, whether or not the program includes this header).

namespace nxLogging {

// The start and end steps; each may run again (registering twice is
// harmless).
void registerNxLoggingClasses();
void unregisterNxLoggingClasses();

}  // namespace nxLogging
