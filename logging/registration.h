#pragma once
// The log writer's classes known to the class registry by name, so a stored
// filter, formatter or appender can be created again from its class name:
// the nine filters, the two formatters and the two appenders. They are
// registered before main runs and unregistered when the program ends.
// Including this header (nxLogging.h does) keeps that start step linked in.

namespace nxLogging {

// The start and end steps; each may run again (registering twice is
// harmless).
void registerNxLoggingClasses();
void unregisterNxLoggingClasses();

// Defined beside the start step; the reference below pulls it into every
// program that includes this header.
extern const bool nxLoggingClassesRegistered;
[[gnu::used]] static const bool* const nxLoggingKeepRegistration = &nxLoggingClassesRegistered;

}  // namespace nxLogging
