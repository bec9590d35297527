// /etc/resolv.conf.

#include "fuzz_input.hpp"
#include "nethealth/local_facts_internal.hpp"

// Writes the input to a scratch file, has the resolver configuration reader parse it, and drops
// the result unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& scratch = quorvane::fuzz::ScratchDirectory::Get();
  scratch.Write("resolv.conf", quorvane::fuzz::AsText(data, size));
  (void)quorvane::nethealth::readResolvConfFrom(scratch.Path() / "resolv.conf");
  return 0;
}
