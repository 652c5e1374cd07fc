#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin {

/// One destination of formatted text.
class Journal {
 public:
  virtual ~Journal() = default;
  virtual void print(int category, std::uint32_t level, std::string_view text) = 0;
};

/// Hands every text to each of its journals, in order.
class Journalist {
 public:
  Journalist() = default;
  explicit Journalist(std::vector<std::shared_ptr<Journal>> journals)
      : journals_(std::move(journals)) {}

  void print(std::uint32_t level, int category, std::string_view text) const {
    for (const auto& journal : journals_) journal->print(category, level, text);
  }

 private:
  std::vector<std::shared_ptr<Journal>> journals_;
};

}  // namespace velkin
