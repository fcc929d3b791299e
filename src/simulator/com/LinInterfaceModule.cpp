/*
 * Builds the LIN interface module on the common bus interface module.
 */
#include "simulator/com/LinInterfaceModule.h"

#include "simulator/os/OS.h"

namespace netsim {

LinInterfaceModule::LinInterfaceModule(CommunicationStack& stack)
    : BusInterfaceModule(stack, "LinIfTx", "LinSwRx", stack.os().linIf(), kLinTexts) {}

}  // namespace netsim
