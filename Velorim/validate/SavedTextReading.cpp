// The plain reading of the saved texts, field by field as their rules put it.
#include "SavedTextReading.h"

namespace hostsim::validate::reading {

namespace {

// Reads and writes the three saved texts with plain character loops. countFields cuts a counts
// text, countField turns each piece into a number, and readCounts stores the results; hostInteger
// reads the attempts by more lenient rules. decimal is the one number writer, used by countsText
// and, in readCanonical, to test whether a text is exactly what its value would be written as. No
// state is kept between calls.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the digit string (no leading zeros) is at most `limit`, compared as numbers.
bool notAbove(std::string_view digits, std::string_view limit) {
  // Without leading zeros the longer string is the larger number, and at equal length character
  // order is numeric order.
  if (digits.size() != limit.size()) {
    return digits.size() < limit.size();
  }
  return digits <= limit;
}

} // namespace

// Whatever follows the digits is ignored: " +007x9" skips the space, takes the sign, cuts "007" to
// "7" and returns 7.
std::optional<std::int32_t> countField(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && isSpace(field[at])) {
    ++at;
  }
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) {
    negative = field[at] == '-';
    ++at;
  }
  const std::size_t digitsStart = at;
  while (at < field.size() && isDigit(field[at])) {
    ++at;
  }
  std::string_view digits = field.substr(digitsStart, at - digitsStart);
  if (digits.empty()) {
    return std::nullopt;
  }
  // Keeps one digit so that "000" becomes "0". notAbove compares lengths, so zeros left in place
  // would make small numbers look too large.
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  // The negative side reaches one further: "-2147483648" is read, "2147483648" is not.
  if (!notAbove(digits, negative ? "2147483648" : "2147483647")) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The views point into `text`, which must outlive them. "3,,5," gives "3", an empty field and "5";
// the empty one counts and fails later in countField.
std::vector<std::string_view> countFields(std::string_view text) {
  std::vector<std::string_view> fields;
  // Without this, an empty text would yield one empty field, and back() below needs a character.
  if (text.empty()) {
    return fields;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A comma at the very end closed the last field; the empty piece after it is no field.
  if (text.back() == ',') {
    fields.pop_back();
  }
  return fields;
}

CountsRead readCounts(std::string_view text, std::vector<std::int32_t> &counts) {
  CountsRead read;
  for (const std::string_view field : countFields(text)) {
    // Fields beyond the vector are not parsed, so surplus text is never reported as rejected.
    if (read.stored == counts.size()) {
      break;
    }
    const auto value = countField(field);
    if (!value) {
      // For "4,x,7" one value is stored, rejectedAt is 2, and counts from index 1 on keep what
      // they held.
      read.rejectedAt = read.stored + 1;
      break;
    }
    counts[read.stored] = *value;
    ++read.stored;
  }
  return read;
}

std::size_t readFlags(std::string_view text, std::vector<bool> &flags) {
  for (std::size_t i = 0; i < flags.size() && i < text.size(); ++i) {
    flags[i] = text[i] == '1';
  }
  // Counts the whole vector, since flags past the end of the text keep their old value: "10" read
  // onto 0, 1, 1 leaves 1, 0, 1 and returns 2.
  std::size_t set = 0;
  for (const bool flag : flags) {
    if (flag) {
      ++set;
    }
  }
  return set;
}

std::string decimal(std::int64_t value) {
  if (value == 0) {
    return "0";
  }
  const bool negative = value < 0;
  // Negated in unsigned arithmetic: the most negative value has no positive counterpart.
  std::uint64_t magnitude =
      negative ? 0U - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Digits come out lowest first: -120 is gathered as "021-" and turned round on return.
  std::string reversed;
  while (magnitude > 0) {
    reversed.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  if (negative) {
    reversed.push_back('-');
  }
  return {reversed.rbegin(), reversed.rend()};
}

std::string flagsText(const std::vector<bool> &flags) {
  std::string text;
  for (const bool flag : flags) {
    text += flag ? "1" : "0";
  }
  return text;
}

std::string countsText(const std::vector<std::int32_t> &counts) {
  std::string text;
  for (const std::int32_t count : counts) {
    text += decimal(count);
    text += ",";
  }
  return text;
}

std::int32_t hostInteger(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isSpace(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  std::int64_t value = 0;
  while (at < text.size() && isDigit(text[at])) {
    value = value * 10 + (text[at] - '0');
    // Held one above the positive maximum, so that a minus can still reach -2147483648 and the
    // next step cannot overflow however many digits follow. The positive case is cut to 2147483647
    // on return.
    if (value > 2147483648LL) {
      value = 2147483648LL;
    }
    ++at;
  }
  if (negative) {
    return static_cast<std::int32_t>(-value);
  }
  return static_cast<std::int32_t>(value > 2147483647LL ? 2147483647LL : value);
}

std::optional<CanonicalState> readCanonical(std::string_view speeds, std::string_view counts,
                                            std::string_view shots, std::string &why) {
  CanonicalState state;
  if (speeds.size() != Tiles || speeds.find_first_not_of("01") != std::string_view::npos) {
    why = "velorim_speeds is not 151 characters of 0 and 1 (" + std::to_string(speeds.size()) +
          " characters)";
    return std::nullopt;
  }
  for (const char c : speeds) {
    state.flags.push_back(c == '1');
  }
  // Checked before the split, because countFields gives the same fields with or without the final
  // comma.
  if (counts.empty() || counts.back() != ',') {
    why = "velorim_counts does not end with a comma";
    return std::nullopt;
  }
  const auto fields = countFields(counts);
  if (fields.size() != Tiles) {
    why = "velorim_counts holds " + std::to_string(fields.size()) + " fields, not 151";
    return std::nullopt;
  }
  for (const std::string_view field : fields) {
    const auto value = countField(field);
    // Writing the value back must give the same characters, which turns away "+5", "007", "5 " and
    // "-0", though countField reads them all. A negative such as "-5" passes.
    if (!value || decimal(*value) != field) {
      why = "velorim_counts field \"" + std::string(field) + "\" is not a plain decimal count";
      return std::nullopt;
    }
    state.counts.push_back(*value);
  }
  const auto attempts = countField(shots);
  if (!attempts || decimal(*attempts) != shots) {
    why = "velorim_shots \"" + std::string(shots) + "\" is not a plain decimal count";
    return std::nullopt;
  }
  state.shots = *attempts;
  return state;
}

} // namespace hostsim::validate::reading
