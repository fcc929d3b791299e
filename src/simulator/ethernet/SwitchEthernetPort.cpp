/*
 * Builds a switch port from its EthernetPort element and holds its switch-specific settings. build
 * runs in a fixed order: shared attributes and settings, the constructor, the interfaces, the
 * switch attributes (priority, mode, traffic class limit, ingress delay), then buildIngress.
 * buildIngress needs the traffic class limit and the switch's buffer sizes. Once frames flow,
 * frameTransmitted returns the blocks of each copy leaving through this port to the buffer that
 * admitted it.
 */
#include "simulator/ethernet/SwitchEthernetPort.h"

#include <cmath>
#include <stdexcept>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/kernel/EngineServices.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/SwitchEthernetPort";

}  // namespace

std::unique_ptr<SwitchEthernetPort> SwitchEthernetPort::build(Switch& owner, std::size_t slotId,
                                                              pugi::xml_node element,
                                                              const std::string& topologyFileName,
                                                              const EgressInterfaceFactory& egressInterfaces) {
    EthernetPortSpec spec = EthernetPortSpec::switchPortAttributes().read(element, topologyFileName);
    EthernetPortSettings settings = readSettings(spec, topologyFileName, engine().randomGenerator());
    std::unique_ptr<SwitchEthernetPort> port(new SwitchEthernetPort(owner, slotId, settings, std::move(spec)));
    // The spec has moved into the port, so the interfaces are read from the port's own copy.
    port->readInterfaces(element, port->spec_, settings, topologyFileName, egressInterfaces);
    // Runs after the interfaces, as it reads queueCount_ and configuredBitSpeed_.
    port->readSwitchAttributes(topologyFileName);
    port->buildIngress();
    return port;
}

SwitchEthernetPort::SwitchEthernetPort(Switch& owner, std::size_t slotId, const EthernetPortSettings& settings,
                                       EthernetPortSpec spec)
    : EthernetPort(owner, settings), switch_(owner), slotId_(slotId), spec_(std::move(spec)) {}

SwitchEthernetPort::~SwitchEthernetPort() = default;

void SwitchEthernetPort::readSwitchAttributes(const std::string& topologyFileName) {
    const char* file = topologyFileName.c_str();

    // A missing attribute means priority 0; one present but empty fails below.
    std::string priority = spec_.priority.value_or("0");
    if (priority.empty())
        throw Exception(kFile, "SwitchEthernetPort::SwitchEthernetPort", 0,
                        "Encountered a Port element with an undefined priority attribute");
    uint32_t priorityValue = 0;
    if (!Convert::toUInt32(priority, priorityValue))
        throw Exception(kFile, "SwitchEthernetPort::SwitchEthernetPort", 0,
                        "%s: EthernetPort-element '%s', attribute 'priority': value '%s' is not a number", file,
                        ownName().c_str(), priority.c_str());
    // The same check deliver applies to a frame's priority before indexing the traffic class
    // table.
    Priority<3>::validate(priorityValue);
    defaultPriority_ = priorityValue;

    std::string mode = spec_.priorityMode.value_or("TAG");
    if (mode.empty())
        throw Exception(kFile, "SwitchEthernetPort::SwitchEthernetPort", 0,
                        "Encountered a Port element with an undefined priorityMode attribute");
    // Matching is exact, so "tag" is rejected.
    if (mode == "TAG")
        priorityMode_ = PortPriorityMode::TAG;
    else if (mode == "IP")
        priorityMode_ = PortPriorityMode::IP;
    else if (mode == "PORT")
        priorityMode_ = PortPriorityMode::PORT;
    else
        throw Exception("simulator/PortPriorityMode", "PortPriorityMode::validate", 0,
                        "'%s': EthernetPort-element, attribute priorityMode: invalid attribute value: %s", file,
                        mode.c_str());

    // By default the limit equals the queue count, so every traffic class below it uses the
    // low-priority buffer.
    trafficClassLimit_ = queueCount_;
    if (spec_.trafficClassLimit) {
        uint32_t limit = 0;
        // With 8 queues the accepted limits are 0 to 7.
        if (!Convert::toUInt32(*spec_.trafficClassLimit, limit) || limit >= queueCount_)
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateTrafficClassLimit", 0,
                            "%s: EthernetPort-element with attribute name='%s': valid values for attribute "
                            "'trafficClassLimit' are in the range [0, QueueCount-1]",
                            file, ownName().c_str());
        trafficClassLimit_ = limit;
    }

    ingressDelay_ = defaultIngressDelay(configuredBitSpeed_);
    if (spec_.ingressDelay && !spec_.ingressDelay->empty()) {
        const std::string& text = *spec_.ingressDelay;
        double delay = -1.0;
        // A parse failure becomes -1, so it gets the same error as a negative value.
        try {
            delay = Convert::toDouble(text);
        } catch (const std::exception&) {
            delay = -1.0;
        }
        // A delay is a duration: "nan", "inf", overflowing and negative values mean nothing here.
        if (!std::isfinite(delay) || delay < 0.0)
            throw Exception::withText(kFile, "EthernetPortSpec::validateIngressDelay", 0,
                                      "Switch.EthernetPort.ingressDelay=\"" + text +
                                          "\": attribute value must be a finite number of seconds, not negative");
        // Throws for a speed outside the table, so an explicit delay needs one of the listed
        // speeds.
        double maximum = maximumIngressDelay(configuredBitSpeed_);
        if (delay > maximum)
            throw Exception(kFile, "EthernetPortSpec::validateIngressDelay", 0,
                            "Switch.EthernetPort.ingressDelay=\"%lf\": attribute value must be limitied to %s when port "
                            "speed is %s",
                            delay, Convert::timeToString(maximum).c_str(),
                            Convert::bitspeedToString(configuredBitSpeed_).c_str());
        ingressDelay_ = delay;
    }
}

