// What the window tests share: the real window wired to a controller and started up as the
// program starts it, and finding its controls by name.
#pragma once

#include <QtTest>

#include "support/answering_window.h"
#include "ui/controller.h"

namespace brisko::test {

struct WindowRig {
  explicit WindowRig(KeywordStore& store) : controller(window, store, builtAppInfo("/tmp")) {
    window.setEvents(&controller);
    controller.Form_Load();
  }
  // Shows the window; with active, also makes it the active window, which keys need.
  bool show(bool active = false) {
    window.show();
    if (active) window.activateWindow();
    return QTest::qWaitForWindowExposed(&window) &&
           (!active || QTest::qWaitForWindowActive(&window));
  }
  AnsweringWindow window;
  MainController controller;
};

// Saves a picture of w as NAME.png in the folder BRISKO_SCREENSHOT_DIR names, when it names
// one (scripts/screenshot takes the README's pictures so).
inline void screenshot(QWidget& w, const char* name) {
  const QByteArray dir = qgetenv("BRISKO_SCREENSHOT_DIR");
  if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// The control named name, or the end of the test.
template <typename T>
T* findControl(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(name);
  if (!child) qFatal("no control %s", name);
  return child;
}

}  // namespace brisko::test
