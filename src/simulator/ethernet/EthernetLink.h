#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/Device.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class EthernetFrame;
class EthernetPort;
class ISimulationPersistence;

// A point-to-point Ethernet link between two ports. A frame propagates for length x 1e-8 s
// ("Guide" job) and then reaches the receiver of the port that was the partner when it left.
class EthernetLink final : public ActiveResource, public Node {
public:
    static constexpr double kPropagationPerUnit = 1e-8;

    EthernetLink(std::string name, double length, EthernetPort& portA, EthernetPort& portB);
    ~EthernetLink() override;

    const std::string& name() const override { return Node::name(); }
    bool isLink() const override { return true; }

    double length() const { return length_; }
    double propagationTime() const { return length_ * kPropagationPerUnit; }
    EthernetPort* portA() const { return portA_; }
    EthernetPort* portB() const { return portB_; }
    // Fail with "Link '%s' not connected to '%s'" for a port not on the link.
    EthernetPort* getPartnerPort(const EthernetPort& port) const;
    bool hasPartnerPort(const EthernetPort& port) const;
    // Both ends forget the link (a scenario action); frames already on it still arrive.
    void disconnect();

    // Starts the propagation of a frame sent by that port; false when nobody is at the other
    // end (the sender keeps the frame). A continuation is the rest of a preempted frame.
    bool transfer(double time, EthernetPort& sender, EthernetFrame* frame, bool continuation = false);
    // The sender cut its preemptable frame with that much of it left; the far end learns it
    // one propagation time later, as it would learn of a frame.
    void cut(double time, EthernetPort& sender, EthernetFrame* frame, double remaining);

    // Sets both ports to the lower of their speeds and reports each change.
    void negotiateSpeed(ISimulationPersistence& sink);

private:
    // One frame in flight. Transfers are recycled, so any number of frames can be on a long
    // link at once without allocating once as many have been made.
    class LinkDataTransfer final : public Task {
    public:
        explicit LinkDataTransfer(EthernetLink& link) : Task("Guide", &link), link_(link) {}
        void onTerminate(double time) override;
        std::string_view jobName() override;

        EthernetFrame* frame = nullptr;
        EthernetPort* receiver = nullptr;
        bool continuation = false;

    private:
        EthernetLink& link_;
    };

    // A cut on its way to the far end. It belongs to no resource: it is not a frame and
    // leaves no job.
    class LinkCutTransfer final : public Task {
    public:
        explicit LinkCutTransfer(EthernetLink& link) : Task("Cut"), link_(link) {}
        void onTerminate(double time) override;

        EthernetFrame* frame = nullptr;
        EthernetPort* receiver = nullptr;
        double remaining = 0.0;

    private:
        EthernetLink& link_;
    };

    std::string requireOnLink(const EthernetPort& port) const;

    double length_;
    EthernetPort* portA_;
    EthernetPort* portB_;
    Recycler<LinkDataTransfer> transfers_;
    Recycler<LinkCutTransfer> cuts_;
};

// What a Link element says, checked by the rules every kind of link shares: a name that no
// link has yet, two ports given as "Device.Port" (split at the first '.'; a text without one
// names a device and an empty port), and a positive length, 0.1 when absent.
struct LinkElement {
    std::string name;
    std::string deviceA, portA, deviceB, portB;
    double length = 0.1;

    // Reads the attributes and the port children of a Link element; nameTaken says whether a
    // link of that name exists already.
    static LinkElement read(pugi::xml_node element, const std::function<bool(const std::string&)>& nameTaken);
    // Refuses a link whose ends are one port, or whose port already carries a link (its name
    // is given; null for a free port): a second link would silently take the first one's
    // traffic.
    void refuseTakenPorts(const std::string& topologyFileName, bool samePort, const std::string& portAName,
                          const std::string* linkOfA, const std::string& portBName, const std::string* linkOfB) const;
};

// The links of the "EthernetLinks" section in element order.
class EthernetLinkManager {
public:
    // Ports are found through the lookup, given the device name and the port name.
    using PortLookup = EthernetPort& (*)(void* context, const std::string& device, const std::string& port);

    void createLinks(pugi::xml_node section, const std::string& topologyFileName, PortLookup lookup, void* context);
    EthernetLink& findLink(const std::string& name) const;
    const std::vector<std::unique_ptr<EthernetLink>>& links() const { return links_; }

private:
    std::vector<std::unique_ptr<EthernetLink>> links_;
};

}  // namespace netsim
