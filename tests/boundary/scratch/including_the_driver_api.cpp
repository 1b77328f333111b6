// A plug-in that reaches for the simulated host's driver API: it must not build.
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Host.h"

void driveTheHost() {
  hostsim::Host host;
}
