// A plug-in that makes a console variable wrapper of its own instead of getting one from the
// host: it must not build.
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

extern "C" bool madeUp() {
  const CVarWrapper variable{hostimpl::WrapperHandle()};
  return variable.IsNull();
}
