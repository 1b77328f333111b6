// The `--only` filter: which check names a regular expression picks.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace hostsim::validate {

class NameFilter {
public:
  // Empty, with the reason in `why`, when `pattern` is no ECMAScript regular expression.
  static std::optional<NameFilter> make(const std::string &pattern, std::string &why);
  // Whether the expression matches anywhere in `name`.
  [[nodiscard]] bool picks(const std::string &name) const;

private:
  struct Expression;
  std::shared_ptr<const Expression> expression_;
};

} // namespace hostsim::validate
