#include "preflight/preflight.hpp"

#include "platform/exec/exec.hpp"

namespace quorvane::preflight {

report::Capabilities Check() {
  using platform::exec::LookPath;
  report::Capabilities caps;
  caps.CanPing = LookPath("ping").has_value();
  caps.CanTraceroute = LookPath("traceroute").has_value();
  caps.CanViewRoutes = LookPath("ip").has_value();
  // MAC lookup and PowerShell belong to other platforms' tool sets.
  caps.CanGetMac = false;
  caps.CanPowerShell = false;
  return caps;
}

}  // namespace quorvane::preflight
