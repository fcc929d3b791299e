#pragma once

#include <cstdint>

namespace netsim {

class IPv4Datagram;

// One 16-bit symbol on the air, as a value: its index within its unit (the symbol is named
// "S" and that index) and, when it is the last symbol of its unit, what it ends. Only one
// symbol of a transport block carries the datagram, with one reference, to the receiver: the
// one that ends the block sent whole, or the one that ends the last code block of a segmented
// block.
struct NewRadioSymbol {
    enum class Ends : uint8_t { Nothing, TransportBlock, CodeBlock, LastCodeBlock, Crc };

    uint32_t index = 0;
    Ends ends = Ends::Nothing;
    IPv4Datagram* datagram = nullptr;
    // The flow identifier of the datagram: the colour code of the symbol's jobs.
    int32_t colourCode = -1;
};

}  // namespace netsim
