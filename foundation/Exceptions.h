#pragma once
// The error kinds the runtime raises. Each carries the English message that
// callers log or show unchanged.
#include <stdexcept>
#include <string>
#include <utility>

// A text that does not convert to the number or date it should hold.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An argument of the wrong shape (for example a malformed dotted quad).
class EArgumentException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file that could not be created or written. The message is the English text
// for logs; FileName and ErrorNumber (errno) let a window word the failure in
// its own language.
class EFileWriteError : public std::runtime_error {
public:
  EFileWriteError(const std::string &AMessage, std::string AFileName, int AErrorNumber)
      : std::runtime_error(AMessage), FFileName(std::move(AFileName)), FErrorNumber(AErrorNumber) {}
  const std::string &FileName() const { return FFileName; }
  int ErrorNumber() const { return FErrorNumber; }

private:
  std::string FFileName;
  int FErrorNumber;
};
