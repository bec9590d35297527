#include "diagnostics/speedtest_driver.hpp"

namespace quorvane::diagnostics {

// The speed-test client is not built yet: the steps report an empty record, and the
// state network's server counts as silent.
VelocimetroOutcome runVelocimetroSuite(const std::string&, const std::string&, const std::string&) { return {}; }

bool quickCheckVelocimetro(const std::string&) { return false; }

}  // namespace quorvane::diagnostics
