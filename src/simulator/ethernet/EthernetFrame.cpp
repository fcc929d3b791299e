/*
 * Builds, edits and recycles simulated Ethernet frames. FramePool hands out frames from a
 * recycler, fills their fields in wire order and numbers them. A released pooled frame goes back
 * to that pool, where reset drops its payload references. Tag operations insert or remove fixed
 * fields, then recompute the byte length and trim or grow the padding field, so the frame keeps
 * the 64-byte minimum where padding allows. Typed payloads are reference counted: build and copy
 * each retain them once per frame, and reset or the destructor release them.
 */
#include "simulator/ethernet/EthernetFrame.h"

#include <algorithm>

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/EthernetFrame";
// With 18 header and FCS bytes this gives the 64-byte minimum frame.
constexpr uint32_t kMinimumPayloadBytes = 46;

EthernetFrameField macField(FieldKind kind, const MacAddress& address) { return {kind, address.value(), nullptr}; }

}  // namespace

uint64_t EthernetFrameField::sizeInBits() const {
    switch (kind) {
    case FieldKind::TargetMacAddress:
    case FieldKind::SourceMacAddress:
        return 48;
    case FieldKind::VlanTag:
        return 32;
    case FieldKind::EtherTypeLength:
    case FieldKind::EthReserved:
    case FieldKind::SequenceNumber:
        return 16;
    case FieldKind::Payload:
        // A typed payload reports its own size; an opaque one carries its bit count in value.
        return payload != nullptr ? payload->sizeInBits() : value;
    case FieldKind::Padding:
        // Padding counts bytes, not bits.
        return 8 * value;
    case FieldKind::Fcs:
        return 32;
    }
    // Reached only for a kind value outside the enumeration.
    return 0;
}

const char* EthernetFrameField::displayName() const {
    switch (kind) {
    case FieldKind::TargetMacAddress: return "Target MAC Address";
    case FieldKind::SourceMacAddress: return "Source MAC Address";
    case FieldKind::VlanTag: return "Q-Tag";
    case FieldKind::EtherTypeLength: return "EtherType / Length";
    case FieldKind::EthReserved: return "Reserved";
    case FieldKind::SequenceNumber: return "Sequence Number";
    case FieldKind::Payload: return payload != nullptr ? payload->displayName() : "Unknown Frame";
    case FieldKind::Padding: return "Padding";
    case FieldKind::Fcs: return "FCS";
    }
    return "";
}

std::string EthernetFrameField::valueText() const {
    switch (kind) {
    case FieldKind::TargetMacAddress:
    case FieldKind::SourceMacAddress:
        return MacAddress::fromValue(value).toString();
    case FieldKind::VlanTag:
    case FieldKind::Payload:
    case FieldKind::Padding:
        return "-";
    default:
        return std::to_string(value);
    }
}

EthernetFrame::~EthernetFrame() {
    // Each typed payload field holds one reference taken in build or copy, given back here.
    for (std::size_t i = 0; i < fieldCount_; ++i)
        if (fields_[i].payload != nullptr) fields_[i].payload->release();
}

void EthernetFrame::release() {
    if (pool_ != nullptr)
        pool_->giveBack(this);
    else
        delete this;
}

// Names, number, colour code and pool are not cleared. build and copy set them again on the next
// use.
void EthernetFrame::reset() {
    for (std::size_t i = 0; i < fieldCount_; ++i) {
        if (fields_[i].payload != nullptr) fields_[i].payload->release();
        // Slots are cleared as well, so a later frame cannot release a stale payload pointer.
        fields_[i] = EthernetFrameField{};
    }
    fieldCount_ = 0;
    length_ = 0;
    express_ = preemptable_ = false;
    passedPorts_.clear();
    admittedBuffer_ = nullptr;
    admittedBlocks_ = 0;
}

int EthernetFrame::findKind(FieldKind kind) const {
    for (std::size_t i = 0; i < fieldCount_; ++i)
        if (fields_[i].kind == kind) return static_cast<int>(i);
    return -1;
}

