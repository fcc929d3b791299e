/*
 * Defines the CAN profile whose 47 overhead bits every CanBus uses.
 */
#include "simulator/bus/CanBus.h"

namespace netsim {

const BusProfile kCanProfile{"Can", "CEI", "CII", 47};

}  // namespace netsim
