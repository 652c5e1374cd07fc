#pragma once

#include "py/layer/errors.hpp"

namespace velkin::py {

/// Who is using an object. Callbacks and other threads run in the middle of its methods, and get
/// a RuntimeError if they would disturb one. Touched only under the interpreter lock.
class Users {
 public:
  /// `owner` names the object for the messages, such as "Problem".
  explicit Users(const char* owner) : owner_(owner) {}

 private:
  friend class SharedAccess;
  friend class ExclusiveAccess;

  const char* owner_;
  int readers_ = 0;
  bool writer_ = false;
};

class SharedAccess {
 public:
  explicit SharedAccess(Users& users) : users_(users) {
    if (users.writer_) {
      raise(PyExc_RuntimeError,
            "Already mutably borrowed: this {0} is in use by a call that has not returned, such "
            "as the solve() whose callback this is, or a call on another thread; it can be read "
            "again when that call returns. A callback that needs the {0}'s data can keep its own "
            "copy",
            users.owner_);
    }
    ++users.readers_;
  }
  SharedAccess(const SharedAccess&) = delete;
  SharedAccess& operator=(const SharedAccess&) = delete;
  ~SharedAccess() { --users_.readers_; }

 private:
  Users& users_;
};

class ExclusiveAccess {
 public:
  explicit ExclusiveAccess(Users& users) : users_(users) {
    if (users.writer_ || users.readers_ > 0) {
      raise(PyExc_RuntimeError,
            "Already borrowed: this {0} is in use by a call that has not returned, such as the "
            "solve() whose callback this is, or a call on another thread; a {0} serves one call at "
            "a time. For a solve inside a callback, or on another thread, use a {0} of its own",
            users.owner_);
    }
    users.writer_ = true;
  }
  ExclusiveAccess(const ExclusiveAccess&) = delete;
  ExclusiveAccess& operator=(const ExclusiveAccess&) = delete;
  ~ExclusiveAccess() { users_.writer_ = false; }

 private:
  Users& users_;
};

}  // namespace velkin::py
