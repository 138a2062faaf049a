#pragma once
// The error kinds the runtime raises. Each carries the English message that
// callers log or show unchanged.
#include <stdexcept>
#include <string>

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
