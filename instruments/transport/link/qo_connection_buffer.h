#pragma once
// A received packet of the database protocol as the link hands it to its
// observers: the payload inside a pool buffer, which the observer owns from
// then on and gives back with QoConnection::ReleaseBuffer.
#include <cstdint>

#include "instruments/transport/runtime/argument.h"

class QoConnectionBuffer : public Argument {
public:
    QoConnectionBuffer(std::uint8_t* data, std::uint32_t length) : data(data), length(length) {}

    std::uint8_t* data;
    std::uint32_t length;
    std::uint8_t flag = 0;
};
