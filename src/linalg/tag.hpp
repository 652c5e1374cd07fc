#pragma once

#include <cstdint>

namespace velkin {

/// Names one state of one vector or matrix. A result that was computed from tagged objects holds
/// for as long as they carry the same tags. `Tag{}` is never drawn: it stands for "absent".
struct Tag {
  std::uint64_t count = 0;

  friend bool operator==(Tag, Tag) = default;
};

/// Draws a tag that this thread has not drawn before. Tags of different threads can be equal, so
/// objects that meet in one cache must belong to one thread.
[[nodiscard]] inline Tag next_tag() {
  static thread_local std::uint64_t counter = 1;
  return Tag{counter++};
}

/// The tag of an optional object, `Tag{}` when it is absent.
template <class Pointer>
[[nodiscard]] Tag tag_or_absent(const Pointer& object) {
  return object ? object->tag() : Tag{};
}

/// The current tag of one object.
class TaggedCell {
 public:
  [[nodiscard]] Tag tag() const { return tag_; }
  void renew() { tag_ = next_tag(); }

 private:
  Tag tag_ = next_tag();
};

}  // namespace velkin
