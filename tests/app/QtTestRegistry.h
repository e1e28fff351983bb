// Test classes register themselves here; main() runs the one named by the
// program's first argument (CTest runs each class as a test of its own), or
// every class when none is named.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tv::app::testing {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

std::map<std::string, TestFactory>& TestClasses();

struct RegisterTestClass {
  RegisterTestClass(const char* name, TestFactory factory) {
    TestClasses().emplace(name, std::move(factory));
  }
};

}  // namespace tv::app::testing

#define TV_REGISTER_QT_TEST(Class)                                             \
  static const ::tv::app::testing::RegisterTestClass tv_register_##Class {     \
#Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); } \
  }