// Only the complete three-field group counts as a redundancy tag; an EtherType of 0xF1C1 on
// its own (a captured frame, say) is left alone.
int EthernetFrame::findRedundancyTag() const {
    // The bound keeps the look at i + 1 and i + 2 inside the used fields.
    for (std::size_t i = 0; i + 2 < fieldCount_; ++i) {
        if (fields_[i].kind == FieldKind::EtherTypeLength && fields_[i].value == kRedundancyTagEtherType &&
            fields_[i + 1].kind == FieldKind::EthReserved && fields_[i + 2].kind == FieldKind::SequenceNumber)
            return static_cast<int>(i);
    }
    return -1;
}

void EthernetFrame::insertField(std::size_t index, const EthernetFrameField& field) {
    // With at most six fields from build, a VLAN tag and a redundancy tag still fit.
    if (fieldCount_ == kMaxFields)
        throw Exception(kFile, "EthernetFrame::insertField", 0, "EthernetFrame '%s' cannot hold more header fields",
                        names_->name.c_str());
    // The ranges overlap, so the tail is moved from its end. Inserting at 2 into six fields moves
    // fields 2 to 5 into slots 3 to 6.
    std::move_backward(fields_.begin() + static_cast<long>(index), fields_.begin() + fieldCount_,
                       fields_.begin() + fieldCount_ + 1);
    fields_[index] = field;
    ++fieldCount_;
}

void EthernetFrame::removeFields(std::size_t index, std::size_t count) {
    std::move(fields_.begin() + static_cast<long>(index + count), fields_.begin() + fieldCount_,
              fields_.begin() + static_cast<long>(index));
    fieldCount_ = static_cast<uint8_t>(fieldCount_ - count);
    // The vacated slots at the end are reset, so no slot past the count keeps an old field.
    for (std::size_t i = fieldCount_; i < fieldCount_ + count; ++i) fields_[i] = EthernetFrameField{};
}

// Only payloads are rounded up to whole bytes; the sum is then cut to whole bytes.
void EthernetFrame::updateLength() {
    // For example, a 100-bit opaque payload counts as 104 bits. build pads it with 46 - 13 = 33
    // bytes, so the total is 48 + 48 + 16 + 104 + 264 + 32 = 512 bits, which is 64 bytes including
    // the FCS.
    uint64_t bits = 0;
    for (std::size_t i = 0; i < fieldCount_; ++i) {
        uint64_t size = fields_[i].sizeInBits();
        if (fields_[i].kind == FieldKind::Payload) size = (size + 7) / 8 * 8;
        bits += size;
    }
    length_ = static_cast<uint32_t>(bits / 8);
}

void EthernetFrame::reducePadding() {
    int padding = findKind(FieldKind::Padding);
    // Runs only above 64 bytes. Adding a 4-byte tag to a 64-byte frame with 10 padding bytes
    // leaves 6 and the length back at 64. With 2 padding bytes, it leaves 0 and the length at 66.
    // A zero-byte padding field stays in place for restoreMinimumSize to find.
    if (length_ >= kMinimumLength + 1 && padding >= 0) {
        EthernetFrameField& field = fields_[static_cast<std::size_t>(padding)];
        field.value -= std::min<uint64_t>(length_ - kMinimumLength, field.value);
        updateLength();
    }
}

void EthernetFrame::restoreMinimumSize() {
    // A frame without padding is left alone while it is at least 64 bytes. For example, removing a
    // tag from a 68-byte frame with a 46-byte payload leaves 64.
    if (length_ >= kMinimumLength) return;
    int padding = findKind(FieldKind::Padding);
    if (padding < 0)
        throw Exception(kFile, "EthernetFrame::restoreMinimumSize", 0,
                        "EthernetFrame '%s' did not contain a padding field as expected", names_->name.c_str());
    // For example, a frame at 60 bytes after losing its tag gets 4 more padding bytes.
    fields_[static_cast<std::size_t>(padding)].value += kMinimumLength - length_;
    updateLength();
}

uint16_t EthernetFrame::etherType() const {
    // The EtherType sits at index 3 behind a VLAN tag at index 2, otherwise at index 2. A
    // redundancy tag inserted at 2 therefore answers with its own EtherType. A frame too short for
    // the index gives 0.
    std::size_t index = fieldCount_ > 2 && fields_[2].kind == FieldKind::VlanTag ? 3 : 2;
    return index < fieldCount_ ? static_cast<uint16_t>(fields_[index].value) : 0;
}

