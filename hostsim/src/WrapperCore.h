// The host behind a wrapper the host library made, for the operations that trace a call on it or
// look up its state.
#pragma once

#include "HostCore.h"
#include "WrapperFactory.h"

namespace hostimpl {

template <typename Wrapper> HostCore *coreOf(Wrapper &wrapper) {
  return WrapperFactory::handleOf(wrapper).core();
}

} // namespace hostimpl
