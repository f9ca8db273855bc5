#pragma once
// The base of every notification payload. A subject neither inspects nor
// frees it: whoever notifies owns it.
class Argument {
public:
    virtual ~Argument() = default;
};
