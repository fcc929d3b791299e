/*
 * Node::getCost computes nothing: its body unconditionally throws, calling for a subclass
 * implementation.
 */
#include "simulator/ethernet/Node.h"

#include "common/Exception.h"

namespace netsim {

double Node::getCost() const {
    throw Exception("simulator/Node", "Node::getCost", 0, "Implement function in sub class");
}

}  // namespace netsim
