// The base error class of the program: every failure is an exception that
// carries a message text, a class name for the error box and the code
// address where it was raised.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace runtime {

class Exception : public std::exception {
   public:
    // Records the caller's code address as the place of the raise.
    explicit Exception(std::string message);

    const char* what() const noexcept override { return Message.c_str(); }
    const std::string& message() const noexcept { return Message; }
    // The class name as the error box shows it.
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // Address in the program's code where the error was constructed.
    const void* RaiseAddress() const noexcept { return RaisedAt; }

   private:
    std::string Message;
    const void* RaisedAt;
};

// Declares an error class that adds nothing but its name. The constructor is
// always inlined, so the recorded address is the raising code's.
#define RUNTIME_DECLARE_EXCEPTION(Name, Base)                                                           \
    class Name : public Base {                                                                          \
       public:                                                                                          \
        __attribute__((always_inline)) explicit Name(std::string message) : Base(std::move(message)) {} \
        const char* ClassName() const noexcept override { return #Name; }                               \
    }

}  // namespace runtime
