#include "simulator/com/CanInterfaceModule.h"

#include "common/Exception.h"
#include "simulator/os/OS.h"

namespace netsim {

CanInterfaceModule::CanInterfaceModule(CommunicationStack& stack)
    : BusInterfaceModule(stack, "CanIfTx", "CanSwRx", stack.os().canIf()) {}

void CanInterfaceModule::failMissingPort(const std::string& busName) const {
    throw Exception("simulator/CanPortList", "CanPortList::findCanPortConnectingCanBus", 0,
                    "No CanPort connecting to CAN bus with name '%s'", busName.c_str());
}

}  // namespace netsim
