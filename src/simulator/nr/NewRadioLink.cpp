#include "simulator/nr/NewRadioLink.h"

#include "simulator/ip/UdpDatagram.h"
#include "simulator/nr/NewRadioPort.h"
#include "simulator/nr/TransportBlock.h"

namespace netsim {
namespace {

// "Guide S0", "Guide S1", ...: the job names of symbols, made once for every index a unit
// can have, so a symbol on the link builds no text.
const std::string& guideJobName(uint32_t index) {
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < TransportBlockLayout::kMaxUnitSymbols; ++i) names.push_back("Guide S" + std::to_string(i));
        return names;
    }();
    return kNames[index < kNames.size() ? index : kNames.size() - 1];
}

}  // namespace

NewRadioLink::NewRadioLink(std::string name, double length, NewRadioPort& portA, NewRadioPort& portB)
    : Node(std::move(name)), length_(length), portA_(portA), portB_(portB) {
    portA.setLink(this);
    portB.setLink(this);
}

// Symbols still on their way at the end of a run give back what they carry.
NewRadioLink::~NewRadioLink() {
    for (const auto& transfer : transfers_.all())
        if (transfer->receiver != nullptr && transfer->symbol.datagram != nullptr) transfer->symbol.datagram->release();
}

NewRadioPort* NewRadioLink::partnerOf(const NewRadioPort& port) const {
    if (&port == &portA_) return &portB_;
    if (&port == &portB_) return &portA_;
    return nullptr;
}

bool NewRadioLink::transfer(double time, const NewRadioPort& sender, const NewRadioSymbol& symbol) {
    NewRadioPort* receiver = partnerOf(sender);
    if (receiver == nullptr) return false;
    SymbolTransfer* transfer = &transfers_.take(*this);
    transfer->symbol = symbol;
    transfer->receiver = receiver;
    transfer->setColourCode(symbol.colourCode);
    transfer->scheduleGlobal(time, time + propagationTime());
    return true;
}

std::string_view NewRadioLink::SymbolTransfer::jobName() { return guideJobName(symbol.index); }

void NewRadioLink::SymbolTransfer::onTerminate(double time) {
    NewRadioSymbol arriving = symbol;
    NewRadioPort* port = receiver;
    symbol = NewRadioSymbol();
    receiver = nullptr;
    link_.transfers_.giveBack(*this);
    port->receiver().receive(time, arriving);
}

}  // namespace netsim