MacAddress EthernetFrame::sourceMacAddress() const {
    int i = findKind(FieldKind::SourceMacAddress);
    // Without the field, the result is a default MacAddress.
    return i >= 0 ? MacAddress::fromValue(fields_[static_cast<std::size_t>(i)].value) : MacAddress();
}

MacAddress EthernetFrame::targetMacAddress() const {
    int i = findKind(FieldKind::TargetMacAddress);
    return i >= 0 ? MacAddress::fromValue(fields_[static_cast<std::size_t>(i)].value) : MacAddress();
}

const EthernetFrameField& EthernetFrame::payload() const {
    int i = findKind(FieldKind::Payload);
    if (i < 0) throw Exception(kFile, "EthernetFrame::getPayload", 0, "No payload found in Ethernet frame");
    return fields_[static_cast<std::size_t>(i)];
}

uint8_t EthernetFrame::pcp() const {
    int i = findKind(FieldKind::VlanTag);
    if (i < 0) throw Exception(kFile, "EthernetFrame::getPCP", 0, "No vlan identifier found in Ethernet frame");
    // PCP is the top three of the 16 TCI bits, VID the low twelve.
    return static_cast<uint8_t>((fields_[static_cast<std::size_t>(i)].value >> 13) & 0x7);
}

uint16_t EthernetFrame::vid() const {
    int i = findKind(FieldKind::VlanTag);
    if (i < 0) throw Exception(kFile, "EthernetFrame::getVID", 0, "No vlan identifier found in Ethernet frame");
    return static_cast<uint16_t>(fields_[static_cast<std::size_t>(i)].value & 0xFFF);
}

// The tag is found by its kind, not its position: a frame may carry a redundancy tag ahead of
// its VLAN tag and must neither get a second VLAN tag nor keep one.
void EthernetFrame::setVlanTag(uint16_t vid, uint8_t priority) {
    // For example, priority 5 and VID 100 give 5 << 13 | 100 = 41060. The DEI bit is always 0.
    uint64_t tci = (static_cast<uint64_t>(priority & 0x7) << 13) | (vid & 0xFFF);
    int i = findKind(FieldKind::VlanTag);
    if (i >= 0) {
        // An existing tag is rewritten in place, so the length and padding stay unchanged.
        fields_[static_cast<std::size_t>(i)].value = tci;
        return;
    }
    // Index 2 puts the tag right behind the two MAC addresses.
    insertField(2, {FieldKind::VlanTag, tci, nullptr});
    updateLength();
    reducePadding();
}

void EthernetFrame::removeVlanTag() {
    int i = findKind(FieldKind::VlanTag);
    if (i < 0) return;
    removeFields(static_cast<std::size_t>(i), 1);
    updateLength();
    restoreMinimumSize();
}

void EthernetFrame::setRedundancyTag(uint16_t sequenceNumber) {
    int i = findRedundancyTag();
    if (i >= 0) {
        fields_[static_cast<std::size_t>(i) + 2].value = sequenceNumber;
        return;
    }
    // Inserted in reverse at the same index, so the final order at 2, 3 and 4 is EtherType,
    // reserved word, sequence number. Fields that were at 2 or later move back by three. The tag
    // adds six bytes, which reducePadding then takes back out of the padding where it can.
    insertField(2, {FieldKind::SequenceNumber, sequenceNumber, nullptr});
    insertField(2, {FieldKind::EthReserved, 0, nullptr});
    insertField(2, {FieldKind::EtherTypeLength, kRedundancyTagEtherType, nullptr});
    updateLength();
    reducePadding();
}

std::optional<uint16_t> EthernetFrame::removeRedundancyTag() {
    int i = findRedundancyTag();
    if (i < 0) return std::nullopt;
    // The number is read before removal shifts the later fields into its place.
    auto sequence = static_cast<uint16_t>(fields_[static_cast<std::size_t>(i) + 2].value);
    removeFields(static_cast<std::size_t>(i), 3);
    updateLength();
    restoreMinimumSize();
    return sequence;
}

bool EthernetFrame::hasPassed(const std::string& samplingPoint) const {
    for (const EthernetPort* port : passedPorts_)
        if (port->name() == samplingPoint || port->device().name() == samplingPoint) return true;
    return false;
}

