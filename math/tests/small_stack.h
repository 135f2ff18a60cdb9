// Runs a function on a thread with a small stack, so that deep recursion
// in the code under test would crash the test.
#pragma once

#include <pthread.h>

#include <functional>
#include <stdexcept>

namespace inkleaf::math::testing {

inline void run_with_small_stack(std::function<void()> fn, std::size_t stack_bytes = 256 * 1024) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &fn) != 0) throw std::runtime_error("pthread_create");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace inkleaf::math::testing
