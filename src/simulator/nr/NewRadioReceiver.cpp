/*
 * Turns arriving symbols back into datagrams for the port. receive dispatches on what a symbol
 * ends and holds at most one datagram reference in each of two slots. A CRC delivers the
 * remembered whole block if there is one; otherwise it delivers the last segmented block, but only
 * after that block's last code block has arrived. A slot is released before it is replaced.
 */
#include "simulator/nr/NewRadioReceiver.h"

#include "simulator/ip/UdpDatagram.h"
#include "simulator/nr/NewRadioPort.h"

namespace netsim {

NewRadioReceiver::NewRadioReceiver(const Component& ingressInterface, NewRadioPort& port)
    : SubComponent(&ingressInterface, "Rx"), port_(port) {}

NewRadioReceiver::~NewRadioReceiver() {
    forget(remembered_);
    forget(lastBlockOf_);
}

void NewRadioReceiver::forget(IPv4Datagram*& datagram) {
    if (datagram != nullptr) datagram->release();
    datagram = nullptr;
}

// The slot is cleared before delivery; the receiver's reference is dropped after the port has used
// it.
void NewRadioReceiver::deliver(double time, IPv4Datagram*& datagram) {
    IPv4Datagram* delivered = datagram;
    datagram = nullptr;
    port_.deliver(time, *delivered);
    delivered->release();
}

void NewRadioReceiver::receive(double time, const NewRadioSymbol& symbol) {
    switch (symbol.ends) {
    case NewRadioSymbol::Ends::Nothing:
        return;
    case NewRadioSymbol::Ends::TransportBlock:
        // A new whole block replaces one whose CRC never came, and releases it.
        forget(remembered_);
        remembered_ = symbol.datagram;
        return;
    case NewRadioSymbol::Ends::CodeBlock:
    case NewRadioSymbol::Ends::LastCodeBlock:
        ++codeBlocks_;
        lastReceivedIsLastBlock_ = symbol.ends == NewRadioSymbol::Ends::LastCodeBlock;
        // Only the last code block's symbol carries a datagram, so earlier code blocks leave
        // lastBlockOf_ unchanged.
        if (symbol.datagram != nullptr) {
            forget(lastBlockOf_);
            lastBlockOf_ = symbol.datagram;
        }
        return;
    case NewRadioSymbol::Ends::Crc:
        // When both slots hold a datagram, the whole block is delivered first.
        if (remembered_ != nullptr) {
            deliver(time, remembered_);
        } else if (lastReceivedIsLastBlock_ && lastBlockOf_ != nullptr) {
            codeBlocks_ = 0;
            lastReceivedIsLastBlock_ = false;
            deliver(time, lastBlockOf_);
        }
        return;
    }
}

}  // namespace netsim
