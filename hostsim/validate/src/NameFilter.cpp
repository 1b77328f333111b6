// The `--only` filter, kept apart because of what <regex> does to one compiler's warnings.
#include "NameFilter.h"

// GCC 12 with -fsanitize=address warns that std::regex's internal std::function members may be
// used uninitialized; they are not, and the warning comes from inside the standard library.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

namespace hostsim::validate {

struct NameFilter::Expression {
  std::regex regex;
};

std::optional<NameFilter> NameFilter::make(const std::string &pattern, std::string &why) {
  try {
    NameFilter filter;
    filter.expression_ =
        std::make_shared<const Expression>(Expression{std::regex(pattern, std::regex::ECMAScript)});
    return filter;
  } catch (const std::regex_error &error) {
    why = error.what();
    return std::nullopt;
  }
}

bool NameFilter::picks(const std::string &name) const {
  return std::regex_search(name, expression_->regex);
}

} // namespace hostsim::validate
