#pragma once

#include <cstdint>
#include <vector>

#include "simulator/com/Ipdu.h"

namespace netsim {

// A device's own numbering of the IPDUs it handles, 0, 1, ... in the order it meets them.
// The stack and its modules keep their tables by this number rather than by the model's IPDU
// index: a host of a large network sends and receives a few IPDUs out of thousands, and
// tables of its few rows stay in cache where tables of every IPDU of the network would not.
class IpduSlots {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // The IPDU's number on this device, given on first request.
    uint32_t add(const Ipdu& ipdu) {
        const uint32_t index = ipdu.index();
        if (index >= slots_.size()) slots_.resize(index + 1, kNone);
        if (slots_[index] == kNone) slots_[index] = count_++;
        return slots_[index];
    }
    // Starts loading the IPDU's number into the cache, for a lookup that will come later.
    void prefetch(const Ipdu& ipdu) const {
        const uint32_t index = ipdu.index();
        if (index < slots_.size()) __builtin_prefetch(&slots_[index]);
    }
    // Its number, or kNone for an IPDU the device never met.
    uint32_t find(const Ipdu& ipdu) const {
        const uint32_t index = ipdu.index();
        return index < slots_.size() ? slots_[index] : kNone;
    }

private:
    std::vector<uint32_t> slots_;  // by the model's IPDU index
    uint32_t count_ = 0;
};

// Rows by a device's IPDU number: made at load, looked up per IPDU sent or received.
template <typename Row>
class IpduTable {
public:
    explicit IpduTable(IpduSlots& slots) : slots_(slots) {}

    // The IPDU's row, made empty if it has none.
    Row& row(const Ipdu& ipdu) {
        const uint32_t slot = slots_.add(ipdu);
        if (slot >= rows_.size()) rows_.resize(slot + 1);
        return rows_[slot];
    }
    // Its row, or nullptr where it has none.
    Row* find(const Ipdu& ipdu) {
        const uint32_t slot = slots_.find(ipdu);
        return slot < rows_.size() ? &rows_[slot] : nullptr;
    }

private:
    IpduSlots& slots_;
    std::vector<Row> rows_;
};

}  // namespace netsim
