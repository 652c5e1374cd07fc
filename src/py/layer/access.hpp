#pragma once

#include "py/layer/errors.hpp"

namespace velkin::py {

/// Who is using an object. Callbacks and other threads run in the middle of its methods, and get
/// a RuntimeError if they would disturb one. Touched only under the interpreter lock.
class Users {
  friend class SharedAccess;
  friend class ExclusiveAccess;

  int readers_ = 0;
  bool writer_ = false;
};

class SharedAccess {
 public:
  explicit SharedAccess(Users& users) : users_(users) {
    if (users.writer_) raise(PyExc_RuntimeError, "Already mutably borrowed");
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
    if (users.writer_ || users.readers_ > 0) raise(PyExc_RuntimeError, "Already borrowed");
    users.writer_ = true;
  }
  ExclusiveAccess(const ExclusiveAccess&) = delete;
  ExclusiveAccess& operator=(const ExclusiveAccess&) = delete;
  ~ExclusiveAccess() { users_.writer_ = false; }

 private:
  Users& users_;
};

}  // namespace velkin::py
