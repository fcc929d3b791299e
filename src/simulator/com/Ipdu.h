#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/PduPayload.h"
#include "simulator/kernel/Recycler.h"

namespace netsim {

class EndDevice;

// An application data unit: produced periodically on its source host, carried by frame
// flows, consumed or routed on at its receivers. The IPDUs read from the topology are
// originals; what travels are copies, which carry the instance number and the length of the
// send they belong to. Copies are recycled by their original, so a run in steady state
// allocates none.
class Ipdu final : public PduPayload {
public:
    static constexpr uint64_t kMaximumBits = 65507ULL * 8;

    // An original as read from its element.
    Ipdu(std::string name, uint32_t index, uint32_t flowIndex, std::string sourceHost);
    ~Ipdu() override;

    uint64_t sizeInBits() const override { return bits_; }
    const char* displayName() const override { return "IPDU"; }

    const std::string& name() const { return original_->name_; }
    // Index among the model's IPDUs: tables per IPDU are vectors indexed by it. Carriers
    // below the stack know it as the PDU index.
    uint32_t index() const { return pduIndex(); }
    // The flow identifier the IPDU took at creation; the colour code of its jobs.
    uint32_t flowIndex() const { return original_->flowIndex_; }
    const std::string& sourceHost() const { return original_->sourceHost_; }
    uint64_t instanceNumber() const { return instance_; }
    const Ipdu& original() const { return *original_; }

    // Length settings of an original.
    void setFixedLength(uint64_t bits) { bits_ = minimumBits_ = maximumBits_ = bits; random_ = false; }
    void setRandomLength(uint64_t minimumBits, uint64_t maximumBits);
    bool hasRandomLength() const { return random_; }
    std::optional<double> offset;
    std::string periodText;
    double period = 0.0;
    bool randomOffset = false;

    // The IPDU a carrier (bus frame, UDP datagram) holds: IPDUs are the only PDUs there are.
    static Ipdu* of(PduPayload* carried) { return static_cast<Ipdu*>(carried); }
    static const Ipdu& of(const PduPayload& carried) { return static_cast<const Ipdu&>(carried); }

    // A send: the next instance number and, for a random length, a new draw.
    void startSend(uint64_t instanceNumber);
    // A copy of this send (or of the copy): same name, instance and current length.
    Ipdu* copy();

protected:
    void destroy() override;

private:
    friend class Recycler<Ipdu>;
    // A copy of the original, recycled by it.
    explicit Ipdu(Ipdu& original);

    std::string name_;
    uint32_t flowIndex_ = 0;
    std::string sourceHost_;
    uint64_t bits_ = 0;
    uint64_t minimumBits_ = 0;
    uint64_t maximumBits_ = 0;
    bool random_ = false;
    uint64_t instance_ = 0;
    Ipdu* original_ = this;
    Recycler<Ipdu> copies_;  // of an original
};

// The IPDUs of the "IPDUs" section, unique by name.
class IpduManager {
public:
    void createIpdus(pugi::xml_node section, const std::string& topologyFileName);
    // Fails with "No I-PDU with name '%s' found".
    Ipdu& findIpdu(const std::string& name) const;
    Ipdu* find(const std::string& name) const;
    const std::vector<std::unique_ptr<Ipdu>>& ipdus() const { return ipdus_; }
    // Numbers the sends of every IPDU of the run.
    uint64_t takeNextInstanceNumber() { return ++instanceCounter_; }

private:
    std::vector<std::unique_ptr<Ipdu>> ipdus_;
    // The model looks IPDUs up by name for every flow and timer it builds: a scan per lookup
    // made a network's load grow with the square of its IPDUs.
    std::unordered_map<std::string, Ipdu*> byName_;
    uint64_t instanceCounter_ = 0;
};

}  // namespace netsim
