#pragma once
// The exception classes the rest of the system raises and catches. Every one
// carries its message text, and its class name so that a log line can say
// which kind of error it was.
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : fMessage(std::move(message)) {}
  const char* what() const noexcept override { return fMessage.c_str(); }
  const std::string& Message() const { return fMessage; }
  virtual std::string ClassName() const { return "Exception"; }

 private:
  std::string fMessage;
};

#define PURGEWAY_EXCEPTION(Name, Base)                       \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    std::string ClassName() const override { return #Name; } \
  }

PURGEWAY_EXCEPTION(EConvertError, Exception);  // bad number, date or time text; failed Assign
PURGEWAY_EXCEPTION(EStreamError, Exception);
PURGEWAY_EXCEPTION(EFOpenError, EStreamError);    // "Cannot open file "%s". %s"
PURGEWAY_EXCEPTION(EFCreateError, EStreamError);  // "Cannot create file "%s". %s"
PURGEWAY_EXCEPTION(EReadError, EStreamError);     // stream read past its end, bad property value
PURGEWAY_EXCEPTION(EWriteError, EStreamError);
PURGEWAY_EXCEPTION(EInOutError, Exception);  // e.g. "Unable to create directory"
PURGEWAY_EXCEPTION(EOSError, Exception);
PURGEWAY_EXCEPTION(EListError, Exception);  // index out of range
PURGEWAY_EXCEPTION(EAbstractError, Exception);

#undef PURGEWAY_EXCEPTION

// The class name of any exception: ours report their own, others a readable
// C++ type name.
std::string ExceptionClassName(const std::exception& e);

}  // namespace platform
