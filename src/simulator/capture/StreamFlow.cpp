/*
 * Turns a CapturedStream element's text attributes into a checked stream flow, ties it to the
 * replayer of its source port and releases its frames. Construction validates priority,
 * randomOffset, offset and wrapAroundDelay and throws on the first bad one. attach must come
 * before release: it installs the replayer, frame pool and builder that release uses through
 * pointers, and it copies the fixed offset and the delay into the replayer.
 */
#include "simulator/capture/StreamFlow.h"

#include <cmath>
#include <stdexcept>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/capture/ReplayedFrameBuilder.h"
#include "simulator/capture/Replayer.h"
#include "simulator/ethernet/DeviceVlanRecord.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/Priority.h"

namespace netsim {
namespace {

constexpr const char* kElement = "CapturedStream";
constexpr const char* kSpecFile = "simulator/StreamSpec";

// A number of seconds; none for a text that is not a finite number.
std::optional<double> seconds(const std::string& text) {
    try {
        // Conversion failures are caught, so a text that is not a number and one such as "inf"
        // both yield none.
        double value = Convert::toDouble(text);
        if (std::isfinite(value)) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

const AttributeTable<StreamSpec>& StreamSpec::attributes() {
    using S = StreamSpec;
    // Built once; the five stream attributes are added to those every Ethernet flow shares.
    static const AttributeTable<S> kCapturedStream(EthernetFlowSpec::sharedAttributes(), kElement,
                                                   {{"offset", &S::offset},
                                                    {"randomOffset", &S::randomOffset},
                                                    {"priority", &S::priority},
                                                    {"portId", &S::portId},
                                                    {"wrapAroundDelay", &S::wrapAroundDelay}});
    return kCapturedStream;
}

StreamFlow::StreamFlow(const StreamSpec& spec, const std::string& topologyFileName, uint32_t flowId,
                       std::vector<Path> paths)
    : EthernetFlow(spec, topologyFileName, kElement, flowId, std::move(paths)),
      portId_(spec.portId.value_or("")) {
    const char* file = topologyFileName.c_str();
    const char* flow = name().c_str();

    // Replayed frames go straight to a traffic class by this priority: it must be one of the
    // eight an Ethernet frame can have.
    uint32_t priority = 0;
    // A missing priority reads as 0, so only a present but non-numeric value fails.
    if (!Convert::toUInt32(spec.priority.value_or("0"), priority))
        throw Exception(kSpecFile, "StreamSpec::getPriority", 0,
                        "%s: element '%s' with name '%s', attribute 'priority': attribute missing or invalid", file,
                        kElement, flow);
    Priority<3>::validate(priority);
    setPriority(static_cast<int32_t>(priority));

    const std::string random = spec.randomOffset.value_or("false");
    // Only the exact lowercase words pass, so "True" or "1" throws.
    if (random != "true" && random != "false")
        throw Exception(kSpecFile, "StreamSpec::getRandomOffsetFlag", 0,
                        "%s: element '%s' with name '%s', attribute 'randomOffset': attribute set to '%s': if "
                        "defined, this attribute must be either 'true' or 'false'",
                        file, kElement, flow, random.c_str());
    randomOffset_ = random == "true";
    // With a random offset, offset_ stays empty and no offset attribute is read.
    if (!randomOffset_) {
        offset_ = seconds(spec.offset.value_or(""));
        if (!offset_)
            throw Exception(kSpecFile, "StreamSpec::getOffset", 0,
                            "%s: element '%s' with name '%s': attribute 'randomOffset' missing, not defined or set to "
                            "'false' and attribute 'offset' missing or not defined': if attribute 'randomOffset' is "
                            "not set to true, attribute 'offset' must specify a number greater than or equal to zero",
                            file, kElement, flow);
        // Zero is accepted, so an offset of "0" makes the first frame due at its capture time.
        if (*offset_ < 0.0)
            throw Exception(kSpecFile, "StreamSpec::getOffset", 0,
                            "%s: element '%s' with name '%s', attribute 'offset': attribute value must be greater than "
                            "or equal to zero",
                            file, kElement, flow);
    }

    // A missing delay means 0; "-1", "nan" or "abc" all throw with the text quoted.
    const std::string wrap = spec.wrapAroundDelay.value_or("0");
    std::optional<double> delay = seconds(wrap);
    if (!delay || *delay < 0.0)
        throw Exception(kSpecFile, "StreamSpec::getWrapAroundDelay", 0,
                        "%s: element '%s' with name '%s', attribute 'wrapAroundDelay': value '%s' must be a finite "
                        "number of seconds greater than or equal to zero",
                        file, kElement, flow, wrap.c_str());
    wrapAroundDelay_ = *delay;
}

void StreamFlow::readPaths(pugi::xml_node element, const NetworkDirectory& model) {
    setPaths(netsim::readPaths(element, model));
}

void StreamFlow::attach(Replayer& replayer, FramePool& frames, ReplayedFrameBuilder& builder) {
    replayer_ = &replayer;
    frames_ = &frames;
    builder_ = &builder;
    // A random offset is not set here; the replayer keeps no offset until one is drawn for it.
    if (offset_) replayer.setOffset(*offset_);
    replayer.setWrapAroundDelay(wrapAroundDelay_);
    // The replay starts again at the first captured frame whatever the replayer held before.
    replayer.resetFrameCounter();
}

void StreamFlow::release(double time) {
    const CaptureFrame& captured = replayer_->nextFrame();
    // The frame is built from the frame the replayer points at now, before advance moves it on.
    EthernetFrame* frame = builder_->build(*frames_, *this, captured, replayer_->name(), time);
    const uint32_t pcp = static_cast<uint32_t>(priority());
    // The frame is tagged when its VLAN is the flow's own and the port belongs to it.
    EthernetPort& port = sourcePort();
    if (port.isConnected() && hasVid() && sourceRecord() != nullptr && sourceRecord()->hasPort(sourceSlot()))
        frame->setVlanTag(vlanId(), static_cast<uint8_t>(pcp));
    // The priority is the traffic class the frame is queued under, as well as the tag's PCP.
    port.egressInterface().enqueue(time, frame, pcp);
    // Advancing last means a wrap-around takes this release time as the next cycle's start.
    replayer_->advance(time);
}

}  // namespace netsim
