// A program that links the log writer but includes none of its headers still
// starts with the log writer's classes registered: the start step must not
// depend on what a program includes.
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/class_registry.h"
#include "platform/rtl/component.h"

namespace {

TEST(RegistrationLinkTest, ClassesAreRegisteredWithoutIncludingTheLogWriter) {
  for (const char* name : {"TNxLoggerMessageFilterLevelSet", "TNxLogFormaterTCP",
                           "TNxLogAppenderFile", "TNxLogAppenderTCP"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(platform::GetClass(name), nullptr);
  }
  std::unique_ptr<platform::TPersistent> filter(
      platform::CreateObjectByClassName("TNxLoggerMessageFilterModuleEquals"));
  EXPECT_EQ(filter->ClassName(), "TNxLoggerMessageFilterModuleEquals");
  EXPECT_EQ(platform::GetClass("TNxLogger"), nullptr);
}

}  // namespace
