#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/streams/TsnStreamIdParameters.h"

namespace netsim {

// One identification entry: the stream it identifies, the ports it acts on and how it
// matches. Entries read from the file carry their type; entries made for the redundancy
// tables are automatic until their device boots.
class TsnStreamIdEntry {
public:
    TsnStreamIdEntry(std::string streamHandle, uint16_t type, std::unique_ptr<TsnStreamIdParameters> parameters);

    const std::string& streamHandle() const { return streamHandle_; }
    uint16_t type() const { return type_; }
    const TsnStreamIdParameters& parameters() const { return *parameters_; }

    // Port names: output side, input side after recovery, input side before recovery.
    const std::vector<std::string>& inFacingOutputPorts() const { return inFacingOutputPorts_; }
    const std::vector<std::string>& inFacingInputPorts() const { return inFacingInputPorts_; }
    const std::vector<std::string>& outFacingInputPorts() const { return outFacingInputPorts_; }
    void addInFacingOutputPort(const std::string& port) { addOnce(inFacingOutputPorts_, port); }
    void addInFacingInputPort(const std::string& port) { addOnce(inFacingInputPorts_, port); }
    void addOutFacingInputPort(const std::string& port) { addOnce(outFacingInputPorts_, port); }

    // An automatic entry takes the function chosen for its flow.
    void selectFunction(uint16_t type, std::unique_ptr<TsnStreamIdParameters> parameters);

private:
    static void addOnce(std::vector<std::string>& ports, const std::string& port);

    std::string streamHandle_;
    uint16_t type_;
    std::unique_ptr<TsnStreamIdParameters> parameters_;
    std::vector<std::string> inFacingOutputPorts_;
    std::vector<std::string> inFacingInputPorts_;
    std::vector<std::string> outFacingInputPorts_;
};

// A device's identification entries in order of creation: those of its StreamIdentities
// element first, then those the redundancy tables add.
class StreamIdentityTable {
public:
    std::size_t size() const { return entries_.size(); }
    TsnStreamIdEntry& entry(std::size_t index) const { return *entries_[index]; }
    const std::vector<std::unique_ptr<TsnStreamIdEntry>>& entries() const { return entries_; }

    TsnStreamIdEntry& add(std::unique_ptr<TsnStreamIdEntry> entry);
    // The automatic entry of the flow, made on first request: redundancy tables add their
    // ports to one entry per flow.
    TsnStreamIdEntry& automaticEntry(const std::string& flowName);

    // The first entry of the handle; fails with "No entry found corresponding to
    // stream_handle = '%s'".
    TsnStreamIdEntry& findTsnStreamIdEntry(const std::string& streamHandle) const;

private:
    std::vector<std::unique_ptr<TsnStreamIdEntry>> entries_;
};

}  // namespace netsim
