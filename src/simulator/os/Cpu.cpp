/*
 * Creates a device's CPU processor with its clock and counter, marked as a CPU.
 */
#include "simulator/os/Cpu.h"

namespace netsim {

Cpu::Cpu(const Component& device, LocalClock* clock)
    : Processor(&device, "CPU"), device_(&device), clock_(clock), counter_(this) {
    markAsCpu();
}

}  // namespace netsim
