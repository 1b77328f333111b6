// The quoting dialects' writers and readers.
#include "Quoting.h"

namespace hostsim::quoting {

namespace {

// The characters a dialect writes as a backslash and a letter; the quote and the backslash are
// escaped by every dialect that writes.
struct Escapes {
  bool lineBreaks = false; // \n \r
  bool tab = false;        // \t
};

void appendEscaped(std::string &out, std::string_view text, Escapes escapes) {
  out.push_back('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (escapes.lineBreaks && c == '\n') {
      out.append("\\n");
    } else if (escapes.lineBreaks && c == '\r') {
      out.append("\\r");
    } else if (escapes.tab && c == '\t') {
      out.append("\\t");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// Whether a whole UTF-8 sequence is a character that changes how the text around it shows while
// showing nothing itself: U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069 turn the
// direction of what follows (a name that reads backwards), U+FEFF is a byte-order mark.
bool hidesOrReorders(std::string_view sequence) {
  const auto at = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 2) {
    return at(0) == 0xd8 && at(1) == 0x9c;
  }
  if (sequence.size() != 3) {
    return false;
  }
  if (at(0) == 0xef) {
    return at(1) == 0xbb && at(2) == 0xbf;
  }
  if (at(0) != 0xe2) {
    return false;
  }
  if (at(1) == 0x80) {
    return at(2) == 0x8e || at(2) == 0x8f || (at(2) >= 0xaa && at(2) <= 0xae);
  }
  return at(1) == 0x81 && at(2) >= 0xa6 && at(2) <= 0xa9;
}

// What a dialect does with a backslash and the character after it.
enum class OtherBackslash : std::uint8_t { Fault, Kept };

Reading readEscaped(std::string_view quoted, bool lineBreaks, OtherBackslash other) {
  Reading reading;
  std::size_t pos = 1; // past the opening quote
  while (true) {
    if (pos >= quoted.size()) {
      reading.fault = Fault::Unclosed;
      break;
    }
    const char c = quoted[pos++];
    if (c == '"') {
      break;
    }
    if (c != '\\') {
      reading.text.push_back(c);
      continue;
    }
    if (pos >= quoted.size()) {
      if (other == OtherBackslash::Kept) {
        reading.text.push_back(c);
        reading.fault = Fault::Unclosed;
      } else {
        reading.fault = Fault::LoneBackslash;
      }
      break;
    }
    const char next = quoted[pos];
    if (next == '"' || next == '\\') {
      reading.text.push_back(next);
      ++pos;
    } else if (lineBreaks && (next == 'n' || next == 'r')) {
      reading.text.push_back(next == 'n' ? '\n' : '\r');
      ++pos;
    } else if (other == OtherBackslash::Kept) {
      reading.text.push_back(c);
    } else {
      reading.fault = Fault::UnknownEscape;
      reading.escaped = next;
      break;
    }
  }
  reading.end = pos;
  return reading;
}

} // namespace

namespace config {
void append(std::string &out, std::string_view text) {
  appendEscaped(out, text, {true, false});
}
Reading read(std::string_view quoted) {
  return readEscaped(quoted, true, OtherBackslash::Fault);
}

NameCheck checkName(std::string_view name) {
  if (name.empty()) {
    return {NameFault::Empty, 0};
  }
  for (std::size_t at = 0; at < name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte == ' ' || byte == '\t') {
      return {NameFault::Blank, at};
    }
    if (byte == '"') {
      return {NameFault::Quote, at};
    }
    if (byte == '\\') {
      return {NameFault::Backslash, at};
    }
    if (byte < 0x20 || byte == 0x7f) {
      return {NameFault::Control, at};
    }
    if (byte >= 0x80) {
      return {NameFault::NotAscii, at};
    }
  }
  return {};
}

std::string_view describe(NameFault fault) {
  switch (fault) {
  case NameFault::None:
    return "nothing";
  case NameFault::Empty:
    return "no character";
  case NameFault::Blank:
    return "a blank";
  case NameFault::Quote:
    return "a double quote";
  case NameFault::Backslash:
    return "a backslash";
  case NameFault::Control:
    return "a control character";
  case NameFault::NotAscii:
    return "a byte outside ASCII";
  }
  return "a fault";
}
} // namespace config

namespace trace {
void append(std::string &out, std::string_view text) {
  appendEscaped(out, text, {true, true});
}
} // namespace trace

namespace script {
std::string quote(std::string_view text) {
  std::string out;
  appendEscaped(out, text, {false, false});
  return out;
}
Reading read(std::string_view quoted) {
  return readEscaped(quoted, false, OtherBackslash::Fault);
}
} // namespace script

namespace console {
Reading read(std::string_view quoted) {
  return readEscaped(quoted, false, OtherBackslash::Kept);
}
} // namespace console

std::string shown(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t pos = 0;
  auto escape = [&out](unsigned char byte) {
    constexpr std::string_view Digits = "0123456789abcdef";
    out.append("\\x");
    out.push_back(Digits[byte >> 4U]);
    out.push_back(Digits[byte & 15U]);
  };
  while (pos < text.size() && pos < limit) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7f) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    // A whole UTF-8 sequence of a character that is not a control character passes as it is.
    std::size_t length = 0;
    if (byte >= 0xc2 && byte <= 0xdf) {
      length = 2;
    } else if (byte >= 0xe0 && byte <= 0xef) {
      length = 3;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
      length = 4;
    }
    bool whole = length > 0 && pos + length <= text.size();
    for (std::size_t i = 1; whole && i < length; ++i) {
      whole = (static_cast<unsigned char>(text[pos + i]) & 0xc0U) == 0x80U;
    }
    // U+0080..U+009F are control characters too; overlong and surrogate forms are not UTF-8.
    if (whole && byte == 0xc2 && static_cast<unsigned char>(text[pos + 1]) < 0xa0) {
      whole = false;
    }
    if (whole && byte == 0xe0 && static_cast<unsigned char>(text[pos + 1]) < 0xa0) {
      whole = false;
    }
    if (whole && byte == 0xed && static_cast<unsigned char>(text[pos + 1]) >= 0xa0) {
      whole = false;
    }
    if (whole && byte == 0xf0 && static_cast<unsigned char>(text[pos + 1]) < 0x90) {
      whole = false;
    }
    if (whole && byte == 0xf4 && static_cast<unsigned char>(text[pos + 1]) >= 0x90) {
      whole = false;
    }
    if (whole && hidesOrReorders(text.substr(pos, length))) {
      for (std::size_t i = 0; i < length; ++i) {
        escape(static_cast<unsigned char>(text[pos + i]));
      }
      pos += length;
    } else if (whole) {
      out.append(text.substr(pos, length));
      pos += length;
    } else {
      escape(byte);
      ++pos;
    }
  }
  if (pos < text.size()) {
    out.append("... (" + std::to_string(text.size()) + " bytes)");
  }
  return out;
}

} // namespace hostsim::quoting
