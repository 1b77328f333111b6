// The canvas backend that keeps every call for tests.
#include <string>

#include "hostsim/Canvas.h"

namespace hostsim {

// The query is recorded too, so it takes its place in calls_ among the drawing calls.
Vector2 RecordingCanvas::size() {
  Call call;
  call.op = Op::GetSize;
  calls_.push_back(std::move(call));
  return size_;
}

void RecordingCanvas::setColor(Color color) {
  Call call;
  call.op = Op::SetColor;
  call.color = color;
  calls_.push_back(std::move(call));
}

void RecordingCanvas::setPosition(Vector2F position) {
  Call call;
  call.op = Op::SetPosition;
  call.vector = position;
  calls_.push_back(std::move(call));
}

// The size goes into the same `vector` field that setPosition fills, so only `op` tells a box size
// from a position.
void RecordingCanvas::fillBox(Vector2F boxSize) {
  Call call;
  call.op = Op::FillBox;
  call.vector = boxSize;
  calls_.push_back(std::move(call));
}

void RecordingCanvas::drawString(std::string_view text, float xScale, float yScale) {
  Call call;
  call.op = Op::DrawString;
  // Copied, since the caller's characters may be gone when the record is read.
  call.text = std::string(text);
  call.xScale = xScale;
  call.yScale = yScale;
  calls_.push_back(std::move(call));
}

} // namespace hostsim
