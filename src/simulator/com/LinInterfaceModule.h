#pragma once

#include "simulator/com/BusInterfaceModule.h"

namespace netsim {

// "LinIf": sends through "LinIfTx" jobs, receives through "LinSwRx" jobs that take the
// device's "LIN Stack" time.
class LinInterfaceModule final : public BusInterfaceModule {
public:
    explicit LinInterfaceModule(CommunicationStack& stack);
};

}  // namespace netsim
