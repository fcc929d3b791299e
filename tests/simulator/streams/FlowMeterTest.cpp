#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/streams/FlowMeter.h"
#include "simulator/streams/StreamFilter.h"
#include "simulator/streams/StreamIdentityTable.h"

namespace netsim::test {
namespace {

// A frame arriving at a meter: its time, its length in octets and what should become of it:
// 'G'reen, 'Y'ellow, 'R'ed at the meter; passed '+' or dropped '-' by a filter.
struct Arrival {
    double time;
    uint64_t octets;
    char expected;
};

std::vector<Arrival> burst(double time, int count, uint64_t octets, char expected) {
    return std::vector<Arrival>(static_cast<std::size_t>(count), Arrival{time, octets, expected});
}

std::vector<Arrival> operator+(std::vector<Arrival> a, const std::vector<Arrival>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

FlowMeter::Parameters meterWith(double cir, double cbs, double eir, double ebs, bool coupling = true) {
    FlowMeter::Parameters p;
    p.cir = cir;
    p.cbs = cbs;
    p.eir = eir;
    p.ebs = ebs;
    p.couplingFlag = coupling;
    return p;
}

char colourLetter(FlowMeter::Colour colour) {
    switch (colour) {
        case FlowMeter::Colour::Green: return 'G';
        case FlowMeter::Colour::Yellow: return 'Y';
        case FlowMeter::Colour::Red: return 'R';
    }
    return '?';
}

struct MeterCase {
    const char* label;
    FlowMeter::Parameters parameters;
    std::vector<Arrival> arrivals;
};

// 2 Mbit/s fills a bucket at 250 000 octets per second; buckets start full at the first frame.
TEST(FlowMeterTest, ColoursFollowTheBuckets) {
    const FlowMeter::Parameters defaults;
    const MeterCase cases[] = {
        // The committed bucket's 10 000 octets pass green at once, the excess bucket's yellow,
        // and the rest of the burst finds both empty.
        {"burst: green, yellow, red", defaults,
         burst(1.0, 10, 1000, 'G') + burst(1.0, 10, 1000, 'Y') + burst(1.0, 3, 1000, 'R')},
        // 20 ms refill 5000 octets into each bucket.
        {"refill after a pause", defaults,
         burst(1.0, 20, 1000, '.') + burst(1.02, 5, 1000, 'G') + burst(1.02, 5, 1000, 'Y') +
             burst(1.02, 1, 1000, 'R')},
        // A frame larger than a full bucket is never green.
        {"frame larger than the committed burst", meterWith(2e6, 1000, 2e6, 10000), burst(0.0, 1, 1001, 'Y')},
        {"exactly the committed burst", meterWith(2e6, 1000, 2e6, 10000), burst(0.0, 1, 1000, 'G')},
        // No excess rate: only what overflows the committed bucket refills the excess bucket,
        // and only with the coupling flag. 10 ms bring 2500 octets, 1500 beyond the bucket.
        {"coupling on", meterWith(2e6, 1000, 0, 10000, true),
         burst(0.0, 1, 1000, 'G') + burst(0.0, 10, 1000, 'Y') + burst(0.0, 1, 1000, 'R') + burst(0.01, 1, 1000, 'G') +
             burst(0.01, 1, 1000, 'Y') + burst(0.01, 1, 1000, 'R')},
        {"coupling off", meterWith(2e6, 1000, 0, 10000, false),
         burst(0.0, 1, 1000, 'G') + burst(0.0, 10, 1000, 'Y') + burst(0.0, 1, 1000, 'R') + burst(0.01, 1, 1000, 'G') +
             burst(0.01, 2, 1000, 'R')},
        {"no rates at all", meterWith(0, 0, 0, 0), burst(0.0, 1, 64, 'R') + burst(5.0, 1, 64, 'R')},
    };
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.label);
        FlowMeter meter(c.parameters);
        std::string expected;
        std::string seen;
        for (const Arrival& a : c.arrivals) {
            char colour = colourLetter(meter.meter(a.time, a.octets));
            if (a.expected == '.') continue;
            expected += a.expected;
            seen += colour;
        }
        EXPECT_EQ(seen, expected);
    }
}

// A device with one identification entry (for every stream) and one filter on it.
class FilterFixture {
public:
    FilterFixture(StreamFilter::Configuration configuration, std::vector<FlowMeter::Parameters> meters = {}) {
        identities.add(std::make_unique<TsnStreamIdEntry>("", kFlowIdentification,
                                                          std::make_unique<OrvoFlowIdentificationParameters>()));
        for (const auto& parameters : meters) this->meters.add(parameters);
        filters.add(configuration);
        filters.resolve(identities, this->meters, "net.orvo: Switch 'SW1'");
    }

