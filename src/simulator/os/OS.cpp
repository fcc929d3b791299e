/*
 * Builds and runs one device's operating system. The constructor wires the CPU to its scheduler
 * and creates the modules, and createSoftwareComponents sets their execution times from the
 * topology. Tasks arrive through addTask (owned) or registerTask (borrowed). boot gives each
 * alarm-activated periodic task a cyclic alarm, with offset and period divided by rateRatio_, and
 * correctRate later retimes those alarms with a measured ratio.
 */
#include "simulator/os/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/OS";

struct SoftwareComponentSpec {
    std::optional<std::string> name, executionTime;
};
const AttributeTable<SoftwareComponentSpec> kSoftwareComponentAttributes(
    "SoftwareComponent", {{"name", &SoftwareComponentSpec::name}, {"executionTime", &SoftwareComponentSpec::executionTime}});
}  // namespace

// scheduler_ binds to *cpu_, so cpu_ must be declared, and therefore built, before it; the
// scheduler registers itself with the CPU.
OS::OS(const Component& device, LocalClock* clock)
    : SubComponent(&device, "OS"),
      device_(&device),
      clock_(clock),
      cpu_(std::make_unique<Cpu>(device, clock)),
      scheduler_(*cpu_),
      pduRouter_(std::make_unique<Module>(this, "Routing Module")),
      canIf_(std::make_unique<Module>(this, "CanIf")),
      flexRayIf_(std::make_unique<Module>(this, "FlexRayIf")),
      linIf_(std::make_unique<Module>(this, "LinIf")),
      ethIf_(std::make_unique<Module>(this, "EthIf")),
      ipStack_(std::make_unique<IpStackModule>(this)) {}

OS::~OS() {
    // Alarms and tasks reach the scheduler and the CPU while they go.
    alarms_.clear();
    // Alarms go before tasks, since each alarm holds the task it activates.
    alarmList_.clear();
    tasks_.clear();
    taskList_.clear();
}

void OS::declareTasks(pugi::xml_node list, const std::string& topologyFile) {
    for (DeclaredTask& task : readDeclaredTasks(list, topologyFile)) declaredTasks_.push_back(std::move(task));
}

void OS::createSoftwareComponents(pugi::xml_node section, const std::string& topologyFile) {
    // The caller may pass either the section or its parent; a parent without that child gives an
    // empty section and no change.
    if (std::strcmp(section.name(), "SoftwareComponents") != 0) section = section.child("SoftwareComponents");
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        const SoftwareComponentSpec spec = kSoftwareComponentAttributes.read(element, [](const char* name) {
            throw Exception(kFile, "OS::createSoftwareComponents", 507,
                            "Encountered a SoftwareComponentsElement with an invalid attribute: %s", name);
        });
        const std::string text = spec.executionTime.value_or("");
        // A missing or empty executionTime keeps the component's current time,
        // kDefaultExecutionTime unless set earlier.
        if (text.empty()) continue;
        const std::string name = spec.name.value_or("");
        double seconds = 0.0;
        bool valid = true;
        try {
            seconds = Convert::toDouble(text);
        } catch (const std::exception&) {
            valid = false;
        }
        // The time is checked before the name, so a negative, non-finite or unparsable value fails
        // even for an unknown name.
        if (!valid || !std::isfinite(seconds) || seconds < 0.0)
            throw Exception(kFile, "OS::createSoftwareComponents", 530,
                            "%s: element '%s' with name '%s': attribute 'executionTime' must be a finite "
                            "non-negative number of seconds, not '%s'",
                            topologyFile.c_str(), element.name(), name.c_str(), text.c_str());
        SoftwareComponent* component = nullptr;
        if (name == "CAN Stack") component = canIf_.get();
        else if (name == "LIN Stack") component = linIf_.get();
        else if (name == "IP Stack") component = ipStack_.get();
        else if (name == "Routing Module") {
            component = pduRouter_.get();
            // Only this entry sets the flag, and a repeated element overwrites it: a time of 0
            // leaves it false, while 0.5 sets it.
            routingTimeIgnored_ = seconds > 0.0;
        } else
            throw Exception(kFile, "OS::createSoftwareComponents", 553, "Unknown SoftwareComponent type: %s",
                            name.c_str());
        component->set(seconds);
    }
}

CpuTask& OS::addTask(std::unique_ptr<CpuTask> task) {
    // taskList_ takes ownership, and tasks_ keeps the same pointer in registration order for boot.
    CpuTask* added = task.release();
    taskList_.add(added);
    tasks_.push_back(added);
    return *added;
}

void OS::registerTask(CpuTask& task) {
    // Duplicates are ignored, so a task registered twice, or one already added, gets only one
    // alarm.
    if (std::find(tasks_.begin(), tasks_.end(), &task) == tasks_.end()) tasks_.push_back(&task);
}

void OS::setRateRatio(double rateRatio) {
    if (!std::isfinite(rateRatio) || rateRatio <= 0.0)
        throw Exception(kFile, "OS::setRateRatio", 580,
                        "%s: attribute 'rateRatio' must be a finite positive number, not %g", device_->name().c_str(),
                        rateRatio);
    rateRatio_ = rateRatio;
}

namespace {
double configuredOffset(const ScheduledTask& task) { return task.hasReleaseTime() ? task.releaseTime() : 0.0; }
}  // namespace

void OS::correctRate(double ratio, double now) {
    for (CyclicAlarmExpirationInterruptTask* alarm : alarms_) {
        const auto& task = static_cast<const ScheduledTask&>(alarm->task());
        // Offset and period come from the configuration each time, so corrections do not compound:
        // a 10 ms period with ratio 1.0001 becomes about 9.999 ms, whatever came before.
        // rateRatio_ is left unchanged. The cast holds because boot only creates alarms for
        // ScheduledTask.
        alarm->retime(configuredOffset(task) / ratio, task.period() / ratio, now);
    }
}

void OS::boot(double& longestPeriod) {
    for (CpuTask* task : tasks_) {
        if (!task->isAlarmActivated()) continue;
        auto* scheduled = dynamic_cast<ScheduledTask*>(task);
        if (scheduled == nullptr || scheduled->periodText().empty()) continue;
        // The configured period is used, not the one divided by rateRatio_.
        longestPeriod = std::max(longestPeriod, scheduled->period());
        // wait does nothing for a task that is already in a queue, such as one already activated.
        scheduler_.wait(*scheduled);
        // With rateRatio_ 2, a configured period of 0.01 gives the alarm 0.005; alarmList_ owns
        // the alarm.
        auto* alarm = new CyclicAlarmExpirationInterruptTask(scheduler_, cpu_->counter(), *scheduled,
                                                             configuredOffset(*scheduled) / rateRatio_,
                                                             scheduled->period() / rateRatio_, clock_);
        alarmList_.add(alarm);
        alarms_.push_back(alarm);
        alarm->start();
    }
}

void OS::checkPendingEvents() const {
    if (cpu_->queuedEventCount() > 1)
        throw Exception(kFile, "OS::checkPendingEvents", 610, "Too many events in queue for host %s",
                        cpu_->name().c_str());
}

void OS::endSimulation(double finalTime) { ipStack_->finish(finalTime); }

}  // namespace netsim
