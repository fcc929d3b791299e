/*
 * Reads ControlList elements into GateControlList objects and, for each list, precomputes where
 * every traffic class's gate next closes. Each GateOperation gives a duration and a states text of
 * 'o' and 'C' that becomes a bit mask of open gates. A list needs a base time, may have a time
 * extension, and must hold at least one operation, with durations adding up to more than 0. The
 * constructor lays the operations end to end to get their offsets and the cycle time, and
 * nextClosing combines that table with the list's run-time executeIndex and cycleStart.
 */
#include "simulator/tsn/GateControlList.h"

#include <cmath>
#include <stdexcept>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/ReadingPosition.h"

namespace netsim {
namespace {

// A time attribute as a finite number, or nothing when the text is not one.
bool parseTime(const std::string& text, double& value) {
    try {
        // Spaces and tabs around the number are cut, and text made of them alone is rejected
        // before conversion.
        std::size_t start = text.find_first_not_of(" \t");
        std::size_t end = text.find_last_not_of(" \t");
        if (start == std::string::npos) return false;
        // Any exception from the conversion counts as not a number.
        value = Convert::toDouble(text.substr(start, end - start + 1));
    } catch (const std::exception&) {
        return false;
    }
    // Infinite or NaN results are rejected, although value has already been written.
    return std::isfinite(value);
}

struct GateOperationSpec {
    std::optional<std::string> duration, states;
};
const AttributeTable<GateOperationSpec> kGateOperationAttributes(
    "GateOperation", {{"duration", &GateOperationSpec::duration}, {"states", &GateOperationSpec::states}});

struct ControlListSpec {
    std::optional<std::string> baseTime, timeExtension;
};
const AttributeTable<ControlListSpec> kControlListAttributes(
    "ControlList", {{"baseTime", &ControlListSpec::baseTime}, {"timeExtension", &ControlListSpec::timeExtension}});

GateOperation readGateOperation(pugi::xml_node element, const std::string& file, unsigned trafficClasses) {
    GateOperation operation;
    // Any attribute other than duration and states throws at once, naming the attribute.
    const GateOperationSpec spec = kGateOperationAttributes.read(element, [](const char* name) {
        throw Exception("simulator/GateOperation", "GateOperation::GateOperation", 0,
                        "Encountered a GateOperation element with an invalid attribute: %s", name);
    });
    const bool hasDuration = nonEmpty(spec.duration).has_value();
    // A duration that is present but not a number is reported before the missing case.
    if (hasDuration && !parseTime(*spec.duration, operation.duration))
        throw Exception("simulator/GateOperation", "GateOperation::validateDuration", 0,
                        "orvo-file '%s': a GateOperation-element: attribute 'duration': must be a number",
                        file.c_str());
    operation.states = spec.states.value_or("");
    if (!hasDuration)
        throw Exception("simulator/GateOperation", "GateOperation::validateDuration", 0,
                        "orvo-file '%s': a GateOperation-element: attribute 'duration': missing or not specified",
                        file.c_str());
    // Zero is accepted for a single operation; only the sum over the list must be above 0.
    if (operation.duration < 0.0)
        throw Exception("simulator/GateOperation", "GateOperation::validateDuration", 0,
                        "orvo-file '%s': a GateOperation-element: attribute 'duration': must be a positive number",
                        file.c_str());
    // Class k is read at index length - 1 - k, so a shorter text would leave classes unset.
    const std::string& states = operation.states;
    // A missing states attribute becomes empty text and fails here for any class count above 0.
    if (states.size() < trafficClasses)
        throw Exception("simulator/GateOperation", "GateOperation::validateStates", 0,
                        "orvo-file '%s': a GateOperation-element: attribute 'states': value '%s' must hold one "
                        "character per traffic class, %u in all",
                        file.c_str(), states.c_str(), trafficClasses);
    for (char c : states)
        if (c != 'o' && c != 'C')
            throw Exception("simulator/GateOperation", "GateOperation::validateStates", 0,
                            "orvo-file '%s': a GateOperation-element: attribute 'states': value '%s' may hold only "
                            "'o' (open) and 'C' (closed)",
                            file.c_str(), states.c_str());
    // The last character is class 0: with 8 classes, "CCoooooo" sets bits 0 to 5 (0x3F), and
    // characters before the last trafficClasses ones are checked but ignored.
    for (unsigned k = 0; k < trafficClasses; ++k)
        if (states[states.size() - 1 - k] == 'o') operation.openGates |= static_cast<uint8_t>(1u << k);
    return operation;
}

GateControlList readControlList(pugi::xml_node element, const std::string& file, const std::string& portName,
                                unsigned trafficClasses) {
    if (std::string(element.name()) != "ControlList")
        throw Exception("simulator/GateControlList", "GateControlList::GateControlList", 0,
                        "Expected a ControlList element, encountered: %s", element.name());
    // Other attributes of the list are the desktop application's and have no effect here.
    const ControlListSpec spec = kControlListAttributes.read(element, [](const char*) {});
    if (!nonEmpty(spec.baseTime))
        throw Exception("simulator/GateControlList", "GateControlList::validateBaseTime", 0,
                        "element 'ControlList': value of attribute 'baseTime' is undefined");
    double baseTime = 0.0;
    if (!parseTime(*spec.baseTime, baseTime))
        throw Exception("simulator/GateControlList", "GateControlList::validateBaseTime", 0,
                        "orvo-file '%s': EthernetPort '%s': element 'ControlList': value '%s' of attribute "
                        "'baseTime' must be a finite number",
                        file.c_str(), portName.c_str(), spec.baseTime->c_str());
    // Zero is a valid base time.
    if (baseTime < 0.0)
        throw Exception("simulator/GateControlList", "GateControlList::validateBaseTime", 0,
                        "element 'ControlList': value of attribute 'baseTime' must be >= 0");
    double timeExtension = 0.0;
    // An absent timeExtension leaves 0, while an attribute that is present with empty text is
    // rejected.
    if (const std::optional<std::string>& extension = spec.timeExtension) {
        if (extension->empty())
            throw Exception("simulator/GateControlList", "GateControlList::validateTimeExtension", 0,
                            "element 'ControlList': value of attribute 'timeExtension' is undefined");
        if (!parseTime(*extension, timeExtension))
            throw Exception("simulator/GateControlList", "GateControlList::validateTimeExtension", 0,
                            "orvo-file '%s': EthernetPort '%s': element 'ControlList': value '%s' of attribute "
                            "'timeExtension' must be a finite number",
                            file.c_str(), portName.c_str(), extension->c_str());
        if (timeExtension < 0.0)
            throw Exception("simulator/GateControlList", "GateControlList::validateTimeExtension", 0,
                            "element 'ControlList': value of attribute 'timeExtension' must be >= 0");
    }

    std::vector<GateOperation> operations;
    for (pugi::xml_node child : element.children()) {
        // Text and comment nodes between operations are skipped, and any other element ends the
        // read with an error.
        if (child.type() != pugi::node_element) continue;
        if (std::string(child.name()) != "GateOperation")
            throw Exception("simulator/GateControlList", "GateControlList::GateControlList", 0,
                            "Expected a GateOperation element, encountered: %s", child.name());
        operations.push_back(readGateOperation(child, file, trafficClasses));
    }
    // What follows is about the list as a whole.
    ReadingPosition::reach(element);
    // List Execute applies an operation at every cycle start, and a cycle of length 0 has no
    // next start: both lists would stall or spin.
    if (operations.empty())
        throw Exception("simulator/GateControlList", "GateControlList::GateControlList", 0,
                        "orvo-file '%s': EthernetPort '%s': a ControlList-element must contain at least one "
                        "GateOperation element",
                        file.c_str(), portName.c_str());
    GateControlList list(baseTime, timeExtension, std::move(operations), trafficClasses);
    // Each duration is at least 0, so this fails only when every duration is 0.
    if (!(list.cycleTime() > 0.0))
        throw Exception("simulator/GateControlList", "GateControlList::GateControlList", 0,
                        "orvo-file '%s': EthernetPort '%s': a ControlList-element must have a cycle time above 0; "
                        "the durations of its GateOperation elements add up to 0",
                        file.c_str(), portName.c_str());
    return list;
}

}  // namespace

GateControlList::GateControlList(double baseTime, double timeExtension, std::vector<GateOperation> operations,
                                 unsigned trafficClasses)
    : baseTime_(baseTime), timeExtension_(timeExtension), operations_(std::move(operations)) {
    // Each offset is the sum of the durations before it: durations 0.3, 0.5 and 0.2 give offsets
    // 0, 0.3 and 0.8 and a cycle time of 1.0.
    for (GateOperation& operation : operations_) {
        operation.offset = cycleTime_;
        cycleTime_ += operation.duration;
    }
    // cycleStart begins at the base time, so nextClosing on a list that is not yet operative
    // counts from its base time, as closesBefore needs for the next list.
    cycleStart = baseTime_;
    const std::size_t m = operations_.size();
    // One row of m entries per class; kNever remains for a class that no operation closes.
    closingOffset_.assign(static_cast<std::size_t>(trafficClasses) * m, kNever);
    for (unsigned k = 0; k < trafficClasses; ++k) {
        // Walking backwards over two cycles gives every operation its next closing, wrapping
        // into the following cycle where the rest of its own cycle has none.
        double next = kNever;
        // For the list above, with the class closed only in the second operation, stepping from 5
        // down gives entries 0.3, 0.3 and 1.3: from the third operation on, the next closing is
        // the second operation of the following cycle.
        for (std::size_t step = 2 * m; step-- > 0;) {
            const GateOperation& operation = operations_[step % m];
            if ((operation.openGates & (1u << k)) == 0)
                next = operation.offset + (step >= m ? cycleTime_ : 0.0);
            // Only the first cycle's steps are stored, and the second cycle only seeds next with
            // closings one cycle later.
            if (step < m) closingOffset_[k * m + step] = next;
        }
    }
}

double GateControlList::nextClosing(unsigned trafficClass) const {
    const std::size_t m = operations_.size();
    // executeIndex equals m after the last operation, which makes cycles 1 and the index 0: with
    // cycleStart 10 and executeIndex 3 on the list above, the result is 10 + 1.0 + 0.3 = 11.3.
    const std::size_t cycles = executeIndex / m;
    const double offset = closingOffset_[trafficClass * m + executeIndex % m];
    // kNever is returned as it is rather than shifted by cycleStart.
    if (offset == kNever) return kNever;
    return cycleStart + static_cast<double>(cycles) * cycleTime_ + offset;
}

std::vector<GateControlList> readControlLists(pugi::xml_node controlLists, const std::string& topologyFileName,
                                              const std::string& portName, unsigned trafficClasses) {
    std::vector<GateControlList> lists;
    for (pugi::xml_node child : controlLists.children()) {
        if (child.type() != pugi::node_element) continue;
        // Only ControlList children are allowed, and non-element nodes are skipped; the lists keep
        // document order, so the first is operative from the start.
        if (std::string(child.name()) != "ControlList")
            throw Exception("simulator/EthernetPort", "EthernetPort::createEgressInterface", 0,
                            "Encountered a %s element having an invalid child element: %s\n", controlLists.name(),
                            child.name());
        lists.push_back(readControlList(child, topologyFileName, portName, trafficClasses));
    }
    return lists;
}

}  // namespace netsim