// Frame statistics register in the order they are made, so the egress interface's come first.
void SwitchEthernetPort::buildIngress() {
    ingressStatistics_.emplace(engine().frameStatistics());
    ingress_ = std::make_unique<SwitchEthernetIngressInterface>(*this);
    // The switch read these sizes before its ports, so they are final here.
    buffers_ = std::make_unique<SwitchEthernetPortFrameBufferStack>(*this, switch_.highBufferBlocks(),
                                                                    switch_.lowBufferBlocks(), switch_.blockByteSize());
    // With limit 6, classes 0 to 5 map to the low buffer and 6 and 7 to the high one.
    for (unsigned trafficClass = 0; trafficClass < bufferByTrafficClass_.size(); ++trafficClass)
        bufferByTrafficClass_[trafficClass] =
            trafficClass < trafficClassLimit_ ? &buffers_->low() : &buffers_->high();
}

double SwitchEthernetPort::defaultIngressDelay(uint64_t bitsPerSecond) {
    if (bitsPerSecond <= 100'000'000) return 3e-6;
    // Integer division: 250 Mbit/s gives 3 us / 2 = 1.5 us, and 1 Gbit/s gives 0.3 us.
    return 3e-6 / static_cast<double>(bitsPerSecond / 100'000'000);
}

double SwitchEthernetPort::maximumIngressDelay(uint64_t bitsPerSecond) {
    // 10 and 100 Mbit/s share 30 us.
    switch (bitsPerSecond) {
        case 10'000'000:
        case 100'000'000: return 3e-5;
        case 1'000'000'000: return 3e-6;
        case 5'000'000'000: return 6e-7;
        default:
            throw Exception(kFile, "SwitchEthernetPort::maximumIngressDelay", 0, "Invalid bitspeed: %lu",
                            static_cast<unsigned long>(bitsPerSecond));
    }
}

void SwitchEthernetPort::frameTransmitted(EthernetFrame& frame) {
    SwitchEthernetPortFrameBuffer* buffer = frame.admittedBuffer();
    // A frame with no admission, or admitted by another port's buffer, is left alone; a copy that
    // left here counts as passed.
    if (buffer != nullptr && buffers_->holds(buffer)) buffer->release(frame, true);
}

}  // namespace netsim
