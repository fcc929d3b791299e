#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "simulator/nr/TransportBlock.h"

namespace netsim::test {
namespace {

using Unit = TransportBlockLayout::Unit;

// Datagram sizes at and around each threshold: the CRC of the block (24 bits above 3824),
// segmentation (above 3840 bits) into C = A / 8448 + 1 code blocks, plus one when A is not a
// multiple of 8448, each of A / C bits with a CRC24, and the symbols of it all.
TEST(TransportBlockLayout, SizesAgainstCrcCodeBlocksAndSymbols) {
    struct Case {
        uint32_t datagramBytes;
        uint64_t crcBits;
        uint32_t codeBlocks;
        uint64_t codeBlockBits;
        uint64_t symbols;
    } const cases[] = {
        {28, 16, 0, 0, 14 + 1},        // an IPDU of no bytes: headers only
        {128, 16, 0, 0, 64 + 1},       // a 100-byte IPDU
        {477, 16, 0, 0, 239 + 1},      // 3816 bits: the last symbol half filled
        {478, 16, 0, 0, 239 + 1},      // 3824 bits: still CRC16
        {479, 24, 0, 0, 240 + 2},      // 3832 bits: CRC24, sent whole
        {480, 24, 0, 0, 240 + 2},      // 3840 bits: the largest block sent whole
        {481, 24, 2, 1924, 2 * (121 + 2)},
        {528, 24, 2, 2112, 2 * (132 + 2)},         // a 500-byte IPDU: 268 symbols
        {1056, 24, 2, 4224, 2 * (264 + 2)},        // 8448 bits, a multiple: no extra block
        {1057, 24, 3, 2818, 3 * (177 + 2)},        // 8456 bits
        {2112, 24, 3, 5632, 3 * (352 + 2)},        // 16896 bits, a multiple
        {65535, 24, 64, 8191, 64 * (512 + 2)},     // the largest datagram
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.datagramBytes) + " bytes");
        TransportBlockLayout layout(8ULL * c.datagramBytes);
        EXPECT_EQ(layout.crcBits(), c.crcBits);
        EXPECT_EQ(layout.segmented(), c.codeBlocks != 0);
        EXPECT_EQ(layout.codeBlockCount(), c.codeBlocks);
        EXPECT_EQ(layout.codeBlockBits(), c.codeBlockBits);
        EXPECT_EQ(layout.symbolCount(), c.symbols);

        // The units, walked as the transmitter walks them, add up to the same symbols and end
        // in a CRC; a segmented block alternates code blocks and their CRC24s.
        uint64_t walked = 0;
        for (uint32_t unit = 0; unit < layout.unitCount(); ++unit) {
            walked += layout.unitSymbols(unit);
            EXPECT_LE(layout.unitSymbols(unit), TransportBlockLayout::kMaxUnitSymbols);
            if (unit % 2 == 1) {
                EXPECT_EQ(layout.unit(unit), Unit::Crc);
                EXPECT_EQ(layout.unitSymbols(unit), layout.segmented() || c.crcBits == 24 ? 2u : 1u);
            } else {
                EXPECT_EQ(layout.unit(unit), layout.segmented() ? Unit::CodeBlock : Unit::TransportBlock);
            }
            EXPECT_EQ(layout.isLastCodeBlock(unit), layout.segmented() && unit == layout.unitCount() - 2);
        }
        EXPECT_EQ(walked, c.symbols);
        EXPECT_EQ(layout.unitCount(), layout.segmented() ? 2 * c.codeBlocks : 2u);
    }
}

}  // namespace
}  // namespace netsim::test
