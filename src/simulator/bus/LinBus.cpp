/*
 * Defines the one profile object that LIN buses and ports are built from.
 */
#include "simulator/bus/LinBus.h"

namespace netsim {

const BusProfile kLinProfile{"Lin", "LEI", "LII", 0};

}  // namespace netsim
