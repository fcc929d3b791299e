#pragma once

#include <cstdint>
#include <string>

#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/topology/OrvoSystemModel.h"

namespace netsim::test {

// Loads the file into a fresh engine context whose generator has the seed, and returns the
// load's error message with the file's path written as '@', or "" when it loads. The context
// stays for the caller to look into.
inline std::string modelLoadError(const std::string& path, uint32_t seed = 42) {
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(seed);
    try {
        context.systemModel().load(path);
    } catch (const Exception& e) {
        std::string message = e.message();
        for (std::size_t at; (at = message.find(path)) != std::string::npos;) message.replace(at, path.size(), "@");
        return message;
    }
    return "";
}

}  // namespace netsim::test
