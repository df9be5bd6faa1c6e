// Assertions about the system's errors.
#pragma once

#include <gtest/gtest.h>

#include "runtime/base/error.h"

namespace support {

// The error that `action` throws, or none.
template <typename Action>
ErrorRef ErrorOf(Action&& action) {
  try {
    action();
  } catch (const Common::Error& error) {
    return error;
  }
  return {};
}

// EXPECT_TRUE(Succeeded(disk.Read(0, sector)));
inline testing::AssertionResult Succeeded(const ErrorRef& error) {
  return error ? testing::AssertionFailure() << error : testing::AssertionSuccess();
}

// EXPECT_TRUE(FailedWith(ErrorOf([&] { Open(path); }), FileError::kNotFound));
template <typename Code>
testing::AssertionResult FailedWith(const ErrorRef& error, Code code) {
  return (error.Is(code) ? testing::AssertionSuccess() : testing::AssertionFailure()) << error;
}

}  // namespace support
