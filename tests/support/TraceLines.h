// The trace lines the simulated host writes for the plug-in's calls, spelled out once so that a
// whole expected sequence reads as the calls it stands for.
#pragma once

#include <string>
#include <string_view>

namespace velorim::testing::trace {

inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text);
  out.push_back('"');
  return out;
}

inline std::string isNull(std::string_view variable) {
  return "CVarWrapper::IsNull " + std::string(variable);
}
inline std::string getString(std::string_view variable) {
  return "CVarWrapper::getStringValue " + std::string(variable);
}
inline std::string getInt(std::string_view variable) {
  return "CVarWrapper::getIntValue " + std::string(variable);
}
inline std::string setValue(std::string_view variable, std::string_view text) {
  return "CVarWrapper::setValue " + std::string(variable) + " " + quoted(text);
}
inline std::string log(std::string_view line) {
  return "CVarManagerWrapper::log " + quoted(line);
}
inline std::string hookEvent(std::string_view event) {
  return "GameWrapper::HookEvent " + quoted(event) + " <fn>";
}
inline constexpr const char *WriteConfig =
    R"(CVarManagerWrapper::executeCommand "writeconfig" false)";

// The six host queries of one complete vehicle-input sample.
inline constexpr const char *IsInGame = "GameWrapper::IsInGame";
inline constexpr const char *GetGameState = "GameWrapper::GetCurrentGameState";
inline constexpr const char *ServerTest = "ActorWrapper::operator bool server";
inline constexpr const char *GetBall = "ServerWrapper::GetBall";
inline constexpr const char *BallTest = "ActorWrapper::operator bool ball";
inline constexpr const char *GetVelocity = "ActorWrapper::GetVelocity ball";

} // namespace velorim::testing::trace