FrameNames::FrameNames(std::string frameName, uint32_t index)
    : id(index),
      name(std::move(frameName)),
      transmitJob("EthHwTx " + name),
      receiveJob("EthHwRx " + name),
      guideJob("Guide " + name),
      ingressJob("EthIiRx " + name),
      dropJob("Drop " + name),
      cpuReceiveJob("EthSwRx " + name),
      forwardJob("SfFwd " + name) {}

FramePool::~FramePool() = default;

const FrameNames& FramePool::names(const std::string& frameName) {
    auto found = namesByText_.find(frameName);
    if (found != namesByText_.end()) return *found->second;
    // The id is the count before the push, so names get ids 0, 1, 2 in the order they were first
    // asked for. A repeated name returns the names made first.
    names_.push_back(std::make_unique<FrameNames>(frameName, static_cast<uint32_t>(names_.size())));
    namesByText_.emplace(frameName, names_.back().get());
    return *names_.back();
}

EthernetFrame* FramePool::take() {
    EthernetFrame& frame = frames_.take();
    // Records the pool, so release sends the frame back here rather than deleting it.
    frame.pool_ = this;
    return &frame;
}

void FramePool::giveBack(EthernetFrame* frame) {
    // Reset before recycling drops the frame's payload references and tags, so the next take
    // starts from empty fields.
    frame->reset();
    frames_.giveBack(*frame);
}

EthernetFrame* FramePool::build(const FrameNames& names, int32_t colourCode, const MacAddress& source,
                                const MacAddress& target, uint16_t etherType, const EthernetFrameField& payload) {
    EthernetFrame* frame = take();
    frame->names_ = &names;
    frame->nameId_ = names.id;
    frame->colourCode_ = colourCode;
    // Pre-increment, so the first frame built is number 1.
    frame->frameNumber_ = ++frameCounter_;
    frame->fields_[0] = macField(FieldKind::TargetMacAddress, target);
    frame->fields_[1] = macField(FieldKind::SourceMacAddress, source);
    frame->fields_[2] = {FieldKind::EtherTypeLength, etherType, nullptr};
    frame->fields_[3] = payload;
    // The frame holds its own reference, which reset or the destructor gives back.
    if (payload.payload != nullptr) payload.payload->retain();
    std::size_t count = 4;
    uint64_t payloadBytes = (payload.sizeInBits() + 7) / 8;
    // Padding is added only below 46 payload bytes, so a large payload gets no padding field.
    if (payloadBytes < kMinimumPayloadBytes)
        frame->fields_[count++] = {FieldKind::Padding, kMinimumPayloadBytes - payloadBytes, nullptr};
    frame->fields_[count++] = {FieldKind::Fcs, 0, nullptr};
    // Six fields at most: MAC, MAC, EtherType, payload, padding and FCS.
    frame->fieldCount_ = static_cast<uint8_t>(count);
    frame->updateLength();
    return frame;
}

EthernetFrame* FramePool::create(const FrameNames& names, int32_t colourCode, const MacAddress& source,
                                 const MacAddress& target, uint16_t etherType, uint64_t payloadBits) {
    return build(names, colourCode, source, target, etherType, {FieldKind::Payload, payloadBits, nullptr});
}

EthernetFrame* FramePool::create(const FrameNames& names, int32_t colourCode, const MacAddress& source,
                                 const MacAddress& target, uint16_t etherType, EthernetFramePayload* payload) {
    return build(names, colourCode, source, target, etherType, {FieldKind::Payload, 0, payload});
}

EthernetFrame* FramePool::copy(const EthernetFrame& original) {
    EthernetFrame* frame = take();
    frame->names_ = original.names_;
    frame->nameId_ = original.nameId_;
    frame->colourCode_ = original.colourCode_;
    frame->frameNumber_ = original.frameNumber_;
    frame->passedPorts_ = original.passedPorts_;
    // Fields and length are copied as they are, including tags. Preemption marks and buffer
    // admission are not copied.
    frame->fields_ = original.fields_;
    frame->fieldCount_ = original.fieldCount_;
    for (std::size_t i = 0; i < frame->fieldCount_; ++i)
        if (frame->fields_[i].payload != nullptr) frame->fields_[i].payload->retain();
    frame->length_ = original.length_;
    return frame;
}

}  // namespace netsim
