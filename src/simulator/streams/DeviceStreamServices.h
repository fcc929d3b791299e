#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "simulator/streams/FrerTables.h"
#include "simulator/streams/PortStreamFunctions.h"
#include "simulator/streams/StreamFilter.h"
#include "simulator/streams/StreamIdentityTable.h"

namespace netsim {

class Device;
class EthernetPort;
class StreamFlowDirectory;

// Everything a device configures of the stream services: its identification entries, flow
// meters and stream filters, and its redundancy tables; and, once it boots, the functions on
// its ports. Made for a device when the topology gives it any of them.
class DeviceStreamServices {
public:
    // The kind is the device element's name ("Host", "Switch"), for messages.
    DeviceStreamServices(Device& device, std::string kind);
    ~DeviceStreamServices();
    DeviceStreamServices(const DeviceStreamServices&) = delete;
    DeviceStreamServices& operator=(const DeviceStreamServices&) = delete;

    Device& device() const { return device_; }
    // "Switch 'SW1'": how messages name the device.
    std::string label() const;
    StreamIdentityTable& identities() { return identities_; }
    FlowMeterInstanceTable& meters() { return meters_; }
    StreamFilterInstanceTable& filters() { return filters_; }
    SequenceGenerationTable& generation() { return generation_; }
    SequenceIdentificationTable& sequenceIdentification() { return sequenceIdentification_; }
    SequenceRecoveryTable& recovery() { return recovery_; }

    // Once every table of the model is read: binds the filters to their entries and meters.
    void resolveFilters(const std::string& topologyFileName);

    // At boot: registers the identification entries on their ports (choosing the function of
    // automatic entries), then sequence generation, decoding and encoding, and recovery; hands
    // each port that got any of them its functions.
    void activate(const StreamFlowDirectory& flows);

    // The functions of the port, if its device's configuration gave it any.
    PortStreamFunctions* portFunctions(const EthernetPort& port) const;

private:
    PortStreamFunctions& functionsOf(const std::string& portName);
    void instantiateStreamIdentificationFunctions(const StreamFlowDirectory& flows);
    void selectStreamIdentificationFunctionType(TsnStreamIdEntry& entry, const StreamFlowDirectory& flows);
    void activateRedundancy();

    Device& device_;
    std::string kind_;
    StreamIdentityTable identities_;
    FlowMeterInstanceTable meters_;
    StreamFilterInstanceTable filters_;
    SequenceGenerationTable generation_;
    SequenceIdentificationTable sequenceIdentification_;
    SequenceRecoveryTable recovery_;
    // Shared by the recovery functions of an end device's ports.
    RecoveryStates endDeviceRecoveryStates_;
    std::vector<std::unique_ptr<PortStreamFunctions>> ports_;  // by slot id; none for untouched ports
};

}  // namespace netsim
