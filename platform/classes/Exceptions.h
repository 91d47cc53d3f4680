// The failures of the class library: every failure that the program and its
// layers raise is an Exception or a class derived from it.
#pragma once

#include <QString>

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override = default;

    const QString& Message() const { return message_; }
    void SetMessage(const QString& message);
    // The class name as the error boxes show it.
    virtual const char* ClassName() const { return "Exception"; }
    // An address inside the code that raised the failure.
    void* ExceptAddr() const { return address_; }

    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
    void* address_;
};

#define TIRMOVAN_EXCEPTION(Name, Base)                          \
    class Name : public Base {                                  \
    public:                                                     \
        using Base::Base;                                       \
        const char* ClassName() const override { return #Name; } \
    }

// A silent failure: it ends what is running and shows nothing.
TIRMOVAN_EXCEPTION(EAbort, Exception);
TIRMOVAN_EXCEPTION(EResNotFound, Exception);
TIRMOVAN_EXCEPTION(EReadError, Exception);
TIRMOVAN_EXCEPTION(EClassNotFound, Exception);
TIRMOVAN_EXCEPTION(EComponentError, Exception);
TIRMOVAN_EXCEPTION(EStringListError, Exception);
TIRMOVAN_EXCEPTION(EConvertError, Exception);
TIRMOVAN_EXCEPTION(EInvalidOperation, Exception);

// Raises EAbort.
[[noreturn]] void Abort();
