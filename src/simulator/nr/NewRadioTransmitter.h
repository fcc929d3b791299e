#pragma once

#include <cstdint>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/kernel/Task.h"
#include "simulator/nr/TransportBlock.h"

namespace netsim {

class IPv4Datagram;
class NewRadioPort;

// Sends the transport blocks of an NR port symbol by symbol, named "Tx". Each symbol occupies
// it for one symbol duration (the "NRHwTx" job) and is handed to the radio link as its job
// starts; the next queued symbol follows as soon as the job ends.
//
// Symbols are not objects: the queue holds one entry per transport block (a ring buffer that
// stops growing at the longest queue seen) and a counter walks the block's layout unit by
// unit, symbol by symbol. A symbol costs one job, and nothing is allocated per symbol or per
// datagram once the queue has grown.
class NewRadioTransmitter final : public Processor {
public:
    static constexpr double kSubcarrierSpacingKHz = 15.0;
    // Fourteen symbols per slot; a slot lasts 1 ms at 15 kHz, less at wider spacings.
    static constexpr double kSymbolDuration = 0.001 / (kSubcarrierSpacingKHz / 15.0) / 14.0;

    NewRadioTransmitter(const Component& egressInterface, NewRadioPort& port);
    ~NewRadioTransmitter() override;

    // Takes over the caller's reference to the datagram; its symbols follow those queued. A
    // block on the air at the end of the run finishes; one that would start at or after the
    // end is not sent, and neither is any after it.
    void send(double time, IPv4Datagram* datagram);
    bool busy() const { return busy_; }
    // The colour code of the jobs that carry the datagram: its flow's identifier.
    static int32_t colourOf(const IPv4Datagram& datagram);

private:
    class SymbolTransmission final : public Task {
    public:
        explicit SymbolTransmission(NewRadioTransmitter& transmitter)
            : Task("NRHwTx", &transmitter), transmitter_(transmitter) {}
        void onTerminate(double time) override { transmitter_.symbolSent(time); }

    private:
        NewRadioTransmitter& transmitter_;
    };

    struct Block {
        IPv4Datagram* datagram = nullptr;  // null once a symbol has carried it off
        TransportBlockLayout layout;
        int32_t colourCode = -1;
    };

    void transmitNext(double time);
    void startSymbol(double time);
    void symbolSent(double time);
    void discardQueued();

    NewRadioPort& port_;
    RingBuffer<Block> blocks_;
    uint32_t unit_ = 0;    // of the front block
    uint32_t symbol_ = 0;  // within that unit
    bool busy_ = false;
    SymbolTransmission task_;
};

}  // namespace netsim
