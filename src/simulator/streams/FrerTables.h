#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netsim {

// The redundancy configuration of one device: which streams it numbers, where it reads and
// writes redundancy tags and where it recovers. Written inside an end-device element or
// derived from the FRERTables section; the device activates it when it boots.

// The streams numbered by the device; all of a device's generation entries merge into one.
struct FrerSeqGenEntry {
    std::vector<std::string> streams;
};

// A port that decodes the listed streams on input and, when active, encodes them on output.
struct FrerSeqEncEntry {
    std::vector<std::string> streams;
    std::string port;
    bool active = false;  // frerSeqEncActive
};

enum RecoveryAlgorithmType : uint16_t { kVectorRecovery = 0, kMatchRecovery = 1 };

// A recovery function on the listed ports' input (direction true) or output side.
struct FrerSeqRcvyEntry {
    std::vector<std::string> streams;
    std::vector<std::string> ports;
    bool ingress = false;  // direction
    uint16_t algorithm = kMatchRecovery;
    uint32_t historyLength = 2;
    // Seconds without a passed numbered frame after which the recovery takes any number
    // again, as after a restart of the stream; 0: never.
    double resetTimeout = 0.0;
};

class SequenceGenerationTable {
public:
    void addStream(const std::string& stream);
    bool empty() const { return entries_.empty(); }
    const std::vector<FrerSeqGenEntry>& entries() const { return entries_; }

private:
    std::vector<FrerSeqGenEntry> entries_;
};

class SequenceIdentificationTable {
public:
    // Merges with an entry of the same port and active flag.
    void add(const std::string& stream, const std::string& port, bool active);
    const std::vector<FrerSeqEncEntry>& entries() const { return entries_; }

private:
    std::vector<FrerSeqEncEntry> entries_;
};

class SequenceRecoveryTable {
public:
    // Merges with an entry of the same direction, algorithm, history length and reset timeout.
    void add(const std::string& stream, const std::string& port, bool ingress, uint16_t algorithm,
             uint32_t historyLength, double resetTimeout = 0.0);
    const std::vector<FrerSeqRcvyEntry>& entries() const { return entries_; }

private:
    std::vector<FrerSeqRcvyEntry> entries_;
};

}  // namespace netsim
