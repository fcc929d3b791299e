/*
 * Registers each resource with the engine when it is constructed, and at the end turns busy time
 * into a percentage of the run.
 */
#include "simulator/kernel/ActiveResource.h"

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"

namespace netsim {

ActiveResource::ActiveResource() { engine().activeResources().push_back(this); }

void ActiveResource::computeUtilization(const std::vector<ActiveResource*>& resources, double endTime,
                                        ISimulationPersistence& sink) {
    for (ActiveResource* resource : resources) {
        // For example, 0.5 s busy with an end time of 2 s gives 25.
        resource->utilization_ = resource->busyTime_ * 100.0 / endTime;
        if (resource->reportsUtilization()) sink.saveUtilization(resource->name(), resource->utilization_);
    }
}

}  // namespace netsim
