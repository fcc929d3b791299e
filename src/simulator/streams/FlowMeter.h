#pragma once

#include <cstdint>

namespace netsim {

// A two-rate three-colour meter with the bucket arithmetic of MEF 10.3: a committed bucket of
// CBS octets filled at CIR and an excess bucket of EBS octets filled at EIR and, when the
// coupling flag is set, by what overflows the committed bucket. Both start full at the first
// frame. Every arriving frame is taken as green (the colour-aware flag is kept, not used).
// A frame costs a few multiplications; the meter keeps no history.
class FlowMeter {
public:
    enum class Colour : uint8_t { Green, Yellow, Red };

    struct Parameters {
        double cir = 2'000'000.0;  // bit/s
        double cbs = 10'000.0;     // octets
        double eir = 2'000'000.0;  // bit/s
        double ebs = 10'000.0;     // octets
        bool couplingFlag = true;
        bool colourAware = false;
        bool dropOnYellow = false;
        bool markAllFramesRedEnable = false;
        bool markAllFramesRed = false;
    };

    explicit FlowMeter(const Parameters& parameters);

    const Parameters& parameters() const { return parameters_; }
    bool dropOnYellow() const { return parameters_.dropOnYellow; }
    bool markAllFramesRedEnable() const { return parameters_.markAllFramesRedEnable; }
    bool markAllFramesRed() const { return parameters_.markAllFramesRed; }
    // Once set by traffic it stays set for the run.
    void setMarkAllFramesRed() { parameters_.markAllFramesRed = true; }

    // The colour of a frame of that many octets arriving at the time; updates the buckets
    // unless every frame is marked red.
    Colour meter(double time, uint64_t lengthOctets);

    double committedTokens() const { return committedTokens_; }
    double excessTokens() const { return excessTokens_; }

private:
    Parameters parameters_;
    double committedTokens_ = -1.0;  // octets; negative until the first frame
    double excessTokens_ = -1.0;
    double lastUpdate_ = 0.0;
};

}  // namespace netsim
