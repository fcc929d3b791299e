#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/Node.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/kernel/Task.h"
#include "simulator/nr/NewRadioSymbol.h"

namespace netsim {

class NewRadioPort;

// A radio link between two NR ports. A symbol propagates along it like an Ethernet frame,
// length x 1e-8 s (a "Guide S<index>" job), and then reaches the receiver of the port that
// was the partner when it left.
class NewRadioLink final : public ActiveResource, public Node {
public:
    static constexpr double kPropagationPerUnit = 1e-8;

    NewRadioLink(std::string name, double length, NewRadioPort& portA, NewRadioPort& portB);
    ~NewRadioLink() override;

    const std::string& name() const override { return Node::name(); }
    bool isLink() const override { return true; }

    double length() const { return length_; }
    double propagationTime() const { return length_ * kPropagationPerUnit; }
    NewRadioPort& portA() const { return portA_; }
    NewRadioPort& portB() const { return portB_; }
    // The other end of the link; none for a port that is not on it.
    NewRadioPort* partnerOf(const NewRadioPort& port) const;

    // Starts the propagation of a symbol the port sends; false when the port is not on the
    // link (the sender keeps what the symbol carries).
    bool transfer(double time, const NewRadioPort& sender, const NewRadioSymbol& symbol);

private:
    // One symbol in flight. Transfers are recycled: a long link holds several symbols at once,
    // and none is allocated once as many have been made.
    class SymbolTransfer final : public Task {
    public:
        explicit SymbolTransfer(NewRadioLink& link) : Task("Guide", &link), link_(link) {}
        void onTerminate(double time) override;
        std::string_view jobName() override;

        NewRadioSymbol symbol;
        NewRadioPort* receiver = nullptr;

    private:
        NewRadioLink& link_;
    };

    double length_;
    NewRadioPort& portA_;
    NewRadioPort& portB_;
    Recycler<SymbolTransfer> transfers_;
};

}  // namespace netsim
