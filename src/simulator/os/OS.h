#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/kernel/Name.h"
#include "simulator/kernel/TaskList.h"
#include "simulator/os/Cpu.h"
#include "simulator/os/CpuTask.h"
#include "simulator/os/CyclicAlarmExpirationInterruptTask.h"
#include "simulator/os/DeclaredTask.h"
#include "simulator/os/OsScheduler.h"
#include "simulator/os/SoftwareComponent.h"

namespace netsim {

class LocalClock;

// The operating system of one end device: its CPU, the scheduler, the communication
// modules, the device's CPU tasks and the cyclic alarms that activate the periodic ones.
class OS : public SubComponent {
public:
    OS(const Component& device, LocalClock* clock);
    ~OS() override;

    // The "SoftwareComponents" section: the Host element or the section element itself.
    void createSoftwareComponents(pugi::xml_node section, const std::string& topologyFile);
    // The file gave the "Routing Module" a time greater than 0. The PDU router's work is charged
    // to no CPU, so that time acts on nothing; the run says so once per host.
    bool routingTimeIgnored() const { return routingTimeIgnored_; }
    // The "Tasks" section: declarations that the communication stack applies to the tasks it
    // makes for the same purpose.
    void declareTasks(pugi::xml_node list, const std::string& topologyFile);
    const std::vector<DeclaredTask>& declaredTasks() const { return declaredTasks_; }

    // Takes ownership of a task of this device. Tasks are kept in registration order, which
    // is the order in which boot creates their alarms.
    CpuTask& addTask(std::unique_ptr<CpuTask> task);
    const std::vector<CpuTask*>& tasks() const { return tasks_; }
    // A task owned elsewhere (a module's transmit task) that boot treats like the OS's own:
    // with a period it gets its alarm.
    void registerTask(CpuTask& task);

    // Periods and offsets of the alarms are divided by it when the device is time-synchronised;
    // it must be a finite positive number.
    void setRateRatio(double rateRatio);
    double rateRatio() const { return rateRatio_; }
    // Time synchronisation measured the device's clock against the grandmaster's during the
    // run: the alarms take their configured offsets and periods divided by the ratio instead,
    // from their next expiry on.
    void correctRate(double ratio, double now);

    // At the start of every run: every alarm-activated task with a period waits for its
    // alarm, whose first expiry is queued; longestPeriod is raised to the longest period.
    void boot(double& longestPeriod);
    // The device's boot calls it after boot: anything more than one queued event of the CPU
    // means two jobs hold it at once.
    void checkPendingEvents() const;
    // The run's final time, handed on at its end.
    void endSimulation(double finalTime);

    // What the other parts hand their CPU work to.
    void activate(CpuTask& task, double time) { scheduler_.activate(task, time); }
    void activateWaiting(CpuTask& task, double time) { scheduler_.activateWaiting(task, time); }
    void dispatchNext(double time) { scheduler_.dispatchNext(time); }
    void raiseInterrupt(InterruptTask& interrupt, double time) { scheduler_.raiseInterrupt(interrupt, time); }

    const Component& device() const { return *device_; }
    LocalClock* clock() const { return clock_; }
    Cpu& cpu() { return *cpu_; }
    OsScheduler& scheduler() { return scheduler_; }
    Module& pduRouter() { return *pduRouter_; }
    Module& canIf() { return *canIf_; }
    Module& flexRayIf() { return *flexRayIf_; }
    Module& linIf() { return *linIf_; }
    Module& ethIf() { return *ethIf_; }
    IpStackModule& ipStack() { return *ipStack_; }
    const std::vector<CyclicAlarmExpirationInterruptTask*>& alarms() const { return alarms_; }

private:
    const Component* device_;
    LocalClock* clock_;
    // Declared before everything that holds tasks: a task that goes leaves the CPU's queued
    // event count behind it, so the CPU must go last.
    std::unique_ptr<Cpu> cpu_;
    OsScheduler scheduler_;
    std::unique_ptr<Module> pduRouter_;
    std::unique_ptr<Module> canIf_;
    std::unique_ptr<Module> flexRayIf_;
    std::unique_ptr<Module> linIf_;
    std::unique_ptr<Module> ethIf_;
    std::unique_ptr<IpStackModule> ipStack_;
    TaskList taskList_;  // owning
    std::vector<CpuTask*> tasks_;
    TaskList alarmList_;  // owning
    std::vector<CyclicAlarmExpirationInterruptTask*> alarms_;
    double rateRatio_ = 1.0;
    bool routingTimeIgnored_ = false;
    std::vector<DeclaredTask> declaredTasks_;
};

}  // namespace netsim
