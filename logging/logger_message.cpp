#include "logging/logger_message.h"

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/system_info.h"

namespace nxLogging {

platform::TDateTime NowUTC() { return platform::Now(); }

std::string CurrentThreadIdText() { return std::to_string(platform::GetCurrentThreadId()); }

TNxLoggerMessage::TNxLoggerMessage(const std::string& aApplicationId,
                                   const std::string& aInstanceId, const std::string& aLogUser,
                                   TNxLoggerLevel aLevel, const std::string& aMessage)
    : TNxLoggerMessage(aApplicationId, aInstanceId, aLogUser, aLevel, "", aMessage, "", "",
                       nullptr) {}

TNxLoggerMessage::TNxLoggerMessage(const std::string& aApplicationId,
                                   const std::string& aInstanceId, const std::string& aLogUser,
                                   TNxLoggerLevel aLevel, const std::string& aModule,
                                   const std::string& aMessage, const std::string& aCategory,
                                   const std::string& aLanguage,
                                   const std::exception* aException)
    : TNxLoggerMessage(aApplicationId, aInstanceId, aLogUser, aLevel, aModule, aMessage,
                       aCategory, aLanguage, "", aException) {}

TNxLoggerMessage::TNxLoggerMessage(const std::string& aApplicationId,
                                   const std::string& aInstanceId, const std::string& aLogUser,
                                   TNxLoggerLevel aLevel, const std::string& aModule,
                                   const std::string& aMessage, const std::string& aCategory,
                                   const std::string& aLanguage, const std::string& aThreadId,
                                   const std::exception* aException)
    : fApplicationId(aApplicationId),
      fInstanceId(aInstanceId),
      fLogUser(aLogUser),
      fThreadId(aThreadId.empty() ? CurrentThreadIdText() : aThreadId),
      fLevel(aLevel),
      fCategory(aCategory),
      fModule(aModule),
      fMessage(aMessage),
      fTimestamp(NowUTC()),
      fException(aException),
      fExceptionClassName(aException ? platform::ExceptionClassName(*aException) : std::string()),
      fLanguage(aLanguage) {}

void TNxLoggerMessage::AssignTo(platform::TPersistent* Dest) const {
  auto* target = dynamic_cast<TNxLoggerMessage*>(Dest);
  if (!target) {
    TPersistent::AssignTo(Dest);
    return;
  }
  target->fApplicationId = fApplicationId;
  target->fInstanceId = fInstanceId;
  target->fLogUser = fLogUser;
  target->fLevel = fLevel;
  target->fCategory = fCategory;
  target->fModule = fModule;
  target->fMessage = fMessage;
  target->fTimestamp = fTimestamp;
  target->fException = fException;
  target->fExceptionClassName = fExceptionClassName;
  target->fLanguage = fLanguage;
  target->fStackTrace = fStackTrace;
  target->fThreadId = fThreadId;
}

}  // namespace nxLogging
