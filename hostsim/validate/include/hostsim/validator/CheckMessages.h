// What a parent and its child say about one check, as JSON texts: the job (the check and the
// options it reads) one way, the answer (verdict, detail, figures) the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/validator/Check.h"

namespace hostsim::validate {

struct CheckJob {
  std::string profile;
  std::string name;
  Options options;
};

struct CheckAnswer {
  bool passed = false;
  std::string detail;
  std::vector<std::pair<std::string, std::int64_t>> figures;
};

// Throws std::invalid_argument when a path of the options is no UTF-8 text, which JSON cannot
// carry.
[[nodiscard]] std::string encodeCheckJob(const CheckJob &job);
// Empty, with the reason in `why`, when `text` is no job.
[[nodiscard]] std::optional<CheckJob> decodeCheckJob(std::string_view text, std::string &why);

// Bytes of the detail that are no UTF-8 become U+FFFD: the detail is for a person to read.
[[nodiscard]] std::string encodeCheckAnswer(const CheckAnswer &answer);
// Empty, with the reason in `why`, when `text` is no answer: a child cut short, or one that
// wrote something else.
[[nodiscard]] std::optional<CheckAnswer> decodeCheckAnswer(std::string_view text, std::string &why);

} // namespace hostsim::validate
