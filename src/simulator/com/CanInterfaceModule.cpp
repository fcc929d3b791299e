/*
 * Binds a bus interface module to CAN task names, the CAN interface component and the CAN texts.
 */
#include "simulator/com/CanInterfaceModule.h"

#include "simulator/os/OS.h"

namespace netsim {

CanInterfaceModule::CanInterfaceModule(CommunicationStack& stack)
    : BusInterfaceModule(stack, "CanIfTx", "CanSwRx", stack.os().canIf(), kCanTexts) {}

}  // namespace netsim
