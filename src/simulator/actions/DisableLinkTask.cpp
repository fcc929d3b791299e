#include "simulator/actions/DisableLinkTask.h"

#include <cmath>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/RandomGenerator.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/DisableLinkTask";
}  // namespace

DisableLinkTask::DisableLinkTask(const EthernetLinkManager& links, std::string topologyFileName, std::string linkName,
                                 std::string randomTime, std::string time)
    : Task("DisableLink"), links_(links), topologyFileName_(std::move(topologyFileName)),
      linkName_(std::move(linkName)), randomTime_(std::move(randomTime)), time_(std::move(time)) {}

void DisableLinkTask::activate(double endTime, RandomGenerator& random) {
    double at;
    if (!time_.empty()) {
        // A text that is no number at all fails with the conversion's own error.
        at = Convert::toDouble(time_);
        // A negative time would fire before the run starts and NaN has no place in the
        // event order: neither is a moment of the run.
        if (!std::isfinite(at) || at < 0.0)
            throw Exception(kFile, "DisableLinkTask::activate", 0,
                            "%s: DisableLink of Link '%s': the time attribute '%s' is not a time of 0 s or later",
                            topologyFileName_.c_str(), linkName_.c_str(), time_.c_str());
    } else if (randomTime_ == "true") {
        at = random.uniformReal(0.0, endTime);
    } else {
        throw Exception(kFile, "DisableLinkTask::activate", 30,
                        "Encountered a DisableLink element with an empty time attribute and attribute randomTime != "
                        "true");
    }
    setName("Unplug " + linkName_);
    setColourCode(0);
    scheduleGlobal(at, at);
}

void DisableLinkTask::onTerminate(double time) {
    EthernetLink& link = links_.findLink(linkName_);
    EthernetPort* portA = link.portA();
    EthernetPort* portB = link.portB();
    // An earlier action cut it already: nothing is left to cut or to report.
    if (portA == nullptr || portB == nullptr) return;
    engine().resultsSink().saveInfoMessage("t = " + Convert::timeToString(time) + ": Link '" + linkName_ +
                                           "' disconnected from '" + portA->name() + "' and '" + portB->name() + "'");
    link.disconnect();
}

}  // namespace netsim
