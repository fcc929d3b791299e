/*
 * Queues one entry per datagram and sends each one as a sequence of symbols on the port, one job
 * of kSymbolDuration at a time. send appends a block and starts sending when the transmitter is
 * idle. startSymbol marks the symbol that ends a unit, hands the datagram to the symbol that ends
 * the whole block, schedules the job and passes the symbol to the port. symbolSent runs when the
 * job terminates: it advances the counters, drops a finished block and calls transmitNext. unit_
 * and symbol_ always refer to the front block, so they are reset whenever that block is popped or
 * the queue is cleared.
 */
#include "simulator/nr/NewRadioTransmitter.h"

#include <new>

#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/nr/NewRadioPort.h"
#include "simulator/nr/NewRadioSymbol.h"

namespace netsim {

NewRadioTransmitter::NewRadioTransmitter(const Component& egressInterface, NewRadioPort& port)
    : Processor(&egressInterface, "Tx"), port_(port), task_(*this) {}

NewRadioTransmitter::~NewRadioTransmitter() { discardQueued(); }

// Releases the reference held for each datagram that no symbol has carried off yet, then resets
// the counters so that a later block starts at its first unit.
void NewRadioTransmitter::discardQueued() {
    while (!blocks_.empty()) {
        if (blocks_.front().datagram != nullptr) blocks_.front().datagram->release();
        blocks_.pop_front();
    }
    unit_ = 0;
    symbol_ = 0;
}

int32_t NewRadioTransmitter::colourOf(const IPv4Datagram& datagram) {
    // A datagram without a UDP payload gets -1, the same colour a Block has by default.
    return datagram.datagram() != nullptr ? static_cast<int32_t>(datagram.datagram()->flow().flowId()) : -1;
}

void NewRadioTransmitter::send(double time, IPv4Datagram* datagram) {
    Block block;
    block.datagram = datagram;
    // The layout is computed once from the datagram's size, and the counters walk it later.
    block.layout = TransportBlockLayout(datagram->sizeInBits());
    block.colourCode = colourOf(*datagram);
    try {
        blocks_.push_back(block);
    } catch (const std::bad_alloc&) {
        datagram->release();
        throw Exception("simulator/5G", "NR::CodeBlock::create", 0,
                        "Unable to allocate sufficient memory to run simulation");
    }
    // While a symbol is on the air, symbolSent picks up the new block once the blocks ahead of it
    // are done.
    if (!busy_) transmitNext(time);
}

void NewRadioTransmitter::transmitNext(double time) {
    if (blocks_.empty()) return;
    // The end of the run is checked only at a block's first symbol. A block already begun finishes
    // past the end, while a block due to start later is dropped along with every block behind it.
    const bool blockStarts = unit_ == 0 && symbol_ == 0;
    if (blockStarts && engine().simulator().isOver(time)) {
        discardQueued();
        return;
    }
    startSymbol(time);
}

void NewRadioTransmitter::startSymbol(double time) {
    Block& block = blocks_.front();
    const TransportBlockLayout& layout = block.layout;
    NewRadioSymbol symbol;
    symbol.index = symbol_;
    symbol.colourCode = block.colourCode;
    // Only the last symbol of a unit carries an end marker. For example, a 100-bit unit has
    // symbolsFor(100) = 7 symbols, and the marker goes on index 6.
    if (symbol_ + 1 == layout.unitSymbols(unit_)) {
        switch (layout.unit(unit_)) {
        case TransportBlockLayout::Unit::TransportBlock:
            symbol.ends = NewRadioSymbol::Ends::TransportBlock;
            break;
        case TransportBlockLayout::Unit::CodeBlock:
            symbol.ends = layout.isLastCodeBlock(unit_) ? NewRadioSymbol::Ends::LastCodeBlock
                                                        : NewRadioSymbol::Ends::CodeBlock;
            break;
        case TransportBlockLayout::Unit::Crc:
            symbol.ends = NewRadioSymbol::Ends::Crc;
            break;
        }
        // The datagram rides on the symbol that ends the whole block. Clearing block.datagram
        // hands the reference to that symbol, so symbolSent and discardQueued do not release it as
        // well.
        if (symbol.ends == NewRadioSymbol::Ends::TransportBlock || symbol.ends == NewRadioSymbol::Ends::LastCodeBlock) {
            symbol.datagram = block.datagram;
            block.datagram = nullptr;
        }
    }
    busy_ = true;
    task_.setColourCode(block.colourCode);
    // busy_ is set before the job is scheduled, so a send during the symbol only queues. The job's
    // termination calls symbolSent.
    task_.scheduleGlobal(time, time + kSymbolDuration);
    port_.transmitSymbol(time, symbol);
}

void NewRadioTransmitter::symbolSent(double time) {
    busy_ = false;
    Block& block = blocks_.front();
    // For example, an unsegmented 100-bit block has 7 data symbols and 1 CRC16 symbol. After
    // symbol 6 the counters move to unit 1, and after its single symbol unit_ reaches unitCount()
    // = 2, so the block is popped.
    if (++symbol_ == block.layout.unitSymbols(unit_)) {
        symbol_ = 0;
        if (++unit_ == block.layout.unitCount()) {
            unit_ = 0;
            if (block.datagram != nullptr) block.datagram->release();
            blocks_.pop_front();
        }
    }
    // Continues with the next symbol of this block, or with the first symbol of the next block if
    // there is one.
    transmitNext(time);
}

}  // namespace netsim
