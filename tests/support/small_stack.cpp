/*
 * Starts one pthread with the requested stack size, runs the caller's function on it and joins
 * before returning, so the borrowed reference to fn outlives its use.
 */
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace testing_support {

bool OnSmallStack(const std::function<void()>& fn, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // pthread_create passes one void*, so the lambda captures nothing and receives fn's address.
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const bool started =
      pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)) == 0;
  if (started) {
    pthread_join(thread, nullptr);
  } else {
    ADD_FAILURE() << "could not start a thread with a small stack";
  }
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace testing_support
