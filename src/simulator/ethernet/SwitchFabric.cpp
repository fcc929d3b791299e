/*
 * Forwards waiting frames one at a time: frameWaiting lists a port in slot order once its waiting
 * list turns non-empty and starts a job if the fabric is idle. Each job picks a port as it
 * commences and, as it ends, pops and delivers that port's head frame, then schedules the next job
 * or goes idle. selected_ carries the choice from commence to terminate.
 */
#include "simulator/ethernet/SwitchFabric.h"

#include <algorithm>

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/ethernet/SwitchEthernetPort.h"

namespace netsim {

SwitchFabric::SwitchFabric(Switch& owner) : Processor(&owner, "SwitchFabric"), switch_(owner), task_(*this) {}

SwitchFabric::~SwitchFabric() = default;

SwitchFabric::ForwardingTask::ForwardingTask(
    SwitchFabric& fabric)
    : Task("SfFwd", &fabric), fabric_(fabric) {}

void SwitchFabric::frameWaiting(double time, SwitchEthernetPort& port) {
    // Size 1 means the list was empty before, so the port is not listed yet; inserting at larger
    // sizes would list it twice.
    if (port.waitingFrames().size() == 1) {
        auto at = std::lower_bound(waitingPorts_.begin(), waitingPorts_.end(), &port,
                                   [](const SwitchEthernetPort* a, const SwitchEthernetPort* b) {
                                       return a->slotId() < b->slotId();
                                   });
        waitingPorts_.insert(at, &port);
    }
    if (busy_) return;
    busy_ = true;
    task_.scheduleGlobal(time, time + kForwardingTime);
}

SwitchEthernetPort* SwitchFabric::selectPort() const {
    SwitchEthernetPort* best = nullptr;
    for (SwitchEthernetPort* port : waitingPorts_)
        if (best == nullptr || port->waitingFrames().front().priority > best->waitingFrames().front().priority)
            best = port;
    return best;
}

int32_t SwitchFabric::ForwardingTask::onCommence(double) {
    fabric_.selected_ = fabric_.selectPort();
    setColourCode(fabric_.selected_->waitingFrames().front().frame->colourCode());
    return 0;
}

std::string_view SwitchFabric::ForwardingTask::jobName() {
    return fabric_.selected_->waitingFrames().front().frame->names().forwardJob;
}

void SwitchFabric::ForwardingTask::onTerminate(double time) {
    SwitchEthernetPort& port = *fabric_.selected_;
    fabric_.selected_ = nullptr;
    FrameDescriptor descriptor = port.waitingFrames().front();
    port.waitingFrames().pop_front();
    // The port leaves the list only when emptied, which mirrors the insert rule in frameWaiting.
    if (port.waitingFrames().empty())
        fabric_.waitingPorts_.erase(std::find(fabric_.waitingPorts_.begin(), fabric_.waitingPorts_.end(), &port));
    fabric_.switch_.deliver(time, port, descriptor);
    if (fabric_.waitingPorts_.empty())
        fabric_.busy_ = false;
    else
        scheduleGlobal(time, time + kForwardingTime);
}

}  // namespace netsim
