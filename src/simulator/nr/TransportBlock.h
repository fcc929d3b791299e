#pragma once

#include <cstdint>

namespace netsim {

// How one datagram crosses an NR radio link as a transport block: the block gets a CRC (16 or
// 24 bits by its size), and a block above the segmentation threshold is cut into code blocks
// of equal size, each with a CRC24 of its own. Every unit (block, code block, CRC) is mapped
// onto 16-bit symbols, the last one partly filled.
//
// The layout is pure arithmetic over the block's size: the transmitter walks it with a
// counter (unit, symbol) instead of making objects per code block or per symbol.
//
// Units in the order they are sent:
//   unsegmented:  [transport block] [its CRC16 or CRC24]
//   segmented:    [code block 0] [CRC24] ... [code block C-1, the last] [CRC24]
// The transport block's own CRC is not sent when it is segmented, and the remainder of
// A / C bits is not sent either.
class TransportBlockLayout {
public:
    static constexpr uint64_t kSymbolBits = 16;
    // Above this size the transport block's CRC has 24 bits.
    static constexpr uint64_t kCrc24ThresholdBits = 3824;
    // Above this size the transport block is segmented into code blocks.
    static constexpr uint64_t kSegmentationThresholdBits = 3840;
    static constexpr uint64_t kMaxCodeBlockBits = 8448;
    static constexpr uint64_t kCrc16Bits = 16;
    static constexpr uint64_t kCrc24Bits = 24;

    enum class Unit : uint8_t { TransportBlock, CodeBlock, Crc };

    explicit TransportBlockLayout(uint64_t bits = 0);

    uint64_t bits() const { return bits_; }
    // 16 or 24: the CRC attached to the transport block.
    uint64_t crcBits() const { return crcBits_; }
    bool segmented() const { return codeBlocks_ != 0; }
    // C, or 0 when the block is sent whole.
    uint32_t codeBlockCount() const { return codeBlocks_; }
    // floor(A / C); 0 when the block is sent whole.
    uint64_t codeBlockBits() const { return codeBlockBits_; }

    uint32_t unitCount() const { return segmented() ? 2 * codeBlocks_ : 2; }
    Unit unit(uint32_t index) const;
    uint32_t unitSymbols(uint32_t index) const;
    // Whether the unit is the last code block of a segmented block.
    bool isLastCodeBlock(uint32_t index) const { return segmented() && index == unitCount() - 2; }
    uint64_t symbolCount() const;

    // The symbols of a unit of that many bits: the last one may be partly filled.
    static uint32_t symbolsFor(uint64_t bits) {
        return static_cast<uint32_t>((bits + kSymbolBits - 1) / kSymbolBits);
    }
    // The longest unit there can be, in symbols: a code block stays below 8448 bits and an
    // unsegmented block has at most 3840, so an index within a unit is below this.
    static constexpr uint32_t kMaxUnitSymbols = kMaxCodeBlockBits / kSymbolBits;

private:
    uint64_t bits_;
    uint64_t crcBits_;
    uint32_t codeBlocks_ = 0;
    uint64_t codeBlockBits_ = 0;
};

}  // namespace netsim
