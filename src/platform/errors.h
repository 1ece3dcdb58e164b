#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace altavan {

// Base of every error the program raises; the message is UTF-8 text shown by the default error box.
class PlatformError : public std::runtime_error {
public:
    // Creates the error with its exact message text.
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

// "Floating point division by zero".
class ZeroDivideError : public PlatformError {
public:
    // Creates the error with the platform's text.
    ZeroDivideError() : PlatformError("Floating point division by zero") {}
};

// "Invalid floating point operation": 0/0, square root of a negative, a value beyond 64-bit integers.
class InvalidOpError : public PlatformError {
public:
    // Creates the error with the platform's text.
    InvalidOpError() : PlatformError("Invalid floating point operation") {}
};

// "Floating point overflow".
class OverflowError : public PlatformError {
public:
    // Creates the error with the platform's text.
    OverflowError() : PlatformError("Floating point overflow") {}
};

// A text that does not convert to a number; the message quotes the text.
class ConvertError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// A file that cannot be created: "Cannot create file "<path>". <reason>".
class CreateFileError : public PlatformError {
public:
    // Creates the error with the platform's text for the full path and the system's error number.
    CreateFileError(const std::string& text, std::string fullPath, int reason)
        : PlatformError(text), FullPath(std::move(fullPath)), Reason(reason) {}
    // The file that could not be created, and the system's error number, for other wordings.
    std::string FullPath;
    int Reason = 0;
};

// A write that fails after the file was created: "Failed to Save Stream".
class WriteError : public PlatformError {
public:
    // Creates the error with the platform's text.
    WriteError() : PlatformError("Failed to Save Stream") {}
};

} // namespace altavan
