#pragma once

#include <cstdint>

#include "simulator/kernel/Name.h"
#include "simulator/nr/NewRadioSymbol.h"

namespace netsim {

class IPv4Datagram;
class NewRadioPort;

// Reassembles the transport blocks arriving at an NR port, named "Rx". Only the symbol that
// ends a unit matters: the end of a block sent whole is remembered until its CRC has arrived;
// code blocks are collected until the CRC that follows the last one. The datagram is then
// delivered to the port's device.
//
// A delivered block is forgotten at once, so the CRC of a later (segmented) block can never
// deliver it a second time. The received code blocks are kept as their count and the last
// one's kind: nothing else of them is ever read.
class NewRadioReceiver final : public SubComponent {
public:
    NewRadioReceiver(const Component& ingressInterface, NewRadioPort& port);
    ~NewRadioReceiver() override;
    NewRadioReceiver(const NewRadioReceiver&) = delete;
    NewRadioReceiver& operator=(const NewRadioReceiver&) = delete;

    // Takes over the datagram reference the symbol carries, if any.
    void receive(double time, const NewRadioSymbol& symbol);

    // Code blocks received since the last delivery of a segmented block.
    uint32_t receivedCodeBlocks() const { return codeBlocks_; }

private:
    void deliver(double time, IPv4Datagram*& datagram);
    static void forget(IPv4Datagram*& datagram);

    NewRadioPort& port_;
    IPv4Datagram* remembered_ = nullptr;       // a block sent whole, until its CRC
    IPv4Datagram* lastBlockOf_ = nullptr;      // the block of the last code block received
    bool lastReceivedIsLastBlock_ = false;
    uint32_t codeBlocks_ = 0;
};

}  // namespace netsim
