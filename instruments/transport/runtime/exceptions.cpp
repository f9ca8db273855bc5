/*
 * Stores both texts as owned strings and turns a null message or file into an empty one.
 */
#include "instruments/transport/runtime/exceptions.h"

ExceptionBase::ExceptionBase(const char* message, const char* file, int line)
    : message_(message != nullptr ? message : ""), file_(file != nullptr ? file : ""), line_(line) {}

ExceptionBase::ExceptionBase(const char* message) : ExceptionBase(message, "", 0) {}