    // '+' for each frame passed, '-' for each dropped.
    std::string offer(const std::vector<Arrival>& arrivals, uint32_t priority = 0) {
        std::string result;
        for (const Arrival& a : arrivals) result += filters.filter(a.time, a.octets, stream, priority) ? '-' : '+';
        return result;
    }
    static std::string expected(const std::vector<Arrival>& arrivals) {
        std::string result;
        for (const Arrival& a : arrivals) result += a.expected;
        return result;
    }

    FramePool pool;
    const FrameNames& stream = pool.names("F1");
    StreamIdentityTable identities;
    FlowMeterInstanceTable meters;
    StreamFilterInstanceTable filters;
};

struct PolicingCase {
    const char* label;
    FlowMeter::Parameters meter;
    std::vector<Arrival> arrivals;
    uint64_t passed, meterDropped;
};

TEST(StreamFilterTest, MeterDropsRedAndOnRequestYellow) {
    FlowMeter::Parameters dropOnYellow;
    dropOnYellow.dropOnYellow = true;
    FlowMeter::Parameters markRed;
    markRed.markAllFramesRedEnable = true;
    const PolicingCase cases[] = {
        {"yellow passes", FlowMeter::Parameters(), burst(1.0, 20, 1000, '+') + burst(1.0, 2, 1000, '-'), 22, 2},
        {"drop on yellow", dropOnYellow, burst(1.0, 10, 1000, '+') + burst(1.0, 12, 1000, '-'), 22, 12},
        // Without the latch a full refill lets frames through again; with it the first red
        // frame turns every later one red, buckets untouched.
        {"refill without the latch", FlowMeter::Parameters(),
         burst(1.0, 20, 1000, '+') + burst(1.0, 1, 1000, '-') + burst(2.0, 1, 1000, '+'), 22, 1},
        {"mark all frames red latches", markRed,
         burst(1.0, 20, 1000, '+') + burst(1.0, 1, 1000, '-') + burst(2.0, 3, 1000, '-'), 24, 4},
    };
    for (const PolicingCase& c : cases) {
        SCOPED_TRACE(c.label);
        StreamFilter::Configuration configuration;
        configuration.streamIdentity = 1;
        configuration.flowMeter = 1;
        FilterFixture device(configuration, {c.meter});
        EXPECT_EQ(device.offer(c.arrivals), FilterFixture::expected(c.arrivals));
        const StreamFilter::Counters& counters = device.filters.filter(0).counters();
        EXPECT_EQ(counters.matched, c.arrivals.size());
        EXPECT_EQ(counters.passed, c.passed);
        EXPECT_EQ(counters.meterDropped, c.meterDropped);
        EXPECT_EQ(counters.oversizeOrBlocked, 0u);
        EXPECT_EQ(device.meters.meter(0).markAllFramesRed(), c.meter.markAllFramesRedEnable);
    }
}

struct OversizeCase {
    const char* label;
    bool blockedEnable;
    bool blocked;  // as configured
    std::vector<Arrival> arrivals;
    uint64_t passed, oversizeOrBlocked;
    bool blockedAtEnd;
};

// The size limit is in octets of the whole frame; a frame one octet over it is dropped, and
// with blocking enabled it blocks the filter for good.
TEST(StreamFilterTest, MaximumSduSizeAndBlockingLatch) {
    const OversizeCase cases[] = {
        {"at the limit passes", false, false, burst(0.0, 1, 100, '+'), 1, 0, false},
        {"one octet over is dropped", false, false,
         burst(0.0, 1, 101, '-') + burst(0.001, 1, 100, '+'), 1, 1, false},
        {"one octet over blocks", true, false,
         burst(0.0, 1, 100, '+') + burst(0.001, 1, 101, '-') + burst(0.002, 2, 64, '-'), 1, 3, true},
        // A filter configured as blocked drops only once blocking is enabled.
        {"configured blocked, not enabled", false, true, burst(0.0, 1, 100, '+'), 1, 0, true},
        {"configured blocked and enabled", true, true, burst(0.0, 2, 64, '-'), 0, 2, true},
    };
    for (const OversizeCase& c : cases) {
        SCOPED_TRACE(c.label);
        StreamFilter::Configuration configuration;
        configuration.streamIdentity = 1;
        configuration.maximumSduSize = 100;
        configuration.blockedEnable = c.blockedEnable;
        configuration.blocked = c.blocked;
        FilterFixture device(configuration);
        EXPECT_EQ(device.offer(c.arrivals), FilterFixture::expected(c.arrivals));
        const StreamFilter::Counters& counters = device.filters.filter(0).counters();
        EXPECT_EQ(counters.matched, c.arrivals.size());
        EXPECT_EQ(counters.passed, c.passed);
        EXPECT_EQ(counters.oversizeOrBlocked, c.oversizeOrBlocked);
        EXPECT_EQ(device.filters.filter(0).blocked(), c.blockedAtEnd);
    }
}

// The size check comes before the meter: an oversize frame takes no tokens.
TEST(StreamFilterTest, SizeCheckComesBeforeTheMeter) {
    StreamFilter::Configuration configuration;
    configuration.streamIdentity = 1;
    configuration.maximumSduSize = 1500;
    configuration.flowMeter = 1;
    FilterFixture device(configuration, {meterWith(0, 1500, 0, 0)});
    EXPECT_EQ(device.offer(burst(0.0, 1, 1501, '-') + burst(0.0, 1, 1500, '+') + burst(0.0, 1, 64, '-')), "-+-");
    const StreamFilter::Counters& counters = device.filters.filter(0).counters();
    EXPECT_EQ(counters.passed, 4u);  // two size checks passed, two frames reached the meter
    EXPECT_EQ(counters.oversizeOrBlocked, 1u);
    EXPECT_EQ(counters.meterDropped, 1u);
}

// The first filter, in file order, whose stream and priority fit takes the frame; a filter
// on an entry without a stream handle applies to every stream.
TEST(StreamFilterTest, FirstFittingFilterByStreamAndPriority) {
    FramePool pool;
    const FrameNames& f1 = pool.names("F1");
    const FrameNames& f2 = pool.names("F2");
    StreamIdentityTable identities;
    identities.add(std::make_unique<TsnStreamIdEntry>("F1", kFlowIdentification,
                                                      std::make_unique<OrvoFlowIdentificationParameters>()));
    identities.add(std::make_unique<TsnStreamIdEntry>("", kFlowIdentification,
                                                      std::make_unique<OrvoFlowIdentificationParameters>()));
    FlowMeterInstanceTable meters;
    StreamFilterInstanceTable filters;
    StreamFilter::Configuration onlyF1AtPriority3;
    onlyF1AtPriority3.streamIdentity = 1;
    onlyF1AtPriority3.priority = 3;
    onlyF1AtPriority3.maximumSduSize = 64;
    StreamFilter::Configuration everyStream;
    everyStream.streamIdentity = 2;
    everyStream.maximumSduSize = 1000;
    filters.add(onlyF1AtPriority3);
    filters.add(everyStream);
    filters.resolve(identities, meters, "net.orvo: Switch 'SW1'");

    EXPECT_TRUE(filters.filter(0.0, 100, f1, 3));    // the first filter's 64-octet limit
    EXPECT_FALSE(filters.filter(0.0, 100, f1, 4));   // another priority: the second filter
    EXPECT_FALSE(filters.filter(0.0, 100, f2, 3));   // another stream: the second filter
    EXPECT_TRUE(filters.filter(0.0, 1001, f2, 3));
    EXPECT_TRUE(filters.filter(0.0, 1001, f1, 9));  // beyond the Ethernet priorities: same rule, no cache
    EXPECT_EQ(filters.filter(0).counters().matched, 1u);
    EXPECT_EQ(filters.filter(1).counters().matched, 4u);
}

}  // namespace
}  // namespace netsim::test
