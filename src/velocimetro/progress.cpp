/*
 * Queues a progress update; a null queue makes the call do nothing.
 */
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

void notify(ProgressQueue* progress, const std::string& phase, const std::string& message) {
  if (progress != nullptr) progress->Send(ProgressUpdate{phase, message});
}

}  // namespace quorvane::velocimetro
