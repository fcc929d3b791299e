#pragma once

#include "simulator/com/BusInterfaceModule.h"

namespace netsim {

// "CanIf": sends through "CanIfTx" jobs, receives through "CanSwRx" jobs that take the
// device's "CAN Stack" time.
class CanInterfaceModule final : public BusInterfaceModule {
public:
    explicit CanInterfaceModule(CommunicationStack& stack);
};

}  // namespace netsim
