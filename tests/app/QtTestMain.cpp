/*
 * Runs the registered QtTest classes under one QApplication. A first argument that does not start
 * with '-' picks one class by name, and the remaining arguments go to QTest::qExec for every class
 * run. The program exits with 0 when every test passes, 1 on any failure, and 2 for an unknown
 * class name.
 */
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/app/QtTestRegistry.h"

namespace tv::app::testing {

// A function-local static is built on first use, so registrations made from other files' static
// initializers find the map ready.
std::map<std::string, TestFactory>& TestClasses() {
  static std::map<std::string, TestFactory> classes;
  return classes;
}

}  // namespace tv::app::testing

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  auto& classes = tv::app::testing::TestClasses();

  // The first argument, when it names a class, picks it; the rest go to QtTest.
  std::vector<char*> qtest_args{argv[0]};
  const char* only = nullptr;
  int first_option = 1;
  if (argc > 1 && argv[1][0] != '-') {
    only = argv[1];
    first_option = 2;
    if (!classes.contains(only)) {
      std::fprintf(stderr, "no test class %s\n", only);
      return 2;
    }
  }
  for (int i = first_option; i < argc; ++i) qtest_args.push_back(argv[i]);

  int failures = 0;
  for (const auto& [name, factory] : classes) {
    if (only != nullptr && name != only) continue;
    const std::unique_ptr<QObject> test = factory();
    failures += QTest::qExec(test.get(), static_cast<int>(qtest_args.size()), qtest_args.data());
  }
  return failures == 0 ? 0 : 1;
}
