// Plain value types that cross the host boundary by value.
#pragma once

#include <cstdint>

// A velocity or position in the game's world, in game units (per second for velocities).
struct Vector {
  float X = 0.0F;
  float Y = 0.0F;
  float Z = 0.0F;
};

// A whole-pixel size or position on the canvas.
struct Vector2 {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// A fractional pixel position or size on the canvas, y growing downwards.
struct Vector2F {
  float X = 0.0F;
  float Y = 0.0F;
};
