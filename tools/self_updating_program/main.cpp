// Stands in for the client in the update kill loop: every start clears what a killed update
// left, as the client's start does; given an update server's URL it then replaces its own
// file from there, as a mandatory update does.

#include "selfupdater/selfupdater.hpp"

int main(int argc, char** argv) {
  quorvane::selfupdater::RemoveStaleUpdateFiles();
  if (argc < 2) return 0;
  return quorvane::selfupdater::ApplyUpdate(argv[1], "cli") ? 1 : 0;
}
