// The wrappers' copy, move and destruction. Each is a host operation the interface declares out
// of line, and each only copies, moves or drops the wrapper's one handle, so every backend
// shares them: what holding a handle costs is the backend's `WrapperHandle`.
#include "bakkesmod/wrappers/ActorWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"

ActorWrapper::ActorWrapper(const ActorWrapper &other) noexcept = default;
ActorWrapper::ActorWrapper(ActorWrapper &&other) noexcept = default;
ActorWrapper &ActorWrapper::operator=(const ActorWrapper &other) noexcept = default;
ActorWrapper &ActorWrapper::operator=(ActorWrapper &&other) noexcept = default;
ActorWrapper::~ActorWrapper() = default;

CVarWrapper::CVarWrapper(const CVarWrapper &other) noexcept = default;
CVarWrapper::CVarWrapper(CVarWrapper &&other) noexcept = default;
CVarWrapper &CVarWrapper::operator=(const CVarWrapper &other) noexcept = default;
CVarWrapper &CVarWrapper::operator=(CVarWrapper &&other) noexcept = default;
CVarWrapper::~CVarWrapper() = default;

CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper &other) noexcept = default;
CVarManagerWrapper::CVarManagerWrapper(CVarManagerWrapper &&other) noexcept = default;
CVarManagerWrapper &
CVarManagerWrapper::operator=(const CVarManagerWrapper &other) noexcept = default;
CVarManagerWrapper &CVarManagerWrapper::operator=(CVarManagerWrapper &&other) noexcept = default;
CVarManagerWrapper::~CVarManagerWrapper() = default;

GameWrapper::GameWrapper(const GameWrapper &other) noexcept = default;
GameWrapper::GameWrapper(GameWrapper &&other) noexcept = default;
GameWrapper &GameWrapper::operator=(const GameWrapper &other) noexcept = default;
GameWrapper &GameWrapper::operator=(GameWrapper &&other) noexcept = default;
GameWrapper::~GameWrapper() = default;

CanvasWrapper::CanvasWrapper(const CanvasWrapper &other) noexcept = default;
CanvasWrapper::CanvasWrapper(CanvasWrapper &&other) noexcept = default;
CanvasWrapper &CanvasWrapper::operator=(const CanvasWrapper &other) noexcept = default;
CanvasWrapper &CanvasWrapper::operator=(CanvasWrapper &&other) noexcept = default;
CanvasWrapper::~CanvasWrapper() = default;
