#include "simulator/nr/TransportBlock.h"

namespace netsim {

TransportBlockLayout::TransportBlockLayout(uint64_t bits)
    : bits_(bits), crcBits_(bits > kCrc24ThresholdBits ? kCrc24Bits : kCrc16Bits) {
    if (bits <= kSegmentationThresholdBits) return;
    // One block more than A / 8448 and one more again when A is not a multiple of it: so a
    // block of 4224 bits travels as two code blocks of 2112 bits, not as one.
    codeBlocks_ = static_cast<uint32_t>(bits / kMaxCodeBlockBits + 1 + (bits % kMaxCodeBlockBits != 0 ? 1 : 0));
    codeBlockBits_ = bits / codeBlocks_;
}

TransportBlockLayout::Unit TransportBlockLayout::unit(uint32_t index) const {
    if (index % 2 == 1) return Unit::Crc;
    return segmented() ? Unit::CodeBlock : Unit::TransportBlock;
}

uint32_t TransportBlockLayout::unitSymbols(uint32_t index) const {
    if (segmented()) return symbolsFor(index % 2 == 1 ? kCrc24Bits : codeBlockBits_);
    return symbolsFor(index == 1 ? crcBits_ : bits_);
}

uint64_t TransportBlockLayout::symbolCount() const {
    if (segmented()) return uint64_t{codeBlocks_} * (symbolsFor(codeBlockBits_) + symbolsFor(kCrc24Bits));
    return symbolsFor(bits_) + symbolsFor(crcBits_);
}

}  // namespace netsim
